/*
 * Runs a real HomeShell and ApiClient against a local scripted HTTP server and checks the widgets,
 * the fake window and the files that result. Server holds the replies that requests are answered
 * with, and a test may change them between steps. Shell builds the shell in a temporary working
 * directory, with a fixed appearance, a fake notifier and a recording URL opener. Loads, logins
 * and logouts finish through the event loop, so a test sets up the server, creates its spy,
 * triggers the action and only then waits. Widgets are looked up by object name, so renaming one
 * in the application breaks the tests here.
 */
#include "app/HomeShell.h"
#include "api/ApiClient.h"
#include "app/ContentArea.h"
#include "ui/chrome/AppHeader.h"
#include "ui/chrome/NavItem.h"
#include "ui/chrome/NavigationRailPremium.h"
#include "ui/chrome/OfflinePill.h"
#include "ui/chrome/UpdatePill.h"
#include "ui/colour/SystemAppearance.h"
#include "ui/controls/PremiumSettingsCard.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/PremiumSwitch.h"
#include "ui/theme/Theme.h"

#include "support/Await.h"
#include "support/FakeNotifier.h"
#include "support/FakeWindowControl.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"
#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Answers the light or dark question with a constant, so that the "system" theme gives the same
// palette on whatever machine the tests run.
class FixedAppearance : public SystemAppearance {
public:
    explicit FixedAppearance(bool light)
        : m_light(light) {}
    bool prefersLight() const override { return m_light; }

private:
    bool m_light;
};

// A server whose settings and version replies the test sets.
struct Server {
    // The handler captures this and reads the members when a request comes in, not when it is
    // installed. That is why a test can assign a new reply at any point and the next request gets
    // it, and why a Server must stay where it was constructed.
    Server() {
        responder.setHandler([this](const RawHttpResponder::Request& request) {
            // Has to come before the plain settings branch, which matches any method. The posted
            // body becomes the stored reply, so a save followed by a reload reads back exactly
            // what was saved.
            if (request.target == "/api/settings" && request.method == "POST") {
                settingsReply = RawHttpResponder::Response::json(200, request.body);
                return settingsReply;
            }
            if (request.target == "/api/settings") {
                return settingsReply;
            }
            if (request.target == "/api/version") {
                return versionReply;
            }
            // The client routes are matched by prefix, so a query string or a longer path after
            // them still lands here.
            if (request.target.startsWith("/api/client/accounts")) {
                return RawHttpResponder::Response::json(200, "[]");
            }
            if (request.target.startsWith("/api/client/status")) {
                return status;
            }
            if (request.target.startsWith("/api/client/notifications")) {
                // The queue is swapped for an empty list before the answer goes out, so a batch
                // reaches at most one request. A POST empties it as well, but is answered with an
                // empty object.
                const QByteArray pending = notifications;
                notifications = "[]"; // read once
                return RawHttpResponder::Response::json(200, request.method == "POST" ? "{}" : pending);
            }
            // A route the fake does not know gets an error reply, not a closed connection. For the
            // offline count that still means the server was reached.
            return RawHttpResponder::Response::json(404, R"({"error":"not found"})");
        });
    }
    void settings(const QByteArray& json) { settingsReply = RawHttpResponder::Response::json(200, json); }
    void version(const QByteArray& json) { versionReply = RawHttpResponder::Response::json(200, json); }

    // These members have their default replies before the constructor body installs the handler,
    // so even the first request finds something to send: empty settings, version 1.0.0, an active
    // client and no notifications.
    RawHttpResponder responder;
    RawHttpResponder::Response settingsReply = RawHttpResponder::Response::json(200, "{}");
    RawHttpResponder::Response versionReply = RawHttpResponder::Response::json(200, R"({"version":"1.0.0"})");
    RawHttpResponder::Response status = RawHttpResponder::Response::json(200, R"({"active":true})");
    QByteArray notifications = "[]";
};

// A shell in a working directory of its own, against the fake server.
struct Shell {
    // Everything the shell depends on is in place before it is constructed. The working directory
    // comes first because the shell keeps client_profile.json there, and the tests read and write
    // that same file through tree.
    explicit Shell(Server& server, bool systemLight = false)
        : cwd(tree.root())
        , api(server.responder.url()) {
        HomeShell::Options options;
        options.appearance = std::make_shared<FixedAppearance>(systemLight);
        // Links are recorded in opened and no browser is started, so a test can compare exactly
        // which addresses a click let through.
        options.openUrl = [this](const QUrl& url) { opened.append(url); };
        options.notifier = notifier;
        // A short interval lets several polls fit into one wait; with 30 ms a queued notification
        // is picked up well within the 5 second limits used below.
        options.pollInterval = std::chrono::milliseconds(30);
        shell = std::make_unique<HomeShell>(api, window, options);
        shell->resize(1200, 800);
        shell->show();
    }

