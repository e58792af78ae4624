#include "desktop/WindowsFrame.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>

#include <windows.h>

#include <dwmapi.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cmath>

namespace {

using Part = WindowFrameHitTest::Part;

HWND handleOf(const QWidget* window) {
    return window ? reinterpret_cast<HWND>(window->internalWinId()) : nullptr;
}

LRESULT hitCode(Part part) {
    switch (part) {
    case Part::Caption:
        return HTCAPTION;
    case Part::MaximizeButton:
        return HTMAXBUTTON;
    case Part::Left:
        return HTLEFT;
    case Part::Right:
        return HTRIGHT;
    case Part::Top:
        return HTTOP;
    case Part::Bottom:
        return HTBOTTOM;
    case Part::TopLeft:
        return HTTOPLEFT;
    case Part::TopRight:
        return HTTOPRIGHT;
    case Part::BottomLeft:
        return HTBOTTOMLEFT;
    case Part::BottomRight:
        return HTBOTTOMRIGHT;
    case Part::Client:
        break;
    }
    return HTCLIENT;
}

// The system's sizing border at the window's own DPI, in physical pixels.
int resizeBorder(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    using MetricsForDpi = int(WINAPI*)(int, UINT);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto dpiForWindow =
        reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
    const auto metricsForDpi = reinterpret_cast<MetricsForDpi>(
        reinterpret_cast<void*>(GetProcAddress(user, "GetSystemMetricsForDpi")));
    if (dpiForWindow && metricsForDpi) {
        const UINT dpi = dpiForWindow(window);
        return metricsForDpi(SM_CXSIZEFRAME, dpi) + metricsForDpi(SM_CXPADDEDBORDER, dpi);
    }
    return GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
}

// An auto-hidden taskbar on this edge of the monitor: a maximised window leaves it a pixel, or
// it could never be brought up.
bool autoHiddenTaskbarAt(UINT edge, const RECT& monitor) {
    APPBARDATA data{};
    data.cbSize = sizeof(data);
    data.uEdge = edge;
    data.rc = monitor;
    return SHAppBarMessage(ABM_GETAUTOHIDEBAREX, &data) != 0;
}

} // namespace

WindowsFrame::WindowsFrame(QWidget* window)
    : m_window(window)
    , m_hitTest(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    window->installEventFilter(this);
    if (window->internalWinId()) {
        applyFrame();
    }
}

WindowsFrame::~WindowsFrame() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

void WindowsFrame::setTitleBar(QWidget* bar, QWidget* maximizeButton) {
    setMaximizeHovered(false);
    m_hitTest.setTitleBar(bar, maximizeButton);
}

bool WindowsFrame::eventFilter(QObject* watched, QEvent* event) {
    // The native window exists, not yet shown: the moment to give it its frame. Qt sets a frameless
    // window's style anew when it leaves full screen, so the frame is checked again then.
    if (watched == m_window &&
        (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange)) {
        applyFrame();
    }
    return false;
}

void WindowsFrame::applyFrame() {
    HWND window = handleOf(m_window);
    if (!window || (m_window->isFullScreen() && !m_window->isMaximized())) {
        return;
    }
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR wanted = (style & ~LONG_PTR(WS_POPUP)) | WS_THICKFRAME | WS_CAPTION | WS_SYSMENU |
                            WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (style != wanted) {
        SetWindowLongPtrW(window, GWL_STYLE, wanted);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER |
                         SWP_NOACTIVATE);
    }
    // A frame of one pixel, under our own opaque top row, is what gives the window its shadow.
    const MARGINS shadow{0, 0, 1, 0};
    DwmExtendFrameIntoClientArea(window, &shadow);
}

