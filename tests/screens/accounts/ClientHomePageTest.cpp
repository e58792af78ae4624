/*
 * Drives a ClientHomePage over real HTTP against a scripted responder and checks what it shows,
 * what it requests and when it stays silent. Server holds the replies and counts the recorded
 * requests; Page builds the window, the API client and a fake notifier around the page under test.
 * A test usually sets the replies, builds Page and calls start(), which hands over the shell's
 * inputs and waits for the first load, then waits for polls or sends clicks and keys. The default
 * interval of one hour keeps polls out of tests about loads, while 20 or 30 ms lets the others see
 * several.
 */
#include "screens/accounts/ClientHomePage.h"
#include "api/ApiClient.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/table/PremiumTable.h"
#include "ui/table/PremiumTableModel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeScope.h"

#include "support/FakeNotifier.h"
#include "support/QtPrinters.h"
#include "support/RawHttpResponder.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using Response = RawHttpResponder::Response;

QByteArray account(const char* name, bool active = false) {
    return QByteArray(R"({"name":")") + name + R"(","email":")" + name + R"(@example.com","plan":"Pro",)" +
           R"("limitPercent":50,"limitText":"50%","active":)" + (active ? "true" : "false") + "}";
}

// A comma goes in only once something follows the opening bracket, so two items give [a,b] and an
// empty list gives [].
QByteArray list(const QList<QByteArray>& items) {
    QByteArray out = "[";
    for (const QByteArray& item : items) {
        out += (out.size() > 1 ? "," : "") + item;
    }
    return out + "]";
}

// The server as the page sees it: each reply settable, every request recorded.
struct Server {
    Server() {
        // The reply is looked up when the request arrives, so a test can assign a new one at any
        // time and the next request gets it. The handler captures this, so a Server must stay
        // where it was built.
        responder.setHandler([this](const RawHttpResponder::Request& request) {
            const QByteArray& target = request.target;
            // Matched by prefix because a query such as ?personId=7 may follow the path; the
            // switch request below is matched exactly, since it carries its data in the body.
            if (target.startsWith("/api/client/accounts")) {
                return accounts;
            }
            if (target.startsWith("/api/client/status")) {
                return status;
            }
            if (target.startsWith("/api/client/notifications")) {
                // One path serves two purposes: POST marks notifications as read, and other
                // methods fetch them.
                return request.method == "POST" ? marked : notifications;
            }
            if (target == "/api/client/switch") {
                return switched;
            }
            return Response::json(404, R"({"error":"not found"})");
        });
    }
    // The prefix is given without "/api", as in "/client/accounts", and a request counts whatever
    // query follows it.
    int count(const QByteArray& method, const QByteArray& prefix) const {
        int n = 0;
        for (const auto& request : responder.requests()) {
            n += request.method == method && request.target.startsWith("/api" + prefix) ? 1 : 0;
        }
        return n;
    }

    RawHttpResponder responder;
    Response accounts = Response::json(200, "[]");
    Response status = Response::json(200, R"({"active":true})");
    Response notifications = Response::json(200, "[]");
    Response marked = Response::json(200, "{}");
    Response switched = Response::json(200, "{}");
};

// QCoro tasks start at once, so the counter has risen by the time the call returns. The pointer is
// copied into the coroutine, which therefore does not depend on the lambda that called it.
QCoro::Task<void> countCall(int* calls) {
    ++*calls;
    co_return;
}

// The page in a themed window, as the shell shows it, polling every interval.
struct Page {
    explicit Page(Server& server, std::chrono::milliseconds interval = 1h)
        : Page(server.responder.url(), interval) {}
    Page(const QString& url, std::chrono::milliseconds interval)
        : api(url)
        , scope(buildTheme(PremiumPalette::dark())) {
        // The scope is the parent and deletes the page. It is declared after api and notifier, so
        // it is destroyed first and the page never outlives what it uses.
        page = new ClientHomePage(api, notifier, interval, &scope);
        page->setOnLogout([this] { return countCall(&logouts); });
        page->setOnChatSkipped([this](int count) { skippedChat += count; });
        auto* layout = new QVBoxLayout(&scope);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        scope.resize(1200, 700);
        scope.show();
        // A widget gets keyboard focus only in the active window, which the keyboard test depends
        // on.
        QApplication::setActiveWindow(&scope);
    }
    // Hands the page its inputs, which starts it, and waits for its first load.
    bool start() {
        // The spy has to exist before the inputs are set, since they start the load. The signal
        // also follows a load that failed, so true means the load ended, not that it succeeded.
        QSignalSpy loaded(page, &ClientHomePage::accountsLoaded);
        page->setShellInputs(
            {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "Ann", "ann"}, true});
        return loaded.wait(5000);
    }
    // Counts only a poll that ends after this call, so two calls in a row see two different polls.
    bool waitForPoll() {
        QSignalSpy polled(page, &ClientHomePage::pollFinished);
        return polled.wait(5000);
    }
    template <typename T = QWidget> T* find(const char* name) const {
        return scope.findChild<T*>(QString::fromLatin1(name));
    }
    PremiumButton* switchButton() const { return find<PremiumButton>("switchButton"); }
    PremiumButton* refreshButton() const { return find<PremiumButton>("refreshButton"); }
    PremiumTable* table() const { return find<PremiumTable>("accountsTable"); }
    // Collects the texts of the bars with the given object name, in the order they were added, so
    // the last one is the newest.
    QStringList bars(const char* name = "errorMessageBar") const {
        QStringList texts;
        for (MessageBar* bar : scope.findChildren<MessageBar*>(QString::fromLatin1(name))) {
            texts.append(bar->text());
        }
        return texts;
    }
    // A missing selection becomes a plain string, so a table of cases can compare it like any
    // name.
    QString selectedName() const {
        return page->selected() ? page->selected()->name : QStringLiteral("<none>");
    }
    void tap(int row) {
        // An item view receives its mouse events on the viewport, so the click is sent there and
        // not to the table itself.
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table()->rowRect(row).center());
    }

    ApiClient api;
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    ThemeScope scope;
    // Owned by scope, yet a test may delete it early: a QObject removes itself from its parent, so
    // it is not deleted twice.
    ClientHomePage* page;
    int logouts = 0;
    int skippedChat = 0;
};

} // namespace