    // The spy counts only signals emitted after it is constructed. Call this before the event loop
    // has run the first load to its end, or it waits the full 5 seconds for a load that is already
    // over. True means that the load finished, not that it succeeded: a failed load sends the same
    // signal.
    bool waitForLoad() {
        QSignalSpy loaded(shell.get(), &HomeShell::settingsLoadFinished);
        return !loaded.isEmpty() || loaded.wait(5000);
    }
    // Like waitForLoad, this has to be called before the check has finished. A check that fails
    // counts as finished too.
    bool waitForUpdateCheck() {
        QSignalSpy checked(shell.get(), &HomeShell::updateCheckFinished);
        return checked.wait(5000);
    }
    // Gives nullptr if no descendant has both the name and the type T. Hidden widgets are found as
    // well, so a test that cares whether something is on screen must also ask isVisible().
    template <typename T = QWidget> T* find(const char* name) const {
        return shell->findChild<T*>(QString::fromLatin1(name));
    }
    // Gives the rail as the user sees it, with the selected entry marked by a star, for example
    // "Login*". isVisible() is false for an item whose parent is hidden, so a hidden rail gives an
    // empty list.
    QStringList railLabels() const {
        QStringList labels;
        for (NavItem* item : shell->findChildren<NavItem*>()) {
            if (item->isVisible()) {
                labels.append(item->label() + (item->isSelected() ? "*" : ""));
            }
        }
        return labels;
    }

    // The order of these members matters. cwd is built from tree, and shell comes last so that it
    // is destroyed first, while the window, the client and the list its openUrl callback appends
    // to still exist.
    TempTree tree;
    ScopedWorkingDirectory cwd;
    FakeWindowControl window;
    ApiClient api;
    QList<QUrl> opened;
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    std::unique_ptr<HomeShell> shell;
};

} // namespace

// Pairs the percentage the server sends with the opacity the window should end up with, as a
// fraction of 1.
struct OpacityCase {
    int percent;
    double expected;
};

class ShellOpacity : public ::testing::TestWithParam<OpacityCase> {};

// The percentage is limited to 55 to 100 and then divided by 100: 40 gives 0.55, 56 gives 0.56 and
// 120 gives 1.0. The result is read from the fake window, so this also shows that the loaded
// settings reach it.
TEST_P(ShellOpacity, IsClampedToFiftyFiveThroughHundred) {
    Server server;
    server.settings(QByteArray("{\"opacityPercent\":") + QByteArray::number(GetParam().percent) + "}");
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    EXPECT_DOUBLE_EQ(shell.window.opacity, GetParam().expected);
}

// 52, 55 and 56 sit around the lower limit: the first is raised to it, the second is the limit
// itself and the third passes unchanged.
INSTANTIATE_TEST_SUITE_P(Percents, ShellOpacity,
                         ::testing::Values(OpacityCase{94, 0.94}, OpacityCase{40, 0.55},
                                           OpacityCase{50, 0.55}, OpacityCase{52, 0.55},
                                           OpacityCase{55, 0.55}, OpacityCase{56, 0.56},
                                           OpacityCase{100, 1.0}, OpacityCase{120, 1.0}));

// locked is the state expected right after the first load, before anyone has unlocked.
struct LockCase {
    const char* settings;
    bool locked;
};

class ShellLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(ShellLock, UnlockScreenShowsUntilUnlocked) {
    Server server;
    server.settings(GetParam().settings);
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());

    EXPECT_EQ(shell.shell->unlocked(), !GetParam().locked);
    auto* unlock = shell.find("unlockScreen");
    // A widget that was not created counts as not shown. The shell is free to build the unlock
    // screen or the header only when needed, and a null pointer does not crash the comparison.
    EXPECT_EQ(unlock != nullptr && unlock->isVisible(), GetParam().locked);
    EXPECT_EQ(shell.find<AppHeader>("appHeader") != nullptr && shell.find("appHeader")->isVisible(),
              !GetParam().locked);

    // Also called in the cases that were not locked to begin with, so unlocking twice must leave
    // the shell as it was.
    shell.shell->onUnlocked();
    EXPECT_TRUE(shell.shell->unlocked());
    EXPECT_TRUE(shell.find("appHeader")->isVisible());
    // No profile is stored in the fresh directory, so unlocking leads to the login entry and not
    // to the client pages.
    EXPECT_TRUE(shell.find("navLoginItem")->isVisible());
}

