#pragma once

#include "ui/table/PremiumRow.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The rows of a PremiumTable as an item model: one column per title, each cell's display text
// as its DisplayRole (what assistive technology reads), the titles as horizontal header data.
class PremiumTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit PremiumTableModel(QObject* parent = nullptr);

    void setColumns(const QStringList& columns);
    // Rows present before and after are reported as changed, not reset, so that a view keeps its
    // current row, its scroll position and its mouse state: a tap usually replaces the rows from
    // inside the view's own event handling.
    void setRows(QList<PremiumRow> rows);

    const QStringList& columns() const { return m_columns; }
    const QList<PremiumRow>& rows() const { return m_rows; }
    const PremiumRow& row(int index) const { return m_rows[index]; }
    // The cell at index, or null where the row has fewer cells than there are columns.
    const TableCell* cell(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList m_columns;
    QList<PremiumRow> m_rows;
};
