#include "ui/controls/ProgressSpinner.h"

#include "ui/theme/ThemeScope.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSweep = 270.0;
// Extra steady rotation over one loop, in full turns.
constexpr double kTurnsPerLoop = 2.0;

} // namespace

ProgressSpinner::ProgressSpinner(int boxSize, qreal strokeWidth, QWidget* parent)
    : QWidget(parent)
    , m_boxSize(boxSize)
    , m_strokeWidth(strokeWidth)
    , m_animation(this) {
    setObjectName(QStringLiteral("progressSpinner"));
    m_animation.setObjectName(QStringLiteral("spinnerAnimation"));
    setFixedSize(boxSize, boxSize);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(static_cast<double>(kCycles));
    m_animation.setDuration(kCycles * kCycleMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ProgressSpinner::setColor(std::optional<QColor> color) {
    m_color = std::move(color);
    update();
}

QColor ProgressSpinner::color() const {
    return m_color.value_or(qColor(ThemeScope::of(this).scheme.primary));
}

bool ProgressSpinner::isAnimating() const {
    return m_animation.state() == QAbstractAnimation::Running;
}

QSize ProgressSpinner::sizeHint() const {
    return {m_boxSize, m_boxSize};
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_animation.state() == QAbstractAnimation::Paused)
        m_animation.resume();
    else if (m_animation.state() == QAbstractAnimation::Stopped)
        m_animation.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_animation.state() == QAbstractAnimation::Running)
        m_animation.pause();
}

ProgressSpinner::Arc ProgressSpinner::arcAt(double progress) {
    const double cycle = std::floor(progress);
    const double phase = progress - cycle;
    // The head runs ahead in the first half of a cycle, the tail catches up in the second.
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    const double head = ease.valueForProgress(std::min(1.0, phase * 2.0));
    const double tail = ease.valueForProgress(std::max(0.0, phase * 2.0 - 1.0));
    const double rotation = progress / kCycles * kTurnsPerLoop * 360.0;
    // The tail sets where the arc starts; the head grows it from kMinSpan to the whole sweep, so
    // at the turning points the arc is still kMinSpan long.
    return {rotation + cycle * kSweep + tail * kSweep, kMinSpan + (head - tail) * (kSweep - kMinSpan)};
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    const Arc arc = arcAt(m_animation.currentValue().toDouble());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color(), m_strokeWidth);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    const qreal inset = m_strokeWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt measures angles counter-clockwise from three o'clock in 1/16°; draw clockwise from noon.
    const int startAngle = static_cast<int>(std::lround((90.0 - arc.start) * 16.0));
    const int spanAngle = static_cast<int>(std::lround(-arc.span * 16.0));
    painter.drawArc(box, startAngle, spanAngle);
}