// Either flag alone is enough to lock. The last case sends the text "true" where a boolean
// belongs, and that counts as not enabled.
INSTANTIATE_TEST_SUITE_P(Settings, ShellLock,
                         ::testing::Values(LockCase{"{}", false},
                                           LockCase{R"({"passwordEnabled":false,"totpEnabled":false})",
                                                    false},
                                           LockCase{R"({"passwordEnabled":true})", true},
                                           LockCase{R"({"totpEnabled":true})", true},
                                           LockCase{R"({"passwordEnabled":"true"})", false}));

TEST(ShellLock, EnablingTheLockLaterDoesNotLockAgain) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    ASSERT_TRUE(shell.shell->unlocked());

    // The lock is decided at the first load. Later settings are taken over, but must not throw a
    // user out of a running session.
    server.settings(R"({"passwordEnabled":true,"totpEnabled":true})");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    shell.shell->onSettingsChanged();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(shell.shell->unlocked());
    // Shows that the new settings really arrived. Without this check, the shell would also look
    // unlocked if the reload had brought nothing.
    EXPECT_TRUE(shell.shell->settings().passwordEnabled);
    EXPECT_TRUE(shell.find("appHeader")->isVisible());
}

// newer says whether the offered version should count as an update to the running one.
struct VersionCase {
    const char* version;
    bool newer;
};

class ShellUpdate : public ::testing::TestWithParam<VersionCase> {};

// Follows a version from the server's reply to the kept update, the pill's text and the address
// that a click opens. When the version is not newer there is no pill at all, hence the null check
// before clicking.
TEST_P(ShellUpdate, OnlyANewerVersionIsKeptAndShown) {
    Server server;
    server.version(QByteArray(R"({"version":")") + GetParam().version +
                   R"(","installerUrl":"https://example.com/setup.exe"})");
    Shell shell(server);
    ASSERT_TRUE(shell.waitForUpdateCheck());

    EXPECT_EQ(shell.shell->availableUpdate().has_value(), GetParam().newer);
    auto* pill = shell.find<UpdatePill>("updatePill");
    EXPECT_EQ(pill != nullptr, GetParam().newer);
    if (pill) {
        EXPECT_EQ(pill->text(), QStringLiteral("Update ") + QString::fromLatin1(GetParam().version));
        QTest::mouseClick(pill, Qt::LeftButton);
        EXPECT_EQ(shell.opened, QList<QUrl>{QUrl("https://example.com/setup.exe")});
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ShellUpdate,
                         ::testing::Values(VersionCase{"1.0.1", true}, VersionCase{"1.1", true},
                                           VersionCase{"2", true}, VersionCase{"v2.0", true},
                                           VersionCase{"1.0.0", false}, VersionCase{"1.0", false},
                                           VersionCase{"0.9.9", false}, VersionCase{"1.0.0.9", false},
                                           VersionCase{"beta", false}));

TEST(ShellUpdate, OnlyWebAddressesAreOpened) {
    // Each address gets its own server and shell, so opened starts empty and one address cannot
    // hide the result of another. Version 9.0 makes the pill appear in all cases: a bad address
    // blocks the click, not the notice.
    for (const char* address : {"javascript:alert(1)", "file:///etc/passwd", "", "not a url", "ftp://x/y"}) {
        Server server;
        server.version(QByteArray(R"({"version":"9.0","installerUrl":")") + address + "\"}");
        Shell shell(server);
        ASSERT_TRUE(shell.waitForUpdateCheck());
        auto* pill = shell.find<UpdatePill>("updatePill");
        ASSERT_NE(pill, nullptr);
        QTest::mouseClick(pill, Qt::LeftButton);
        EXPECT_TRUE(shell.opened.isEmpty()) << address;
    }
}

// An update check runs without the user asking for it, so its failure leaves no pill and no error
// bar. The finished signal still comes, which is what the wait relies on.
TEST(ShellUpdate, AFailedCheckShowsNothing) {
    Server server;
    server.versionReply = RawHttpResponder::Response::json(500, R"({"error":"boom"})");
    Shell shell(server);
    ASSERT_TRUE(shell.waitForUpdateCheck());
    EXPECT_FALSE(shell.shell->availableUpdate().has_value());
    EXPECT_EQ(shell.find("updatePill"), nullptr);
    EXPECT_EQ(shell.find("errorMessageBar"), nullptr);
}