TEST(AccountsPage, ShowsTheFrameTheTableAndTheActions) {
    Server server;
    server.accounts = Response::json(200, list({account("Work", true), account("Home")}));
    Page page(server);
    ASSERT_TRUE(page.start());
    EXPECT_EQ(page.page->titleLabel()->text(), "Accounts");
    EXPECT_EQ(page.page->subtitleLabel()->text(), "Switch only between accounts assigned by the admin.");
    ASSERT_NE(page.table(), nullptr);
    EXPECT_EQ(page.table()->rowCount(), 2);
    QAbstractItemModel* model = page.table()->view()->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Account");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Remaining");
    EXPECT_EQ(model->index(1, 1).data().toString(), "Home@example.com");
    EXPECT_EQ(model->index(1, 2).data().toString(), "Pro");
    EXPECT_EQ(page.switchButton()->label(), "Switch Account");
    EXPECT_EQ(page.switchButton()->glyph(), "swap_horiz");
    EXPECT_EQ(page.refreshButton()->label(), "Refresh");
    EXPECT_EQ(page.refreshButton()->glyph(), "refresh");
    QWidget* column = page.find("actionPanel")->parentWidget();
    EXPECT_EQ(column->width(), 310);
    // The gap is measured from the right edge of the table to the left edge of the action column.
    EXPECT_EQ(column->x() - (page.table()->x() + page.table()->width()), 18);
}

