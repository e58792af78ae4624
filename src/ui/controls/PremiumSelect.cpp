/*
 * Shows a value that the page owns and reports the user's choice without adopting it. The setters
 * for value, options and labels store their input and bring the base combo box in line with its
 * signals blocked. A choice runs from activated to choose(), which first restores the old entry
 * and then calls the page. The painted text comes from m_value through labelOf(), not from the
 * current entry.
 */
#include "ui/controls/PremiumSelect.h"

#include "ui/icons/MaterialIcons.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

PremiumSelect::PremiumSelect(QWidget* parent)
    : QComboBox(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Not wheel focus: scrolling the page over the select must not change a setting.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // activated comes from the user's choice and not from setCurrentIndex(), so updates by the
    // page do not loop back into choose(). It also fires when the current entry is picked again,
    // and the page is then told again.
    connect(this, &QComboBox::activated, this, &PremiumSelect::choose);
}

QString PremiumSelect::labelOf(const QString& option) const {
    return m_labelOf ? m_labelOf(option) : option;
}

void PremiumSelect::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    showValue();
    updateGeometry();
}

void PremiumSelect::setOptions(const QStringList& options) {
    if (options == m_options)
        return;
    m_options = options;
    rebuildEntries();
}

void PremiumSelect::setLabelOf(std::function<QString(const QString&)> labelOf) {
    m_labelOf = std::move(labelOf);
    rebuildEntries();
}

void PremiumSelect::rebuildEntries() {
    // clear() and the first addItem() change the current index on their own; listeners must not
    // see those passing states before showValue() selects the right entry.
    const QSignalBlocker blocker(this);
    clear();
    for (const QString& option : std::as_const(m_options))
        addItem(labelOf(option), option);
    showValue();
    updateGeometry();
}

void PremiumSelect::showValue() {
    const QSignalBlocker blocker(this);
    // A value outside the options selects no entry; the closed select still shows its label.
    setCurrentIndex(static_cast<int>(m_options.indexOf(m_value)));
    update();
}

void PremiumSelect::choose(int index) {
    // The shown value stays until the page sets a new one.
    showValue();
    // rebuildEntries() adds one entry per option in the same order, so an entry's index is also
    // its index in m_options.
    if (index < 0 || index >= m_options.size())
        return;
    const QString option = m_options[index];
    // A copy: the callback may redraw the page.
    const std::function<void(const QString&)> onChanged = m_onChanged;
    if (onChanged)
        onChanged(option);
}

void PremiumSelect::showPopup() {
    // The menu is its own window and does not inherit the palette: give it the panel's colours.
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPalette menu = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        menu.setColor(group, QPalette::Window, qColor(palette.panel));
        menu.setColor(group, QPalette::Base, qColor(palette.panel));
        menu.setColor(group, QPalette::Text, qColor(palette.text));
        menu.setColor(group, QPalette::WindowText, qColor(palette.text));
        menu.setColor(group, QPalette::ButtonText, qColor(palette.text));
        menu.setColor(group, QPalette::Highlight, qColor(palette.highlight));
        menu.setColor(group, QPalette::HighlightedText, qColor(palette.text));
    }
    view()->setPalette(menu);
    // The list sits in a container widget that paints its own background, so both need the
    // palette. view() creates that container when needed, so the parent exists even before the
    // first popup.
    view()->parentWidget()->setPalette(menu);
    view()->setFont(font());
    QComboBox::showPopup();
}

QSize PremiumSelect::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Starts from the shown text because the value may lie outside the options. A widest label of
    // 100 gives 28 + 100 + 8 + 20 = 156.
    qreal widest = metrics.horizontalAdvance(shownText());
    for (const QString& option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(labelOf(option)));
    return {static_cast<int>(std::ceil(2 * kPaddingX + widest + 8 + kArrowSize)), kHeight};
}

QSize PremiumSelect::minimumSizeHint() const {
    // Paddings and arrow alone: at this width paintEvent() has no room for text and leaves it out.
    return {2 * kPaddingX + kArrowSize, kHeight};
}

void PremiumSelect::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void PremiumSelect::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QComboBox::focusInEvent(event);
}

void PremiumSelect::paintEvent(QPaintEvent*) {
    const Theme& theme = ThemeScope::of(this);
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The path runs half a unit inside the edge so the 1-wide pen is not cut off, and the radius
    // shrinks by the same half to keep the outer corner at kRadius.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, kRadius - 0.5, kRadius - 0.5);
    painter.fillPath(shape, qColor(palette.control));
    if (underMouse())
        painter.fillPath(shape, qColor(PremiumPalette::withAlpha(palette.text, kHoverAlpha)));
    painter.setPen(QPen(qColor(palette.border), 1));
    painter.drawPath(shape);
    if (hasFocus() && m_keyboardFocus)
        FocusRing::paint(painter, QRectF(rect()), kRadius, qColor(theme.scheme.primary));

    const QRectF arrow(width() - kPaddingX - kArrowSize, (height() - kArrowSize) / 2.0, kArrowSize,
                       kArrowSize);
    MaterialIcons::paint(painter, arrow, QStringLiteral("expand_more"), qColor(palette.muted), kArrowSize);
    // Ends 8 before the arrow, the gap that sizeHint() counts, so the widest label fits whole at
    // the hinted width.
    const QRectF textBox(kPaddingX, 0, arrow.left() - 8 - kPaddingX, height());
    if (textBox.width() > 0) {
        painter.setFont(font());
        painter.setPen(qColor(palette.text));
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font()).elidedText(shownText(), Qt::ElideRight, textBox.width()));
    }
}
