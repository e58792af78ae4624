#include "app/SwitcherApp.h"
#include "app/BootScreen.h"
#include "app/HomeShell.h"
#include "desktop/QtWindowControl.h"
#include "ui/colour/PremiumPalette.h"
#include "ui/controls/ProgressSpinner.h"
#include "ui/theme/PremiumPanel.h"
#include "ui/theme/ThemeScope.h"

#include "StandInBackend.h"
#include "support/FakeWindowControl.h"
#include "support/PaintWatch.h"
#include "support/RawHttpResponder.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Gives an empty string when the label is missing, so a comparison with the expected text fails
// with a message instead of reading through a null pointer.
QString shownStatus(SwitcherApp& app) {
    auto* label = app.findChild<QLabel*>(QStringLiteral("bootStatusLabel"));
    return label ? label->text() : QString();
}

// A root with short health timings, started the way the program starts it.
struct Root {
    // The defaults keep a failed boot short: an unanswered check is given up after 450 ms. A test
    // that must hold a check open passes a longer pingTimeout.
    explicit Root(const QString& url, int tries = 3, const QString& fallback = QStringLiteral("/fb"),
                  std::chrono::milliseconds pingTimeout = 450ms) {
        SwitcherApp::Options options;
        options.apiBaseUrl = url;
        options.health = ApiClient::HealthTiming{pingTimeout, tries, 1ms};
        options.fallbackWorkspaceRoot = fallback;
        auto fake = std::make_unique<FakeWindowControl>();
        // Taken before the move below, which leaves the unique_ptr empty.
        window = fake.get();
        app = std::make_unique<SwitcherApp>(options, std::move(fake));
        app->resize(1000, 700);
    }

    bool bootAndWait() {
        // The spy is connected before show() sets the boot going. wait() counts only signals that
        // arrive while it runs, so the result is true only when the boot ends from the event loop
        // within ten seconds.
        QSignalSpy finished(app.get(), &SwitcherApp::bootFinished);
        app->show();
        return finished.wait(10000);
    }

    // Owned by app, so it must not be read once app has been reset.
    FakeWindowControl* window = nullptr;
    std::unique_ptr<SwitcherApp> app;
};

} // namespace

TEST(StartupSequence, RestoresTheWindowAndSetsItUpInOrder) {
    FakeWindowControl window;
    // All three states are on, so that each undo step has work to do.
    window.fullScreen = window.maximized = window.minimized = true;
    SwitcherApp::prepareWindow(window);

    // The exact list fixes the order: a state is asked about before it is undone, and the window
    // is shown last, when its minimum size and title are in place. A call added to or moved within
    // prepareWindow breaks this comparison.
    EXPECT_EQ(window.calls,
              QStringList({"hideTitleBar", "isFullScreen", "leaveFullScreen", "isMaximized", "unmaximize",
                           "isMinimized", "restore", "setMinimumSize", "setTitle", "showAndFocus"}));
    EXPECT_FALSE(window.fullScreen || window.maximized || window.minimized);
    EXPECT_TRUE(window.frameless);
    EXPECT_EQ(window.minimumSize, QSize(980, 640));
    EXPECT_EQ(window.minimumSizeRatio, window.ratio);
    EXPECT_EQ(window.title, "Tarvik Client");
}

TEST(StartupSequence, ANormalWindowIsLeftAsItIs) {
    FakeWindowControl window;
    SwitcherApp::prepareWindow(window);
    // The queries may still be recorded; only the calls that would change a state must be absent.
    EXPECT_FALSE(window.calls.contains("leaveFullScreen"));
    EXPECT_FALSE(window.calls.contains("unmaximize"));
    EXPECT_FALSE(window.calls.contains("restore"));
}

TEST(StartupSequence, TheRealWindowIsFramelessTitledAndNoSmallerThanTheMinimum) {
    QWidget window;
    QtWindowControl control(&window);
    window.resize(400, 300);
    SwitcherApp::prepareWindow(control);

    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowTitle(), "Tarvik Client");
    EXPECT_TRUE(window.isVisible());
    // Qt clamps a resize to the widget's minimum size, so asking for 500 x 500 must still give at
    // least 980 x 640.
    window.resize(500, 500);
    EXPECT_GE(window.width(), 980);
    EXPECT_GE(window.height(), 640);
}

