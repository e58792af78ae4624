#include "desktop/WindowFrameHitTest.h"

#include <QLabel>

WindowFrameHitTest::WindowFrameHitTest(QWidget* window)
    : m_window(window) {}

void WindowFrameHitTest::setTitleBar(QWidget* bar, QWidget* maximizeButton) {
    m_bar = bar;
    m_maximize = maximizeButton;
}

WindowFrameHitTest::Part WindowFrameHitTest::partAt(QPoint pos, int border) const {
    // Qt on Windows calls a maximised window that covers its whole monitor (one without a taskbar)
    // full screen as well: it is still a maximised window, with its title bar.
    if (!m_window || (m_window->isFullScreen() && !m_window->isMaximized())) {
        return Part::Client;
    }
    if (!m_window->isMaximized()) {
        if (const Part edge = edgeAt(pos, border); edge != Part::Client) {
            return edge;
        }
    }
    return titleBarPartAt(pos);
}

WindowFrameHitTest::Part WindowFrameHitTest::edgeAt(QPoint pos, int border) const {
    const int width = m_window->width();
    const int height = m_window->height();
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= width || pos.y() >= height) {
        return Part::Client;
    }
    // Corners reach twice as far along their edges: a corner is a small target otherwise.
    const int corner = 2 * border;
    const bool left = pos.x() < border;
    const bool right = pos.x() >= width - border;
    const bool top = pos.y() < border;
    const bool bottom = pos.y() >= height - border;
    const bool nearLeft = pos.x() < corner;
    const bool nearRight = pos.x() >= width - corner;
    const bool nearTop = pos.y() < corner;
    const bool nearBottom = pos.y() >= height - corner;
    if ((top && nearLeft) || (left && nearTop)) {
        return Part::TopLeft;
    }
    if ((top && nearRight) || (right && nearTop)) {
        return Part::TopRight;
    }
    if ((bottom && nearLeft) || (left && nearBottom)) {
        return Part::BottomLeft;
    }
    if ((bottom && nearRight) || (right && nearBottom)) {
        return Part::BottomRight;
    }
    if (left) {
        return Part::Left;
    }
    if (right) {
        return Part::Right;
    }
    if (top) {
        return Part::Top;
    }
    if (bottom) {
        return Part::Bottom;
    }
    return Part::Client;
}

WindowFrameHitTest::Part WindowFrameHitTest::titleBarPartAt(QPoint pos) const {
    if (!m_bar || !m_bar->isVisible() || m_bar->window() != m_window) {
        return Part::Client;
    }
    const QPoint local = m_bar->mapFrom(m_window.data(), pos);
    if (!m_bar->rect().contains(local)) {
        return Part::Client;
    }
    QWidget* hit = m_bar->childAt(local);
    if (m_maximize && hit && (hit == m_maximize || m_maximize->isAncestorOf(hit))) {
        return Part::MaximizeButton;
    }
    // The bar itself, its labels and its bare containers: nothing there takes a click.
    if (!hit || qobject_cast<QLabel*>(hit) || hit->metaObject() == &QWidget::staticMetaObject) {
        return Part::Caption;
    }
    return Part::Client;
}
