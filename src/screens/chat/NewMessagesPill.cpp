/*
 * Draws and sizes a capsule-shaped button with a down arrow and a label, and runs the stored
 * action when clicked. sizeHint() and paintEvent() use the same padding constants and labelFont(),
 * so a layout change in one must be matched in the other. focusInEvent() records how focus
 * arrived, and painting reads that to decide on the ring.
 */
#include "screens/chat/NewMessagesPill.h"

#include "ui/icons/MaterialIcons.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

NewMessagesPill::NewMessagesPill(QWidget* parent)
    : QAbstractButton(parent) {
    setText(QStringLiteral("New messages"));
    setAccessibleName(text());
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() tint in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Runs a local copy, so the action may replace m_onPressed while it is still executing.
        const std::function<void()> action = m_onPressed;
        if (action) {
            action();
        }
    });
}

QFont NewMessagesPill::labelFont() const {
    QFont font = ThemeScope::of(this).text.labelLarge;
    font.setFamilies(this->font().families());
    return font;
}

QSize NewMessagesPill::sizeHint() const {
    const qreal label = QFontMetricsF(labelFont()).horizontalAdvance(text());
    // Rounded up so the label is not cut: 28 + 18 + 6 plus a 90.4 wide label is 142.4, giving 143.
    return {static_cast<int>(std::ceil(2 * kPaddingX + kIconSize + kGap + label)), kHeight};
}

void NewMessagesPill::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void NewMessagesPill::paintEvent(QPaintEvent*) {
    const Theme& theme = ThemeScope::of(this);
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, qColor(palette.accent));
    if (isDown() || underMouse()) {
        painter.fillPath(shape, QColor(0, 0, 0, isDown() ? 40 : 24));
    }
    if (hasFocus() && m_keyboardFocus) {
        FocusRing::paint(painter, QRectF(rect()), radius, qColor(palette.text));
    }
    const QColor ink = qColor(theme.scheme.onPrimary);
    const QRectF icon(kPaddingX, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    MaterialIcons::paint(painter, icon, QStringLiteral("arrow_downward"), ink, kIconSize);
    painter.setFont(labelFont());
    painter.setPen(ink);
    painter.drawText(QRectF(icon.right() + kGap, 0, width() - icon.right() - kGap - kPaddingX, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
