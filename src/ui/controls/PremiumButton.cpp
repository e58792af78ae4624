/*
 * Draws and runs a push button with an icon, a label and a busy state. Whether it can be pressed
 * follows from two things, a set action and not being busy, and refresh is the one place that
 * turns them into the enabled state, the spinner and the focus. Setters and events that affect
 * state or layout therefore end in refresh. contentBoxes gives the positions to both refresh and
 * paintEvent, so the spinner sits exactly where the icon would be.
 */
#include "ui/controls/PremiumButton.h"

#include "ui/controls/ProgressSpinner.h"
#include "ui/icons/MaterialIcons.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

PremiumButton::PremiumButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_spinner(new ProgressSpinner(kSpinnerSize, kSpinnerStroke, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the hover tint in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    m_spinner->hide();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the action may redraw the page and replace it.
        const std::function<void()> action = m_onPressed;
        if (action && !m_busy)
            action();
    });
    // No action is set yet, so the button starts out disabled.
    refresh();
}

// An empty function is allowed and disables the button.
void PremiumButton::setOnPressed(std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    refresh();
}

void PremiumButton::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void PremiumButton::setIcon(const QString& glyph) {
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    // A repaint is enough: the icon's box has a fixed size, so neither the layout nor the size
    // hint changes.
    update();
}

void PremiumButton::setLabel(const QString& label) {
    setText(label);
    updateGeometry();
    // The content is centred, so the spinner moves with the label's width.
    refresh();
}

void PremiumButton::refresh() {
    const bool enabled = m_onPressed && !m_busy;
    // This has to happen before setEnabled(false), while the button still holds the focus.
    if (!enabled && hasFocus() && parentWidget()) {
        // Disabled, Qt would pass the focus on to the next control of the window as if Tab had
        // been pressed, and that one would draw its focus mark. The focus waits nearby instead
        // and comes back when the button can be pressed again.
        m_focusParked = true;
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    setEnabled(enabled);
    if (enabled && m_focusParked) {
        m_focusParked = false;
        // The focus is taken back only if it still waits at the parent. If the user has moved on
        // to another control meanwhile, it stays there. The button is already enabled at this
        // point, as a disabled widget cannot take the focus.
        if (parentWidget() && parentWidget()->hasFocus()) {
            // Passes on how the focus was first gained, so that focusInEvent can decide about the
            // ring again.
            setFocus(m_keyboardFocus ? Qt::TabFocusReason : Qt::OtherFocusReason);
        }
    }
    m_spinner->setVisible(m_busy);
    QRectF lead, label;
    contentBoxes(&lead, &label);
    m_spinner->move(
        QPointF(lead.center().x() - kSpinnerSize / 2.0, lead.center().y() - kSpinnerSize / 2.0).toPoint());
    update();
}

QColor PremiumButton::fillColor() const {
    const PremiumPalette& palette = PaletteTheme::of(this);
    // isEnabled() is also false when a parent is disabled, so the button then looks disabled even
    // with an action set.
    return qColor(isEnabled() ? palette.control : palette.highlight);
}

QColor PremiumButton::inkColor() const {
    const PremiumPalette& palette = PaletteTheme::of(this);
    return qColor(isEnabled() ? palette.text : palette.muted);
}

QFont PremiumButton::labelFont() const {
    // Size and weight come from the theme, the font families from the widget itself.
    QFont font = ThemeScope::of(this).text.labelLarge;
    font.setFamilies(this->font().families());
    return font;
}

QSize PremiumButton::sizeHint() const {
    const qreal textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
    // Rounded up, since a width short by a fraction would already elide the label.
    return {static_cast<int>(std::ceil(2 * kPaddingX + kIconSize + kGap + textWidth)), kHeight};
}

QSize PremiumButton::minimumSizeHint() const {
    // Leaves room for the icon alone; a label that does not fit is shortened or left out.
    return {2 * kPaddingX + kIconSize, kHeight};
}

void PremiumButton::contentBoxes(QRectF* lead, QRectF* label) const {
    const QFontMetricsF metrics(labelFont());
    const qreal available = std::max<qreal>(0, width() - 2 * kPaddingX);
    // The label gets what remains beside the icon, at the least 0, which paintEvent takes as
    // nothing to draw.
    const qreal textWidth =
        std::min(metrics.horizontalAdvance(text()), std::max<qreal>(0, available - kIconSize - kGap));
    const qreal content = kIconSize + kGap + textWidth;
    // Centres icon and label as one block, but starts no further left than the padding. Rounding
    // keeps the icon on whole units.
    const qreal left = std::round(std::max<qreal>(kPaddingX, (width() - content) / 2));
    const qreal middle = height() / 2.0;
    *lead = QRectF(left, middle - kIconSize / 2.0, kIconSize, kIconSize);
    *label = QRectF(left + kIconSize + kGap, 0, textWidth, height());
}

void PremiumButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The centred content shifts with the width, and the spinner is a child widget that has to be
    // moved along.
    refresh();
}

void PremiumButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter press the button here; other keys, such as Space, are left to
    // QAbstractButton. The event is accepted so that it does not travel on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PremiumButton::focusInEvent(QFocusEvent* event) {
    // Remembered because hasFocus() alone does not tell a click from a Tab, and the ring is drawn
    // for keyboard focus only.
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PremiumButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // The label's families come from the widget font, so its width and the spinner's place may
    // change.
    if (event->type() == QEvent::FontChange)
        refresh();
}

void PremiumButton::paintEvent(QPaintEvent*) {
    const Theme& theme = ThemeScope::of(this);
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The 1-unit outline lies inside the geometry.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    // The path runs half a unit inside the edge, so its radius shrinks by the same half to keep
    // the outer corner at kRadius.
    shape.addRoundedRect(outline, kRadius - 0.5, kRadius - 0.5);
    painter.fillPath(shape, fillColor());
    // The tint is a thin layer of the text colour over the fill, and pressed wins over hovered.
    if (isEnabled() && (isDown() || underMouse()))
        painter.fillPath(
            shape, qColor(PremiumPalette::withAlpha(palette.text, isDown() ? kPressedAlpha : kHoverAlpha)));
    painter.setPen(QPen(qColor(palette.border), 1));
    painter.drawPath(shape);
    if (hasFocus() && m_keyboardFocus)
        FocusRing::paint(painter, QRectF(rect()), kRadius, qColor(theme.scheme.primary));

    QRectF lead, label;
    contentBoxes(&lead, &label);
    const QColor ink = inkColor();
    // While busy the box stays empty for the spinner, so the label does not move.
    if (!m_busy)
        MaterialIcons::paint(painter, lead, m_glyph, ink, kIconSize);
    if (label.width() > 0) {
        const QFont font = labelFont();
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width()));
    }
}
