/*
 * Draws an on/off switch and describes it to assistive technology. A click or a reader's action
 * does not flip m_on here: both end in the clicked handler, which passes the opposite of m_on to
 * the callback. The picture and the reported state change only when setOn is called with a
 * different value. Both paintEvent and the accessible object read that one flag.
 */
#include "ui/controls/PremiumSwitch.h"

#include "ui/colour/PremiumPalette.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <mutex>

namespace {

// What a screen reader says of the switch: a check box that is on or off, toggled by pressing.
class PremiumSwitchAccessible : public QAccessibleWidget {
public:
    explicit PremiumSwitchAccessible(PremiumSwitch* widget)
        : QAccessibleWidget(widget, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = toggle()->isOn();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction()) {
            toggle()->click();
        }
    }

private:
    PremiumSwitch* toggle() const { return static_cast<PremiumSwitch*>(widget()); }
};

// Gives Qt an accessible object for this class and null for everything else, which lets Qt go on
// to its other factories. The name and widget checks come first because the cast itself checks
// nothing.
QAccessibleInterface* accessibleSwitch(const QString& className, QObject* object) {
    if (className == QLatin1String("PremiumSwitch") && object && object->isWidgetType()) {
        return new PremiumSwitchAccessible(static_cast<PremiumSwitch*>(object));
    }
    return nullptr;
}

} // namespace

PremiumSwitch::PremiumSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    // The factory serves the whole process, so the first switch built installs it and later ones
    // skip the step.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(accessibleSwitch); });
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged) {
            m_onChanged(!m_on);
        }
    });
}

// Does not call m_onChanged, so the page can call this from inside that callback without starting
// a loop. Setting the value already shown neither repaints nor notifies.
void PremiumSwitch::setOn(bool on) {
    if (on != m_on) {
        m_on = on;
        update();
        // This marks which state bits changed, not their new values, so checked is true when
        // switching off as well. The new value is read through state(), which is why m_on is set
        // first.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

QSize PremiumSwitch::sizeHint() const {
    return {kWidth, kHeight};
}

void PremiumSwitch::focusInEvent(QFocusEvent* event) {
    // Kept for paintEvent, which cannot see how the focus arrived.
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PremiumSwitch::paintEvent(QPaintEvent*) {
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kWidth, kHeight);
    const qreal radius = kHeight / 2.0;

    QPainterPath track;
    if (m_on) {
        track.addRoundedRect(box, radius, radius);
        painter.fillPath(track, qColor(palette.accent));
    } else {
        // Off: a hollow track outlined in muted ink (a surface colour can vanish at low
        // contrast), 2 units inside the edge.
        const QRectF edge = box.adjusted(1, 1, -1, -1);
        // The pen is centred on its path: 2 wide on a path 1 unit in, it covers the outer 2 units
        // and nothing is cut off at the widget's edge. The corner radius shrinks by the same unit,
        // from 16 to 15, to stay concentric.
        track.addRoundedRect(edge, radius - 1, radius - 1);
        painter.fillPath(track, qColor(palette.control));
        painter.setPen(QPen(qColor(palette.muted), 2));
        painter.drawPath(track);
    }
    if (isEnabled() && (underMouse() || isDown())) {
        painter.fillPath(track, qColor(PremiumPalette::withAlpha(palette.text, kHoverAlpha)));
    }
    const qreal thumb = m_on ? kThumbOn : kThumbOff;
    // On, the centre is at 52 - 16 = 36 and the 24-wide thumb spans 24 to 48; off, it is at 16 and
    // the 16-wide thumb spans 8 to 24.
    const QPointF centre(m_on ? kWidth - radius : radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(m_on ? palette.panel : palette.muted));
    painter.drawEllipse(centre, thumb / 2, thumb / 2);
    // m_keyboardFocus keeps its value after focus leaves, so hasFocus() is needed as well.
    if (hasFocus() && m_keyboardFocus) {
        FocusRing::paint(painter, box, radius, qColor(ThemeScope::of(this).scheme.primary));
    }
}
