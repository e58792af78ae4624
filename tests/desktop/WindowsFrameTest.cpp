// The real window on Windows' own platform: asked as Windows asks it, maximised as Windows does.
#include "desktop/QtWindowControl.h"
#include "ui/chrome/AppHeader.h"

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Puts a real top-level window on the Windows desktop and checks, through Win32 calls and
// messages, that it behaves as a framed window while showing no frame. Each test builds its own
// window, a header over an empty page, and waits for it to be exposed before asking anything.
// Tests name places in logical pixels, and the helpers turn these into physical screen pixels.
// State changes arrive through the event loop, so a test waits for them before it measures.
struct RealWindow {
    RealWindow()
        : control(&window) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new AppHeader(control, &window);
        column->addWidget(header);
        column->addWidget(new QWidget, 1);
        control.hideTitleBar();
        control.setMinimumSize(QSize(980, 640), 1.0);
        window.setGeometry(60, 60, 1000, 700);
        window.show();
        // EXPECT and not ASSERT: a constructor cannot use the early return that a fatal assertion
        // makes.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    HWND handle() const { return reinterpret_cast<HWND>(window.winId()); }
    qreal ratio() const { return window.devicePixelRatioF(); }

    // A point of the window, in logical pixels, as the screen point Windows sends.
    LPARAM screenPoint(QPoint logical) const {
        // Client coordinates in physical pixels first: y = 21 at a ratio of 1.5 is 31.5 and rounds
        // to 32. ClientToScreen then adds the client area's origin.
        POINT point{static_cast<LONG>(std::lround(logical.x() * ratio())),
                    static_cast<LONG>(std::lround(logical.y() * ratio()))};
        ClientToScreen(handle(), &point);
        return MAKELPARAM(point.x, point.y);
    }

    LRESULT hitTest(QPoint logical) const {
        return SendMessageW(handle(), WM_NCHITTEST, 0, screenPoint(logical));
    }

    // Looks among all the header's descendants, so the name must be the object name of a widget in
    // it. The result follows the current layout and must be asked for again after a resize.
    QPoint centreOf(const char* name) const {
        auto* child = header->findChild<QWidget*>(QString::fromLatin1(name));
        return child->mapTo(&window, child->rect().center());
    }

    RECT clientOnScreen() const {
        RECT client{};
        GetClientRect(handle(), &client);
        POINT topLeft{client.left, client.top};
        ClientToScreen(handle(), &topLeft);
        return {topLeft.x, topLeft.y, topLeft.x + client.right - client.left,
                topLeft.y + client.bottom - client.top};
    }

    RECT workArea() const {
        MONITORINFO monitor{};
        // GetMonitorInfoW needs the structure's size set beforehand and fails without it.
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(handle(), MONITOR_DEFAULTTONEAREST), &monitor);
        return monitor.rcWork;
    }

    // The system's sizing border at the window's DPI, in logical pixels.
    int border() const {
        // The metrics are physical pixels: a sum of 12 at a ratio of 1.5 gives a border of 8.
        const UINT dpi = GetDpiForWindow(handle());
        return static_cast<int>(std::lround(
            (GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi)) /
            ratio()));
    }

    // A press and release on the maximise button, as Windows queues them over its maximise box.
    // Queued, as mouse input is: Qt's native event filters see input only from the queue.
    void clickMaximizeBox() const {
        const LPARAM point = screenPoint(centreOf("maximizeButton"));
        PostMessageW(handle(), WM_NCLBUTTONDOWN, HTMAXBUTTON, point);
        PostMessageW(handle(), WM_NCLBUTTONUP, HTMAXBUTTON, point);
    }

    bool waitForZoomed(bool zoomed) const {
        // Windows and Qt each keep this state, and Qt learns of a change by message, so both must
        // agree before a test goes on. False after five seconds without that.
        return QTest::qWaitFor(
            [&] { return (IsZoomed(handle()) != 0) == zoomed && window.isMaximized() == zoomed; }, 5000);
    }

    QWidget window;
    QtWindowControl control;
    AppHeader* header = nullptr;
};

// Text makes a failed comparison readable: edges 60, 60, 1060, 760 give "60,60 1000x700".
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           "x" + std::to_string(r.bottom - r.top);
}

} // namespace

TEST(WindowsFrame, TheWindowHasItsFrameButShowsNone) {
    RealWindow real;
    const LONG_PTR style = GetWindowLongPtrW(real.handle(), GWL_STYLE);
    for (const LONG_PTR bit : {LONG_PTR(WS_THICKFRAME), LONG_PTR(WS_CAPTION), LONG_PTR(WS_SYSMENU),
                               LONG_PTR(WS_MINIMIZEBOX), LONG_PTR(WS_MAXIMIZEBOX)}) {
        // WS_CAPTION is made of two bits, so the masked value is compared with the whole constant
        // and not with zero.
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    }
    RECT frame{};
    GetWindowRect(real.handle(), &frame);
    // Equal rectangles mean that no non-client area is left on any side.
    EXPECT_EQ(rectText(real.clientOnScreen()), rectText(frame)) << "a system frame shows around the content";
}

