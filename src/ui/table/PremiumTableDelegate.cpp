#include "ui/table/PremiumTableDelegate.h"

#include "ui/table/PremiumTableModel.h"
#include "ui/table/PremiumTableView.h"
#include "ui/theme/PaletteTheme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Where the cell itself draws within its rect: inset from the column's left edge, clear of the
// row's bottom line.
QRectF cellBox(const QRectF& rect) {
    return {rect.left() + PremiumTableView::kCellInset, rect.top(),
            rect.width() - PremiumTableView::kCellInset - PremiumTableView::kCellEndPadding,
            rect.height() - 1};
}

} // namespace

PremiumTableDelegate::PremiumTableDelegate(PremiumTableView* view)
    : QAbstractItemDelegate(view)
    , m_view(view) {}

void PremiumTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const PremiumTableModel* model = m_view->tableModel();
    if (index.model() != model || index.row() >= model->rowCount())
        return;
    // The row's fill, state layer and bottom line are the view's, painted once across the row.
    const TableCell* cell = model->cell(index);
    const QRectF box = cellBox(option.rect);
    if (!cell || box.width() <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Only cells in the bottom corners are cut to the rounded outline; building the cut shape
    // costs more than the rest of the cell.
    if (m_view->reachesCorner(box))
        painter->setClipPath(m_view->viewportOutline(), Qt::IntersectClip);
    cell->paint(*painter, box, PaletteTheme::of(m_view), m_view->font());
    painter->restore();
}

QSize PremiumTableDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {PremiumTableView::kCellInset + PremiumTableView::kCellEndPadding, PremiumTableView::kRowHeight};
}

bool PremiumTableDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractItemDelegate::helpEvent(event, view, option, index);
    const TableCell* cell = m_view->tableModel()->cell(index);
    if (!cell || !cell->isCut(cellBox(option.rect), m_view->font())) {
        // A whole text needs no tooltip; one left from a cut cell goes.
        QToolTip::hideText();
        return true;
    }
    // The server's text as it is, never read as markup, on one line; gone once the pointer leaves
    // the cell.
    const QString text =
        QStringLiteral("<p style='white-space:pre'>%1</p>").arg(cell->displayText().toHtmlEscaped());
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}
