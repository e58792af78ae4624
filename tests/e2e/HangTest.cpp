// The whole client against the real backend behind a proxy that stops answering for a while:
// requests held and dropped when the server comes back, requests answered late, or connections
// refused. However long the hang, the replies the client holds stay few; once the server answers
// again the page is back within one interval; while it says nothing in time or refuses, the title
// bar says "Offline".
// In ctest the hang lasts a few seconds at short intervals, and a late answer comes twice the hang
// after its request. bench/hang_bench.sh runs it for ten minutes at the designed intervals, with
// answers 30 s late, through HANG_TEST_SECONDS, HANG_TEST_LATE_SECONDS, HANG_TEST_POLL_MS,
// HANG_TEST_CHAT_MS and HANG_TEST_TIMEOUT_MS.
#include "api/ApiClient.h"
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "screens/chat/ChatPage.h"
#include "screens/accounts/ClientHomePage.h"
#include "ui/chrome/OfflinePill.h"

#include "backend/BackendProcess.h"
#include "support/FakeNotifier.h"
#include "support/FakeWindowControl.h"
#include "support/FaultProxy.h"
#include "support/QtPrinters.h"
#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using Fault = FaultProxy::Fault;

// Reads a positive integer from the environment and scales it by unit: "600" with unit 1000
// becomes 600000 ms. An unset, unparsable, zero or negative value gives the fallback, which is
// taken as it is and never scaled.
std::chrono::milliseconds fromEnvironment(const char* name, std::chrono::milliseconds fallback,
                                          int unit = 1) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? std::chrono::milliseconds(qint64(value) * unit) : fallback;
}

// These constants are initialised from top to bottom, and the default of kLate reads kHang, so
// kHang must stay above it. With nothing set, a hang of 4 s makes answers 8 s late.
const std::chrono::milliseconds kHang = fromEnvironment("HANG_TEST_SECONDS", 4s, 1000);
const std::chrono::milliseconds kLate = fromEnvironment("HANG_TEST_LATE_SECONDS", 2 * kHang, 1000);
const std::chrono::milliseconds kPoll = fromEnvironment("HANG_TEST_POLL_MS", 500ms);
const std::chrono::milliseconds kChat = fromEnvironment("HANG_TEST_CHAT_MS", 500ms);
// The default lies below both 500 ms intervals and far below the hang, so several calls run into
// their time-out during a single hang.
const std::chrono::milliseconds kTimeout = fromEnvironment("HANG_TEST_TIMEOUT_MS", 400ms);
// What a poll itself may take on a busy machine, beyond the interval.
constexpr std::chrono::milliseconds kSlack = 1500ms;

// Chooses the menu entry the test opens, the change made on the server during the hang and the
// interval the recovery is measured against.
enum class Shown { Accounts, Chat };

struct HangCase {
    const char* name;
    Shown page;
    Fault fault;
    // Whether the offline pill must be visible at the end of the hang, while the fault is still
    // on.
    bool offline;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HangCase; without it the parameter would be printed as raw bytes.
void PrintTo(const HangCase& c, std::ostream* out) {
    *out << c.name;
}

class Hang : public ::testing::TestWithParam<HangCase> {
protected:
    // The client is registered straight at the backend, and its profile is written before the app
    // is built. Only the app is given the proxy's address, so faults touch the app's requests and
    // not the set-up.
    Hang()
        : cwd(tree.mkdirs("client_app")) {
        dataDir = tree.mkdirs("data");
        backend = std::make_unique<BackendProcess>(dataDir);
        proxy.setTarget(quint16(backend->port()));
        ApiClient direct(QStringLiteral("http://127.0.0.1:%1/api").arg(backend->port()));
        const auto profile = outcomeOf(direct.registerClient("Ann", "ann", "secret"));
        const qint64 person = std::get<0>(profile).id;
        tree.write("client_app/client_profile.json",
                   R"({"id":)" + QByteArray::number(person) + R"(,"name":"Ann","username":"ann"})");

        SwitcherApp::Options options;
        options.apiBaseUrl = proxy.url();
        options.fallbackWorkspaceRoot = tree.path("nowhere");
        options.health = ApiClient::HealthTiming{5s, 5, 100ms};
        options.shell.pollInterval = kPoll;
        options.shell.pollTimeout = kTimeout;
        options.shell.chatRefreshInterval = kChat;
        options.shell.chatRefreshTimeout = kTimeout;
        options.shell.notifier = std::make_shared<FakeNotifier>();
        options.trayIcon = nullptr;
        app = std::make_unique<SwitcherApp>(options, std::make_unique<FakeWindowControl>());
        app->resize(1200, 800);
        // The spy is connected before show(), so it is listening from the first moment. The result
        // of the wait is dropped here because the test body begins by asserting isReady().
        QSignalSpy booted(app.get(), &SwitcherApp::bootFinished);
        app->show();
        booted.wait(10000);
    }

