#pragma once

#include "ui/colour/PremiumPalette.h"
#include "ui/table/PremiumRow.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QStringList>

#include <optional>

// The inside of a PremiumTable: the header row in the top margin and, in the viewport, a scrolling
// list of rows of which only those in view are ever drawn. Rows are values, not widgets, so the
// cost of a frame and the number of widgets do not depend on how many rows there are.
class PremiumTableView : public QAbstractScrollArea {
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

    explicit PremiumTableView(QWidget* parent = nullptr);

    void setPremiumPalette(const PremiumPalette& palette);
    void setColumns(const QStringList& columns);
    void setRows(QList<PremiumRow> rows);
    // Everything is clipped to a rounded rectangle of this radius around the view.
    void setCornerRadius(qreal radius);

    const QStringList& columns() const { return m_columns; }
    const QList<PremiumRow>& rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    // Where row index is drawn, in viewport coordinates (it may lie outside the viewport).
    QRect rowRect(int index) const;
    // The row at a viewport position, or -1.
    int rowAt(const QPoint& position) const;
    int hoveredRow() const { return m_hoveredRow; }
    int pressedRow() const { return m_pressedRow; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintHeader(QPainter& painter) const;
    void paintRow(QPainter& painter, int index, const QPainterPath& outline, qreal safeBottom) const;
    void updateScrollRange();
    void setHoveredRow(int row);
    void updateRow(int row);
    // The rounded outline of the view, in the coordinates of the viewport.
    QPainterPath viewportOutline() const;

    PremiumPalette m_palette = PremiumPalette::dark();
    QStringList m_columns;
    QList<PremiumRow> m_rows;
    qreal m_cornerRadius = 0;
    int m_hoveredRow = -1;
    int m_pressedRow = -1;
    std::optional<QPoint> m_lastMousePos;
    QWidget* m_bottomSpacer;
};
