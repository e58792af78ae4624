#pragma once

#include <QAbstractButton>

#include <functional>

// A text button drawn as a link in the scheme's primary colour; greyed and inert when disabled.
class TextLink : public QAbstractButton {
    Q_OBJECT

public:
    explicit TextLink(QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed) { m_onPressed = std::move(onPressed); }
    QColor inkColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onPressed;
};
