/*
 * Paints the table's header band and column titles itself instead of leaving them to the style.
 * The constructor turns off the base class's interaction and automatic sizing, because the view
 * sets the section widths. paintEvent() then reads those widths and the model's titles, and cuts
 * the band to an outline computed from the parent view.
 */
#include "ui/table/PremiumTableHeader.h"

#include "ui/table/PremiumTableView.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

PremiumTableHeader::PremiumTableHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(false);
    // Lets the view make columns as narrow as it needs; a style's minimum would stop equal shares
    // from adding up to the width.
    setMinimumSectionSize(0);
    // Blocks resizing by hand, while resizeSection() calls from the view still work.
    setSectionResizeMode(QHeaderView::Fixed);
}

void PremiumTableHeader::setPremiumPalette(const PremiumPalette& palette) {
    if (palette == m_palette)
        return;
    m_palette = palette;
    viewport()->update();
}

void PremiumTableHeader::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    viewport()->update();
}

QSize PremiumTableHeader::sizeHint() const {
    // Fixed, and not measured from the titles as the base does: the view asks at every layout.
    return {length(), PremiumTableView::kHeaderHeight};
}

void PremiumTableHeader::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QWidget* table = parentWidget();
    // The whole table's rect, moved into the header's coordinates. As it is as tall as the table,
    // its lower corners normally fall below the band and only the upper ones round it. Without a
    // parent the header's own rect is used.
    const QRectF outlineRect = table ? QRectF(table->rect()).translated(-pos()) : QRectF(rect());
    QPainterPath outline;
    outline.addRoundedRect(outlineRect, m_cornerRadius, m_cornerRadius);
    QPainterPath band;
    band.addRect(QRectF(viewport()->rect()));
    // Filling the intersected shape, rather than clipping a rectangle, keeps the curved edge
    // antialiased.
    painter.fillPath(band.intersected(outline), qColor(m_palette.tableHeader));

    // The band is painted even when there are no titles to put on it.
    if (!model() || count() == 0)
        return;
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(qColor(m_palette.muted));
    const QFontMetricsF metrics(font);
    for (int section = 0; section < count(); ++section) {
        // The same inset and end padding as the delegate's cells, so that titles line up with the
        // text below them.
        const QRectF box(sectionViewportPosition(section) + PremiumTableView::kCellInset, 0,
                         sectionSize(section) - PremiumTableView::kCellInset -
                             PremiumTableView::kCellEndPadding,
                         height());
        // The column is too narrow for its paddings; later ones may still have room.
        if (box.width() <= 0)
            continue;
        const QString title = model()->headerData(section, Qt::Horizontal).toString();
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(title, Qt::ElideRight, box.width()));
    }
}
