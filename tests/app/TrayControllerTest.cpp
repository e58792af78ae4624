/*
 * Exercises the tray menu and its notifications with a real HomeShell and ApiClient, against a
 * local HTTP responder. The Tray fixture prepares the server, the saved profile and a shell with
 * its settings loaded, then hands a fake icon to the controller. Tests open the menu through its
 * aboutToShow signal, trigger entries by their text, and read the effect from the server's
 * requests, the fake window and the fake notifier. The last test puts the system's own notifier in
 * place of the fake one to check the fallback to the icon.
 */
#include "app/TrayController.h"
#include "api/ApiClient.h"
#include "app/HomeShell.h"
#include "ui/chrome/TrayIcon.h"
#include "ui/colour/SystemAppearance.h"

#include "support/Await.h"
#include "support/FakeNotifier.h"
#include "support/FakeWindowControl.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"
#include "support/TempTree.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Response = RawHttpResponder::Response;

// Where the desktop has no notification area (as offscreen): a tray that remembers.
class FakeTray : public TrayIcon {
public:
    void setIcon(const QIcon& icon) override { this->icon = icon; }
    void setToolTip(const QString& toolTip) override { this->toolTip = toolTip; }
    void setMenu(QMenu* menu) override { this->menu = menu; }
    void show() override { shown = true; }
    // The result tells the caller whether the icon could show the message; a refused message is
    // not recorded.
    bool showMessage(const QString& title, const QString& body) override {
        if (showsMessages) {
            messages.append({title, body});
        }
        return showsMessages;
    }
    // Plays the user's click on the icon by raising what the controller listens to.
    void click() const { activated(); }

    QIcon icon;
    QString toolTip;
    // Borrowed: the menu belongs to the controller's side, and the fake only remembers the
    // pointer.
    QMenu* menu = nullptr;
    bool shown = false;
    bool showsMessages = true;
    QList<std::pair<QString, QString>> messages;
};

// Answers with a fixed false, so the shell's look does not depend on the desktop that runs the
// tests.
class LightAppearance : public SystemAppearance {
public:
    bool prefersLight() const override { return false; }
};

// Builds the server's JSON list. accounts(2, 1) gives [{"name":"Account
// 0","active":false},{"name":"Account 1","active":true}]; a count of 0 gives [], and an index
// outside the list leaves no account active.
QByteArray accounts(int count, int active) {
    QByteArray out = "[";
    for (int i = 0; i < count; ++i) {
        out += (i ? "," : "") + QByteArray(R"({"name":"Account )") + QByteArray::number(i) +
               R"(","active":)" + (i == active ? "true" : "false") + "}";
    }
    return out + "]";
}

