/*
 * Puts a PremiumTableView inside a raised panel and passes columns, rows and queries on to it. The
 * panel supplies the border and rounded outline; the view holds the data and does the scrolling
 * and row drawing.
 */
#include "ui/table/PremiumTable.h"

#include <QVBoxLayout>

PremiumTable::PremiumTable(const PremiumPalette& palette, QWidget* parent)
    : PremiumPanel(palette, parent)
    , m_view(new PremiumTableView) {
    m_view->setObjectName(QStringLiteral("tableView"));
    m_view->setPremiumPalette(palette);
    // Inside the panel's border; the view clips itself to the border's inner curve.
    const int border = static_cast<int>(decoration().borderWidth);
    contentLayout()->setContentsMargins(border, border, border, border);
    // The layout gives the view, created without a parent, its parent widget, which then deletes
    // it.
    contentLayout()->addWidget(m_view);
    // The inner curve is tighter than the outer one by the border's width: radius 12 and border 1
    // give 11.
    m_view->setCornerRadius(decoration().radius - decoration().borderWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PremiumTable::setPremiumPalette(const PremiumPalette& palette) {
    // Panel and view each have to be told, as the view's header keeps a palette of its own.
    PremiumPanel::setPremiumPalette(palette);
    m_view->setPremiumPalette(palette);
}

void PremiumTable::setColumns(const QStringList& columns) {
    m_view->setColumns(columns);
}

void PremiumTable::setRows(QList<PremiumRow> rows) {
    m_view->setRows(std::move(rows));
}

int PremiumTable::rowCount() const {
    return m_view->rowCount();
}

QRect PremiumTable::rowRect(int index) const {
    return m_view->rowRect(index);
}

int PremiumTable::hoveredRow() const {
    return m_view->hoveredRow();
}

QWidget* PremiumTable::viewport() const {
    return m_view->viewport();
}

QScrollBar* PremiumTable::verticalScrollBar() const {
    return m_view->verticalScrollBar();
}
