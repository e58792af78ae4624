#include "ui/theme/PremiumPanel.h"

#include "ui/theme/PanelShadow.h"
#include "ui/theme/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const kShadowHostProperty = "tarvikShadowHost";

bool isScrollViewport(const QWidget* widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// The ancestors a panel with this parent may draw its shadow on, nearest first: up to the nearest
// shadow host, or only the parent where no host is found before a window or a scrolled viewport
// (whose clip a shadow must keep).
QList<QWidget*> hostCandidates(QWidget* parent) {
    QList<QWidget*> chain;
    for (QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        chain.append(widget);
        if (widget->property(kShadowHostProperty).toBool())
            return chain;
        if (widget->isWindow() || isScrollViewport(widget))
            break;
    }
    return {parent};
}

} // namespace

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
    watchAncestors({});
    delete m_shadow.data();
}

void PremiumPanel::setShadowHost(QWidget* widget) {
    widget->setProperty(kShadowHostProperty, true);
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
    case QEvent::Show:
    case QEvent::Hide:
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

bool PremiumPanel::eventFilter(QObject* watched, QEvent* event) {
    // An ancestor between the panel and the shadow's widget moved, changed size, visibility,
    // stacking or parent: the panel may have moved relative to the shadow, or a nearer ancestor
    // may now have room for it.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
        syncShadow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PremiumPanel::followParent() {
    QWidget* parent = isWindow() ? nullptr : parentWidget();
    if (!parent) {
        watchAncestors({});
        delete m_shadow.data();
        return;
    }
    if (!m_shadow) {
        m_shadow = new PanelShadow(parent);
        m_shadow->setDecoration(m_decoration);
    }
    syncShadow();
}

QWidget* PremiumPanel::chooseHost() {
    QWidget* parent = isWindow() ? nullptr : parentWidget();
    if (!parent) {
        watchAncestors({});
        return nullptr;
    }
    const QList<QWidget*> candidates = hostCandidates(parent);
    watchAncestors(candidates);
    // The shadow's extent, in the coordinates of each candidate in turn.
    QRect extent = geometry()
                       .translated(m_decoration.shadowOffset.toPoint())
                       .marginsAdded(PanelShadow::reach(m_decoration));
    for (QWidget* candidate : candidates) {
        if (candidate->rect().contains(extent) || candidate == candidates.last())
            return candidate;
        extent.translate(candidate->pos());
    }
    return parent;
}

void PremiumPanel::syncShadow() {
    // Moving the shadow to another widget sends events to the ancestors watched here.
    if (!m_shadow || m_syncing)
        return;
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    QWidget* host = chooseHost();
    if (!host)
        return;
    if (m_shadow->parentWidget() != host)
        m_shadow->setParent(host);
    m_shadow->follow(QRect(mapTo(host, QPoint(0, 0)), size()));
    m_shadow->setVisible(isVisibleTo(host));
    // Directly behind the panel, or behind the host's child that holds it. Restacking repaints,
    // so only when needed.
    QWidget* branch = this;
    while (branch->parentWidget() != host)
        branch = branch->parentWidget();
    const QObjectList& order = host->children();
    if (order.indexOf(m_shadow.data()) + 1 != order.indexOf(branch))
        m_shadow->stackUnder(branch);
}

void PremiumPanel::watchAncestors(const QList<QWidget*>& ancestors) {
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched && !ancestors.contains(watched.data()))
            watched->removeEventFilter(this);
    }
    QList<QPointer<QWidget>> now;
    for (QWidget* ancestor : ancestors) {
        if (!m_watched.contains(ancestor))
            ancestor->installEventFilter(this);
        now.append(ancestor);
    }
    m_watched = std::move(now);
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
