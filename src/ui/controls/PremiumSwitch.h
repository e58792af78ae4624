#pragma once

#include <QAbstractButton>

#include <functional>

// An on/off switch drawn from the palette: a rounded track, accent when on, and a round thumb at
// the end that says which. The page owns the state: a click or Space reports the state asked for
// through onChanged, and the switch shows what the page sets.
class PremiumSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 52;
    static constexpr int kHeight = 32;
    static constexpr qreal kThumbOn = 24;
    static constexpr qreal kThumbOff = 16;
    static constexpr double kHoverAlpha = 0.08;

    explicit PremiumSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_on = false;
    bool m_keyboardFocus = false;
    std::function<void(bool)> m_onChanged;
};
