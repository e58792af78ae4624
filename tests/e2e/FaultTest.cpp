// The whole client against the real backend behind a proxy that misbehaves: the backend stopped
// and started again, replies held, HTML, cut JSON, 500s, resets half-way, the backend killed
// during an upload. The client must not crash or hang, must show the message bar only where the
// design says, must keep what the user typed and attached, and must come back by itself within a
// poll once the server answers again. The UI thread's longest stall is reported; the test fails
// only on a freeze, the 50 ms target is bench/fault_bench.sh's, which also holds a reply for 30 s
// (FAULT_TEST_HOLD_SECONDS; 3 s here).
#include "api/ApiClient.h"
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "desktop/FileDialog.h"
#include "screens/chat/ChatPage.h"
#include "screens/accounts/ClientHomePage.h"
#include "ui/chrome/OfflinePill.h"
#include "ui/controls/MessageBar.h"
#include "ui/controls/PremiumButton.h"
#include "ui/controls/PremiumTextField.h"
#include "ui/table/PremiumTable.h"

#include "backend/BackendProcess.h"
#include "support/FakeNotifier.h"
#include "support/FakeWindowControl.h"
#include "support/FaultProxy.h"
#include "support/QtPrinters.h"
#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using Fault = FaultProxy::Fault;

// Picks the same file every time.
class PickedFile : public FileDialog {
public:
    explicit PickedFile(QString path)
        : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> openFile(QWidget*, QList<Filter>) override { co_return m_path; }

private:
    QString m_path;
};

// The longest time the event loop went without running a 5 ms timer, leaving out the time the
// test itself blocks the thread (starting and stopping the backend waits for the process).
class StallWatch {
public:
    StallWatch() {
        m_sinceTick.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_sinceTick.restart() - 5;
            if (!m_outside) {
                m_longest = std::max(m_longest, gap);
            }
            m_outside = false;
        });
        m_timer.start(5);
    }
    qint64 longestMs() const { return m_longest; }

    // Runs a blocking step of the test's own; the gap it makes is not the client's.
    template <typename Step> void outside(Step step) {
        step();
        m_outside = true;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
    bool m_outside = false;
};

std::chrono::milliseconds holdTime() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("FAULT_TEST_HOLD_SECONDS", &ok);
    return ok && seconds > 0 ? std::chrono::seconds(seconds) : 3s;
}

class Faults : public ::testing::Test {
protected:
    Faults()
        : cwd(tree.mkdirs("client_app")) {
        dataDir = tree.mkdirs("data");
        backend = std::make_unique<BackendProcess>(dataDir);
        proxy.setTarget(quint16(backend->port()));
        // A client with its accounts and a stored identity: the client starts logged in.
        ApiClient direct(QStringLiteral("http://127.0.0.1:%1/api").arg(backend->port()));
        const auto profile = outcomeOf(direct.registerClient("Ann", "ann", "secret"));
        person = std::get<0>(profile).id;
        tree.write("client_app/client_profile.json",
                   R"({"id":)" + QByteArray::number(person) + R"(,"name":"Ann","username":"ann"})");
        picture = tree.write("photo.png", QByteArray(20 << 20, 'p'));

        SwitcherApp::Options options;
        options.apiBaseUrl = proxy.url();
        options.fallbackWorkspaceRoot = tree.path("nowhere");
        options.health = ApiClient::HealthTiming{5s, 5, 100ms};
        options.shell.pollInterval = 100ms;
        options.shell.pollTimeout = 1500ms;
        options.shell.chatRefreshInterval = 60ms;
        options.shell.notifier = std::make_shared<FakeNotifier>();
        options.shell.fileDialog = std::make_shared<PickedFile>(picture);
        options.trayIcon = nullptr;
        app = std::make_unique<SwitcherApp>(options, std::make_unique<FakeWindowControl>());
        app->resize(1200, 800);
        QSignalSpy booted(app.get(), &SwitcherApp::bootFinished);
        app->show();
        booted.wait(10000);
    }

