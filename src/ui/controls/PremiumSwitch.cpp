#include "ui/controls/PremiumSwitch.h"

#include "ui/colour/PremiumPalette.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/PaletteTheme.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

PremiumSwitch::PremiumSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged) {
            m_onChanged(!m_on);
        }
    });
}

void PremiumSwitch::setOn(bool on) {
    if (on != m_on) {
        m_on = on;
        update();
    }
}

QSize PremiumSwitch::sizeHint() const {
    return {kWidth, kHeight};
}

void PremiumSwitch::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = FocusRing::isKeyboardReason(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PremiumSwitch::paintEvent(QPaintEvent*) {
    const PremiumPalette& palette = PaletteTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kWidth, kHeight);
    const qreal radius = kHeight / 2.0;

    QPainterPath track;
    if (m_on) {
        track.addRoundedRect(box, radius, radius);
        painter.fillPath(track, qColor(palette.accent));
    } else {
        // Off: a hollow track outlined in border, 2 units inside the edge.
        const QRectF edge = box.adjusted(1, 1, -1, -1);
        track.addRoundedRect(edge, radius - 1, radius - 1);
        painter.fillPath(track, qColor(palette.control));
        painter.setPen(QPen(qColor(palette.border), 2));
        painter.drawPath(track);
    }
    if (isEnabled() && (underMouse() || isDown())) {
        painter.fillPath(track, qColor(PremiumPalette::withAlpha(palette.text, kHoverAlpha)));
    }
    const qreal thumb = m_on ? kThumbOn : kThumbOff;
    const QPointF centre(m_on ? kWidth - radius : radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(m_on ? palette.panel : palette.muted));
    painter.drawEllipse(centre, thumb / 2, thumb / 2);
    if (hasFocus() && m_keyboardFocus) {
        FocusRing::paint(painter, box, radius, qColor(ThemeScope::of(this).scheme.primary));
    }
}
