#pragma once

#include <QAbstractItemDelegate>

class PremiumTableView;

// Paints one cell of a PremiumTableView, inset from the column's left edge, over the row's fill
// that the view has painted. Cells near the rounded bottom of the table are cut to its outline. A
// cell whose text is cut short shows the whole text in a tooltip.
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