void WindowsFrame::setMaximizeHovered(bool hovered) {
    if (m_maximizeHovered == hovered) {
        return;
    }
    m_maximizeHovered = hovered;
    if (QWidget* button = m_hitTest.maximizeButton()) {
        // The pointer is over the system's maximise box, which Qt does not see: the button shows
        // its hover as if it did.
        button->setAttribute(Qt::WA_UnderMouse, hovered);
        button->update();
    }
    if (!hovered) {
        m_maximizePressed = false;
        if (auto* button = qobject_cast<QAbstractButton*>(m_hitTest.maximizeButton())) {
            button->setDown(false);
        }
    }
}

bool WindowsFrame::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "windows_generic_MSG") {
        return false;
    }
    // Input from the message queue comes with no result to fill in.
    qintptr ignored = 0;
    if (!result) {
        result = &ignored;
    }
    auto* msg = static_cast<MSG*>(message);
    HWND window = handleOf(m_window);
    if (!window || msg->hwnd != window) {
        return false;
    }
    switch (msg->message) {
    case WM_NCCALCSIZE: {
        // The client area is the whole window: no frame is drawn, and our title bar is the title bar.
        if (msg->wParam && IsZoomed(window)) {
            // Maximised, the window reaches past its monitor by the frame; the content keeps to the
            // monitor's work area, off the taskbar. The monitor is the one of the proposed rectangle:
            // while a maximised window moves to another monitor, the window is still on the old one.
            auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg->lParam);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof(monitor);
            if (GetMonitorInfoW(MonitorFromRect(&sizes->rgrc[0], MONITOR_DEFAULTTONEAREST), &monitor)) {
                RECT area = monitor.rcWork;
                if (EqualRect(&monitor.rcWork, &monitor.rcMonitor)) {
                    if (autoHiddenTaskbarAt(ABE_BOTTOM, monitor.rcMonitor)) {
                        area.bottom -= 1;
                    } else if (autoHiddenTaskbarAt(ABE_TOP, monitor.rcMonitor)) {
                        area.top += 1;
                    } else if (autoHiddenTaskbarAt(ABE_LEFT, monitor.rcMonitor)) {
                        area.left += 1;
                    } else if (autoHiddenTaskbarAt(ABE_RIGHT, monitor.rcMonitor)) {
                        area.right -= 1;
                    }
                }
                sizes->rgrc[0] = area;
            }
        }
        *result = 0;
        return true;
    }
    case WM_NCHITTEST: {
        if (!m_window->isVisible()) {
            return false;
        }
        POINT point{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        ScreenToClient(window, &point);
        const qreal ratio = m_window->devicePixelRatioF();
        const QPoint logical(static_cast<int>(std::floor(point.x / ratio)),
                             static_cast<int>(std::floor(point.y / ratio)));
        const int border = std::max(1, static_cast<int>(std::lround(resizeBorder(window) / ratio)));
        *result = hitCode(m_hitTest.partAt(logical, border));
        return true;
    }
    // The maximise button is the system's maximise box to Windows: its hover and click come as
    // non-client messages, which the button answers as if they were its own.
    case WM_NCMOUSEMOVE:
        if (msg->wParam == HTMAXBUTTON) {
            if (!m_maximizeHovered) {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, window,
                                      HOVER_DEFAULT};
                TrackMouseEvent(&track);
            }
            setMaximizeHovered(true);
        } else {
            setMaximizeHovered(false);
        }
        return false;
    case WM_NCMOUSELEAVE:
    case WM_MOUSEMOVE:
        setMaximizeHovered(false);
        return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (msg->wParam != HTMAXBUTTON) {
            return false;
        }
        m_maximizePressed = true;
        if (auto* button = qobject_cast<QAbstractButton*>(m_hitTest.maximizeButton())) {
            button->setDown(true);
        }
        *result = 0;
        return true;
    case WM_NCLBUTTONUP:
        if (msg->wParam != HTMAXBUTTON) {
            return false;
        }
        if (m_maximizePressed) {
            m_maximizePressed = false;
            if (auto* button = qobject_cast<QAbstractButton*>(m_hitTest.maximizeButton())) {
                button->setDown(false);
                button->click();
            }
        }
        *result = 0;
        return true;
    default:
        return false;
    }
}
