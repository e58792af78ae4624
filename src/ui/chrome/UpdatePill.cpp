#include "ui/chrome/UpdatePill.h"

#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {
constexpr int kHeight = 24;
constexpr int kPadding = 10;
} // namespace

UpdatePill::UpdatePill(const VersionInfo& update, UrlOpener openUrl, QWidget* parent)
    : QAbstractButton(parent)
    , m_openUrl(std::move(openUrl)) {
    setObjectName(QStringLiteral("updatePill"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QFont pillFont = font();
    pillFont.setPixelSize(12);
    pillFont.setWeight(QFont::ExtraBold);
    setFont(pillFont);
    setUpdate(update);
    connect(this, &QAbstractButton::clicked, this, [this] {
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
    updateGeometry();
    update();
}

bool UpdatePill::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QSize UpdatePill::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2 * kPadding, kHeight};
}

void UpdatePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Argb colour = PaletteTheme::of(this).accent;
    const QRectF box = QRectF(rect()).adjusted(0.5, (height() - kHeight) / 2.0 + 0.5, -0.5,
                                               -(height() - kHeight) / 2.0 - 0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, qColor(PremiumPalette::withAlpha(colour, underMouse() ? 0.26 : 0.16)));
    painter.setPen(QPen(qColor(PremiumPalette::withAlpha(colour, 0.32)), 1));
    painter.drawPath(shape);
    painter.setPen(qColor(colour));
    painter.drawText(box, Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(box.width()) - 8));
}
