#pragma once

#include "ui/table/TableCell.h"

#include <QList>

#include <functional>

// One row of a PremiumTable: its cells (one per column), what a tap does, and whether it is drawn
// selected. A plain value the page builds anew at every redraw.
struct PremiumRow {
    QList<TableCell> cells;
    std::function<void()> onTap;
    bool isSelected = false;
};
