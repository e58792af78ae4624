/*
 * Lets the user pick a whole number on a horizontal track and reports each move to the page, whose
 * value has the last word. Pointer, keys and screen readers all end in moveByUser(), which clamps,
 * moves the handle with Qt's signals blocked and calls m_onChanged. The page answers through
 * setShownValue(), which does not call back; during a drag it only stores the value for the
 * release. Painting and hit testing share trackLeft() and trackRight(), so valueAt() is the
 * inverse of handleCentre(), to the nearest step.
 */
#include "ui/controls/PremiumSlider.h"

#include "ui/colour/PremiumPalette.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// What a screen reader says of the slider and how it sets a value: as a user's move, reported to
// the page like a key press, not a handle that moves without the page knowing.
class PremiumSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PremiumSliderAccessible(PremiumSlider* widget)
        : QAccessibleWidget(widget, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast picks the right one of two base classes: they lie at different addresses, and
        // the void* result carries no type by which to correct that.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override {
        // The nearest step, halves away from zero, as for a drag.
        const double wanted = value.toDouble();
        // NaN would pass through the clamp and has no meaningful result as an integer.
        if (std::isnan(wanted))
            return;
        // Bounded before rounding, so a huge request cannot overflow int. In a range of 0 to 100,
        // 1e12 becomes 100 and 42.5 becomes 43.
        const double bounded = std::clamp(wanted, double(slider()->minimum()), double(slider()->maximum()));
        slider()->moveByUser(int(std::lround(bounded)));
    }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    PremiumSlider* slider() const { return static_cast<PremiumSlider*>(widget()); }
};

QAccessibleInterface* accessibleSlider(const QString& className, QObject* object) {
    if (className == QLatin1String("PremiumSlider") && object && object->isWidgetType())
        return new PremiumSliderAccessible(static_cast<PremiumSlider*>(object));
    // A null result leaves other objects to the remaining factories.
    return nullptr;
}

} // namespace

PremiumSlider::PremiumSlider(QWidget* parent)
    : QAbstractSlider(parent) {
    static std::once_flag installed;
    // One factory serves all sliders, so the first slider made installs it for the whole process.
    std::call_once(installed, [] { QAccessible::installFactory(accessibleSlider); });
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSingleStep(1);
    setPageStep(10);
}

void PremiumSlider::setShownValue(int value) {
    m_pageValue = value;
    // Under the user's hand the handle follows the pointer; the page's value shows on release.
    if (isSliderDown()) {
        return;
    }
    // Listeners to valueChanged must not take the page's own value for a move by the user.
    // setValue() bounds the value to the range, while m_pageValue keeps it as given.
    const QSignalBlocker blocker(this);
    setValue(value);
    update();
}

QSize PremiumSlider::sizeHint() const {
    return {200, kHeight};
}

QSize PremiumSlider::minimumSizeHint() const {
    return {int(kHaloSize) * 2, kHeight};
}

qreal PremiumSlider::trackLeft() const {
    // Half a halo in from the edge, so the halo is not cut off when the handle stands at either
    // end.
    return kHaloSize / 2;
}

qreal PremiumSlider::trackRight() const {
    return width() - kHaloSize / 2;
}

qreal PremiumSlider::handleCentre() const {
    const int span = maximum() - minimum();
    // An empty range puts the handle at the left end instead of dividing by zero.
    const qreal fraction = span > 0 ? qreal(sliderPosition() - minimum()) / span : 0;
    return trackLeft() + fraction * (trackRight() - trackLeft());
}

int PremiumSlider::valueAt(qreal x) const {
    // At least 1, so the division holds even when the widget is narrower than the halo. With a
    // track from 10 to 210 and a range of 0 to 50, x = 113 gives 0.515, then 25.75, then 26; a
    // pointer beyond an end gives that end.
    const qreal width = std::max<qreal>(1, trackRight() - trackLeft());
    const qreal fraction = std::clamp((x - trackLeft()) / width, 0.0, 1.0);
    // Nearest step, halves away from zero.
    return minimum() + int(std::lround(fraction * (maximum() - minimum())));
}