TEST(ShellLoading, DarkUntilTheFirstSettingsArriveThenTheServersPalette) {
    Server server;
    server.settingsReply = RawHttpResponder::Response::json(200, R"({"theme":"light"})");
    // The delay holds the first load open, so the checks before waitForLoad see the loading view
    // and not a race with the reply.
    server.settingsReply.delay = std::chrono::milliseconds(300);
    Shell shell(server);

    EXPECT_FALSE(shell.shell->settingsLoaded());
    EXPECT_TRUE(shell.find("loadingSpinner")->isVisible());
    EXPECT_EQ(shell.find("appHeader"), nullptr);
    EXPECT_EQ(ThemeScope::of(shell.find("loadingView")).palette, PremiumPalette::dark());
    // The palette on its own does not prove what is painted, so one pixel near the corner, clear
    // of the spinner, is compared with the dark background.
    EXPECT_EQ(shell.shell->grab().toImage().pixelColor(5, 5),
              QColor::fromRgba(PremiumPalette::dark().background));

    ASSERT_TRUE(shell.waitForLoad());
    EXPECT_EQ(ThemeScope::of(shell.shell.get()).palette, PremiumPalette::light());
}

// The text in the reply's "error" field is what the user gets to read, and the spinner makes way
// for it. Retry runs the same load again, and a success then opens the shell as a first load
// would.
TEST(ShellLoading, AFailedFirstLoadOffersRetry) {
    Server server;
    server.settingsReply = RawHttpResponder::Response::json(503, R"({"error":"maintenance"})");
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());

    auto* label = shell.find<QLabel>("loadErrorLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), "maintenance");
    EXPECT_FALSE(shell.find("loadingSpinner")->isVisible());

    // The server has to be repaired and the spy created before the click, or the retry would fail
    // again or its signal could be missed.
    server.settings("{}");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    QTest::mouseClick(shell.find<QAbstractButton>("retryButton"), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_TRUE(shell.shell->settingsLoaded());
    EXPECT_TRUE(shell.find("appHeader")->isVisible());
}

TEST(ShellLogin, LoginShowsAccountsAndLogoutReturnsToLogin) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    EXPECT_EQ(shell.railLabels(), QStringList({"Login*"}));
    EXPECT_EQ(shell.shell->currentPage()->objectName(), "clientAuthPage");

    shell.shell->onProfile(ClientProfile{7, "Ann", "ann"});
    // The profile appears only after it has been saved, so this waits for the value itself. Once
    // it is there the file can be read without a further wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->profile().has_value(); }, 5000));
    EXPECT_EQ(shell.tree.read("client_profile.json"), R"({"id":7,"name":"Ann","username":"ann"})");
    // A fresh login opens Accounts, index 1. Logged in, the pages are 0 Security, 1 Accounts, 2
    // Chat and 3 Settings; logged out, index 0 is the login page.
    EXPECT_EQ(shell.shell->selectedIndex(), 1);
    EXPECT_EQ(shell.shell->currentPage()->objectName(), "accountsPage");
    EXPECT_EQ(shell.railLabels(), QStringList({"Security", "Accounts*", "Chat", "Settings", "Logout"}));

    QTest::mouseClick(shell.find<QAbstractButton>("navLogoutItem"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.shell->profile().has_value(); }, 5000));
    EXPECT_FALSE(shell.tree.exists("client_profile.json"));
    EXPECT_EQ(shell.shell->selectedIndex(), 0);
    EXPECT_EQ(shell.railLabels(), QStringList({"Login*"}));
    EXPECT_EQ(shell.shell->currentPage()->objectName(), "clientAuthPage");
    // Logging out drops the identity only; it does not bring back the unlock screen.
    EXPECT_TRUE(shell.shell->unlocked());
}

TEST(ShellLogin, AStoredIdentityStartsLoggedInOnSecurity) {
    Server server;
    TempTree unused;
    Shell shell(server);
    // The shell read the file at its first load; write it and reload as a restart would.
    shell.tree.write("client_profile.json", R"({"id":3,"name":"Bo","username":"bo"})");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    shell.shell->onSettingsChanged();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(shell.shell->profile()->id, 3);
    // An identity read from the file starts on Security, index 0, unlike a fresh login, which goes
    // to Accounts.
    EXPECT_EQ(shell.shell->selectedIndex(), 0);
    EXPECT_EQ(shell.shell->currentPage()->objectName(), "securityPage");
}

