/*
 * Draws an account's remaining limit as a coloured dot and a text, either as a widget or straight
 * into a table cell through the static paint(). dotColor() works from limitPercent while the text
 * comes from limitText, so the two are independent inputs. textBoxOf() gives both paint() and
 * shownText() the same room for the text.
 */
#include "ui/table/LimitCell.h"

#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// The text's part of a cell: beside the dot, to the cell's end.
QRectF textBoxOf(const QRectF& box) {
    // With a dot of 8 and a gap of 10, a box 100 wide leaves 82 for the text; one 10 wide gives
    // -8, which counts as no room.
    const qreal left = box.left() + LimitCell::kDotSize + LimitCell::kGap;
    return {left, box.top(), box.right() - left, box.height()};
}

} // namespace

LimitCell::LimitCell(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LimitCell::setAccount(const AccountInfo& account) {
    if (account == m_account)
        return;
    m_account = account;
    updateGeometry();
    update();
}

QSize LimitCell::sizeHint() const {
    const QFontMetricsF metrics(font());
    return QSizeF(kDotSize + kGap + metrics.horizontalAdvance(m_account.limitText), metrics.height() + 4)
        .toSize();
}

Argb LimitCell::dotColor(std::optional<qint64> limitPercent, const PremiumPalette& palette) {
    // Must come first: the comparisons below read the value, which an unknown limit does not have.
    if (!limitPercent)
        return palette.muted;
    // The thresholds are tested from the lowest up, and the order matters: 1 also satisfies the
    // test for 10. Zero and negative values end here too.
    if (*limitPercent <= 1)
        return palette.danger;
    if (*limitPercent <= 10)
        return palette.warning;
    return palette.success;
}

void LimitCell::paint(QPainter& painter, const QRectF& box, const AccountInfo& account,
                      const PremiumPalette& palette, const QFont& font) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without an outline the dot keeps its exact size.
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(dotColor(account.limitPercent, palette)));
    // Centred on the box's height: in a box 40 high the dot runs from 16 to 24.
    const QRectF dot(box.left(), box.center().y() - kDotSize / 2, kDotSize, kDotSize);
    painter.drawEllipse(dot);

    const QRectF textBox = textBoxOf(box);
    if (textBox.width() > 0) {
        painter.setFont(font);
        // The pen was switched off for the dot and has to be set again, or the text would not
        // show.
        painter.setPen(qColor(palette.text));
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         shownText(box, account, font));
    }
    painter.restore();
}

QString LimitCell::shownText(const QRectF& box, const AccountInfo& account, const QFont& font) {
    const qreal room = textBoxOf(box).width();
    if (room <= 0)
        return {};
    return QFontMetricsF(font).elidedText(account.limitText, Qt::ElideRight, room);
}

void LimitCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_account, PaletteTheme::of(this), font());
}
