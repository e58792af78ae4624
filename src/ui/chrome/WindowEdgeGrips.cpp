/*
 * Lays eight child widgets over a window's edges and corners, each starting a system resize for
 * its own side when pressed. An event filter on the window re-runs layoutGrips when the window is
 * resized, changes state, is shown or gains a child. The grips are children of the window and are
 * deleted with it, as is the filter object itself.
 */
#include "ui/chrome/WindowEdgeGrips.h"

#include <QMouseEvent>
#include <QWindow>

namespace {

// One strip or corner. It has no paint code and no system background, so what lies beneath it
// stays visible; its work is the cursor shape and the press.
class EdgeGrip : public QWidget {
public:
    EdgeGrip(Qt::Edges edges, QWidget* parent)
        : QWidget(parent)
        , m_edges(edges) {
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("windowEdgeGrip"));
        const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
        const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
        // Corners on the top-left to bottom-right diagonal. The two corners that match none of the
        // three tests get the opposite diagonal cursor.
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        setCursor(horizontal ? Qt::SizeHorCursor
                  : vertical ? Qt::SizeVerCursor
                  : falling  ? Qt::SizeFDiagCursor
                             : Qt::SizeBDiagCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // windowHandle() is null until the top-level window has a native window, so a press before
        // that starts nothing.
        if (event->button() == Qt::LeftButton && window()->windowHandle()) {
            window()->windowHandle()->startSystemResize(m_edges);
            event->accept();
        }
    }

private:
    Qt::Edges m_edges;
};

} // namespace

WindowEdgeGrips::WindowEdgeGrips(QWidget* window)
    : QObject(window)
    , m_window(window) {
    // The order is a contract: layoutGrips pairs its rectangles with these by index, and grips()
    // returns the same order.
    const Qt::Edges edges[] = {Qt::LeftEdge,
                               Qt::RightEdge,
                               Qt::TopEdge,
                               Qt::BottomEdge,
                               Qt::TopEdge | Qt::LeftEdge,
                               Qt::TopEdge | Qt::RightEdge,
                               Qt::BottomEdge | Qt::LeftEdge,
                               Qt::BottomEdge | Qt::RightEdge};
    for (size_t i = 0; i < m_grips.size(); ++i) {
        m_grips[i] = new EdgeGrip(edges[i], window);
    }
    // Installed after the loop on purpose. Each new grip sends ChildAdded to the window, and
    // layoutGrips would then dereference entries of m_grips that are still null.
    window->installEventFilter(this);
    layoutGrips();
}

QList<QWidget*> WindowEdgeGrips::grips() const {
    return QList<QWidget*>(m_grips.begin(), m_grips.end());
}

bool WindowEdgeGrips::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        // A child added later is stacked above the grips and could cover them, so they are raised
        // again.
        case QEvent::ChildAdded:
        case QEvent::Show:
            layoutGrips();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowEdgeGrips::layoutGrips() {
    // The QPointer turns null once the window is destroyed, and the grips have gone with it.
    if (!m_window) {
        return;
    }
    const int t = kThickness;
    const int w = m_window->width();
    const int h = m_window->height();
    // Edge strips stop short of the corners, so no two rectangles overlap. For an 800 by 600
    // window and t = 5, the left strip is 5 by 590 at (0, 5), the right one starts at x = 795, and
    // the bottom-right corner is 5 by 5 at (795, 595).
    const QRect rects[] = {
        {0, t, t, h - 2 * t}, {w - t, t, t, h - 2 * t}, {t, 0, w - 2 * t, t}, {t, h - t, w - 2 * t, t},
        {0, 0, t, t},         {w - t, 0, t, t},         {0, h - t, t, t},     {w - t, h - t, t, t}};
    // No resizing from the edges of a maximised or full-screen window.
    const bool active = !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    for (size_t i = 0; i < m_grips.size(); ++i) {
        m_grips[i]->setGeometry(rects[i]);
        m_grips[i]->setVisible(active);
        m_grips[i]->raise();
    }
}