TEST(ShellLogin, AReloadWithoutTheFileFallsBackToTheLoginPage) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    shell.shell->onProfile(ClientProfile{5, "C", "c"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->profile().has_value(); }, 5000));
    shell.shell->onSelect(2);
    ASSERT_EQ(shell.shell->currentPage()->objectName(), "chatPage");

    // The file decides who is logged in: a reload reads it again, and when it is gone the identity
    // goes with it. The selection must then fall from 2 to 0, since the logged-out rail has no
    // Chat entry.
    QFile::remove(shell.tree.path("client_profile.json"));
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    shell.shell->onSettingsChanged();
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_FALSE(shell.shell->profile().has_value());
    EXPECT_EQ(shell.shell->selectedIndex(), 0);
    EXPECT_EQ(shell.shell->currentPage()->objectName(), "clientAuthPage");
}

TEST(ShellLogin, AFailedSaveKeepsTheLoginPage) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    shell.tree.mkdirs("client_profile.json"); // a directory where the file should go
    shell.shell->onProfile(ClientProfile{7, "Ann", "ann"});
    // A failed save sends no signal to wait for, so the test gives it a fixed time in which a
    // wrong login would show up.
    QTest::qWait(200);
    EXPECT_FALSE(shell.shell->profile().has_value());
    EXPECT_EQ(shell.shell->selectedIndex(), 0);
    EXPECT_EQ(shell.find("errorMessageBar"), nullptr);
}

// Hiding the sidebar changes the layout around the page but must not rebuild it. Comparing the
// page pointer before and after shows that whatever the user had open or typed there survives.
TEST(ShellSidebar, HidingSquaresTheCornerAndKeepsThePage) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    auto* content = shell.find<ContentArea>("contentArea");
    QWidget* page = shell.shell->currentPage();
    EXPECT_EQ(content->cornerRadius(), 24);
    EXPECT_EQ(shell.find("navigationRail")->width(), 274);
    EXPECT_EQ(shell.find("appHeader")->height(), 42);

    QTest::mouseClick(shell.find<QAbstractButton>("sidebarToggleButton"), Qt::LeftButton);
    EXPECT_FALSE(shell.shell->sidebarVisible());
    EXPECT_FALSE(shell.find("navigationRail")->isVisible());
    EXPECT_EQ(content->cornerRadius(), 0);
    EXPECT_EQ(shell.shell->currentPage(), page);
    EXPECT_EQ(shell.find("sidebarToggleButton")->toolTip(), "Show sidebar");

    // The second change goes through the method, the first through the button; both have to flip
    // the same state, corner and tooltip.
    shell.shell->onToggleSidebar();
    EXPECT_EQ(content->cornerRadius(), 24);
    EXPECT_EQ(shell.shell->currentPage(), page);
    EXPECT_EQ(shell.find("sidebarToggleButton")->toolTip(), "Hide sidebar");
}

TEST(ShellTheme, PaletteFollowsTheSettings) {
    Server server;
    server.settings(R"({"theme":"system","contrastPercent":120,"translucentSidebar":false})");
    Shell shell(server, /*systemLight=*/true);
    ASSERT_TRUE(shell.waitForLoad());
    // The expected palette is built from the defaults plus the two fields that affect it here,
    // with the same light appearance the shell was given. The sidebar's translucency is checked
    // separately, by the alpha of the rail's fill: 255 is opaque.
    AppSettings settings = AppSettings::defaults();
    settings.theme = "system";
    settings.contrastPercent = 120;
    EXPECT_EQ(shell.shell->premiumPalette(), PremiumPalette::fromSettings(settings, FixedAppearance(true)));
    EXPECT_FALSE(shell.shell->premiumPalette().isDark);
    EXPECT_EQ(shell.find<NavigationRailPremium>("navigationRail")->fillColor().alpha(), 255);
}

// The server's or the system's words are shown as they are: markup in them is text, not markup.
TEST(ShellText, ServerErrorsWithMarkupStayPlainText) {
    Server server;
    const QString markup = QStringLiteral("<img src=\"file:///etc/passwd\"><b>down</b>");
    // The backslashes belong to the JSON, as the raw literal passes them on untouched. Decoded,
    // the message equals markup character for character.
    server.settingsReply =
        RawHttpResponder::Response::json(503, R"({"error":"<img src=\"file:///etc/passwd\"><b>down</b>"})");
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    auto* label = shell.find<QLabel>("loadErrorLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), markup);
    // Every label of every screen the shell can show; none may read its text as markup.
    server.settings(R"({"passwordEnabled":true})");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    QTest::mouseClick(shell.find<QAbstractButton>("retryButton"), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(5000));
    shell.shell->onUnlocked();
    shell.shell->onProfile(ClientProfile{1, "<b>Ann</b>", "ann"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->profile().has_value(); }, 5000));
    for (int page = 0; page < 4; ++page) {
        shell.shell->onSelect(page);
        for (QLabel* each : shell.shell->findChildren<QLabel*>()) {
            // A QLabel starts with Qt::AutoText, which guesses from the text whether it is markup.
            // Each label therefore has to be set to plain text explicitly, and a new label without
            // that setting fails here.
            EXPECT_EQ(each->textFormat(), Qt::PlainText)
                << each->objectName().toStdString() << " on page " << page;
        }
    }
}

