#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// An indeterminate circular progress indicator: an arc that turns while it grows and shrinks.
// It animates only while it is visible.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(int boxSize = 34, qreal strokeWidth = 3, QWidget* parent = nullptr);

    // Null means the primary colour of the theme in effect.
    void setColor(std::optional<QColor> color);
    QColor color() const;
    qreal strokeWidth() const { return m_strokeWidth; }
    bool isAnimating() const;

    QSize sizeHint() const override;

    // One grow-and-shrink cycle of the arc.
    static constexpr int kCycleMs = 1333;
    // The shortest arc drawn: shorter, a glance or a screenshot catches a dot, not a spinner.
    static constexpr double kMinSpan = 30.0;

    // Where the arc lies, in degrees clockwise from noon: it starts at start and runs span on.
    struct Arc {
        double start = 0;
        double span = 0;
    };
    // The arc at progress, 0 … kCycles over one loop of the animation.
    static Arc arcAt(double progress);
    // Cycles per animation loop: each cycle ends 270° further on, so four make three full turns
    // and the loop joins up without a jump.
    static constexpr int kCycles = 4;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_boxSize;
    qreal m_strokeWidth;
    std::optional<QColor> m_color;
    QVariantAnimation m_animation;
};
