/*
 * Draws an account's active mark and name, either as a widget or straight into a table cell
 * through the static paint(). Both ways share nameBox() for the space beside the mark and
 * nameFont() for the weight, so measuring, eliding and drawing agree. The widget itself adds only
 * the stored account, its size hint and the palette lookup.
 */
#include "ui/table/AccountNameCell.h"

#include "ui/icons/MaterialIcons.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QFont nameFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::ExtraBold);
    return font;
}

// The name's part of a cell: beside the mark, to the cell's end.
QRectF nameBox(const QRectF& box) {
    // A box from 0 to 100 leaves the name 28 to 100, 72 wide. A box narrower than 28 gives a
    // negative width, which callers must test for.
    const qreal left = box.left() + AccountNameCell::kIconSize + AccountNameCell::kGap;
    return {left, box.top(), box.right() - left, box.height()};
}

} // namespace

AccountNameCell::AccountNameCell(QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AccountNameCell::setAccount(const AccountInfo& account) {
    if (account == m_account)
        return;
    m_account = account;
    // The size hint depends on the name, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize AccountNameCell::sizeHint() const {
    const QFontMetricsF metrics(nameFont(font()));
    const qreal width = kIconSize + kGap + metrics.horizontalAdvance(m_account.name);
    // The taller of mark and text decides the height, plus 4 spare pixels: text 15 high still
    // gives 18 + 4 = 22.
    return QSizeF(width, std::max<qreal>(kIconSize, metrics.height()) + 4).toSize();
}

void AccountNameCell::paint(QPainter& painter, const QRectF& box, const AccountInfo& account,
                            const PremiumPalette& palette, const QFont& font) {
    const QRectF iconBox(box.left(), box.center().y() - kIconSize / 2, kIconSize, kIconSize);
    if (account.active)
        MaterialIcons::paint(painter, iconBox, QStringLiteral("check_circle"), qColor(palette.success),
                             kIconSize, IconStyle::Rounded);
    else
        MaterialIcons::paint(painter, iconBox, QStringLiteral("circle"), qColor(palette.muted), kIconSize,
                             IconStyle::Outlined);

    const QRectF textBox = nameBox(box);
    // The mark is already drawn by now, so a very narrow cell still shows it.
    if (textBox.width() <= 0)
        return;
    painter.save();
    painter.setFont(nameFont(font));
    painter.setPen(qColor(palette.text));
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownName(box, account, font));
    painter.restore();
}

QString AccountNameCell::shownName(const QRectF& box, const AccountInfo& account, const QFont& font) {
    const qreal room = nameBox(box).width();
    if (room <= 0)
        return {};
    // Measured in the heavy font that paint() uses; the base font's widths would cut the name at
    // the wrong place.
    return QFontMetricsF(nameFont(font)).elidedText(account.name, Qt::ElideRight, room);
}

void AccountNameCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), m_account, PaletteTheme::of(this), font());
}