// The shown page is given the identity as it is now, not as it was when the page was made.
TEST(ShellPages, TheShownPageFollowsAReloadedIdentity) {
    Server server;
    Shell shell(server);
    shell.tree.write("client_profile.json", R"({"id":3,"name":"Bo","username":"bo"})");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    shell.shell->onSettingsChanged();
    // wait() reports only a signal that arrives while it runs, so the size is checked as well, for
    // one the spy has already recorded.
    ASSERT_TRUE(loaded.wait(5000) || loaded.size() > 0);
    QWidget* page = shell.shell->currentPage();
    ASSERT_EQ(page->objectName(), "securityPage");
    auto* card = shell.find<PremiumSettingsCard>("securityCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->row(0).value, "Bo");

    shell.tree.write("client_profile.json", R"({"id":3,"name":"Bo Renamed","username":"bo2"})");
    shell.shell->onSettingsChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->profile()->name == "Bo Renamed"; }, 5000));
    // The same page object must show the new values: the identity is passed to the existing page,
    // which is not replaced.
    EXPECT_EQ(shell.shell->currentPage(), page);
    EXPECT_EQ(card->row(0).value, "Bo Renamed");
    EXPECT_EQ(card->row(1).value, "bo2");
}

// A logout whose file cannot be deleted keeps the client logged in and says nothing.
TEST(ShellLogin, AFailedLogoutStaysLoggedIn) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    shell.shell->onProfile(ClientProfile{7, "Ann", "ann"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->profile().has_value(); }, 5000));
    // The file has to go first, because a directory of that name cannot be created while the file
    // exists.
    QFile::remove(shell.tree.path("client_profile.json"));
    shell.tree.mkdirs("client_profile.json"); // a directory cannot be deleted as the file

    // The returned task ends without a failure even though nothing was deleted; the unchanged
    // profile is the only sign. The button is then tried too, as it takes its own way into the
    // logout.
    EXPECT_EQ(failureOf(shell.shell->onLogout()), std::nullopt);
    EXPECT_TRUE(shell.shell->profile().has_value());
    QTest::mouseClick(shell.find<QAbstractButton>("navLogoutItem"), Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_TRUE(shell.shell->profile().has_value());
    EXPECT_EQ(shell.shell->selectedIndex(), 1);
    EXPECT_EQ(shell.find("errorMessageBar"), nullptr);
}

// The update pill is part of the title bar's drag area and follows the pointer.
TEST(ShellUpdate, ThePillMovesTheWindowAndRepaintsOnHover) {
    Server server;
    server.version(R"({"version":"2.0.0","installerUrl":"https://example.com/setup.exe"})");
    Shell shell(server);
    ASSERT_TRUE(shell.waitForUpdateCheck());
    auto* pill = shell.find<UpdatePill>("updatePill");
    ASSERT_NE(pill, nullptr);

    const QImage before = pill->grab().toImage();
    // Qt marks a widget as under the mouse while delivering an enter event, which the check below
    // needs. The events are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), pill->mapTo(pill->window(), QPointF(5, 5)),
                      pill->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(pill, &enter);
    QHoverEvent hover(QEvent::HoverEnter, QPointF(5, 5), pill->mapToGlobal(QPointF(5, 5)), QPointF(-1, -1));
    QApplication::sendEvent(pill, &hover);
    ASSERT_TRUE(pill->underMouse());
    EXPECT_NE(pill->grab().toImage(), before);

    QTest::mousePress(pill, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A move during a drag has no button of its own but reports the left one as held. From (5,5)
    // to (40,20) the pointer goes 35 across and 15 down, enough to count as a drag, so the release
    // must not open the installer.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 20), pill->mapToGlobal(QPointF(40, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pill, &move);
    QTest::mouseRelease(pill, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    EXPECT_EQ(shell.window.moves, 1);
    EXPECT_TRUE(shell.opened.isEmpty()) << "a drag is not a click";
}

// A chat notification the Accounts page marks read without showing is not lost: "Chat" carries a
// count until the Chat page is opened.
TEST(ShellPages, SkippedChatNotificationsBadgeTheChatEntry) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForLoad());
    shell.shell->onProfile(ClientProfile{7, "Ann", "ann"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->selectedIndex() == 1; }, 5000));
    // Queued only once Accounts is open. The server hands a batch out a single time, so an earlier
    // request could have emptied the queue before this page polled.
    server.notifications =
        R"([{"kind":"chat","title":"Admin","body":"hi"},{"kind":"chat","title":"Admin","body":"there"}])";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.shell->unreadChat() == 2; }, 5000));
    auto* chat = shell.find<NavItem>("navChatItem");
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->badgeCount(), 2);
    // Skipped messages are counted, not announced: two of them give a badge of 2 and no
    // notification.
    EXPECT_TRUE(shell.notifier->shown.isEmpty());

    shell.shell->onSelect(2);
    EXPECT_EQ(shell.shell->unreadChat(), 0);
    EXPECT_EQ(shell.find<NavItem>("navChatItem")->badgeCount(), 0);
}

