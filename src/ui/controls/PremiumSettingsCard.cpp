#include "ui/controls/PremiumSettingsCard.h"

#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The widths of a line's label and value, from the room they share and the width each needs.
std::pair<qreal, qreal> splitWidth(qreal room, qreal label, qreal value) {
    // The label, the line's name, keeps what it needs unless that would squeeze the value below
    // half the room; the value gets everything the label leaves. So unless both need more than
    // half the room the shorter one is whole; when both do, each gets half.
    const qreal labelWidth = std::min(label, std::max(room / 2, room - value));
    return {labelWidth, std::min(value, room - labelWidth)};
}

} // namespace

PremiumSettingsCard::PremiumSettingsCard(const PremiumPalette& palette, QWidget* parent)
    : PremiumPanel(palette, parent)
    , m_palette(palette) {
    contentLayout()->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateMargins();
}

void PremiumSettingsCard::setPremiumPalette(const PremiumPalette& palette) {
    PremiumPanel::setPremiumPalette(palette);
    if (palette == m_palette)
        return;
    m_palette = palette;
    update();
}

PremiumSettingsCard::Line PremiumSettingsCard::makeLine() {
    Line line;
    line.line = new QWidget;
    line.line->setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(line.line);
    layout->setContentsMargins(kPaddingX, 0, kPaddingX, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    line.box = new QWidget;
    line.box->setObjectName(QStringLiteral("trailingBox"));
    line.box->setFixedSize(kTrailingWidth, kRowHeight);
    auto* boxLayout = new QHBoxLayout(line.box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line.box);
    contentLayout()->addWidget(line.line);
    return line;
}

void PremiumSettingsCard::setRows(const QList<SettingsRow>& rows) {
    QSet<QWidget*> kept;
    for (const SettingsRow& row : rows) {
        if (row.trailing)
            kept.insert(row.trailing);
    }
    // Lines beyond the new count go; their trailing controls too unless listed again. Deleted
    // later: the control being operated may be what asked for this redraw.
    while (m_lines.size() > rows.size()) {
        Line line = m_lines.takeLast();
        if (line.trailing && kept.contains(line.trailing.data())) {
            line.box->layout()->removeWidget(line.trailing);
            line.trailing->setParent(this);
        }
        contentLayout()->removeWidget(line.line);
        line.line->hide();
        line.line->deleteLater();
    }
    while (m_lines.size() < rows.size())
        m_lines.append(makeLine());

    for (qsizetype i = 0; i < rows.size(); ++i) {
        Line& line = m_lines[i];
        line.row = rows[i];
        QWidget* trailing = rows[i].trailing;
        if (line.trailing == trailing)
            continue;
        if (line.trailing) {
            line.box->layout()->removeWidget(line.trailing);
            if (!kept.contains(line.trailing.data())) {
                line.trailing->hide();
                line.trailing->deleteLater();
            }
        }
        line.trailing = trailing;
        if (trailing) {
            // A control with no name of its own is named by its line.
            if (trailing->accessibleName().isEmpty()) {
                trailing->setAccessibleName(rows[i].label);
            }
            // Taken out of any box it stood in before.
            if (QWidget* previous = trailing->parentWidget(); previous && previous->layout())
                previous->layout()->removeWidget(trailing);
            static_cast<QHBoxLayout*>(line.box->layout())->addWidget(trailing, 0, Qt::AlignVCenter);
            trailing->show();
        }
    }
    updateMargins();
    update();
}

void PremiumSettingsCard::updateMargins() {
    // Inside the border; the last divider lies on the panel's bottom border.
    const int border = static_cast<int>(decoration().borderWidth);
    contentLayout()->setContentsMargins(border, border, border, m_lines.isEmpty() ? border : 0);
}

void PremiumSettingsCard::paintEvent(QPaintEvent* event) {
    PremiumPanel::paintEvent(event);
    if (m_lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const qreal radius = decoration().radius;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), radius, radius);

    QFont labelFont = font();
    labelFont.setWeight(QFont::Bold);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF valueMetrics(font());
    for (const Line& line : m_lines) {
        const QRect area = line.line->geometry();
        if (!area.intersects(dirty))
            continue;
        // The divider, cut to the rounded outline where it meets the corners.
        const QRectF divider(0, area.bottom(), width(), 1);
        if (divider.bottom() <= height() - radius) {
            painter.fillRect(divider, qColor(m_palette.border));
        } else {
            QPainterPath strip;
            strip.addRect(divider);
            painter.fillPath(strip.intersected(outline), qColor(m_palette.border));
        }

        const qreal boxLeft = area.left() + line.box->geometry().left();
        const qreal textRight = boxLeft - kValueGap;
        const qreal textLeft = area.left() + kPaddingX;
        const auto [labelWidth, valueWidth] = splitWidth(std::max<qreal>(0, textRight - textLeft - kLabelGap),
                                                         labelMetrics.horizontalAdvance(line.row.label),
                                                         valueMetrics.horizontalAdvance(line.row.value));
        const QRectF labelBox(textLeft, area.top(), labelWidth, kRowHeight - 1);
        const QRectF valueBox(textRight - valueWidth, area.top(), valueWidth, kRowHeight - 1);
        painter.setFont(labelFont);
        painter.setPen(qColor(m_palette.text));
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         labelMetrics.elidedText(line.row.label, Qt::ElideRight, labelBox.width()));
        painter.setFont(font());
        painter.setPen(qColor(m_palette.muted));
        painter.drawText(valueBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         valueMetrics.elidedText(line.row.value, Qt::ElideRight, valueBox.width()));
    }
}
