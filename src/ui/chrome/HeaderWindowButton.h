#pragma once

#include <QAbstractButton>

#include <functional>

// One of the title bar's window buttons: a glyph on a 46 × 42 box, tinted on hover.
class HeaderWindowButton : public QAbstractButton {
    Q_OBJECT

public:
    HeaderWindowButton(const QString& glyph, std::function<void()> onPressed, bool isClose,
                       QWidget* parent = nullptr);

    const QString& glyph() const { return m_glyph; }
    bool isClose() const { return m_isClose; }
    QColor glyphColor() const;
    QColor hoverColor() const;

    QSize sizeHint() const override { return {46, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_glyph;
    std::function<void()> m_onPressed;
    bool m_isClose;
};
