#include "ui/chrome/WindowDragArea.h"

#include "ui/chrome/WindowControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

WindowDragArea::WindowDragArea(QWidget* area, WindowControl& window)
    : QObject(area)
    , m_window(window) {
    // Presses that no child takes (labels, panels, spinners) come up to the area.
    area->installEventFilter(this);
}

void WindowDragArea::addControl(QWidget* control) {
    control->installEventFilter(this);
}

bool WindowDragArea::eventFilter(QObject* watched, QEvent* event) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target) {
        return false;
    }
    const bool onArea = watched == parent();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return press(static_cast<QMouseEvent*>(event), onArea);
    case QEvent::MouseMove:
        return move(target, static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        m_moving = false;
        return false;
    case QEvent::MouseButtonDblClick:
        // Controls keep their double clicks.
        if (!onArea || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return false;
        }
        m_pressed = false;
        toggleMaximize();
        event->accept();
        return true;
    default:
        return false;
    }
}

bool WindowDragArea::press(QMouseEvent* event, bool onArea) {
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    m_pressed = true;
    m_moving = false;
    m_pressPos = event->globalPosition().toPoint();
    if (!onArea) {
        return false; // the control's own press
    }
    // Taken, so that it goes no further up and the rest of the drag is ours.
    event->accept();
    return true;
}

bool WindowDragArea::move(QWidget* target, QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return false;
    }
    // The rest of a drag that moves the window is not for the control under the pointer: a
    // button would take itself for pressed again and click on release.
    if (m_moving) {
        return true;
    }
    if (!m_pressed) {
        return false;
    }
    if ((event->globalPosition().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) {
        return target == parent();
    }
    // One move per press: the system follows the pointer until the button is released.
    m_pressed = false;
    if (m_window.isFullScreen()) {
        return target == parent();
    }
    // The press that began the drag must not end as a click on a button.
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setDown(false);
    }
    m_moving = true;
    m_window.startSystemMove();
    return true;
}

void WindowDragArea::toggleMaximize() {
    if (m_window.isMaximized()) {
        m_window.unmaximize();
    } else {
        m_window.maximize();
    }
}
