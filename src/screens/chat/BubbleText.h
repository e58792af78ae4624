#pragma once

#include <QSize>
#include <QTextEdit>

// Selectable, read-only plain text inside a chat bubble, wrapped at word boundaries and inside
// words that are too long for a line (addresses are). measure() gives the size the text takes
// without making a widget, laid out exactly as the widget lays it out.
class BubbleText : public QTextEdit {
    Q_OBJECT

public:
    explicit BubbleText(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    void setColor(const QColor& color);
    QColor color() const;

    // The text laid out no wider than maxWidth: its widest line and the height of all lines.
    static QSize measure(const QString& text, const QFont& font, int maxWidth);

protected:
    // Even a text a unit taller than measured does not scroll itself: the wheel is for the list.
    void wheelEvent(QWheelEvent* event) override;
};
