/*
 * Draws a rounded tag sized to its label, both as a widget and, through the static methods, into a
 * box on a painter that someone else owns. The widget only keeps a label and a colour and hands
 * them, with its font, to paint(). naturalSize() gives the size with nothing cut, pillIn() fits
 * that into the box, and shownLabel() repeats the same fit, so it reports the very text that
 * paint() draws.
 */
#include "ui/controls/PremiumPill.h"

#include "ui/colour/Contrast.h"
#include "ui/colour/PremiumPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Where a pill of the natural size stands in box: at its left, vertically centred, no larger than
// box, aligned to whole pixels so the 1-unit outline stays crisp. Empty when there is no room.
QRectF pillIn(const QRectF& box, const QSizeF& natural) {
    const qreal width = std::min(natural.width(), box.width());
    const qreal height = std::min(natural.height(), box.height());
    if (width <= 0 || height <= 0)
        return {};
    // The width is rounded down so the pill cannot outgrow box. A box at (0, 0) of 50 by 30 and a
    // natural size of 60 by 25 give a pill of 50 by 25 at y = round(15 - 12.5) = 3.
    return {std::round(box.left()), std::round(box.center().y() - height / 2), std::floor(width),
            std::round(height)};
}

} // namespace

PremiumPill::PremiumPill(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void PremiumPill::setLabel(const QString& label) {
    if (label == m_label)
        return;
    m_label = label;
    // The size hint depends on the label, so the layout must ask again; a new colour needs only a
    // repaint.
    updateGeometry();
    update();
}

void PremiumPill::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QFont PremiumPill::labelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(kFontPixelSize);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QSizeF PremiumPill::naturalSize(const QString& label, const QFont& base) {
    const QFontMetricsF metrics(labelFont(base));
    // Rounded up so a label is not elided at its own natural size: an advance of 30.2 gives 31 +
    // 20 = 51, which leaves shownLabel() 31 for the text.
    return {std::ceil(metrics.horizontalAdvance(label)) + 2 * kPaddingX,
            std::ceil(metrics.height()) + 2 * kPaddingY};
}

QSize PremiumPill::sizeHint() const {
    return naturalSize(m_label, font()).toSize();
}

QSize PremiumPill::minimumSizeHint() const {
    // Room for the ellipsis alone.
    return naturalSize(QStringLiteral("…"), font()).toSize();
}

QString PremiumPill::shownLabel(const QRectF& box, const QString& label, const QFont& base) {
    const QRectF pill = pillIn(box, naturalSize(label, base));
    const qreal room = pill.width() - 2 * kPaddingX;
    if (pill.isEmpty() || room <= 0)
        return {};
    return QFontMetricsF(labelFont(base)).elidedText(label, Qt::ElideRight, room);
}

QColor PremiumPill::readableInk(const QColor& color, const QColor& backdrop, double fillAlpha) {
    // Contrast is measured against the faint fill laid over backdrop, so fillAlpha must match the
    // one given to paint().
    const Argb fill = Contrast::over(PremiumPalette::withAlpha(color.rgba(), fillAlpha), backdrop.rgba());
    return QColor::fromRgba(Contrast::readable(color.rgba(), fill, Contrast::kText));
}

void PremiumPill::paint(QPainter& painter, const QRectF& box, const QString& label, const QColor& color,
                        const QFont& base, double fillAlpha, const QColor& ink) {
    const QRectF pill = pillIn(box, naturalSize(label, base));
    if (pill.isEmpty())
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromRgba(PremiumPalette::withAlpha(color.rgba(), fillAlpha));
    const QColor outline = QColor::fromRgba(PremiumPalette::withAlpha(color.rgba(), kOutlineAlpha));
    // The fill covers the whole pill; the outline lies inside its edge.
    QPainterPath body;
    body.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(body, fill);
    // Half a unit in on each side, so the 1-wide stroke centred on this path stays inside the
    // pill.
    const QRectF edge = pill.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath border;
    border.addRoundedRect(edge, edge.height() / 2, edge.height() / 2);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);

    const QRectF textBox = pill.adjusted(kPaddingX, 0, -kPaddingX, 0);
    if (textBox.width() > 0) {
        painter.setFont(labelFont(base));
        // A default QColor is invalid, which is how an omitted ink selects the pill's own colour.
        painter.setPen(ink.isValid() ? ink : color);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         shownLabel(box, label, base));
    }
    painter.restore();
}

void PremiumPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_label, m_color, font());
}
