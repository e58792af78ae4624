/*
 * Draws a round button with one glyph and runs a stored action when it is clicked. Mouse and
 * keyboard presses both end in the clicked signal, whose handler calls the action. The glyph
 * setters and the focus handler store state that paintEvent reads later; it draws the glyph last,
 * over the hover circle and the focus ring.
 */
#include "screens/chat/IconButton.h"

#include "ui/icons/MaterialIcons.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// A glyphSize of zero or less means half the extent, rounded: 44 gives 22.
IconButton::IconButton(int extent, int glyphSize, QWidget* parent)
    : QAbstractButton(parent)
    , m_extent(extent)
    , m_glyphSize(glyphSize > 0 ? glyphSize : static_cast<int>(std::lround(extent * 0.5))) {
    setFixedSize(extent, extent);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may redraw the page and replace it.
        const std::function<void()> action = m_onPressed;
        if (action) {
            action();
        }
    });
}

void IconButton::setGlyph(const QString& glyph) {
    if (glyph != m_glyph) {
        m_glyph = glyph;
        update();
    }
}

void IconButton::setGlyphColor(std::optional<QColor> color) {
    if (color != m_glyphColor) {
        m_glyphColor = color;
        update();
    }
}

void IconButton::setHint(const QString& hint) {
    setToolTip(hint);
    setAccessibleName(hint);
}

// Without a colour of its own, the glyph looks up the palette at each paint, so nothing stale is
// stored.
QColor IconButton::glyphColor() const {
    return m_glyphColor.value_or(qColor(PaletteTheme::of(this).muted));
}

// The reason is kept because paintEvent draws the ring only for focus that came from the keyboard.
void IconButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter takes the same signal path as a mouse click.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // The fixed size keeps the box square, so half its width rounds it to a circle.
    const qreal radius = box.width() / 2;
    if (isDown() || underMouse()) {
        QPainterPath circle;
        circle.addEllipse(box);
        painter.fillPath(
            circle, qColor(PremiumPalette::withAlpha(palette.text, isDown() ? kPressedAlpha : kHoverAlpha)));
    }
    if (hasFocus() && m_keyboardFocus) {
        FocusRing::paint(painter, box, radius, qColor(ThemeScope::of(this).scheme.primary));
    }
    MaterialIcons::paint(painter, box, m_glyph, glyphColor(), m_glyphSize);
}
