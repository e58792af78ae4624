#include "ui/table/PremiumTableView.h"

#include "ui/colour/Contrast.h"
#include "ui/table/PremiumTableDelegate.h"
#include "ui/table/PremiumTableHeader.h"
#include "ui/table/PremiumTableModel.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

PremiumTableView::PremiumTableView(QWidget* parent)
    : QTableView(parent)
    , m_model(new PremiumTableModel(this))
    , m_header(new PremiumTableHeader(this)) {
    setHorizontalHeader(m_header);
    // Painted before the rows, in reading order.
    m_header->lower();
    setModel(m_model);
    setItemDelegate(new PremiumTableDelegate(this));

    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(0);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(kRowHeight);

    // Qt's selection model mirrors the rows' isSelected for assistive technology; only
    // followSelection() changes it.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // Tab leaves the table instead of walking its cells.
    setTabKeyNavigation(false);
    // The scroll position moves only when the user scrolls or the keyboard moves the selection.
    setAutoScroll(false);
    setFocusPolicy(Qt::StrongFocus);

    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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
}

void PremiumTableView::setPremiumPalette(const PremiumPalette& palette) {
    m_header->setPremiumPalette(palette);
}

void PremiumTableView::setColumns(const QStringList& columns) {
    m_model->setColumns(columns);
    updateGeometries();
    // A new number of columns resets the model, and with it Qt's copy of the selection.
    followSelection();
}

void PremiumTableView::setRows(QList<PremiumRow> rows) {
    m_model->setRows(std::move(rows));
    // The scroll range follows now, not on the next turn of the event loop, so that the position
    // is already clamped to the new rows when this returns.
    executeDelayedItemsLayout();
    followSelection();
    if (m_pressedRow >= rowCount())
        m_pressedRow = -1;
    setHoveredRow(m_lastMousePos ? rowUnder(*m_lastMousePos) : -1);
}

void PremiumTableView::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    m_header->setCornerRadius(radius);
    m_bottomSpacer->setFixedHeight(static_cast<int>(std::ceil(radius)));
    viewport()->update();
}

const QStringList& PremiumTableView::columns() const {
    return m_model->columns();
}

const QList<PremiumRow>& PremiumTableView::rows() const {
    return m_model->rows();
}

int PremiumTableView::rowCount() const {
    return m_model->rowCount();
}

QRect PremiumTableView::rowRect(int index) const {
    if (index >= 0 && index < rowCount())
        return {0, rowViewportPosition(index), viewport()->width(), rowHeight(index)};
    return {0, index * kRowHeight - verticalOffset(), viewport()->width(), kRowHeight};
}

bool PremiumTableView::showsFocusMark() const {
    return m_keyboardFocus && hasFocus() && currentIndex().isValid();
}

QPainterPath PremiumTableView::viewportOutline() const {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).translated(-viewport()->pos()), m_cornerRadius, m_cornerRadius);
    return outline;
}

bool PremiumTableView::reachesCorner(const QRectF& area) const {
    // The viewport lies below the header, so only the bottom corners can reach it.
    const QRectF outline = QRectF(rect()).translated(-viewport()->pos());
    return area.bottom() > outline.bottom() - m_cornerRadius &&
           (area.left() < outline.left() + m_cornerRadius || area.right() > outline.right() - m_cornerRadius);
}

QColor PremiumTableView::selectedMarkColour(const PremiumPalette& palette) {
    return qColor(Contrast::readable(palette.accent, palette.panel, Contrast::kMark));
}

void PremiumTableView::keyboardSearch(const QString&) {
    // Typing would move the current row without the page choosing it; rows are chosen through
    // onTap only.
}

void PremiumTableView::initViewItemOption(QStyleOptionViewItem* option) const {
    QTableView::initViewItemOption(option);
    // The delegate draws every state of a row; the style's row panel under it must stay empty.
    option->palette.setBrush(QPalette::Highlight, Qt::transparent);
    option->palette.setBrush(QPalette::AlternateBase, Qt::transparent);
}

QItemSelectionModel::SelectionFlags PremiumTableView::selectionCommand(const QModelIndex&,
                                                                       const QEvent*) const {
    // Clicks and keys never select by themselves: they tap, and the page answers with new rows.
    return QItemSelectionModel::NoUpdate;
}

void PremiumTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The focus mark spans the whole row, the base repaints only the two cells.
    if (previous.row() != current.row()) {
        updateRow(previous.row());
        updateRow(current.row());
    }
}

