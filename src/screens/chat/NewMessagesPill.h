#pragma once

#include <QAbstractButton>

#include <functional>

// "New messages": a small pill over the bottom of the message list that scrolls it to the end.
class NewMessagesPill : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr int kPaddingX = 14;
    static constexpr int kIconSize = 18;
    static constexpr int kGap = 6;

    explicit NewMessagesPill(QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QFont labelFont() const;

    std::function<void()> m_onPressed;
    bool m_keyboardFocus = false;
};
