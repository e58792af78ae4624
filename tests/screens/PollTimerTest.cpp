#include "screens/PollTimer.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

// A round that lasts until the test lets it end: a server that keeps the calls waiting.
class Server : public QObject {
    Q_OBJECT

public:
    QCoro::Task<void> round(std::chrono::milliseconds patience) {
        ++started;
        lastPatience = patience;
        if (holding) {
            co_await qCoro(this, &Server::answered);
        }
        if (failing) {
            throw std::runtime_error("the server is away");
        }
    }

    int started = 0;
    bool holding = false;
    bool failing = false;
    std::chrono::milliseconds lastPatience{};

signals:
    void answered();
};

} // namespace

// Ticks start rounds; a tick while a round runs starts none, so that a server that keeps calls
// waiting collects no pile of them; the round after it starts at the next tick. A failing round
// ends quietly, and each round gets the patience its calls give up after.
TEST(PollTimer, ATickWhileARoundRunsStartsNone) {
    struct Case {
        const char* name;
        bool holding;
        bool failing;
    };
    const Case cases[] = {
        {"answered at once", false, false},
        {"failing at once", false, true},
        {"held", true, false},
        {"held, then failing", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.holding = c.holding;
        server.failing = c.failing;
        PollTimer poll(40ms, 700ms);
        poll.setRound([&server](std::chrono::milliseconds patience) { return server.round(patience); });
        QSignalSpy finished(&poll, &PollTimer::roundFinished);
        poll.start();
        QTest::qWait(230); // about five ticks
        poll.stop();
        if (c.holding) {
            EXPECT_EQ(server.started, 1);
        } else {
            EXPECT_GE(server.started, 3);
            EXPECT_EQ(finished.count(), server.started);
        }
        EXPECT_EQ(server.lastPatience, 700ms);
        EXPECT_EQ(poll.roundRunning(), c.holding);
        if (c.holding) {
            EXPECT_FALSE(poll.runRound()) << "a round runs already";
            emit server.answered();
            EXPECT_TRUE(finished.wait(1000));
            EXPECT_FALSE(poll.roundRunning());
            EXPECT_TRUE(poll.runRound()) << "the next may start";
            emit server.answered();
            // The answer resumes the round from the event loop: let it end before the server goes.
            EXPECT_TRUE(finished.wait(1000));
        }
    }
}

// The page, and its timer with it, may go while a round waits: the round ends without it.
TEST(PollTimer, ARoundOutlivesItsTimer) {
    Server server;
    server.holding = true;
    auto poll = std::make_unique<PollTimer>(1h, 100ms);
    poll->setRound([&server](std::chrono::milliseconds patience) { return server.round(patience); });
    ASSERT_TRUE(poll->runRound());
    poll.reset();
    emit server.answered();
    QTest::qWait(10);
    EXPECT_EQ(server.started, 1);
}

#include "PollTimerTest.moc"