// A shell logged in or not, locked or not, against a server with accounts; its tray.
struct Tray {
    explicit Tray(const QByteArray& settings = "{}", bool loggedIn = true, int accountCount = 3)
        : cwd(tree.root())
        , api(server.url()) {
        // The handler outlives the constructor, so settings and accountCount are captured by copy.
        // switchReply is reached through this and read anew for each request, which lets a test
        // change the answer later; the fixture must therefore stay where it was built.
        server.setHandler([=, this](const RawHttpResponder::Request& request) {
            if (request.target == "/api/settings") {
                return Response::json(200, settings);
            }
            if (request.target.startsWith("/api/client/accounts")) {
                return Response::json(200, accounts(accountCount, 1));
            }
            if (request.target == "/api/client/switch") {
                return switchReply;
            }
            return Response::json(200, "[]");
        });
        if (loggedIn) {
            // Written before the shell is built, into the tree that cwd has made the working
            // directory. Without this file the shell has no profile and counts as logged out.
            tree.write("client_profile.json", R"({"id":7,"name":"Ann","username":"ann"})");
        }
        HomeShell::Options options;
        options.appearance = std::make_shared<LightAppearance>();
        options.notifier = notifier;
        shell = std::make_unique<HomeShell>(api, window, options);
        // Whether the shell is locked depends on the settings, so the controller is made only
        // after they have been loaded.
        QSignalSpy loaded(shell.get(), &HomeShell::settingsLoadFinished);
        loaded.wait(5000);
        auto icon = std::make_unique<FakeTray>();
        fake = icon.get();
        controller = std::make_unique<TrayController>(api, *shell, window, notifier, std::move(icon));
    }
    // The menu's entries as it shows them on opening, the checked ones marked with "*".
    QStringList open() {
        // Connected before the signal below, so that a quick answer is not missed.
        QSignalSpy filled(controller.get(), &TrayController::accountsShown);
        emit controller->menu()->aboutToShow();
        // Accounts are expected only in this state; in the others the menu is read at once instead
        // of waiting for a list.
        if (shell->profile() && shell->unlocked()) {
            filled.wait(5000);
        }
        QStringList entries;
        for (QAction* action : controller->menu()->actions()) {
            if (!action->isSeparator()) {
                entries.append(action->text() + (action->isChecked() ? "*" : ""));
            }
        }
        return entries;
    }
    // Matches the bare text, without the "*" that open() adds, and gives null when there is no
    // such entry. Account entries exist only after open().
    QAction* entry(const QString& text) const {
        for (QAction* action : controller->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // The order of the members matters. The server comes before api, which takes its URL;
    // controller comes last, so it is destroyed before the shell, api and window it was given.
    RawHttpResponder server;
    TempTree tree;
    ScopedWorkingDirectory cwd;
    FakeWindowControl window;
    ApiClient api;
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    Response switchReply = Response::json(200, "{}");
    std::unique_ptr<HomeShell> shell;
    FakeTray* fake = nullptr;
    std::unique_ptr<TrayController> controller;
};

} // namespace

TEST(Tray, TheIconShowsTheClientAndAClickBringsTheWindowForward) {
    Tray tray;
    EXPECT_TRUE(tray.fake->shown);
    EXPECT_EQ(tray.fake->toolTip, "Tarvik Client");
    EXPECT_EQ(tray.fake->menu, tray.controller->menu());
    tray.window.minimized = true;
    tray.fake->click();
    EXPECT_TRUE(tray.window.calls.contains("restore"));
    EXPECT_EQ(tray.window.calls.last(), "showAndFocus");
}

TEST(Tray, TheMenuOffersAccountsOnlyWhileLoggedInAndUnlocked) {
    struct Case {
        const char* name;
        QByteArray settings;
        bool loggedIn;
        int accounts;
        QStringList entries;
    };
    // The fixture marks index 1 as active, hence the "*" on Account 1. The locked case has a
    // profile too, so only the lock hides its accounts.
    const QList<Case> cases{
        {"logged out", "{}", false, 3, {"Show Tarvik Client", "Quit"}},
        {"locked", R"({"passwordEnabled":true})", true, 3, {"Show Tarvik Client", "Quit"}},
        {"logged in", "{}", true, 3, {"Show Tarvik Client", "Account 0", "Account 1*", "Account 2", "Quit"}},
        {"no accounts", "{}", true, 0, {"Show Tarvik Client", "No accounts", "Quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tray tray(c.settings, c.loggedIn, c.accounts);
        EXPECT_EQ(tray.open(), c.entries);
    }
}

TEST(Tray, AtMostTwentyAccountsThenMoreOpensTheAccountsPage) {
    Tray tray("{}", true, 25);
    const QStringList entries = tray.open();
    // Show, twenty accounts, More and Quit make 23. Show takes index 0, so Account n stands at n +
    // 1: Account 19 at 20, and More at 21.
    ASSERT_EQ(entries.size(), 1 + 20 + 1 + 1);
    EXPECT_EQ(entries[20], "Account 19");
    EXPECT_EQ(entries[21], "More…");
    tray.entry("More…")->trigger();
    EXPECT_EQ(tray.shell->selectedIndex(), 1);
    EXPECT_EQ(tray.window.calls.last(), "showAndFocus");
}

// A switch from the menu is the Accounts page's switch, and the desktop says how it went.
TEST(Tray, ASwitchSendsWhatThePageSendsAndNotifies) {
    Tray tray;
    tray.open();
    QSignalSpy done(tray.controller.get(), &TrayController::switchFinished);
    tray.entry("Account 2")->trigger();
    ASSERT_TRUE(done.wait(5000));
    const auto& request = tray.server.requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/client/switch");
    // The 7 is the id in the saved profile, and the name is that of the entry.
    EXPECT_EQ(request.body, R"({"personId":7,"name":"Account 2","launch":true})");
    ASSERT_EQ(tray.notifier->shown.size(), 1);
    EXPECT_EQ(tray.notifier->shown[0],
              (std::pair<QString, QString>("Tarvik Client", "Switched to Account 2")));

    // The next switch gets this answer without a new fixture or a reopened menu. The notification
    // must carry the client's own wording, not the server's error text.
    tray.switchReply = Response::json(401, R"({"error":"wrong password"})");
    tray.entry("Account 0")->trigger();
    // The earlier signal does not satisfy this wait, which needs a new one.
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(tray.notifier->shown.last().second, "Wrong password or authenticator code");
}

TEST(Tray, QuitClosesTheWindow) {
    Tray tray;
    tray.open();
    tray.entry("Quit")->trigger();
    EXPECT_TRUE(tray.window.closed);
}

#ifndef Q_OS_WIN

// Where notify-send cannot be started, the tray icon shows the desktop notifications, as the
// desktop shows its messages; the call fails only where the icon cannot either. Once the icon has
// gone, nothing shows through it.
TEST(Tray, TheIconShowsTheNotificationsTheSystemCannot) {
    struct Case {
        const char* name;
        bool iconShowsMessages;
    };
    const QList<Case> cases{{"an icon with messages", true}, {"an icon without", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tray tray;
        TempTree bin;
        // PATH holds just an empty directory, so notify-send cannot be found even where it is
        // installed.
        ScopedPath path(bin.mkdirs("empty"), /*alone=*/true);
        auto system = std::make_shared<DesktopNotifier>();
        auto icon = std::make_unique<FakeTray>();
        icon->showsMessages = c.iconShowsMessages;
        FakeTray* fake = icon.get();
        // A second controller beside the fixture's own, tied to the real notifier and an icon that
        // may refuse messages.
        auto controller =
            std::make_unique<TrayController>(tray.api, *tray.shell, tray.window, system, std::move(icon));

        // The markup in the body must reach the icon unchanged, neither escaped nor stripped.
        const QString failure = failureTextOf(system->show("Limit", "low & <b>going</b>"));
        EXPECT_EQ(failure.isEmpty(), c.iconShowsMessages) << failure.toStdString();
        EXPECT_EQ(fake->messages.size(), c.iconShowsMessages ? 1 : 0);
        if (!fake->messages.isEmpty()) {
            EXPECT_EQ(fake->messages[0], (std::pair<QString, QString>("Limit", "low & <b>going</b>")));
        }
        // Destroys the icon as well, so fake must not be read after this. The notifier lives on in
        // system and has to fail cleanly instead of calling an icon that is gone.
        controller.reset();
        EXPECT_FALSE(failureTextOf(system->show("Limit", "low")).isEmpty());
    }
}

#endif
