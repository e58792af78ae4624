/*
 * Tells keyboard focus from other focus and strokes the ring.
 */
#include "ui/theme/FocusRing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace FocusRing {

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

void paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color) {
    // A pen straddles its path, so half its width of inset keeps the stroke inside box: radius 8
    // gives a path radius of 7.
    const qreal inset = kWidth / 2;
    QPainterPath ring;
    const qreal r = std::max<qreal>(0, radius - inset);
    ring.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), r, r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, kWidth));
    painter.drawPath(ring);
    painter.restore();
}

} // namespace FocusRing
