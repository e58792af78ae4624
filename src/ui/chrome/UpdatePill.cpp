/*
 * A title-bar button that shows a version and passes its installer address to a callback when
 * clicked. setUpdate stores the version and refreshes text, tooltip and size. The click handler
 * and the tooltip apply the same isOpenable test, so an address that a click would refuse is not
 * shown either. Pointer movement triggers repaints, and paintEvent picks the fill strength and the
 * matching label colour from the hover state.
 */
#include "ui/chrome/UpdatePill.h"

#include "ui/controls/PremiumPill.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QEvent>
#include <QPainter>
#include <QUrl>

UpdatePill::UpdatePill(const VersionInfo& update, UrlOpener openUrl, QWidget* parent)
    : QAbstractButton(parent)
    , m_openUrl(std::move(openUrl)) {
    setObjectName(QStringLiteral("updatePill"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Without this attribute Qt sends no HoverEnter or HoverLeave, and event() would not repaint
    // on them.
    setAttribute(Qt::WA_Hover);
    setUpdate(update);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Parsed at click time from m_update, so a later setUpdate changes the target without
        // reconnecting. An unopenable address or an empty callback makes the click do nothing.
        const QUrl url(m_update.installerUrl, QUrl::StrictMode);
        if (isOpenable(url) && m_openUrl) {
            m_openUrl(url);
        }
    });
}

void UpdatePill::setUpdate(const VersionInfo& version) {
    m_update = version;
    setText(QStringLiteral("Update ") + version.version);
    setToolTip(isOpenable(QUrl(version.installerUrl, QUrl::StrictMode)) ? version.installerUrl : QString());
    // The size hint depends on the text, so a longer or shorter version needs a new layout as well
    // as a repaint.
    updateGeometry();
    update();
}

bool UpdatePill::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QSize UpdatePill::sizeHint() const {
    return PremiumPill::naturalSize(text(), font()).toSize();
}

bool UpdatePill::event(QEvent* event) {
    // The fill follows the pointer.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        update();
    }
    return QAbstractButton::event(event);
}

QColor UpdatePill::labelColour(const PremiumPalette& palette, bool hovered) {
    // The ink is computed against the same fill alpha that paintEvent draws with; if the two
    // differed, the contrast would be worked out for the wrong fill.
    return PremiumPill::readableInk(qColor(palette.accent), qColor(palette.background),
                                    hovered ? kHoverFillAlpha : PremiumPill::kFillAlpha);
}

void UpdatePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PremiumPalette& palette = PaletteTheme::of(this);
    const bool hovered = underMouse();
    PremiumPill::paint(painter, QRectF(rect()), text(), qColor(palette.accent), font(),
                       hovered ? kHoverFillAlpha : PremiumPill::kFillAlpha, labelColour(palette, hovered));
    if (hasFocus()) {
        const QSizeF size = PremiumPill::naturalSize(text(), font());
        // The ring goes round a pill of natural size at the left edge, centred vertically, not
        // round the whole widget, which a layout may stretch. A 22-pixel pill in a 30-pixel widget
        // starts at y = 4.
        const QRectF pill(0, (height() - size.height()) / 2, size.width(), size.height());
        FocusRing::paint(painter, pill, pill.height() / 2, qColor(ThemeScope::of(this).scheme.primary));
    }
}
