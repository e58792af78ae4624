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
