#pragma once

#include <QColor>
#include <QRectF>
#include <Qt>

class QPainter;

// The mark of keyboard focus that every custom-drawn control shares: a 2-unit ring in the
// scheme's primary colour just inside the control's rounded outline. Shown only when the focus
// came from the keyboard, so a click leaves no ring behind.
namespace FocusRing {

inline constexpr qreal kWidth = 2;

// Tab, back-tab and shortcuts: where the user needs to see where the focus went.
bool isKeyboardReason(Qt::FocusReason reason);

// Draws the ring inside box, following corners of the given radius.
void paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color);

} // namespace FocusRing
