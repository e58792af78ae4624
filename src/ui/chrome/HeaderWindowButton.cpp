/*
 * Draws one window button from a named glyph and hands its clicks to m_onPressed. m_isClose
 * selects both colours, the glyph's and the hover fill's. They are looked up in the theme at each
 * paint and not cached, so a repaint is enough to pick up a new palette.
 */
#include "ui/chrome/HeaderWindowButton.h"

#include "ui/icons/MaterialIcons.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kGlyphSize = 17;
constexpr qreal kRadius = 3;
} // namespace

HeaderWindowButton::HeaderWindowButton(const QString& glyph, std::function<void()> onPressed, bool isClose,
                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_onPressed(std::move(onPressed))
    , m_isClose(isClose) {
    // 42 is also AppHeader::kHeight, so the button fills the full height of the bar; change the
    // two together.
    setFixedSize(46, 42);
    // Reached with Tab, never taken by a click: the bar must not steal the page's focus.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onPressed) {
            m_onPressed();
        }
    });
}

QColor HeaderWindowButton::glyphColor() const {
    const PremiumPalette& palette = PaletteTheme::of(this);
    return qColor(m_isClose ? palette.danger : palette.muted);
}

QColor HeaderWindowButton::hoverColor() const {
    const PremiumPalette& palette = PaletteTheme::of(this);
    // The close button's fill is its glyph colour at 16 % opacity, which leaves the solid glyph
    // visible on top.
    return qColor(m_isClose ? PremiumPalette::withAlpha(palette.danger, 0.16) : palette.highlight);
}

void HeaderWindowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // isDown() covers a press with the keyboard, when the pointer may be elsewhere.
    if (underMouse() || isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(shape, hoverColor());
    }
    MaterialIcons::paint(painter, QRectF(rect()), m_glyph, glyphColor(), kGlyphSize);
    // Painted last so that neither the fill nor the glyph covers the ring.
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), kRadius, qColor(ThemeScope::of(this).scheme.primary));
    }
}

void HeaderWindowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void HeaderWindowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