// Which account a load selects while the user has chosen none.
TEST(AccountsPage, ALoadSelectsTheFirstActiveElseTheFirst) {
    struct Case {
        const char* name;
        QByteArray reply;
        QString selected;
        bool switchEnabled;
    };
    // In the last case A comes first but is inactive and B and C are both active, so B shows that
    // the active flag outranks position and that position decides between active accounts.
    const QList<Case> cases{
        {"empty", "[]", "<none>", false},
        {"none active", list({account("A"), account("B")}), "A", true},
        {"several active", list({account("A"), account("B", true), account("C", true)}), "B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.accounts = Response::json(200, c.reply);
        Page page(server);
        ASSERT_TRUE(page.start());
        EXPECT_EQ(page.selectedName(), c.selected);
        EXPECT_EQ(page.switchButton()->isEnabled(), c.switchEnabled);
        // Refresh stays usable even with an empty list, where there is nothing to switch to.
        EXPECT_TRUE(page.refreshButton()->isEnabled());
    }
}

TEST(AccountsPage, DuplicateNamesAreSelectedTogetherAndSwitchByName) {
    Server server;
    // The active twin is second, so a selection kept by row would mark row 1 alone; marking both
    // rows shows that it goes by name.
    server.accounts = Response::json(200, list({account("Twin"), account("Twin", true), account("Other")}));
    Page page(server);
    ASSERT_TRUE(page.start());
    EXPECT_EQ(page.selectedName(), "Twin");
    const auto* model = qobject_cast<const PremiumTableModel*>(page.table()->view()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->row(0).isSelected);
    EXPECT_TRUE(model->row(1).isSelected);
    EXPECT_FALSE(model->row(2).isSelected);
    QSignalSpy loaded(page.page, &ClientHomePage::accountsLoaded);
    QTest::mouseClick(page.switchButton(), Qt::LeftButton);
    // A successful switch is followed by a reload, so once that load ends the POST has been
    // recorded.
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_EQ(server.count("POST", "/client/switch"), 1);
    for (const auto& request : server.responder.requests()) {
        if (request.target == "/api/client/switch") {
            // Compared byte for byte, so the order of the fields counts too. The 7 is the id of
            // the profile that start() hands over.
            EXPECT_EQ(request.body, R"({"personId":7,"name":"Twin","launch":true})");
        }
    }
}

// The user's choice stands across loads while its account is listed; when it leaves the list,
// the first active account is chosen again.
TEST(AccountsPage, ATappedRowSurvivesPollsUntilItsAccountLeaves) {
    Server server;
    server.accounts = Response::json(200, list({account("A", true), account("B"), account("C")}));
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_EQ(page.selectedName(), "A");
    page.tap(2);
    EXPECT_EQ(page.selectedName(), "C");
    // Polls do not overlap, so the second of these two began after the tap and really put the
    // choice to the test.
    ASSERT_TRUE(page.waitForPoll());
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(page.selectedName(), "C");

    // C, the user's choice, is gone, so the selection falls back to A, the first active account.
    server.accounts = Response::json(200, list({account("A", true), account("B")}));
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(page.selectedName(), "A");
    // C is back and A is still listed but inactive. Choosing B shows that the old choice was
    // forgotten and that an automatic selection is not held on to as a user's choice would be.
    server.accounts = Response::json(200, list({account("A"), account("B", true), account("C")}));
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(page.selectedName(), "B") << "the rule chooses again once the choice has gone";
}

// Polls every few seconds for days: one that finds the list as it was leaves the table alone.
TEST(AccountsPage, AnUnchangedPollLeavesTheTableAlone) {
    Server server;
    server.accounts = Response::json(200, list({account("A", true), account("B")}));
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    QAbstractItemModel* model = page.table()->view()->model();
    // The spies are attached after the first load, so filling the table for the first time is not
    // counted.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(page.waitForPoll());
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(reset.size() + changed.size() + inserted.size(), 0);

    // The counterpart: a list that did change reaches the table, so the zero above does not come
    // from polls that never deliver.
    server.accounts = Response::json(200, list({account("A", true), account("B"), account("C")}));
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(page.table()->rowCount(), 3);
}

TEST(AccountsPage, AnInactiveClientIsLoggedOutBeforeAnyNotification) {
    // A status reply without the field is treated like active:false, so an empty object logs the
    // client out as well.
    for (const QByteArray& status : {QByteArray(R"({"active":false})"), QByteArray("{}")}) {
        SCOPED_TRACE(status.toStdString());
        Server server;
        server.status = Response::json(200, status);
        server.notifications = Response::json(200, R"([{"kind":"info","title":"t","body":"b"}])");
        Page page(server, 30ms);
        ASSERT_TRUE(page.start());
        // A logout is accepted in place of a finished poll, since the page may be done with the
        // client without reporting the poll's end.
        ASSERT_TRUE(page.waitForPoll() || page.logouts > 0);
        EXPECT_GE(page.logouts, 1);
        // A notification was waiting on the server, yet it was never asked for: the status check
        // comes first and ends the poll.
        EXPECT_EQ(server.count("GET", "/client/notifications"), 0);
        EXPECT_TRUE(page.notifier->shown.isEmpty());
    }
}

TEST(AccountsPage, ChatNotificationsAreSkippedButMarkedReadWithTheRest) {
    Server server;
    server.notifications = Response::json(
        200, R"([{"kind":"chat","title":"Admin","body":"hi"},{"kind":"info","title":"Limit","body":"low"}])");
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_TRUE(page.waitForPoll());
    ASSERT_EQ(page.notifier->shown.size(), 1);
    EXPECT_EQ(page.notifier->shown[0], (std::pair<QString, QString>("Limit", "low")));
    // A single POST covers the whole list, the chat entry included. The exact count holds because
    // only one poll has been waited for.
    EXPECT_EQ(server.count("POST", "/client/notifications"), 1);
    // The chat entry is not shown but handed to the skipped-chat callback as a count.
    EXPECT_EQ(page.skippedChat, 1);
    for (const auto& request : server.responder.requests()) {
        if (request.method == "POST") {
            EXPECT_EQ(request.target, "/api/client/notifications?personId=7");
            EXPECT_EQ(request.body, "{}");
        }
    }
}

TEST(AccountsPage, AnEmptyNotificationListIsNotMarkedRead) {
    Server server;
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(server.count("GET", "/client/notifications"), 1);
    EXPECT_EQ(server.count("POST", "/client/notifications"), 0);
}

// Whatever becomes of the notifications, the poll goes on to the list. One that the desktop cannot
// show is marked read with the rest and shown in the window instead: neither shown again at every
// tick nor lost. Only a failed status check ends the poll before the list.
TEST(AccountsPage, TheListIsReloadedWhateverBecomesOfTheNotifications) {
    const Response fails = Response::json(500, R"({"error":"database is locked"})");
    // The text contains an ampersand and tags so that the case shown in the window can check that
    // they arrive there unchanged.
    const Response two = Response::json(
        200,
        R"([{"kind":"info","title":"Limit","body":"low & <b>going</b>"},{"kind":"chat","title":"A","body":"hi"}])");
    // The numbers are what one poll must cause: reloads leaves out the first load, shown counts
    // what reached the desktop, and inWindow lists the texts of the notification bars.
    struct Case {
        const char* name;
        Response status;
        Response notifications;
        Response marked;
        bool notifierFails;
        int reloads;
        int markReads;
        int shown;
        QStringList inWindow;
        int chatCounted;
    };
    // When marking as read fails, nothing appears in the window and no chat is counted: the
    // entries are still unread on the server, so a later poll will bring them again and showing
    // them now would repeat them.
    const QList<Case> cases{
        {"all well",
         Response::json(200, R"({"active":true})"),
         two,
         Response::json(200, "{}"),
         false,
         1,
         1,
         1,
         {},
         1},
        {"the desktop cannot show it",
         Response::json(200, R"({"active":true})"),
         two,
         Response::json(200, "{}"),
         true,
         1,
         1,
         0,
         {"Limit: low & <b>going</b>"},
         1},
        {"the list of notifications fails",
         Response::json(200, R"({"active":true})"),
         fails,
         Response::json(200, "{}"),
         false,
         1,
         0,
         0,
         {},
         0},
        {"marking them read fails",
         Response::json(200, R"({"active":true})"),
         two,
         fails,
         true,
         1,
         1,
         0,
         {},
         0},
        {"the status check fails", fails, two, Response::json(200, "{}"), false, 0, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.status = c.status;
        server.notifications = c.notifications;
        server.marked = c.marked;
        Page page(server, 30ms);
        ASSERT_TRUE(page.start());
        page.notifier->failing = c.notifierFails;
        ASSERT_TRUE(page.waitForPoll());
        // One is taken off for the first load, which start() has already waited for.
        EXPECT_EQ(server.count("GET", "/client/accounts") - 1, c.reloads);
        EXPECT_EQ(server.count("POST", "/client/notifications"), c.markReads);
        EXPECT_EQ(page.notifier->shown.size(), c.shown);
        EXPECT_EQ(page.bars("notificationMessageBar"), c.inWindow);
        EXPECT_EQ(page.skippedChat, c.chatCounted);
        // These are the error bars, which stay empty even where the status or notification request
        // was answered with 500.
        EXPECT_TRUE(page.bars().isEmpty()) << "the poll itself stays silent";
    }
}

// A server that is slow or takes the request and never answers: a tick while the last poll still
// runs is skipped, and a poll gives up on a silent server after its time-out, so no more than one
// call waits at a time and the polls go on.
TEST(AccountsPage, PollsDoNotPileUpOnASlowOrSilentServer) {
    struct Case {
        const char* name;
        Response status;
        std::chrono::milliseconds timeout;
        int maxStatusRequests;
        int minPolls;
    };
    Response slow = Response::json(200, R"({"active":true})");
    slow.delay = 300ms;
    Response silent;
    silent.silent = true;
    // Within the measured second, replies after 300 ms leave room for about three polls, and a
    // time-out of 150 ms for about six. Ticks every 20 ms that did not wait for each other would
    // send about fifty. The bounds leave slack on both sides for a busy machine.
    const QList<Case> cases{
        {"slow", slow, 1h, 5, 2},
        {"silent", silent, 150ms, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        Page page(server, 20ms);
        // The slow case gets an hour, so its polls end by their reply; the silent one can end only
        // by this time-out.
        page.page->setPollTimeout(c.timeout);
        ASSERT_TRUE(page.start());
        // The reply is changed after the first load, which therefore runs at full speed, and the
        // requests made so far are dropped so that the count covers the measured second alone.
        server.status = c.status;
        server.responder.clearRequests();
        int polls = 0;
        QObject::connect(page.page, &ClientHomePage::pollFinished, [&polls] { ++polls; });
        int mostReplies = 0;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout,
                         [&] { mostReplies = std::max(mostReplies, page.api.liveReplies()); });
        sample.start(5);
        QTest::qWait(1000);
        EXPECT_LE(server.count("GET", "/client/status"), c.maxStatusRequests);
        EXPECT_GE(polls, c.minPolls);
        EXPECT_LE(mostReplies, 2) << "one waiting call, and one on its way out";
    }
}

TEST(AccountsPage, ARejectedSwitchShowsNothingAndReloadsNothing) {
    Server server;
    server.accounts = Response::json(200, list({account("A", true)}));
    server.switched = Response::json(403, R"({"error":"not yours"})");
    // The delay keeps the switch under way long enough for the busy state to be seen right after
    // the click.
    server.switched.delay = 100ms;
    Page page(server);
    ASSERT_TRUE(page.start());
    QTest::mouseClick(page.switchButton(), Qt::LeftButton);
    EXPECT_TRUE(page.page->busy());
    EXPECT_TRUE(page.switchButton()->isBusy());
    EXPECT_TRUE(page.refreshButton()->isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.page->busy(); }, 5000));
    EXPECT_FALSE(page.switchButton()->isBusy());
    EXPECT_TRUE(page.switchButton()->isEnabled());
    // The one request is the first load. With polls an hour apart, a second could only come from a
    // reload after the switch.
    EXPECT_EQ(server.count("GET", "/client/accounts"), 1);
    EXPECT_TRUE(page.bars().isEmpty());
}

