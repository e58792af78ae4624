/*
 * Draws a small status pill and exposes it to assistive technology as static text. The constructor
 * registers the accessibility factory, fixes the size policy and leaves the widget hidden until a
 * caller shows it. The tooltip is the one store of the reason, and setReason copies it to the
 * accessible description. Measuring and painting both pass the same label and font to PremiumPill.
 */
#include "ui/chrome/OfflinePill.h"

#include "ui/controls/PremiumPill.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <mutex>

namespace {

// A screen reader reads it as text: "Offline", and why.
QAccessibleInterface* accessiblePill(const QString& className, QObject* object) {
    // Qt passes the meta-object's class name, so this literal has to follow any rename of the
    // class. Null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("OfflinePill") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
    }
    return nullptr;
}

} // namespace

OfflinePill::OfflinePill(QWidget* parent)
    : QWidget(parent) {
    // The factory list belongs to the whole process, so registration runs once however many pills
    // are built.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(accessiblePill); });
    setObjectName(QStringLiteral("offlinePill"));
    setAccessibleName(label());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Shown only when the shell says so, not when its layout shows the title bar.
    setVisible(false);
}

QString OfflinePill::label() {
    return QStringLiteral("Offline");
}

QColor OfflinePill::labelColour(const PremiumPalette& palette) {
    return PremiumPill::readableInk(qColor(palette.warning), qColor(palette.background));
}

void OfflinePill::setReason(const QString& reason) {
    // An unchanged reason stops here, before Qt sends tooltip and accessibility change events. An
    // empty reason on a new pill also stops here, since its tooltip starts empty.
    if (reason == toolTip()) {
        return;
    }
    setToolTip(reason);
    setAccessibleDescription(reason);
}

QSize OfflinePill::sizeHint() const {
    return PremiumPill::naturalSize(label(), font()).toSize();
}

QSize OfflinePill::minimumSizeHint() const {
    return sizeHint();
}

void OfflinePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PremiumPalette& palette = PaletteTheme::of(this);
    PremiumPill::paint(painter, QRectF(rect()), label(), qColor(palette.warning), font(),
                       PremiumPill::kFillAlpha, labelColour(palette));
}
