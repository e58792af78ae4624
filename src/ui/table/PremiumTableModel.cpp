/*
 * Holds the table's titles and rows and tells the view precisely what changed. setRows() treats
 * rows by position: the shared leading rows count as changed, and the difference in length is
 * added or removed at the end. The read side goes through cell(), which turns an index that no
 * longer fits, or a short row, into null.
 */
#include "ui/table/PremiumTableModel.h"

#include <algorithm>

PremiumTableModel::PremiumTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void PremiumTableModel::setColumns(const QStringList& columns) {
    if (columns == m_columns)
        return;
    // Unequal lists of equal size hold at least one title, so the last section reported is never
    // -1.
    if (columns.size() == m_columns.size()) {
        m_columns = columns;
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_columns.size()) - 1);
        return;
    }
    // Columns change only when a page is built; a reset is simplest.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void PremiumTableModel::setRows(QList<PremiumRow> rows) {
    const int before = static_cast<int>(m_rows.size());
    // Both sizes are taken before the list is moved from.
    const int after = static_cast<int>(rows.size());
    if (after > before) {
        // Going from 3 rows to 5 inserts rows 3 and 4, then reports 0 to 2 as changed. The list
        // must be replaced between the begin and end calls, as views read the new count at the
        // end.
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        endInsertRows();
    } else if (after < before) {
        // Going from 5 rows to 3 removes rows 3 and 4, then reports 0 to 2 as changed.
        beginRemoveRows({}, after, before - 1);
        m_rows = std::move(rows);
        endRemoveRows();
    } else {
        m_rows = std::move(rows);
    }
    const int kept = std::min(before, after);
    // With no kept rows or no columns there is no valid index to report.
    if (kept > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(kept - 1, static_cast<int>(m_columns.size()) - 1));
}

const TableCell* PremiumTableModel::cell(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() >= m_rows.size())
        return nullptr;
    const QList<TableCell>& cells = m_rows[index.row()].cells;
    // The pointer leads into m_rows, so it must not be kept across a setRows().
    return index.column() < cells.size() ? &cells[index.column()] : nullptr;
}

int PremiumTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no cell has children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PremiumTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant PremiumTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const TableCell* shown = cell(index);
    // A missing cell reads as an empty text, not as an invalid value.
    return shown ? shown->displayText() : QString();
}

QVariant PremiumTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Rows have no titles: without this the base class would number them for screen readers.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    return m_columns[section];
}

Qt::ItemFlags PremiumTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Leaving out the editable flag keeps cells read-only.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