TEST(AccountsPage, LoadErrorsLogOutOrShowTheBar) {
    struct Case {
        const char* name;
        Response reply;
        int logouts;
        QStringList bars;
    };
    // The text of the error decides, not the status code, which is 500 in both cases: an inactive
    // client is logged out without a bar, and another error is put into words for the user.
    const QList<Case> cases{
        {"not active", Response::json(500, R"({"error":"client is not active"})"), 1, {}},
        {"other",
         Response::json(500, R"({"error":"wrong password"})"),
         0,
         {"Wrong password or authenticator code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.accounts = c.reply;
        Page page(server);
        // The inputs are set by hand here because start() waits for accountsLoaded, while a load
        // that ends in a logout is waited for through the logout count.
        QSignalSpy loaded(page.page, &ClientHomePage::accountsLoaded);
        page.page->setShellInputs(
            {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "A", "a"}, true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.logouts > 0 || !loaded.isEmpty(); }, 5000));
        EXPECT_EQ(page.logouts, c.logouts);
        EXPECT_EQ(page.bars(), c.bars);
    }
}

TEST(AccountsPage, LeavingBeforeTheFirstLoadStartsNoPolling) {
    Server server;
    server.accounts = Response::json(200, "[]");
    // The reply takes 150 ms and the page is deleted after about 20 ms, so the load is still
    // waiting when its page goes. The 400 ms that follow cover the late reply and many 20 ms ticks
    // that would show a poll.
    server.accounts.delay = 150ms;
    {
        Page page(server, 20ms);
        page.page->setShellInputs(
            {PremiumPalette::dark(), AppSettings::defaults(), ClientProfile{7, "A", "a"}, true});
        QTest::qWait(20);
        delete page.page;
        QTest::qWait(400);
    }
    // Exactly one request proves that the page left during its load and not before it had begun.
    EXPECT_EQ(server.count("GET", "/client/accounts"), 1);
    EXPECT_EQ(server.count("GET", "/client/status"), 0);
}

