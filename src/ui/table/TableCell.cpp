/*
 * Gives a table cell its three behaviours: drawing itself, putting itself into words and telling
 * whether the drawing cuts those words short. paint(), displayText() and isCut() each visit the
 * variant and handle its four kinds, plain text here and the rest through their controls' own
 * functions. No visit has a catch-all case, so a kind added to Content doesn't compile until all
 * three handle it.
 */
#include "ui/table/TableCell.h"

#include "ui/controls/PremiumPill.h"
#include "ui/table/AccountNameCell.h"
#include "ui/table/LimitCell.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Merges the lambdas into one overload set, from which std::visit picks by the kind held.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

QString shownText(const QString& text, const QRectF& box, const QFont& font) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
}

} // namespace

void TableCell::paint(QPainter& painter, const QRectF& box, const PremiumPalette& palette,
                      const QFont& font) const {
    std::visit(Overloaded{
                   [&](const Text& cell) {
                       // The painter is the caller's, so the font and pen set here must not reach
                       // what it draws next.
                       painter.save();
                       painter.setFont(font);
                       painter.setPen(qColor(palette.text));
                       painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                        shownText(cell.text, box, font));
                       painter.restore();
                   },
                   [&](const AccountName& cell) {
                       AccountNameCell::paint(painter, box, cell.account, palette, font);
                   },
                   [&](const Limit& cell) { LimitCell::paint(painter, box, cell.account, palette, font); },
                   [&](const Pill& cell) { PremiumPill::paint(painter, box, cell.label, cell.color, font); },
               },
               m_content);
}

QString TableCell::displayText() const {
    return std::visit(Overloaded{
                          [](const Text& cell) { return cell.text; },
                          [](const AccountName& cell) { return cell.account.name; },
                          [](const Limit& cell) { return cell.account.limitText; },
                          [](const Pill& cell) { return cell.label; },
                      },
                      m_content);
}

bool TableCell::isCut(const QRectF& box, const QFont& font) const {
    // What paint() draws, compared with the whole: the same elision decides both.
    const QString shown = std::visit(
        Overloaded{
            [&](const Text& cell) { return shownText(cell.text, box, font); },
            [&](const AccountName& cell) { return AccountNameCell::shownName(box, cell.account, font); },
            [&](const Limit& cell) { return LimitCell::shownText(box, cell.account, font); },
            [&](const Pill& cell) { return PremiumPill::shownLabel(box, cell.label, font); },
        },
        m_content);
    // This relies on the shown text being unchanged when it fits: "Platform" drawn as "Plat…"
    // differs and counts as cut. A kind's text in displayText() must therefore match what its
    // control elides.
    return shown != displayText();
}
