#pragma once

#include "ui/table/PremiumRow.h"
#include "ui/table/PremiumTableView.h"
#include "ui/theme/PremiumPanel.h"

#include <QStringList>

class QScrollBar;

// A table on a raised panel: a header row of column titles over a scrolling list of rows, all
// clipped to the panel's rounded outline. Only the rows in view are laid out and drawn; the rows
// take the keyboard focus and are read by screen readers through view().
class PremiumTable : public PremiumPanel {
    Q_OBJECT

public:
    explicit PremiumTable(const PremiumPalette& palette = PremiumPalette::dark(), QWidget* parent = nullptr);

    // Also colours the header.
    void setPremiumPalette(const PremiumPalette& palette);
    void setColumns(const QStringList& columns);
    // Replaces the rows; the scroll position is kept (as far as the new rows reach).
    void setRows(QList<PremiumRow> rows);

    int rowCount() const;
    // Where a row is drawn, in the coordinates of viewport().
    QRect rowRect(int index) const;
    int hoveredRow() const;
    QWidget* viewport() const;
    QScrollBar* verticalScrollBar() const;
    PremiumTableView* view() const { return m_view; }

private:
    PremiumTableView* m_view;
};