    HomeShell* shell() const { return app->findChild<HomeShell*>(); }
    template <typename T> T* find(const char* name) const {
        return app->findChild<T*>(QString::fromLatin1(name));
    }
    QSet<MessageBar*> bars() const {
        QSet<MessageBar*> shown;
        for (MessageBar* bar : app->findChildren<MessageBar*>()) {
            shown.insert(bar);
        }
        return shown;
    }
    // Lets the poll in flight end: its account load may show the bar, as designed, however late a
    // loaded machine brings its failure. Polls that start from now on must keep quiet.
    void settle(ClientHomePage* page) {
        if (page->pollRunning()) {
            QSignalSpy ended(page, &ClientHomePage::pollFinished);
            ended.wait(10000);
        }
    }
    // Waits the given time, and fails on any message bar that appears meanwhile.
    void expectSilence(std::chrono::milliseconds time, const char* when) {
        const QSet<MessageBar*> before = bars();
        QTest::qWait(int(time.count()));
        for (MessageBar* bar : bars()) {
            EXPECT_TRUE(before.contains(bar))
                << when << ": a message bar showed \"" << bar->text().toStdString() << '"';
        }
    }
    // A poll that went through: the accounts page loaded its list. A failure carries what the
    // proxy saw meanwhile and before.
    ::testing::AssertionResult recovers() {
        auto* page = find<ClientHomePage>("accountsPage");
        if (!page) {
            return ::testing::AssertionFailure() << "no accounts page";
        }
        proxy.note(QStringLiteral("waiting for a poll"));
        QSignalSpy loaded(page, &ClientHomePage::pollFinished);
        const QMetaObject::Connection noted = QObject::connect(page, &ClientHomePage::pollFinished, [this, page] {
            proxy.note(QStringLiteral("poll finished: %1 accounts, polling %2")
                           .arg(page->accounts().size())
                           .arg(page->polling()));
        });
        const qint64 window = 3000;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < window) {
            if (!loaded.wait(500)) {
                continue;
            }
            if (!page->accounts().isEmpty() && page->polling()) {
                QObject::disconnect(noted);
                return ::testing::AssertionSuccess();
            }
        }
        QObject::disconnect(noted);
        return ::testing::AssertionFailure()
            << "no poll with the list within " << window << " ms; what the proxy saw last:\n"
            << proxy.log(600).toStdString();
    }

    TempTree tree;
    ScopedWorkingDirectory cwd;
    QString dataDir;
    QString picture;
    qint64 person = 0;
    FaultProxy proxy;
    std::unique_ptr<BackendProcess> backend;
    std::unique_ptr<SwitcherApp> app;
};

} // namespace

TEST_F(Faults, TheClientRidesOutAMisbehavingServer) {
    ASSERT_TRUE(app->isReady()) << app->statusText().toStdString();
    StallWatch stalls;
    const auto stopBackend = [&] {
        proxy.note(QStringLiteral("stopping the backend"));
        stalls.outside([&] { backend->stop(); });
        proxy.note(QStringLiteral("backend stopped"));
    };
    const auto startBackend = [&] {
        stalls.outside([&] { backend = std::make_unique<BackendProcess>(dataDir); });
        proxy.setTarget(quint16(backend->port()));
    };
    QObject::connect(&app->api(), &ApiClient::reachabilityChanged, [&] {
        proxy.note(QStringLiteral("reach: %1 in a row, %2")
                       .arg(app->api().unreachableInARow())
                       .arg(app->api().unreachableText()));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell() && shell()->settingsLoaded(); }, 10000));
    shell()->onSelect(1);
    auto* page = find<ClientHomePage>("accountsPage");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->accounts().isEmpty() && page->polling(); }, 10000));
    const auto accounts = page->accounts();

    // Each fault for a few polls: nothing shows, nothing is lost, and the next poll after it
    // brings the page back.
    const QList<std::pair<Fault, const char*>> faults{
        {Fault::Html, "HTML"},
        {Fault::TruncatedJson, "cut JSON"},
        {Fault::ServerError, "500 with a body"},
        {Fault::EmptyError, "500 without a body"},
        {Fault::ResetMidBody, "reset half-way"},
        {Fault::Down, "refused"},
        {Fault::Hold, "held"},
    };
    for (const auto& [fault, name] : faults) {
        SCOPED_TRACE(name);
        proxy.setFault(fault);
        settle(page);
        expectSilence(fault == Fault::Hold ? holdTime() : 600ms, name);
        EXPECT_EQ(page->accounts(), accounts) << "a failed poll changes nothing";
        proxy.setFault(Fault::None);
        EXPECT_TRUE(recovers()) << "back within a poll";
    }

    // The backend stopped and started again, ten times.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        stopBackend();
        settle(page);
        expectSilence(300ms, "backend stopped");
        startBackend();
        EXPECT_TRUE(recovers());
    }
    EXPECT_EQ(shell()->selectedIndex(), 1);
    EXPECT_TRUE(shell()->profile().has_value()) << "no fault logs the client out";

    // The backend killed while a picture goes up: the bar says so, the text and the picture stay.
    shell()->onSelect(2);
    auto* chat = find<ChatPage>("chatPage");
    ASSERT_NE(chat, nullptr);
    QTest::mouseClick(find<QWidget>("imageButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chat->attachment().has_value(); }, 5000));
    auto* field = find<PremiumTextField>("messageField");
    QTest::keyClicks(field, QStringLiteral("Here is the file"));
    const QSet<MessageBar*> before = bars();
    QTest::mouseClick(find<PremiumButton>("sendButton"), Qt::LeftButton);
    ASSERT_TRUE(chat->sending());
    stopBackend();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chat->sending(); }, 20000));
    proxy.note(QStringLiteral("the send ended"));
    EXPECT_EQ(field->text(), "Here is the file");
    EXPECT_EQ(chat->attachment(), picture);
    EXPECT_EQ(chat->attachmentKind(), "image");
    const QSet<MessageBar*> after = bars();
    EXPECT_GT(after.size() - (after & before).size(), 0) << "a failed send shows the bar";

    // And all is well once the server is back.
    startBackend();
    proxy.note(QStringLiteral("to the accounts page"));
    shell()->onSelect(1);
    EXPECT_TRUE(recovers());
    EXPECT_TRUE(shell()->profile().has_value());

    std::printf("longest stall of the UI thread: %lld ms\n", static_cast<long long>(stalls.longestMs()));
    EXPECT_LT(stalls.longestMs(), 2000) << "the window froze";
}