void PremiumTableView::layoutColumns() {
    // Equal shares of the rows' width, each starting at the whole pixel nearest its exact start,
    // so that the columns tile the width exactly.
    const int count = m_header->count();
    const double width = viewport()->width();
    for (int i = 0; i < count; ++i) {
        const int size =
            static_cast<int>(std::lround((i + 1) * width / count) - std::lround(i * width / count));
        if (m_header->sectionSize(i) != size)
            m_header->resizeSection(i, size);
    }
}

void PremiumTableView::updateGeometries() {
    layoutColumns();
    QTableView::updateGeometries();
    // The header band also runs above the scroll bar, which starts below it.
    const QRect band(0, m_header->y(), width(), m_header->height());
    if (m_header->geometry() != band)
        m_header->setGeometry(band);
}

void PremiumTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Rows near the rounded bottom are cut to the outline, so moved pixels would be wrong there:
    // repaint the few rows in view instead.
    viewport()->update();
    if (m_lastMousePos)
        setHoveredRow(rowUnder(*m_lastMousePos));
}

bool PremiumTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        m_lastMousePos.reset();
        setHoveredRow(-1);
    }
    return QTableView::viewportEvent(event);
}

void PremiumTableView::paintRowBackgrounds(const QPaintEvent& event) {
    const int count = rowCount();
    if (count == 0)
        return;
    const QRect area = event.rect();
    const int first = rowAt(area.top());
    if (first < 0)
        return;
    int last = rowAt(area.bottom());
    if (last < 0)
        last = count - 1;
    const Theme& theme = ThemeScope::of(this);
    const PremiumPalette& palette = theme.paletteTheme.palette;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    for (int i = first; i <= last; ++i) {
        const QRectF row = rowRect(i);
        if (!row.intersects(area))
            continue;
        // Only rows in the bottom corners are cut to the rounded outline.
        painter.save();
        if (reachesCorner(row)) {
            if (outline.isEmpty())
                outline = viewportOutline();
            painter.setClipPath(outline, Qt::IntersectClip);
        }
        const PremiumRow& data = m_model->row(i);
        if (data.isSelected)
            painter.fillRect(row, qColor(PremiumPalette::withAlpha(palette.highlight, kSelectedAlpha)));
        if (i == m_hoveredRow) {
            const double alpha = i == m_pressedRow ? kPressedAlpha : kHoverAlpha;
            painter.fillRect(row, qColor(PremiumPalette::withAlpha(theme.scheme.onSurface, alpha)));
        }
        if (data.isSelected)
            painter.fillRect(QRectF(row.left(), row.top(), kSelectedMarkWidth, row.height() - 1),
                             selectedMarkColour(palette));
        painter.fillRect(QRectF(row.left(), row.bottom() - 1, row.width(), 1), qColor(palette.border));
        painter.restore();
    }
}

void PremiumTableView::paintEvent(QPaintEvent* event) {
    paintRowBackgrounds(*event);
    QTableView::paintEvent(event);
    if (!showsFocusMark())
        return;
    const QRectF row = rowRect(currentIndex().row());
    if (!event->rect().intersects(row.toAlignedRect()))
        return;
    QPainter painter(viewport());
    if (reachesCorner(row))
        painter.setClipPath(viewportOutline());
    // Inside the row, clear of its bottom line.
    const QRectF box = row.adjusted(kFocusMarkInset, kFocusMarkInset, -kFocusMarkInset, -kFocusMarkInset - 1);
    FocusRing::paint(painter, box, kFocusMarkRadius, qColor(ThemeScope::of(this).scheme.primary));
}

void PremiumTableView::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Coming back to the window keeps whatever mark the table had.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_keyboardFocus = FocusRing::isKeyboardReason(reason);
    QTableView::focusInEvent(event);
}

void PremiumTableView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        setKeyboardFocus(true);
        event->accept();
        moveTo(keyTarget(event->key()));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Along the current row, so that a screen reader reads it cell by cell.
        setKeyboardFocus(true);
        event->accept();
        if (current.isValid()) {
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            const int column = std::clamp(current.column() + step, 0, m_model->columnCount() - 1);
            setCurrentIndex(m_model->index(current.row(), column));
        }
        return;
    case Qt::Key_Space:
        setKeyboardFocus(true);
        event->accept();
        if (current.isValid())
            tap(current.row());
        return;
    default:
        // Enter, among others, goes on to the page: it acts on the row the page has selected.
        QTableView::keyPressEvent(event);
    }
}