void PremiumSlider::moveByUser(int value) {
    value = std::clamp(value, minimum(), maximum());
    // Dragging within one step, or pressing a key at the end of the range, reports nothing.
    if (value == sliderPosition()) {
        return;
    }
    {
        // The page hears of the move once, through m_onChanged, and not through Qt's signals as
        // well. The scope closes before the callback, so signals raised during it are not held
        // back.
        const QSignalBlocker blocker(this);
        setSliderPosition(value);
        if (!isSliderDown()) {
            setValue(value);
        }
    }
    update();
    // Called last, with the handle already moved: outside a drag, a setShownValue() made from the
    // callback therefore overrides the move.
    if (m_onChanged) {
        m_onChanged(value);
    }
}

void PremiumSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractSlider::mousePressEvent(event);
        return;
    }
    // Down before the move, so a setShownValue() made from the callback is only stored and cannot
    // pull the handle away from the pointer.
    setSliderDown(true);
    moveByUser(valueAt(event->position().x()));
    event->accept();
}

void PremiumSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown()) {
        QAbstractSlider::mouseMoveEvent(event);
        return;
    }
    moveByUser(valueAt(event->position().x()));
    event->accept();
}

void PremiumSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        QAbstractSlider::mouseReleaseEvent(event);
        return;
    }
    // Must come before setShownValue(), which would otherwise only store the value and return. If
    // the page did not take the last move, the handle goes back to the page's value.
    setSliderDown(false);
    // The page's value, which the reloads have kept up to date meanwhile.
    setShownValue(m_pageValue);
    event->accept();
}

void PremiumSlider::keyPressEvent(QKeyEvent* event) {
    // Steps may overshoot because moveByUser() clamps: with a maximum of 100 and a page step of
    // 10, Page Up at 95 gives 100.
    const int position = sliderPosition();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        moveByUser(position - singleStep());
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveByUser(position + singleStep());
        break;
    case Qt::Key_PageDown:
        moveByUser(position - pageStep());
        break;
    case Qt::Key_PageUp:
        moveByUser(position + pageStep());
        break;
    case Qt::Key_Home:
        moveByUser(minimum());
        break;
    case Qt::Key_End:
        moveByUser(maximum());
        break;
    default:
        QAbstractSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PremiumSlider::wheelEvent(QWheelEvent* event) {
    // Ignored so that the parent gets the event: scrolling the page over the slider must not
    // change its value.
    event->ignore();
}

void PremiumSlider::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractSlider::focusInEvent(event);
}

void PremiumSlider::paintEvent(QPaintEvent*) {
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal mid = height() / 2.0;
    const qreal centre = handleCentre();
    const QColor accent = qColor(isEnabled() ? palette.accent : palette.muted);

    QPainterPath track;
    track.addRoundedRect(
        QRectF(trackLeft(), mid - kTrackHeight / 2, trackRight() - trackLeft(), kTrackHeight),
        kTrackHeight / 2, kTrackHeight / 2);
    // Ink, not a surface colour: contrast can turn every surface white (light at 80 %).
    painter.fillPath(track, qColor(PremiumPalette::withAlpha(palette.muted, kTrackAlpha)));
    QPainterPath filled;
    // Ends at the handle's centre; the handle is drawn later and goes over that end.
    filled.addRoundedRect(QRectF(trackLeft(), mid - kTrackHeight / 2, centre - trackLeft(), kTrackHeight),
                          kTrackHeight / 2, kTrackHeight / 2);
    painter.fillPath(filled, accent);

    const QPointF handle(centre, mid);
    if (isEnabled() && (underMouse() || isSliderDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qColor(PremiumPalette::withAlpha(palette.accent, kHaloAlpha)));
        painter.drawEllipse(handle, kHaloSize / 2, kHaloSize / 2);
    }
    painter.setPen(QPen(qColor(palette.panel), 2));
    painter.setBrush(accent);
    painter.drawEllipse(handle, kHandleSize / 2, kHandleSize / 2);
    if (hasFocus() && m_keyboardFocus) {
        // The ring surrounds the halo's box rather than the widget, so it moves with the handle.
        const QRectF ring(handle.x() - kHaloSize / 2, mid - kHaloSize / 2, kHaloSize, kHaloSize);
        FocusRing::paint(painter, ring, kHaloSize / 2, qColor(ThemeScope::of(this).scheme.primary));
    }
}
