#include "ui/theme/PremiumPanel.h"

#include "ui/theme/PanelShadow.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

PanelDecoration premiumPanel(const PremiumPalette& palette) {
    PanelDecoration d;
    d.fill = qColor(palette.panel);
    d.radius = 18;
    d.border = qColor(palette.border);
    d.borderWidth = 1;
    d.shadowColor = qColor(PremiumPalette::withAlpha(0xFF000000u, palette.isDark ? 0.22 : 0.08));
    d.shadowOffset = QPointF(0, 18);
    d.shadowBlur = 28;
    return d;
}

PremiumPanel::PremiumPanel(const PremiumPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_decoration(premiumPanel(palette))
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    followParent();
}

PremiumPanel::~PremiumPanel() {
    delete m_shadow.data();
}

void PremiumPanel::setPremiumPalette(const PremiumPalette& palette) {
    const PanelDecoration decoration = premiumPanel(palette);
    if (decoration == m_decoration)
        return;
    m_decoration = decoration;
    if (m_shadow)
        m_shadow->setDecoration(m_decoration);
    syncShadow();
    update();
}

QWidget* PremiumPanel::shadowWidget() const {
    return m_shadow.data();
}

bool PremiumPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        followParent();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        syncShadow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PremiumPanel::followParent() {
    QWidget* parent = isWindow() ? nullptr : parentWidget();
    if (!parent) {
        delete m_shadow.data();
        return;
    }
    if (!m_shadow) {
        m_shadow = new PanelShadow(parent);
        m_shadow->setDecoration(m_decoration);
    } else if (m_shadow->parentWidget() != parent) {
        m_shadow->setParent(parent);
    }
    syncShadow();
}

void PremiumPanel::syncShadow() {
    if (!m_shadow)
        return;
    m_shadow->follow(geometry());
    m_shadow->setVisible(!isHidden());
    m_shadow->stackUnder(this);
}

QRegion PremiumPanel::opaqueCore(const QRect& rect, const PanelDecoration& decoration) {
    if (decoration.fill.alpha() != 255)
        return {};
    const int edge = static_cast<int>(std::ceil(decoration.borderWidth));
    const int corner = std::max(edge, static_cast<int>(std::ceil(decoration.radius)));
    return QRegion(rect.adjusted(corner, edge, -corner, -edge)) +
           QRegion(rect.adjusted(edge, corner, -edge, -corner));
}

void PremiumPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Content repaints (a scrolling table) mostly touch only the flat middle: fill it plainly.
    if ((event->region() - opaqueCore(rect(), m_decoration)).isEmpty()) {
        for (const QRect& r : event->region())
            painter.fillRect(r, m_decoration.fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the geometry: its stroke is centred half a width in.
    const qreal inset = m_decoration.borderWidth / 2.0;
    const QRectF outline = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max<qreal>(0.0, m_decoration.radius - inset);
    QPainterPath path;
    path.addRoundedRect(outline, radius, radius);
    painter.fillPath(path, m_decoration.fill);
    if (m_decoration.borderWidth > 0) {
        painter.setPen(QPen(m_decoration.border, m_decoration.borderWidth));
        painter.drawPath(path);
    }
}