// The Appearance page inside the shell: a change is saved, read back and applied to the window.
TEST(ShellPages, AppearanceChangesApplyToTheWindowAndTheSidebar) {
    Server server;
    Shell shell(server);
    shell.tree.write("client_profile.json", R"({"id":3,"name":"Bo","username":"bo"})");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    shell.shell->onSettingsChanged();
    ASSERT_TRUE(loaded.wait(5000) || !loaded.isEmpty());
    shell.shell->onSelect(3);
    ASSERT_EQ(shell.shell->currentPage()->objectName(), "appearancePage");
    auto* card = shell.find<PremiumSettingsCard>("appearanceCard");
    ASSERT_NE(card, nullptr);

    auto* opacity = shell.find<PremiumSlider>("opacitySlider");
    opacity->setFocus(Qt::TabFocusReason);
    // Home and two steps to the right end at 52, below the window's lower limit. The setting stays
    // 52 on the card and in the settings, while the window itself stops at 0.55.
    QTest::keyClick(opacity, Qt::Key_Home);
    QTest::keyClick(opacity, Qt::Key_Right);
    QTest::keyClick(opacity, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->row(1).value == "52%"; }, 5000));
    EXPECT_DOUBLE_EQ(shell.window.opacity, 0.55);
    EXPECT_EQ(shell.shell->settings().opacityPercent, 52);

    // 0xC7 is 199 of 255, so the rail starts about 78 percent opaque; switching translucency off
    // must bring it to 255.
    ASSERT_EQ(shell.find<NavigationRailPremium>("navigationRail")->fillColor().alpha(), 0xC7);
    shell.find<PremiumSwitch>("translucentSwitch")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->row(3).value == "Off"; }, 5000));
    EXPECT_EQ(shell.find<NavigationRailPremium>("navigationRail")->fillColor().alpha(), 255);
    EXPECT_EQ(shell.shell->currentPage()->objectName(), "appearancePage") << "a reload keeps the page";
}

// The Security page keeps its three rows when the identity has no name or username.
TEST(ShellPages, SecurityRowsStayWithEmptyValues) {
    Server server;
    Shell shell(server);
    // Only the id is given. The missing name and username are read as empty text, the identity is
    // still accepted, and the rows stay in place with empty values.
    shell.tree.write("client_profile.json", R"({"id":3})");
    QSignalSpy loaded(shell.shell.get(), &HomeShell::settingsLoadFinished);
    shell.shell->onSettingsChanged();
    ASSERT_TRUE(loaded.wait(5000) || !loaded.isEmpty());
    auto* card = shell.find<PremiumSettingsCard>("securityCard");
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->rowCount(), 3);
    EXPECT_EQ(card->width(), 620);
    const QStringList labels{"Display name", "Username", "Access"};
    const QStringList values{"", "", "Server controlled"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(card->row(i).label, labels[i]);
        EXPECT_EQ(card->row(i).value, values[i]);
    }
}