TEST(WindowsFrame, AnswersHitTestsAsTheSystemFrameWould) {
    // With child set, pos is ignored and the widget's centre is used. The last two fields are the
    // answers expected before and after maximising.
    struct Point {
        const char* where;
        QPoint pos;
        const char* child;
        LRESULT normal;
        LRESULT maximized;
    };
    RealWindow real;
    const QSize size = real.window.size();
    const int w = size.width();
    const int h = size.height();
    // Just inside the sizing border, and just past it: a border of the wrong depth, as at another
    // scale, moves one of them.
    const int border = real.border();
    ASSERT_GT(border, 1);
    // With a border of 8 in a 1000 by 700 window, x = 7 must still size and x = 9 must not. Once
    // maximised, the side and bottom edges must answer as client area and the top edge as caption.
    const Point points[] = {
        {"left edge", {1, h / 2}, nullptr, HTLEFT, HTCLIENT},
        {"left edge, inside its border", {border - 1, h / 2}, nullptr, HTLEFT, HTCLIENT},
        {"just past the left border", {border + 1, h / 2}, nullptr, HTCLIENT, HTCLIENT},
        {"just above the bottom border", {w / 2, h - border - 2}, nullptr, HTCLIENT, HTCLIENT},
        {"right edge", {w - 2, h / 2}, nullptr, HTRIGHT, HTCLIENT},
        {"top edge", {w / 2, 1}, nullptr, HTTOP, HTCAPTION},
        {"bottom edge", {w / 2, h - 2}, nullptr, HTBOTTOM, HTCLIENT},
        {"top-left corner", {1, 1}, nullptr, HTTOPLEFT, HTCAPTION},
        {"top-right corner", {w - 2, 1}, nullptr, HTTOPRIGHT, HTCAPTION},
        {"bottom-left corner", {1, h - 2}, nullptr, HTBOTTOMLEFT, HTCLIENT},
        {"bottom-right corner", {w - 2, h - 2}, nullptr, HTBOTTOMRIGHT, HTCLIENT},
        {"empty title bar", {w / 2, 21}, nullptr, HTCAPTION, HTCAPTION},
        {"caption", {}, "captionLabel", HTCAPTION, HTCAPTION},
        {"maximise button", {}, "maximizeButton", HTMAXBUTTON, HTMAXBUTTON},
        {"minimise button", {}, "minimizeButton", HTCLIENT, HTCLIENT},
        {"close button", {}, "closeButton", HTCLIENT, HTCLIENT},
        {"sidebar toggle", {}, "sidebarToggleButton", HTCLIENT, HTCLIENT},
        {"page", {w / 2, h / 2}, nullptr, HTCLIENT, HTCLIENT},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.where);
        EXPECT_EQ(real.hitTest(point.child ? real.centreOf(point.child) : point.pos), point.normal);
    }

    ShowWindow(real.handle(), SW_MAXIMIZE);
    ASSERT_TRUE(real.waitForZoomed(true));
    const QSize maximized = real.window.size();
    for (const Point& point : points) {
        SCOPED_TRACE(std::string(point.where) + ", maximised");
        // The same places, on the window's new size.
        QPoint pos = point.pos;
        // Points in the right or lower half keep their distance from the far edge: growing from
        // 1000 to 1920 wide moves x = 998 to 1918, while x = 1 stays.
        pos.rx() = pos.x() >= w / 2 ? pos.x() + maximized.width() - w : pos.x();
        pos.ry() = pos.y() >= h / 2 ? pos.y() + maximized.height() - h : pos.y();
        EXPECT_EQ(real.hitTest(point.child ? real.centreOf(point.child) : pos), point.maximized);
    }
}

// Maximised by our button or by Windows (Win+Up, the taskbar), the content fills its monitor's
// work area and leaves the taskbar free.
TEST(WindowsFrame, MaximisedFillsTheWorkAreaOfItsMonitor) {
    RealWindow real;
    enum class Way { Button, MaximizeBox, ShowWindow };
    for (const Way way : {Way::Button, Way::MaximizeBox, Way::ShowWindow}) {
        SCOPED_TRACE(way == Way::Button        ? "our maximise button"
                     : way == Way::MaximizeBox ? "the system's maximise box, which is our button"
                                               : "ShowWindow(SW_MAXIMIZE)");
        switch (way) {
        case Way::Button:
            real.header->findChild<QAbstractButton*>(QStringLiteral("maximizeButton"))->click();
            break;
        case Way::MaximizeBox:
            real.clickMaximizeBox();
            break;
        case Way::ShowWindow:
            ShowWindow(real.handle(), SW_MAXIMIZE);
            break;
        }
        ASSERT_TRUE(real.waitForZoomed(true));
        // The state can change before the last resize has been handled, so the event loop runs a
        // little longer before measuring.
        QTest::qWait(50);
        EXPECT_EQ(rectText(real.clientOnScreen()), rectText(real.workArea()));
        // Each way must start from a normal window; otherwise the next wait for the zoomed state
        // would pass at once.
        ShowWindow(real.handle(), SW_RESTORE);
        ASSERT_TRUE(real.waitForZoomed(false));
    }
}

TEST(WindowsFrame, KeepsItsMinimumSize) {
    RealWindow real;
    SetWindowPos(real.handle(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    QTest::qWait(50);
    RECT client{};
    GetClientRect(real.handle(), &client);
    // One pixel is allowed for rounding: at a ratio of 1.25 the width must be at least 1225 - 1 =
    // 1224.
    EXPECT_GE(client.right - client.left, std::lround(980 * real.ratio()) - 1);
    EXPECT_GE(client.bottom - client.top, std::lround(640 * real.ratio()) - 1);
}