// The free area of a screen in logical pixels, as a scale makes it, less a taskbar.
TEST(StartupSequence, TheFirstWindowFitsItsScreenCentred) {
    struct Case {
        const char* screen;
        QRect available;
        QSize size;
        QSize minimum;
    };
    // Each axis is limited on its own: the size is the smaller of 1200 x 780 and the free area,
    // the minimum the smaller of 980 x 640 and the free area. With 1280 x 680 free, the width
    // stays 1200 and the height drops to 680; with 900 x 1200 free, only the width gives way.
    const Case cases[] = {
        {"1920 x 1080 at 100 %", QRect(0, 0, 1920, 1040), QSize(1200, 780), QSize(980, 640)},
        {"1920 x 1080 at 150 %, taskbar below", QRect(0, 0, 1280, 680), QSize(1200, 680), QSize(980, 640)},
        {"a second monitor left of the first", QRect(-1600, 100, 1600, 860), QSize(1200, 780), QSize(980, 640)},
        {"1400 x 900 at 144 dpi", QRect(0, 0, 933, 600), QSize(933, 600), QSize(933, 600)},
        {"1400 x 900 at 192 dpi", QRect(0, 0, 700, 450), QSize(700, 450), QSize(700, 450)},
        {"narrow but tall", QRect(0, 0, 900, 1200), QSize(900, 780), QSize(900, 640)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        const QRect geometry = SwitcherApp::initialGeometry(c.available);
        EXPECT_EQ(geometry.size(), c.size);
        // Catches a position worked out from 0, 0 instead of the area's own corner. For the left
        // monitor, x is -1600 + (1600 - 1200) / 2 = -1400 and y is 100 + (860 - 780) / 2 = 140.
        EXPECT_TRUE(c.available.contains(geometry));
        // QRect::center() works in whole pixels, so halving an odd remainder may put the centres
        // one pixel apart.
        EXPECT_LE(std::abs(geometry.center().x() - c.available.center().x()), 1);
        EXPECT_LE(std::abs(geometry.center().y() - c.available.center().y()), 1);
        EXPECT_EQ(SwitcherApp::minimumSizeOn(c.available), c.minimum);
    }
}

TEST(Boot, ServerAlreadyUpShowsTheShellAfterTwoHealthChecks) {
    RawHttpResponder server;
    Root root(server.url());
    EXPECT_EQ(shownStatus(*root.app), "Starting backend");

    ASSERT_TRUE(root.bootAndWait());
    EXPECT_TRUE(root.app->isReady());
    // The text stays at its starting value although no process is launched, as the empty
    // backendProcess() below shows.
    EXPECT_EQ(root.app->statusText(), "Starting backend");
    EXPECT_EQ(server.requestCount(), 2);
    auto* shell = root.app->findChild<HomeShell*>(QStringLiteral("homeShell"));
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(shell->isVisible());
    EXPECT_FALSE(root.app->launcher().backendProcess().has_value());
}

TEST(Boot, NoBackendAnywhereShowsNotFoundAtOnce) {
    TempTree tree;
    // Declared after the tree, so it is destroyed first and the tree is not the working directory
    // when it goes.
    ScopedWorkingDirectory cwd(tree.mkdirs("empty"));
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::http(500, "Down"));
    Root root(server.url(), 3, tree.path("nothing-here"));

    ASSERT_TRUE(root.bootAndWait());
    EXPECT_FALSE(root.app->isReady());
    EXPECT_EQ(shownStatus(*root.app), "Exception: backend.exe was not found");
    // Only the check made before the search reaches the server: with no program to start, none of
    // the three tries is spent.
    EXPECT_EQ(server.requestCount(), 1);
    auto* spinner = root.app->findChild<ProgressSpinner*>(QStringLiteral("bootSpinner"));
    ASSERT_NE(spinner, nullptr);
    // The failure leaves the spinner in view, and no shell is built behind the panel.
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(root.app->findChild<HomeShell*>(), nullptr);
}

TEST(Boot, ABackendThatExitsAtOnceFailsAfterEveryTry) {
    TempTree tree;
    writeStandInBackend(tree, "cwd/backend/backend.exe");
    ScopedWorkingDirectory cwd(tree.path("cwd"));
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::http(500, "Down"));
    Root root(server.url(), 4, tree.path("fb"));

    ASSERT_TRUE(root.bootAndWait());
    EXPECT_EQ(shownStatus(*root.app), "Exception: Backend did not start");
    // One check before the backend is started, then the four tries given to Root.
    EXPECT_EQ(server.requestCount(), 1 + 4);
    // The launcher keeps its process after that process has ended, so this tells that a start took
    // place, not that the backend still runs.
    EXPECT_TRUE(root.app->launcher().backendProcess().has_value());
}