    HomeShell* shell() const { return app->findChild<HomeShell*>(); }
    template <typename T> T* find(const char* name) const {
        return app->findChild<T*>(QString::fromLatin1(name));
    }
    // Works on the backend's data directory without going through the proxy, so it takes effect
    // while the proxy holds or refuses requests. ASSERT_EQ returns from this helper alone: a
    // failure is recorded, but the calling test continues.
    void admin(const QStringList& arguments) const {
        ASSERT_EQ(BackendProcess::admin(dataDir, arguments).exitCode, 0) << arguments.join(' ').toStdString();
    }
    // The page shows what the administrator did during the hang.
    bool caughtUp() const {
        // For accounts, the new one may stand anywhere in the list; for chat, the new text has to
        // be the last message. A page that does not exist yet or is still empty counts as not
        // caught up, so this can be polled at any time.
        if (GetParam().page == Shown::Accounts) {
            auto* page = find<ClientHomePage>("accountsPage");
            return page && std::any_of(page->accounts().begin(), page->accounts().end(),
                                       [](const AccountInfo& account) { return account.name == "Zephyr"; });
        }
        auto* page = find<ChatPage>("chatPage");
        return page && !page->messages().isEmpty() && page->messages().last().text == "Back again";
    }
    std::chrono::milliseconds interval() const { return GetParam().page == Shown::Accounts ? kPoll : kChat; }

    // Order matters here: cwd is initialised from tree, and destruction runs from the bottom up,
    // so the app goes before the backend and proxy it talks to, and cwd goes before tree.
    TempTree tree;
    ScopedWorkingDirectory cwd;
    QString dataDir;
    FaultProxy proxy;
    std::unique_ptr<BackendProcess> backend;
    std::unique_ptr<SwitcherApp> app;
};

} // namespace

TEST_P(Hang, RepliesStayFewAndThePageIsBackWithinAnInterval) {
    const HangCase& c = GetParam();
    ASSERT_TRUE(app->isReady()) << app->statusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell() && shell()->settingsLoaded(); }, 10000));
    if (c.page == Shown::Accounts) {
        shell()->onSelect(1);
        auto* page = find<ClientHomePage>("accountsPage");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->accounts().isEmpty() && page->polling(); }, 10000));
    } else {
        shell()->onSelect(2);
        auto* page = find<ChatPage>("chatPage");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->refreshing(); }, 10000));
    }
    auto* pill = find<OfflinePill>("offlinePill");
    ASSERT_NE(pill, nullptr);

    ApiClient& api = app->api();
    int most = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { most = std::max(most, api.liveReplies()); });
    sample.start(10);

    proxy.setSlowDelay(kLate);
    proxy.setFault(c.fault);
    if (c.page == Shown::Accounts) {
        admin({"accounts", "add", "Zephyr", "--email", "zephyr@example.com", "--plan", "Pro"});
        admin({"assign", "Zephyr", "ann"});
    } else {
        admin({"chat", "send", "ann", "--text", "Back again"});
    }
    QTest::qWait(int(kHang.count()));
    EXPECT_EQ(pill->isVisible(), c.offline);
    EXPECT_LE(most, 3) << "replies held during the hang";

    proxy.setFault(Fault::None);
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return caughtUp(); }, int((kLate + interval() + 10s).count())))
        << "what the proxy saw:\n"
        << proxy.log().toStdString();
    const qint64 recovery = back.elapsed();
    EXPECT_LE(recovery, (interval() + kSlack).count()) << "back within one interval";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pill->isVisible(); }, 2000)) << "the next reply hides it";
    std::printf(
        "%s: at most %d live replies during a %lld s hang; back %lld ms after it (interval %lld ms)\n",
        c.name, most, static_cast<long long>(kHang.count() / 1000), static_cast<long long>(recovery),
        static_cast<long long>(interval().count()));
}

// No name generator is given, so the cases are numbered from 0 in the test names, and the text in
// HangCase appears as the parameter.
INSTANTIATE_TEST_SUITE_P(
    Accounts, Hang,
    ::testing::Values(HangCase{"accounts, requests held until the server returns", Shown::Accounts,
                               Fault::Hold, true},
                      HangCase{"accounts, requests answered late", Shown::Accounts, Fault::Slow, true},
                      HangCase{"accounts, connections refused", Shown::Accounts, Fault::Down, true}));

INSTANTIATE_TEST_SUITE_P(
    Chat, Hang,
    ::testing::Values(HangCase{"chat, requests held until the server returns", Shown::Chat, Fault::Hold,
                               true},
                      HangCase{"chat, requests answered late", Shown::Chat, Fault::Slow, true},
                      HangCase{"chat, connections refused", Shown::Chat, Fault::Down, true}));
