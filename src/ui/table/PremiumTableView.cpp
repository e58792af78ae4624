#include "ui/table/PremiumTableView.h"

#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(Argb colour, double alpha) {
    return qColor(PremiumPalette::withAlpha(colour, alpha));
}

// Fills rect, cut to outline only where the outline is not straight.
void fillShaped(QPainter& painter, const QRectF& rect, const QBrush& brush, const QPainterPath& outline,
                qreal safeBottom) {
    if (rect.bottom() <= safeBottom) {
        painter.fillRect(rect, brush);
        return;
    }
    QPainterPath shape;
    shape.addRect(rect);
    painter.fillPath(shape.intersected(outline), brush);
}

} // namespace

PremiumTableView::PremiumTableView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setViewportMargins(0, kHeaderHeight, 0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    // The scroll bar runs beside the rows only: not beside the header, nor into the rounded corner.
    auto* topSpacer = new QWidget;
    topSpacer->setFixedHeight(kHeaderHeight);
    addScrollBarWidget(topSpacer, Qt::AlignTop);
    m_bottomSpacer = new QWidget;
    m_bottomSpacer->setFixedHeight(0);
    addScrollBarWidget(m_bottomSpacer, Qt::AlignBottom);
    setFocusPolicy(Qt::NoFocus);
}

void PremiumTableView::setPremiumPalette(const PremiumPalette& palette) {
    if (palette == m_palette)
        return;
    m_palette = palette;
    update();
}

void PremiumTableView::setColumns(const QStringList& columns) {
    if (columns == m_columns)
        return;
    m_columns = columns;
    update();
}

void PremiumTableView::setRows(QList<PremiumRow> rows) {
    m_rows = std::move(rows);
    if (m_pressedRow >= rowCount())
        m_pressedRow = -1;
    updateScrollRange();
    setHoveredRow(m_lastMousePos ? rowAt(*m_lastMousePos) : -1);
    viewport()->update();
}

void PremiumTableView::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    m_bottomSpacer->setFixedHeight(static_cast<int>(std::ceil(radius)));
    update();
    viewport()->update();
}

QRect PremiumTableView::rowRect(int index) const {
    return {0, index * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight};
}

int PremiumTableView::rowAt(const QPoint& position) const {
    if (!viewport()->rect().contains(position))
        return -1;
    const int index = (position.y() + verticalScrollBar()->value()) / kRowHeight;
    return index < rowCount() ? index : -1;
}

void PremiumTableView::updateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setPageStep(std::max(1, height));
    bar->setRange(0, std::max(0, rowCount() * kRowHeight - height));
}

void PremiumTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void PremiumTableView::scrollContentsBy(int, int) {
    // Rows near the rounded bottom are cut to the outline, so moved pixels would be wrong there:
    // repaint the few rows in view instead.
    viewport()->update();
    if (m_lastMousePos)
        setHoveredRow(rowAt(*m_lastMousePos));
}

void PremiumTableView::setHoveredRow(int row) {
    if (row == m_hoveredRow)
        return;
    updateRow(m_hoveredRow);
    m_hoveredRow = row;
    updateRow(m_hoveredRow);
}

void PremiumTableView::updateRow(int row) {
    if (row >= 0)
        viewport()->update(rowRect(row));
}

bool PremiumTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        m_lastMousePos.reset();
        setHoveredRow(-1);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PremiumTableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_lastMousePos = event->position().toPoint();
    setHoveredRow(rowAt(*m_lastMousePos));
    updateRow(m_pressedRow);
    m_pressedRow = m_hoveredRow;
    updateRow(m_pressedRow);
    event->accept();
}

void PremiumTableView::mouseMoveEvent(QMouseEvent* event) {
    m_lastMousePos = event->position().toPoint();
    setHoveredRow(rowAt(*m_lastMousePos));
    // The pressed look follows whether the pointer is still on the pressed row.
    updateRow(m_pressedRow);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PremiumTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressedRow;
    m_pressedRow = -1;
    updateRow(pressed);
    event->accept();
    const int released = rowAt(event->position().toPoint());
    if (pressed < 0 || released != pressed)
        return;
    // A copy: the callback usually redraws the page, which replaces the rows.
    const std::function<void()> onTap = m_rows[pressed].onTap;
    if (onTap)
        onTap();
}

QPainterPath PremiumTableView::viewportOutline() const {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).translated(-viewport()->pos()), m_cornerRadius, m_cornerRadius);
    return outline;
}

bool PremiumTableView::event(QEvent* event) {
    // The view's own paint events cover only its top margin, where the header is drawn; the
    // viewport's go to paintEvent.
    if (event->type() == QEvent::Paint) {
        // Repaints of the rows reach here too, as the view lies under its viewport.
        if (static_cast<QPaintEvent*>(event)->rect().top() < kHeaderHeight) {
            QPainter painter(this);
            paintHeader(painter);
        }
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void PremiumTableView::paintHeader(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF header(0, 0, width(), kHeaderHeight);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    QPainterPath shape;
    shape.addRect(header);
    painter.fillPath(shape.intersected(outline), qColor(m_palette.tableHeader));

    if (m_columns.isEmpty())
        return;
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(qColor(m_palette.muted));
    const QFontMetricsF metrics(font);
    // Columns share the viewport's width, so that they line up with the rows' cells.
    const qreal columnWidth = qreal(viewport()->width()) / m_columns.size();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QRectF box(i * columnWidth + kCellInset, 0, columnWidth - kCellInset - kCellEndPadding,
                         kHeaderHeight);
        if (box.width() <= 0)
            continue;
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_columns[i], Qt::ElideRight, box.width()));
    }
}

void PremiumTableView::paintEvent(QPaintEvent* event) {
    if (m_rows.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = viewportOutline();
    // Above this line the outline is straight, and rows are filled as plain rectangles.
    const qreal safeBottom = outline.boundingRect().bottom() - m_cornerRadius;
    const QRect dirty = event->rect();
    const int scroll = verticalScrollBar()->value();
    const int first = std::max(0, (dirty.top() + scroll) / kRowHeight);
    const int last = std::min(rowCount() - 1, (dirty.bottom() + scroll) / kRowHeight);
    for (int i = first; i <= last; ++i)
        paintRow(painter, i, outline, safeBottom);
}

void PremiumTableView::paintRow(QPainter& painter, int index, const QPainterPath& outline,
                                qreal safeBottom) const {
    const Theme& theme = ThemeScope::of(this);
    const PremiumPalette& palette = PaletteTheme::of(this);
    const PremiumRow& row = m_rows[index];
    const QRectF rect = rowRect(index);

    if (row.isSelected)
        fillShaped(painter, rect, withAlpha(palette.highlight, kSelectedAlpha), outline, safeBottom);
    const bool pressed = index == m_pressedRow && index == m_hoveredRow;
    if (pressed || index == m_hoveredRow)
        fillShaped(painter, rect, withAlpha(theme.scheme.onSurface, pressed ? kPressedAlpha : kHoverAlpha),
                   outline, safeBottom);
    fillShaped(painter, QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), qColor(palette.border),
               outline, safeBottom);

    if (row.cells.isEmpty())
        return;
    const QFont font = this->font();
    const qreal columnWidth = rect.width() / row.cells.size();
    for (int i = 0; i < row.cells.size(); ++i) {
        const QRectF box(rect.left() + i * columnWidth + kCellInset, rect.top(),
                         columnWidth - kCellInset - kCellEndPadding, rect.height() - 1);
        if (box.width() > 0)
            row.cells[i].paint(painter, box, palette, font);
    }
}
