#include "ui/chrome/WindowDragArea.h"

#include "ui/chrome/WindowControl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

WindowDragArea::WindowDragArea(QWidget* area, WindowControl& window)
    : QObject(area)
    , m_window(window) {
    // Presses that no child takes (labels, panels, spinners) come up to the area.
    area->installEventFilter(this);
}

bool WindowDragArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return move(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        return false;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        m_pressed = false;
        toggleMaximize();
        event->accept();
        return true;
    default:
        return false;
    }
}

bool WindowDragArea::press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return false;
    m_pressed = true;
    m_pressPos = event->globalPosition().toPoint();
    // Taken, so that it goes no further up and the rest of the drag is ours.
    event->accept();
    return true;
}

bool WindowDragArea::move(QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return false;
    if ((event->globalPosition().toPoint() - m_pressPos).manhattanLength() <
        QApplication::startDragDistance())
        return true;
    // One move per press: the system follows the pointer until the button is released.
    m_pressed = false;
    if (!m_window.isFullScreen())
        m_window.startSystemMove();
    return true;
}

void WindowDragArea::toggleMaximize() {
    if (m_window.isMaximized())
        m_window.unmaximize();
    else
        m_window.maximize();
}