int PremiumTableView::selectedRow() const {
    const QModelIndex current = currentIndex();
    if (current.isValid() && m_model->row(current.row()).isSelected)
        return current.row();
    return m_firstSelectedRow;
}

int PremiumTableView::keyTarget(int key) const {
    const int last = rowCount() - 1;
    if (last < 0)
        return -1;
    const int from = selectedRow();
    const int page = std::max(1, viewport()->height() / kRowHeight);
    switch (key) {
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return last;
    default:
        break;
    }
    // With nothing selected yet, every step starts at the top.
    if (from < 0)
        return 0;
    switch (key) {
    case Qt::Key_Up:
        return std::max(0, from - 1);
    case Qt::Key_Down:
        return std::min(last, from + 1);
    case Qt::Key_PageUp:
        return std::max(0, from - page);
    case Qt::Key_PageDown:
        return std::min(last, from + page);
    default:
        return from;
    }
}

void PremiumTableView::moveTo(int row) {
    if (row < 0)
        return;
    const QModelIndex current = currentIndex();
    const QModelIndex target = m_model->index(row, current.isValid() ? current.column() : 0);
    if (target.isValid()) {
        setCurrentIndex(target);
        scrollTo(target);
    }
    // Already selected (the top row and Up, say): there is no new row to tap.
    if (!m_model->row(row).isSelected)
        tap(row);
}

void PremiumTableView::tap(int row) {
    // A copy: the callback usually replaces the rows, and with them this function.
    const std::function<void()> onTap = m_model->row(row).onTap;
    if (onTap)
        onTap();
}

void PremiumTableView::followSelection() {
    const QList<PremiumRow>& all = m_model->rows();
    const int columns = m_model->columnCount();
    QItemSelection selection;
    m_firstSelectedRow = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (!all[i].isSelected)
            continue;
        if (m_firstSelectedRow < 0)
            m_firstSelectedRow = i;
        if (columns > 0)
            selection.select(m_model->index(i, 0), m_model->index(i, columns - 1));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The keyboard goes on from the row the page selected.
    const QModelIndex current = currentIndex();
    if (m_firstSelectedRow >= 0 && columns > 0 && !(current.isValid() && all[current.row()].isSelected))
        selectionModel()->setCurrentIndex(
            m_model->index(m_firstSelectedRow, current.isValid() ? current.column() : 0),
            QItemSelectionModel::NoUpdate);
}

int PremiumTableView::rowUnder(const QPoint& position) const {
    if (!viewport()->rect().contains(position))
        return -1;
    return rowAt(position.y());
}

void PremiumTableView::setHoveredRow(int row) {
    if (row == m_hoveredRow)
        return;
    updateRow(m_hoveredRow);
    m_hoveredRow = row;
    updateRow(m_hoveredRow);
}

void PremiumTableView::setKeyboardFocus(bool keyboard) {
    if (keyboard == m_keyboardFocus)
        return;
    m_keyboardFocus = keyboard;
    updateRow(currentIndex().row());
}

void PremiumTableView::updateRow(int row) {
    if (row >= 0)
        viewport()->update(rowRect(row));
}

void PremiumTableView::mousePressEvent(QMouseEvent* event) {
    // A click leaves no focus mark behind.
    setKeyboardFocus(false);
    m_lastMousePos = event->position().toPoint();
    setHoveredRow(rowUnder(*m_lastMousePos));
    if (event->button() == Qt::LeftButton) {
        updateRow(m_pressedRow);
        m_pressedRow = m_hoveredRow;
        updateRow(m_pressedRow);
    }
    QTableView::mousePressEvent(event);
}

void PremiumTableView::mouseMoveEvent(QMouseEvent* event) {
    m_lastMousePos = event->position().toPoint();
    setHoveredRow(rowUnder(*m_lastMousePos));
    // The pressed look follows whether the pointer is still on the pressed row.
    updateRow(m_pressedRow);
    QTableView::mouseMoveEvent(event);
}

void PremiumTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressedRow;
    m_pressedRow = -1;
    updateRow(pressed);
    // Qt's own bookkeeping first: the tap may replace every row.
    QTableView::mouseReleaseEvent(event);
    if (pressed >= 0 && rowUnder(event->position().toPoint()) == pressed)
        tap(pressed);
}

void PremiumTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is a second tap, as on any other row.
    mousePressEvent(event);
}
