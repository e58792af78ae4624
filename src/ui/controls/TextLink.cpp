/*
 * Draws a text button with a faint tint behind it while it is hovered, focused or pressed, and
 * forwards clicks to the callback if one is set. Colours are looked up in the theme at each paint,
 * so none are stored here.
 */
#include "ui/controls/TextLink.h"

#include "ui/theme/ThemeScope.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPaddingX = 12;
constexpr int kHeight = 36;
constexpr qreal kRadius = 8;
constexpr double kDisabledAlpha = 0.38;
} // namespace

TextLink::TextLink(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            m_onPressed();
        }
    });
}

// Enabled ink is the scheme's primary; disabled ink is onSurface at 38% opacity. paintEvent
// derives the tint from the same colour.
QColor TextLink::inkColor() const {
    const Theme& theme = ThemeScope::of(this);
    if (isEnabled()) {
        return QColor::fromRgba(theme.scheme.primary);
    }
    QColor disabled = QColor::fromRgba(theme.scheme.onSurface);
    disabled.setAlphaF(kDisabledAlpha);
    return disabled;
}

QSize TextLink::sizeHint() const {
    // Must match the weight paintEvent draws with, or the measured width is wrong for the text.
    // Text 60 wide gives 60 + 2 * 12 = 84.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    return {QFontMetrics(bold).horizontalAdvance(text()) + 2 * kPaddingX, kHeight};
}

void TextLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = inkColor();
    if (isEnabled() && (underMouse() || hasFocus() || isDown())) {
        QColor tint = ink;
        // Pressed wins over hover and focus, which share the lighter tint.
        tint.setAlphaF(isDown() ? 0.12 : 0.08);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, tint);
    }
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
