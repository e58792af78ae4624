#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>

// A floating message at the bottom of a screen: text alone on a coloured, rounded bar that goes
// away by itself. A window shows one at a time; a new message replaces the shown one.
class MessageBar : public QWidget {
    Q_OBJECT

public:
    // Shows text over the bottom of screen, on top of everything else in its window.
    static MessageBar* show(QWidget* screen, const QString& text, const QColor& color,
                            std::chrono::milliseconds duration = std::chrono::seconds(4));

    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageBar(QWidget* window, QWidget* screen, const QString& text, const QColor& color,
               std::chrono::milliseconds duration);

    // Bottom-centred over the screen, or over the window once the screen is gone.
    void place();
    QColor textColor() const;
    QRect textRect(const QRect& bar) const;

    QPointer<QWidget> m_screen;
    QString m_text;
    QColor m_color;
    QTimer m_timer;
};

// Shows a failure's text over screen on the danger colour of the theme in effect there.
void showError(QWidget* screen, const QString& text);