TEST(AccountsPage, ServerDownPollsStaySilentRefreshShowsTheBar) {
    Page page(RawHttpResponder::unreachableUrl(), 30ms);
    ASSERT_TRUE(page.start());
    const QStringList first = page.bars();
    ASSERT_EQ(first.size(), 1) << "the first load fails like any load";
    // A failed first load does not keep polling from starting, so the page can recover by itself
    // when the server returns.
    ASSERT_TRUE(page.page->polling());
    ASSERT_TRUE(page.waitForPoll());
    ASSERT_TRUE(page.waitForPoll());
    EXPECT_EQ(page.bars(), first) << "polls stay silent";
    // An unreachable server says nothing about the client's standing, so it must not log anyone
    // out.
    EXPECT_EQ(page.logouts, 0);

    QSignalSpy loaded(page.page, &ClientHomePage::accountsLoaded);
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(5000));
    // Unlike the polls, a refresh the user asked for adds a bar of its own, and it is the newest.
    // Only its beginning is compared, since the rest depends on the network error.
    ASSERT_GE(page.bars().size(), 2);
    EXPECT_TRUE(page.bars().last().startsWith("Connection failed: ")) << page.bars().last().toStdString();
}

// Beyond the mouse: the table takes focus, arrows choose, Enter switches, F5 refreshes.
TEST(AccountsPage, KeyboardChoosesSwitchesAndRefreshes) {
    Server server;
    server.accounts = Response::json(200, list({account("A", true), account("B"), account("C")}));
    Page page(server);
    ASSERT_TRUE(page.start());
    QAbstractItemView* view = page.table()->view();
    view->setFocus(Qt::TabFocusReason);
    // Focus may arrive only through the event loop, and keys sent before that would test nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 2000));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(page.selectedName(), "B");
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(page.selectedName(), "C");

    QSignalSpy loaded(page.page, &ClientHomePage::accountsLoaded);
    // A is the active account, so a reload that did not respect the keyboard choice would go back
    // to it.
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(loaded.wait(5000));
    EXPECT_EQ(page.selectedName(), "C") << "a keyboard choice is the user's choice";
    QTest::keyClick(view, Qt::Key_Return);
    // The same spy serves again: wait() looks for a new signal, here from the reload after the
    // switch.
    ASSERT_TRUE(loaded.wait(5000));
    ASSERT_EQ(server.count("POST", "/client/switch"), 1);
    // The last request is for the list, so the reload came after the switch and shows its result.
    EXPECT_TRUE(server.responder.requests().last().target.startsWith("/api/client/accounts"));
}

