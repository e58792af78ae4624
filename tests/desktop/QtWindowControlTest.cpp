#include "desktop/QtWindowControl.h"

#include <QWidget>

#include <gtest/gtest.h>

// Qt on Windows reports a maximised window that covers a monitor without a taskbar as full screen
// as well: to the title bar it is maximised, and restoring it gives the normal window back.
TEST(QtWindowControl, MaximisedAlsoFlaggedFullScreenCountsAsMaximisedAndRestores) {
    struct Case {
        const char* name;
        Qt::WindowStates state;
        bool maximized;
        bool fullScreen;
        Qt::WindowStates afterUnmaximize;
    };
    const Case cases[] = {
        {"normal", Qt::WindowNoState, false, false, Qt::WindowNoState},
        {"maximised", Qt::WindowMaximized, true, false, Qt::WindowNoState},
        {"maximised on a monitor without a taskbar", Qt::WindowMaximized | Qt::WindowFullScreen, true, false,
         Qt::WindowNoState},
        {"full screen", Qt::WindowFullScreen, false, true, Qt::WindowFullScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QtWindowControl control(&window);
        window.setWindowState(c.state);
        EXPECT_EQ(control.isMaximized(), c.maximized);
        EXPECT_EQ(control.isFullScreen(), c.fullScreen);
        control.unmaximize();
        EXPECT_EQ(window.windowState(), c.afterUnmaximize);
    }
}