// The window closes while the first health check is out. The check ends unanswered, which says
// nothing about the server, and a program on its way out starts no backend.
TEST(Boot, ClosingDuringTheFirstHealthCheckStartsNoBackend) {
    TempTree tree;
    const QString marker = tree.path("started");
    ScopedEnv report("TARVIK_STAND_IN_REPORT", marker.toUtf8());
    writeStandInBackend(tree, "cwd/backend/backend.exe");
    ScopedWorkingDirectory cwd(tree.path("cwd"));
    RawHttpResponder server;
    RawHttpResponder::Response held;
    held.silent = true;
    server.always(held);
    // The check is still out when the root goes, however slowly this runs.
    Root root(server.url(), 3, tree.path("fb"), 60s);
    root.app->show();
    // Waits until the request has reached the server; closing earlier would test a window without
    // a pending check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 5000));
    ASSERT_TRUE(root.app->isBooting());

    // Destroys the app in mid-check. The responder never answers and the 60 s limit is far off, so
    // it is the closing that ends the check.
    root.app.reset();
    // The stand-in starts within milliseconds when it is started at all.
    EXPECT_FALSE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 1000));
    EXPECT_EQ(server.requestCount(), 1);
}

// The name both selects the input inside the test and becomes part of the test's name, so it may
// hold only letters, digits and underscores. expectedStart is just a prefix, because the rest of
// the message varies with the path and the system.
struct BadInputCase {
    const char* name;
    const char* expectedStart;
};

class BootBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BootBadInput, ShowsTheSystemErrorAndKeepsRunning) {
    TempTree tree;
    const std::string name = GetParam().name;
#ifdef Q_OS_WIN
    if (name != "NotAProgram") {
        GTEST_SKIP() << "Windows has neither an execute permission nor links that ordinary users may make";
    }
#endif
    tree.mkdirs("cwd");
    if (name == "UnreadableDirectory") {
        // A link that points to itself: resolving anything below it fails with an error, which is
        // different from a file that is not there. The boot must report that error and not "was
        // not found".
        tree.symlink("cwd/backend", "backend");
    } else if (name == "NotAProgram") {
        // Marked executable, so the permission check passes and the start fails on the content.
        tree.write("cwd/backend/backend.exe", "MZ but no program", true);
    } else {
        // Here the content would do for a script, but the execute permission is missing.
        tree.write("cwd/backend/backend.exe", "#!/bin/sh\n", false);
    }
    ScopedWorkingDirectory cwd(tree.path("cwd"));
    // The first check has to fail, or the boot would never get to the prepared file.
    Root root(RawHttpResponder::unreachableUrl(), 2, tree.path("fb"));

    ASSERT_TRUE(root.bootAndWait());
    const QString status = shownStatus(*root.app);
    EXPECT_TRUE(status.startsWith(QString::fromUtf8(GetParam().expectedStart))) << status.toStdString();
    EXPECT_TRUE(status.contains(tree.nativePath("cwd/backend"))) << status.toStdString();
    EXPECT_FALSE(root.app->isReady());
}