// Twenty notifications at once start no twenty processes: three are shown, then one that says how
// many more there are; those seventeen are read in the window, so none is lost.
TEST(AccountsPage, ABurstOfNotificationsShowsAFewAndCountsTheRest) {
    Server server;
    QList<QByteArray> items;
    // Numbered titles, N1 to N20, let the checks tell which entries went to the desktop and which
    // to the window, and in what order.
    for (int i = 1; i <= 20; ++i) {
        items.append(QByteArray(R"({"kind":"info","title":"N)") + QByteArray::number(i) + R"(","body":"b"})");
    }
    server.notifications = Response::json(200, list(items));
    Page page(server, 30ms);
    ASSERT_TRUE(page.start());
    ASSERT_TRUE(page.waitForPoll());
    // Three notifications and one summary make four; 20 - 3 = 17 is the number the summary names.
    ASSERT_EQ(page.notifier->shown.size(), 4);
    EXPECT_EQ(page.notifier->shown[0].first, "N1");
    EXPECT_EQ(page.notifier->shown[2].first, "N3");
    EXPECT_EQ(page.notifier->shown[3], (std::pair<QString, QString>("Tarvik Client", "17 more notifications")));
    const QStringList inWindow = page.bars("notificationMessageBar");
    // The seventeen share one bar, a line for each from N4 to N20, so a burst does not fill the
    // window with bars.
    ASSERT_EQ(inWindow.size(), 1);
    EXPECT_TRUE(inWindow[0].startsWith("N4: b\nN5: b")) << inWindow[0].toStdString();
    EXPECT_TRUE(inWindow[0].endsWith("N20: b")) << inWindow[0].toStdString();
    EXPECT_EQ(server.count("POST", "/client/notifications"), 1);
}