// A gateway in front of a stopped server answers every call itself, and a server behind a held
// connection says nothing: both take the server away as a refused connection does. "Offline"
// shows within two polls, says why, and goes at the next real answer.
TEST_F(Faults, AGatewayOrASilentServerShowsOffline) {
    ASSERT_TRUE(app->isReady()) << app->statusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell() && shell()->settingsLoaded(); }, 10000));
    shell()->onSelect(1);
    auto* page = find<ClientHomePage>("accountsPage");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->accounts().isEmpty() && page->polling(); }, 10000));
    auto* pill = find<OfflinePill>("offlinePill");
    ASSERT_NE(pill, nullptr);
    ASSERT_FALSE(pill->isVisible());

    const struct {
        Fault fault;
        const char* name;
        const char* reason;
    } cases[] = {
        {Fault::BadGateway, "502 from a gateway", "The server's gateway answered 502 Bad Gateway"},
        {Fault::Hold, "held in silence", "The server sent nothing for 1500 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.setFault(c.fault);
        // Within two polls, each as long as its patience when the server is silent.
        const int polls = 2;
        const auto says = [&] { return pill->isVisible() && pill->reason().contains(QString::fromUtf8(c.reason)); };
        EXPECT_TRUE(QTest::qWaitFor(says, polls * (1500 + 100) + 2000))
            << pill->isVisible() << ' ' << pill->reason().toStdString();
        expectSilence(300ms, c.name);
        proxy.setFault(Fault::None);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pill->isVisible(); }, 1500 + 2000)) << "gone at the next answer";
    }
}

// Pictures whose server hangs must not take every connection the client has to its server: a
// poll and a switch go through while six of them hang, and each picture ends in time.
TEST_F(Faults, HangingPicturesLeaveRoomForPollsAndActions) {
    ASSERT_TRUE(app->isReady()) << app->statusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell() && shell()->settingsLoaded(); }, 10000));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString file = tree.path("pic.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(BackendProcess::admin(dataDir, {"chat", "send", "ann", "--image", file}).exitCode, 0);
    }
    proxy.setFault(Fault::HoldMedia);
    shell()->onSelect(2);
    ApiClient& api = app->api();
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.mediaFetches() >= 6; }, 10000)) << api.mediaFetches();

    shell()->onSelect(1);
    auto* page = find<ClientHomePage>("accountsPage");
    ASSERT_NE(page, nullptr);
    QSignalSpy polled(page, &ClientHomePage::pollFinished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->accounts().isEmpty(); }, 5000)) << "the list never loaded";
    EXPECT_TRUE(polled.count() > 0 || polled.wait(5000)) << "no poll went through";
    auto* table = find<PremiumTable>("accountsTable");
    ASSERT_NE(table, nullptr);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->rowRect(0).center());
    ASSERT_TRUE(page->selected().has_value());
    QTest::mouseClick(find<PremiumButton>("switchButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 5000)) << "the switch never ended";
    EXPECT_GE(api.mediaFetches(), 1) << "the pictures still hang meanwhile";
    proxy.setFault(Fault::None);
}
