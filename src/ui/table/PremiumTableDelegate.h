#pragma once

#include <QAbstractItemDelegate>

class PremiumTableView;

// Paints one cell of a PremiumTableView: its share of the row's selected fill, hover or pressed
// state layer and bottom line, then the cell itself inset from the column's left edge. Rows near
// the rounded bottom of the table are cut to its outline. A cell whose text is cut short shows the
// whole text in a tooltip.
class PremiumTableDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit PremiumTableDelegate(PremiumTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    PremiumTableView* m_view;
};
