// The screens that fill the window without a title bar (boot, the shell's loading view, the app
// lock) move and maximise the frameless window from their background, as the title bar does.
#include "api/ApiClient.h"
#include "app/BootScreen.h"
#include "app/HomeShell.h"
#include "screens/signin/UnlockScreen.h"
#include "ui/colour/SystemAppearance.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/FakeWindowControl.h"
#include "support/RawHttpResponder.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

class DarkAppearance : public SystemAppearance {
public:
    bool prefersLight() const override { return false; }
};

// One screen filling a window, with the fake window it asks to move.
struct Scene {
    Scene()
        : scope(buildTheme(PremiumPalette::dark()))
        , api(RawHttpResponder::unreachableUrl()) {
        scope.resize(1000, 700);
        new QVBoxLayout(&scope);
        scope.layout()->setContentsMargins(0, 0, 0, 0);
    }
    void show(QWidget* shown) {
        screen = shown;
        scope.layout()->addWidget(shown);
        scope.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&scope));
    }
    QWidget* find(const char* name) const {
        QWidget* widget = screen->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    FakeWindowControl window;
    ThemeScope scope;
    ApiClient api;
    QWidget* screen = nullptr;
};

struct ScreenCase {
    const char* name;
    std::function<void(Scene&)> make;
    // Parts of the screen that are not controls: a drag there moves the window.
    std::vector<const char*> background;
    // Controls keep their presses: a drag or double click there leaves the window alone.
    std::vector<const char*> controls;
};

void PrintTo(const ScreenCase& screen, std::ostream* out) {
    *out << screen.name;
}

const ScreenCase kScreens[] = {
    {"Boot",
     [](Scene& scene) {
         auto* boot =
             new BootScreen(QStringLiteral("Exception: Backend did not start"), scene.window, &scene.scope);
         boot->setFailed(true);
         scene.show(boot);
     },
     {"bootPanel", "bootStatusLabel", "bootSpinner"},
     {"retryButton", "quitButton"}},
    {"Unlock",
     [](Scene& scene) { scene.show(new UnlockScreen(scene.api, scene.window, &scene.scope)); },
     {"unlockPanel", "unlockHeadingLabel"},
     {"codeField", "unlockButton"}},
    // The first settings load fails: the loading view holds the failure and a Retry button.
    {"ShellLoading",
     [](Scene& scene) {
         HomeShell::Options options;
         options.appearance = std::make_shared<DarkAppearance>();
         auto* shell = new HomeShell(scene.api, scene.window, options, &scene.scope);
         QSignalSpy loaded(shell, &HomeShell::settingsLoadFinished);
         scene.show(shell);
         EXPECT_TRUE(!loaded.isEmpty() || loaded.wait(5000));
         scene.screen = shell->findChild<QWidget*>(QStringLiteral("loadingView"));
         ASSERT_NE(scene.screen, nullptr);
     },
     {"loadErrorLabel"},
     {"retryButton"}},
};

// Press, move well past the drag distance, release: as a user drags, the moves going to the
// widget that took the press.
void drag(QWidget* widget, QPoint start) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, start);
    const QPoint end = start + QPoint(40, 12);
    QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(widget->mapToGlobal(end)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, end);
}

// A spot on a widget that none of its children covers.
QPoint emptySpot(const QWidget* widget) {
    for (const QPoint spot : {QPoint(4, 4), widget->rect().center(), QPoint(widget->width() - 4, 4)}) {
        if (!widget->childAt(spot))
            return spot;
    }
    return {4, 4};
}

class WindowDrag : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WindowDrag, FromTheBackgroundMovesTheWindowFromAControlDoesNot) {
    Scene scene;
    GetParam().make(scene);
    drag(scene.screen, emptySpot(scene.screen));
    EXPECT_EQ(scene.window.moves, 1) << "the bare background";
    for (const char* name : GetParam().background) {
        const int before = scene.window.moves;
        QWidget* part = scene.find(name);
        drag(part, emptySpot(part));
        EXPECT_EQ(scene.window.moves, before + 1) << name;
    }
    const int moves = scene.window.moves;
    for (const char* name : GetParam().controls) {
        QWidget* control = scene.find(name);
        drag(control, control->rect().center());
        EXPECT_EQ(scene.window.moves, moves) << name;
    }
    EXPECT_FALSE(scene.window.closed) << "a drag that starts on Quit is no click";

    scene.window.fullScreen = true;
    drag(scene.screen, emptySpot(scene.screen));
    EXPECT_EQ(scene.window.moves, moves) << "a full-screen window stays put";
}

TEST_P(WindowDrag, DoubleClickOnTheBackgroundMaximisesAndRestores) {
    Scene scene;
    GetParam().make(scene);
    QTest::mouseDClick(scene.screen, Qt::LeftButton, Qt::NoModifier, emptySpot(scene.screen));
    EXPECT_TRUE(scene.window.maximized);
    QWidget* part = scene.find(GetParam().background.front());
    QTest::mouseDClick(part, Qt::LeftButton, Qt::NoModifier, emptySpot(part));
    EXPECT_FALSE(scene.window.maximized);
    for (const char* name : GetParam().controls) {
        QWidget* control = scene.find(name);
        QTest::mouseDClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        EXPECT_FALSE(scene.window.maximized) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowDrag, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