// The title bar says "Offline" once two calls in a row cannot reach the server, and not after
// one alone; the next reply of any kind, an error included, takes it away.
TEST(ShellOffline, ShowsAfterTwoCallsInARowThatCannotReachTheServer) {
    using Response = RawHttpResponder::Response;
    const Response closed{""}; // the connection closes before a reply
    const Response ok = Response::json(200, R"({"active":true})");
    const Response error = Response::json(500, R"({"error":"database is locked"})");
    struct Case {
        const char* name;
        QList<Response> calls;
        bool shown;
    };
    // The count restarts with each reply. In "a reply between" it goes 1, 0, 1 and never reaches
    // two. A 500 also clears it, since an error still proves that the server can be reached.
    const QList<Case> cases{
        {"one", {closed}, false},
        {"two in a row", {closed, closed}, true},
        {"three in a row", {closed, closed, closed}, true},
        {"a reply between", {closed, ok, closed}, false},
        {"a reply after", {closed, closed, ok}, false},
        {"an error reply after", {closed, closed, error}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        Shell shell(server);
        // The version reply counts as a reply too. It has to be in before the calls below start,
        // or it could land between two failures and break the run.
        ASSERT_TRUE(shell.waitForUpdateCheck());
        for (const Response& call : c.calls) {
            server.status = call;
            failureTextOf(shell.api.clientStatus(7));
        }
        auto* pill = shell.find<OfflinePill>("offlinePill");
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->isVisible(), c.shown);
        if (c.shown) {
            // The tooltip carries the reason, including the path of the call that failed, so the
            // user can tell more than the word "Offline" says.
            EXPECT_TRUE(pill->toolTip().startsWith("Connection failed: ")) << pill->toolTip().toStdString();
            EXPECT_TRUE(pill->toolTip().contains("/api/client/status")) << pill->toolTip().toStdString();
        }
    }
}

// Hidden, the pill takes no room on the title bar; shown, it stands before the window buttons, in
// the warning colour, and a screen reader reads it with the reason. It never takes the focus.
TEST(ShellOffline, ThePillTakesNoRoomWhenHiddenAndReadsOutWhenShown) {
    Server server;
    Shell shell(server);
    ASSERT_TRUE(shell.waitForUpdateCheck());
    auto* pill = shell.find<OfflinePill>("offlinePill");
    auto* minimize = shell.find("minimizeButton");
    ASSERT_NE(pill, nullptr);
    ASSERT_NE(minimize, nullptr);
    // Where the space left of the window buttons begins: the bar's content stops there.
    QWidget* slot = pill->parentWidget();
    // The position without the pill is the reference for both directions: showing the pill must
    // move the content's edge left by at least its width, and hiding it must bring the edge back
    // to this exact x.
    const int alone = slot->x();
    EXPECT_FALSE(pill->isVisible());
    EXPECT_EQ(pill->focusPolicy(), Qt::NoFocus);

    server.status = RawHttpResponder::Response{""};
    failureTextOf(shell.api.clientStatus(7));
    failureTextOf(shell.api.clientStatus(7));
    ASSERT_TRUE(pill->isVisible());
    // The pill is visible at once, but the layout moves its neighbours only when the event loop
    // runs, so the new position needs a wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot->x() != alone; }, 2000));
    EXPECT_LE(slot->x(), alone - pill->width());
    EXPECT_LT(pill->mapTo(shell.shell.get(), QPoint(pill->width(), 0)).x(),
              minimize->mapTo(shell.shell.get(), QPoint(0, 0)).x());
    EXPECT_EQ(pill->focusPolicy(), Qt::NoFocus);
    const QImage drawn = pill->grab().toImage();
    const QColor warning = qColor(shell.shell->premiumPalette().warning);
    bool inWarning = false;
    for (int y = 0; y < drawn.height() && !inWarning; ++y) {
        for (int x = 0; x < drawn.width() && !inWarning; ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // Text edges are blended with the background, so a pixel close to the warning colour
            // is enough. The three channel differences are added up: 8, 8 and 7 make 23 and match,
            // 8 each make 24 and do not.
            inWarning = std::abs(pixel.red() - warning.red()) + std::abs(pixel.green() - warning.green()) +
                            std::abs(pixel.blue() - warning.blue()) <
                        24;
        }
    }
    EXPECT_TRUE(inWarning) << "the label is drawn in the warning colour";

    // The widget is asked through the interface that assistive tools use. The word is its name and
    // the tooltip its description, so the reason can be read without hovering.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(pill);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::StaticText);
    EXPECT_EQ(reader->text(QAccessible::Name), "Offline");
    EXPECT_EQ(reader->text(QAccessible::Description), pill->toolTip());
    EXPECT_FALSE(reader->state().invisible);

    server.status = RawHttpResponder::Response::json(200, R"({"active":true})");
    // One reply is enough to take the pill away, although it took two failures to show it.
    failureTextOf(shell.api.clientStatus(7));
    EXPECT_FALSE(pill->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot->x() == alone; }, 2000));
}
