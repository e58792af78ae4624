#include "desktop/QtWindowControl.h"

#include <QWindow>

#ifdef Q_OS_WIN
#include "desktop/WindowsFrame.h"
#endif

QtWindowControl::QtWindowControl(QWidget* window)
    : m_window(window) {}

QtWindowControl::~QtWindowControl() = default;

void QtWindowControl::hideTitleBar() {
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
#ifdef Q_OS_WIN
    // No system title bar must not mean no Windows window.
    if (!m_frame) {
        m_frame = std::make_unique<WindowsFrame>(m_window);
        m_frame->setTitleBar(m_titleBar, m_maximizeButton);
    }
#endif
}

void QtWindowControl::setTitleBar(QWidget* bar, QWidget* maximizeButton) {
#ifdef Q_OS_WIN
    m_titleBar = bar;
    m_maximizeButton = maximizeButton;
    if (m_frame) {
        m_frame->setTitleBar(bar, maximizeButton);
    }
#else
    Q_UNUSED(bar);
    Q_UNUSED(maximizeButton);
#endif
}

bool QtWindowControl::isFullScreen() const {
    // A maximised window that covers a monitor without a taskbar is maximised, not full screen,
    // though Qt on Windows reports both.
    return m_window->isFullScreen() && !m_window->isMaximized();
}

void QtWindowControl::leaveFullScreen() {
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowFullScreen);
}

bool QtWindowControl::isMaximized() const {
    return m_window->isMaximized();
}

void QtWindowControl::maximize() {
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void QtWindowControl::unmaximize() {
    // Restored, a maximised window that Qt also called full screen is neither.
    Qt::WindowStates state = m_window->windowState();
    if (state.testFlag(Qt::WindowMaximized)) {
        state &= ~Qt::WindowFullScreen;
    }
    m_window->setWindowState(state & ~Qt::WindowMaximized);
}

bool QtWindowControl::isMinimized() const {
    return m_window->isMinimized();
}

void QtWindowControl::minimize() {
    m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
}

void QtWindowControl::restore() {
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
}

void QtWindowControl::setMinimumSize(QSize logical, qreal) {
    // Qt works in logical pixels and converts per screen by itself.
    m_window->setMinimumSize(logical);
}

void QtWindowControl::setTitle(const QString& title) {
    m_window->setWindowTitle(title);
}

void QtWindowControl::showAndFocus() {
    if (m_window->isMinimized()) {
        restore();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->setFocus(Qt::ActiveWindowFocusReason);
}

void QtWindowControl::close() {
    m_window->close();
}

void QtWindowControl::startSystemMove() {
    if (QWindow* handle = m_window->windowHandle()) {
        handle->startSystemMove();
    }
}

void QtWindowControl::setOpacity(qreal opacity) {
    m_window->setWindowOpacity(opacity);
}

qreal QtWindowControl::devicePixelRatio() const {
    return m_window->devicePixelRatioF();
}
