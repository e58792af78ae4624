#pragma once

#include <QAbstractSlider>

#include <functional>

// A horizontal slider drawn from the palette: a rounded track, its filled part in accent, a round
// handle. The page owns the value: the slider reports every value the user moves it to (while
// dragged too, by keyboard: arrows, Page Up/Down, Home/End, and through assistive technology)
// through onChanged and shows what the page sets. While the user holds the handle it stays under
// the pointer; the page's latest value is shown once it is let go. The wheel does nothing:
// scrolling over a page of settings must not change one.
class PremiumSlider : public QAbstractSlider {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr qreal kTrackHeight = 4;
    static constexpr qreal kHandleSize = 18;
    static constexpr qreal kHaloSize = 32;
    static constexpr double kHaloAlpha = 0.14;
    static constexpr double kTrackAlpha = 0.35;

    explicit PremiumSlider(QWidget* parent = nullptr);

    // The value the page holds; one outside the range puts the handle at the nearest end.
    void setShownValue(int value);
    void setOnChanged(std::function<void(int)> onChanged) { m_onChanged = std::move(onChanged); }
    // Moves the handle as the user asked and reports the new value; for requests that do not
    // come through the slider's own events, such as a screen reader's.
    void moveByUser(int value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The value under a horizontal position.
    int valueAt(qreal x) const;
    qreal handleCentre() const;
    qreal trackLeft() const;
    qreal trackRight() const;

    std::function<void(int)> m_onChanged;
    int m_pageValue = 0;
    bool m_keyboardFocus = false;
};
