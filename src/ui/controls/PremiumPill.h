#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A small tag: the label in its colour on a faint fill of the same colour, fully rounded ends.
class PremiumPill : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFontPixelSize = 12;
    static constexpr qreal kPaddingX = 10;
    static constexpr qreal kPaddingY = 5;
    static constexpr double kFillAlpha = 0.16;
    static constexpr double kOutlineAlpha = 0.32;

    explicit PremiumPill(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setColor(const QColor& color);
    const QString& label() const { return m_label; }
    const QColor& color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The label's font: size 12, weight 800, of the family of base.
    static QFont labelFont(const QFont& base);
    // The size of the whole pill when nothing is elided.
    static QSizeF naturalSize(const QString& label, const QFont& base);
    // The label as paint() draws it in box: whole, elided, or empty where there is no room.
    static QString shownLabel(const QRectF& box, const QString& label, const QFont& base);
    // A label colour for a pill of color standing on backdrop: color itself where it is readable
    // on the pill's fill, else color moved just far enough towards black or white to reach the
    // contrast of text. For the client's own pills; the table's keep the colour they are given.
    static QColor readableInk(const QColor& color, const QColor& backdrop, double fillAlpha = kFillAlpha);
    // Draws the pill at the left of box, vertically centred, no wider than box (the label is
    // elided to fit), the label in ink or, without one, in color. Shared with the table and the
    // title bar's update pill, which deepens the fill while hovered.
    static void paint(QPainter& painter, const QRectF& box, const QString& label, const QColor& color,
                      const QFont& base, double fillAlpha = kFillAlpha, const QColor& ink = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
};