INSTANTIATE_TEST_SUITE_P(Inputs, BootBadInput,
                         ::testing::Values(BadInputCase{"UnreadableDirectory",
                                                        "FileSystemException: Exists failed"},
                                           BadInputCase{"NotExecutable", "ProcessException: "},
                                           BadInputCase{"NotAProgram", "ProcessException: "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BootScreen, DarkPanelOfTheDesignedSize) {
    RawHttpResponder server;
    Root root(server.url());
    root.app->show();
    auto* screen = root.app->findChild<BootScreen*>(QStringLiteral("bootScreen"));
    ASSERT_NE(screen, nullptr);
    auto* panel = screen->findChild<PremiumPanel*>(QStringLiteral("bootPanel"));
    auto* spinner = screen->findChild<ProgressSpinner*>(QStringLiteral("bootSpinner"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(panel->width(), 420);
    EXPECT_EQ(spinner->size(), QSize(34, 34));
    EXPECT_EQ(ThemeScope::of(screen).palette, PremiumPalette::dark());
    const QImage image = screen->grab().toImage();
    // A point near the corner, clear of the 420 pixel panel, shows the screen's own background.
    EXPECT_EQ(image.pixelColor(2, 2), QColor::fromRgba(PremiumPalette::dark().background));
    // While booting there is nothing to press.
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->isVisible()) << button->objectName().toStdString();
    }
}

// The window's first frame is its background alone: the panel's text would set up the fonts first.
// The panel follows in a frame of its own, drawn before the boot sends anything.
TEST(BootScreen, ThePanelFollowsTheFirstFrameAndIsDrawnBeforeTheBootStarts) {
    RawHttpResponder server;
    Root root(server.url());
    auto* screen = root.app->findChild<BootScreen*>(QStringLiteral("bootScreen"));
    ASSERT_NE(screen, nullptr);
    auto* panel = screen->findChild<PremiumPanel*>(QStringLiteral("bootPanel"));
    auto* status = screen->findChild<QLabel*>(QStringLiteral("bootStatusLabel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(status, nullptr);
    std::vector<bool> panelShownAtScreenPaint;
    new PaintWatch(screen, [&] { panelShownAtScreenPaint.push_back(panel->isVisible()); });
    int statusPaints = 0;
    new PaintWatch(status, [&] { ++statusPaints; });
    int paintsBeforeBoot = -1;
    int requestsBeforeBoot = -1;
    QObject::connect(root.app.get(), &SwitcherApp::firstFrameShown, root.app.get(), [&] {
        paintsBeforeBoot = statusPaints;
        requestsBeforeBoot = server.requestCount();
    });
    QSignalSpy finished(root.app.get(), &SwitcherApp::bootFinished);

    root.app->show();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_FALSE(panelShownAtScreenPaint.empty());
    EXPECT_FALSE(panelShownAtScreenPaint.front());
    EXPECT_GE(paintsBeforeBoot, 1);
    EXPECT_EQ(requestsBeforeBoot, 0);
    EXPECT_TRUE(root.app->isReady());
}

// The frameless window has no title bar while booting: after a failure the panel offers a way to
// try again and a way out, under the designed failure text.
TEST(Boot, AFailureOffersRetryAndQuit) {
    TempTree tree;
    ScopedWorkingDirectory cwd(tree.mkdirs("empty"));
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::http(500, "Down"));
    Root root(server.url(), 2, tree.path("nothing-here"));
    ASSERT_TRUE(root.bootAndWait());
    EXPECT_EQ(shownStatus(*root.app), "Exception: backend.exe was not found");
    auto* retry = root.app->findChild<QAbstractButton*>(QStringLiteral("retryButton"));
    auto* quit = root.app->findChild<QAbstractButton*>(QStringLiteral("quitButton"));
    ASSERT_NE(retry, nullptr);
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(quit->isVisible());

    // Retry runs the whole start-up again; meanwhile the buttons give way to the status.
    server.always(RawHttpResponder::Response::http(200, "OK"));
    // A fresh spy, made after the first boot has finished, so it can only see the end of the
    // retry.
    QSignalSpy finished(root.app.get(), &SwitcherApp::bootFinished);
    QTest::mouseClick(retry, Qt::LeftButton);
    // Read before the event loop runs again, so the server's 200 cannot have been handled yet and
    // the screen still shows the restarted boot.
    EXPECT_EQ(shownStatus(*root.app), "Starting backend");
    EXPECT_FALSE(retry->isVisible());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(root.app->isReady());
    EXPECT_NE(root.app->findChild<HomeShell*>(), nullptr);
    EXPECT_FALSE(root.window->closed);
}

TEST(Boot, QuitAfterAFailureClosesTheWindow) {
    Root root(RawHttpResponder::unreachableUrl(), 1, QStringLiteral("/nonexistent-root"));
    TempTree tree;
    ScopedWorkingDirectory cwd(tree.mkdirs("empty"));
    ASSERT_TRUE(root.bootAndWait());
    auto* status = root.app->findChild<QLabel*>(QStringLiteral("bootStatusLabel"));
    ASSERT_NE(status, nullptr);
    // The label shows error messages that may hold paths and system text. As plain text,
    // characters such as < and & appear as they are, where Qt's automatic format could take them
    // for markup.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    QTest::mouseClick(root.app->findChild<QAbstractButton*>(QStringLiteral("quitButton")), Qt::LeftButton);
    // The fake only records the request to close, so the app is still there and its window can be
    // read.
    EXPECT_TRUE(root.window->closed);
}

// Guards against a boot that waits for the first paint event: with updates off none arrives, and
// bootFinished would never come.
TEST(Boot, AWindowThatIsNeverPaintedBootsAllTheSame) {
    RawHttpResponder server;
    Root root(server.url());
    // Shown, but never painted, as a window that is covered from the start.
    root.app->setUpdatesEnabled(false);
    ASSERT_TRUE(root.bootAndWait());
    EXPECT_TRUE(root.app->isReady());
}
