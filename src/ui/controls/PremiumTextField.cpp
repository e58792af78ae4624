/*
 * Paints the rounded fill, the outline and the leading glyph, then lets QLineEdit draw the text on
 * top. The two halves fit together through the constructor: its private style keeps the base class
 * from painting a panel over this one, and its text margins keep the text clear of the glyph.
 */
#include "ui/controls/PremiumTextField.h"

#include "ui/controls/PremiumTextFieldStyle.h"
#include "ui/icons/MaterialIcons.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QPainter>
#include <QPainterPath>

PremiumTextField::PremiumTextField(QWidget* parent)
    : QLineEdit(parent)
    , m_style(new PremiumTextFieldStyle) {
    // The widget does not own its style; as a child the style lives exactly as long.
    m_style->setParent(this);
    setStyle(m_style);
    setFrame(false);
    setFixedHeight(kHeight);
    // The left margin is 14 + 20 + 10 = 44, past the glyph box that paintEvent places at
    // kPaddingX. Change the two together or the text runs into the glyph.
    setTextMargins(kPaddingX + kIconSize + kGap, 0, kPaddingX, 0);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // A copy: the callback may redraw or end the page.
        const std::function<void(const QString&)> onSubmitted = m_onSubmitted;
        if (onSubmitted)
            onSubmitted(text());
    });
}

void PremiumTextField::setIcon(const QString& glyph) {
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void PremiumTextField::setObscure(bool obscure) {
    setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

QSize PremiumTextField::sizeHint() const {
    return {QLineEdit::sizeHint().width(), kHeight};
}

// The inner block ends the painter before QLineEdit opens its own, since a widget can have only
// one active painter at a time. The order also matters for the picture: the fill would cover the
// text if it came second.
void PremiumTextField::paintEvent(QPaintEvent* event) {
    {
        const Theme& theme = ThemeScope::of(this);
        const PremiumPalette& palette = PaletteTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a unit in, a 1-wide pen covers exactly the outermost unit instead of straddling the
        // edge.
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(outline, kRadius - 0.5, kRadius - 0.5);
        painter.fillPath(shape, qColor(palette.control));
        if (hasFocus()) {
            // The focus ring is 2 wide, so its path lies 1 unit in with radius 12 - 1 = 11, and
            // the ring grows inwards without changing the field's size.
            const qreal inset = kFocusWidth / 2;
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius - inset,
                                kRadius - inset);
            painter.setPen(QPen(qColor(theme.scheme.primary), kFocusWidth));
            painter.drawPath(ring);
        } else {
            painter.setPen(QPen(qColor(palette.border), 1));
            painter.drawPath(shape);
        }
        const QRectF iconBox(kPaddingX, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        MaterialIcons::paint(painter, iconBox, m_glyph, qColor(palette.muted), kIconSize);
    }
    // Text, placeholder, selection and cursor; the style draws no panel of its own.
    QLineEdit::paintEvent(event);
}
