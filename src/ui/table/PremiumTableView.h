#pragma once

#include "ui/colour/PremiumPalette.h"
#include "ui/table/PremiumRow.h"

#include <QList>
#include <QPainterPath>
#include <QStringList>
#include <QTableView>

#include <optional>

class PremiumTableHeader;
class PremiumTableModel;

// The inside of a PremiumTable: a header row over a scrolling list of rows, on Qt's model/view.
// The page owns the selection: a row is drawn selected when its isSelected is set, and a click or
// a keyboard move only calls the row's onTap, after which the page hands in new rows. Rows are
// values in a model, painted by a delegate, so the cost of a frame and the number of widgets do
// not depend on how many rows there are.
class PremiumTableView : public QTableView {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 46;
    static constexpr int kRowHeight = 56;
    // Titles and cells start this far into their column.
    static constexpr int kCellInset = 18;
    static constexpr int kCellEndPadding = 10;
    static constexpr double kSelectedAlpha = 0.86;
    // The toolkit's hover and pressed state layers.
    static constexpr double kHoverAlpha = 0.08;
    static constexpr double kPressedAlpha = 0.12;
    // The bar along the left edge of a selected row, which its fill alone hardly sets apart.
    static constexpr int kSelectedMarkWidth = 3;
    // The keyboard focus mark around the current row.
    static constexpr qreal kFocusMarkInset = 2;
    static constexpr qreal kFocusMarkRadius = 8;

    explicit PremiumTableView(QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setColumns(const QStringList& columns);
    // Replaces the rows, keeping the scroll position as far as the new rows reach.
    void setRows(QList<PremiumRow> rows);
    // Everything is clipped to a rounded rectangle of this radius around the view.
    void setCornerRadius(qreal radius);

    PremiumTableModel* tableModel() const { return m_model; }
    const QStringList& columns() const;
    const QList<PremiumRow>& rows() const;
    int rowCount() const;
    // Where row index is drawn, in viewport coordinates (it may lie outside the viewport).
    QRect rowRect(int index) const;
    int hoveredRow() const { return m_hoveredRow; }
    int pressedRow() const { return m_pressedRow; }
    // Whether the keyboard focus mark is drawn on the current row.
    bool showsFocusMark() const;

    // The rounded outline of the view, in viewport coordinates.
    QPainterPath viewportOutline() const;
    // Whether area, in viewport coordinates, reaches into a rounded corner of the outline, and so
    // needs cutting to it; elsewhere the outline is straight and clips nothing.
    bool reachesCorner(const QRectF& area) const;

    // The selected row's bar: accent, moved just far enough to stand out from the table's panel.
    static QColor selectedMarkColour(const PremiumPalette& palette);

    void keyboardSearch(const QString& search) override;

protected:
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Each row's fill, state layer, bar and bottom line, once across the row: drawn per cell, the
    // translucent fills overlapped at fractional scales and left seams between the cells.
    void paintRowBackgrounds(const QPaintEvent& event);
    void layoutColumns();
    void followSelection();
    // The row a keyboard move starts from: the current row if it is drawn selected, else the
    // first selected row, else -1.
    int selectedRow() const;
    int keyTarget(int key) const;
    void moveTo(int row);
    void tap(int row);
    int rowUnder(const QPoint& position) const;
    void setHoveredRow(int row);
    void setKeyboardFocus(bool keyboard);
    void updateRow(int row);

    PremiumTableModel* m_model;
    PremiumTableHeader* m_header;
    QWidget* m_bottomSpacer;
    qreal m_cornerRadius = 0;
    int m_firstSelectedRow = -1;
    int m_hoveredRow = -1;
    int m_pressedRow = -1;
    std::optional<QPoint> m_lastMousePos;
    bool m_keyboardFocus = false;
};
