#include "app/SingleInstance.h"

#include "support/ScopedEnv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// An endpoint nobody else uses, in a folder of this test run.
QString uniqueEndpoint() {
    static QTemporaryDir folder;
    return folder.path() +
           QStringLiteral("/tarvik-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
}

// A probe process, started and waited for as the test needs.
struct Probe {
    explicit Probe(const QString& endpoint, const QStringList& more = {},
                   const QStringList& environment = {}) {
        process.setProgram(QStringLiteral(TARVIK_SINGLE_INSTANCE_PROBE));
        process.setArguments(QStringList{endpoint} + more);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment) {
            variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        }
        process.setProcessEnvironment(variables);
        process.start();
    }
    ~Probe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool says(const QByteArray& line, int ms = 10000) {
        return QTest::qWaitFor([&] { return lines().contains(line); }, ms);
    }
    // Whichever of the three outcomes it reported, or empty.
    QByteArray outcome(int ms = 10000) {
        QByteArray said;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (const QByteArray& line : lines()) {
                    if (line == "listening" || line == "handed over" || line == "alone") {
                        said = line;
                    }
                }
                return !said.isEmpty();
            },
            ms));
        return said;
    }
    QList<QByteArray> lines() {
        output += process.readAllStandardOutput();
        QList<QByteArray> said = output.split('\n');
        // Windows ends a printed line with CR LF.
        for (QByteArray& line : said) {
            line = line.trimmed();
        }
        return said;
    }
    bool ended(int ms = 5000) {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    QProcess process;
    QByteArray output;
};

} // namespace

TEST(SingleInstance, TheNameFollowsUserAndWorkspaceOnly) {
    const QString name = SingleInstance::nameFor("ann", "/home/ann/tarvik");
    EXPECT_EQ(name, SingleInstance::nameFor("ann", "/home/ann/tarvik"));
    EXPECT_NE(name, SingleInstance::nameFor("bob", "/home/ann/tarvik"));
    EXPECT_NE(name, SingleInstance::nameFor("ann", "/home/ann/other"));
    EXPECT_FALSE(name.contains("ann"));
    EXPECT_TRUE(name.startsWith("tarvik-client-"));
}

// A second start knocks, the first comes forward, and the second leaves at once.
TEST(SingleInstance, ASecondStartHandsOverAndLeaves) {
    const QString name = uniqueEndpoint();
    Probe first(name);
    ASSERT_TRUE(first.says("listening"));
    Probe second(name);
    ASSERT_TRUE(second.says("handed over"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.process.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(first.says("raised"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// An instance that crashed leaves its name behind; the next start takes it over.
TEST(SingleInstance, ANameLeftByACrashDoesNotBlock) {
    const QString name = uniqueEndpoint();
    {
        Probe crashed(name);
        ASSERT_TRUE(crashed.says("listening"));
        crashed.process.kill(); // no chance to clean up
        crashed.process.waitForFinished(5000);
    }
    Probe next(name);
    ASSERT_TRUE(next.says("listening"));
    Probe third(name);
    EXPECT_TRUE(third.says("handed over"));
}

// Two starts in the same instant end as one instance, and a later start hands over to it. Both
// probes leave the line at the same moment; a few rounds, since the instant is not exact.
TEST(SingleInstance, TwoStartsAtOnceLeaveOneInstance) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QString endpoint = uniqueEndpoint();
        const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 400);
        Probe a(endpoint, {startAt});
        Probe b(endpoint, {startAt});
        const QByteArray first = a.outcome();
        const QByteArray second = b.outcome();
        ASSERT_EQ(QList<QByteArray>({first, second}).count("listening"), 1)
            << first.constData() << " / " << second.constData();
        ASSERT_EQ(QList<QByteArray>({first, second}).count("handed over"), 1)
            << first.constData() << " / " << second.constData();
        Probe& running = first == "listening" ? a : b;
        Probe& left = first == "listening" ? b : a;
        ASSERT_TRUE(left.ended());
        EXPECT_EQ(left.process.exitCode(), 0);

        Probe third(endpoint);
        ASSERT_EQ(third.outcome(), "handed over");
        EXPECT_TRUE(third.ended());
        EXPECT_TRUE(QTest::qWaitFor([&] { return running.lines().count("raised") == 2; }, 5000));
        EXPECT_EQ(running.process.state(), QProcess::Running);
    }
}

// Where no instance can be reached and no endpoint of our own can be made, the client runs
// anyway, and the outcome says so instead of claiming to listen.
TEST(SingleInstance, WithoutAnEndpointItRunsAlone) {
    QTemporaryDir folder;
    const struct {
        const char* situation;
        SingleInstance::Place place;
    } cases[] = {
        {"no private folder", {}},
        {"a lock that cannot be made",
         {folder.path() + "/endpoint", folder.path() + "/missing/endpoint.lock"}},
#ifndef Q_OS_WIN
        // Longer than a socket address holds; a pipe name may be longer.
        {"an endpoint too long to listen on",
         {folder.path() + QLatin1Char('/') + QString(120, QLatin1Char('x')), folder.path() + "/long.lock"}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        SingleInstance instance(c.place);
        EXPECT_EQ(QCoro::waitFor(instance.handOverOrListen({})), SingleInstance::Start::Alone);
        EXPECT_FALSE(instance.listening());
    }
}

#ifndef Q_OS_WIN
// A later start finds the lock held by one that could not listen: it knocks a while, then runs
// too, rather than never starting.
TEST(SingleInstance, AHolderThatDoesNotListenIsNotWaitedForEver) {
    QTemporaryDir folder;
    const SingleInstance::Place place{folder.path() + QLatin1Char('/') + QString(120, QLatin1Char('x')),
                                      folder.path() + "/held.lock"};
    SingleInstance holder(place);
    ASSERT_EQ(QCoro::waitFor(holder.handOverOrListen({})), SingleInstance::Start::Alone);
    SingleInstance later(
        place, SingleInstance::Options{std::chrono::milliseconds(30), std::chrono::milliseconds(1), {}});
    EXPECT_EQ(QCoro::waitFor(later.handOverOrListen({})), SingleInstance::Start::Alone);
}

// The folder for the endpoint: the session's runtime folder only when no one else can create
// entries in it, else our own in the temporary folder, made private.
TEST(SingleInstance, ThePrivateFolderIsOnlyEverOurs) {
    enum Expect { Runtime, Own, None };
    const struct {
        const char* situation;
        std::function<QString(const QString& root)> runtime; // prepares it, answers its path
        std::function<void(const QString& temp)> temp;       // prepares the temporary folder
        Expect expect;
    } cases[] = {
        {"a private runtime folder", [](const QString& root) { return root + "/run"; }, {}, Runtime},
        {"no runtime folder", [](const QString&) { return QString(); }, {}, Own},
        {"a relative runtime folder", [](const QString&) { return QStringLiteral("run"); }, {}, Own},
        {"a runtime folder others may enter",
         [](const QString& root) {
             ::chmod(QFile::encodeName(root + "/run").constData(), 0755);
             return root + "/run";
         },
         {},
         Own},
        {"a runtime folder that is a link",
         [](const QString& root) {
             QFile::link(root + "/run", root + "/link");
             return root + "/link";
         },
         {},
         Own},
        {"our own folder already there", [](const QString&) { return QString(); },
         [](const QString& temp) {
             ::mkdir(QFile::encodeName(temp + "/tarvik-client-" + QString::number(::geteuid())).constData(),
                     0700);
         },
         Own},
        {"our own folder open to others", [](const QString&) { return QString(); },
         [](const QString& temp) {
             const QByteArray own =
                 QFile::encodeName(temp + "/tarvik-client-" + QString::number(::geteuid()));
             ::mkdir(own.constData(), 0700);
             ::chmod(own.constData(), 0777);
         },
         None},
        {"a file in place of our folder", [](const QString&) { return QString(); },
         [](const QString& temp) {
             QFile file(temp + "/tarvik-client-" + QString::number(::geteuid()));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkdir("run"));
        ::chmod(QFile::encodeName(root.path() + "/run").constData(), 0700);
        ASSERT_TRUE(QDir(root.path()).mkdir("tmp"));
        const QString temp = root.path() + "/tmp";
        if (c.temp) {
            c.temp(temp);
        }
        const QString runtime = c.runtime(root.path());
        const QString own = temp + "/tarvik-client-" + QString::number(::geteuid());
        const QString folder = SingleInstance::privateFolder(runtime, temp);
        switch (c.expect) {
        case Runtime:
            EXPECT_EQ(folder, runtime);
            break;
        case Own: {
            EXPECT_EQ(folder, own);
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            break;
        }
        case None:
            EXPECT_EQ(folder, QString());
            break;
        }
    }
}
#endif

// A start while the instance quits must not hand over to it: it would show no window. The going
// instance stops listening at once; the start keeps trying the lock, takes it when the other has
// gone, and is then the instance that the next start hands over to.
TEST(SingleInstance, AStartWhileTheInstanceQuitsBecomesTheInstance) {
    const QString endpoint = uniqueEndpoint();
    Probe going(endpoint, {}, {QStringLiteral("TARVIK_PROBE_LINGER_MS=1500")});
    ASSERT_EQ(going.outcome(), "listening");
    QFile quit(endpoint + QStringLiteral(".quit"));
    ASSERT_TRUE(quit.open(QIODevice::WriteOnly));
    quit.close();
    ASSERT_TRUE(going.says("quitting"));
    QFile::remove(endpoint + QStringLiteral(".quit"));

    Probe next(endpoint);
    EXPECT_EQ(next.outcome(), "listening");
    EXPECT_FALSE(going.lines().contains("raised"));
    EXPECT_TRUE(going.ended());

    Probe third(endpoint);
    EXPECT_EQ(third.outcome(), "handed over");
    EXPECT_TRUE(next.says("raised"));
}

// A knock that the instance took just before it began to go is not answered either: the start
// behind it would leave for a window that is closing.
TEST(SingleInstance, AKnockTakenBeforeQuittingIsNotAnswered) {
    const QString endpoint = uniqueEndpoint();
    SingleInstance instance({endpoint, endpoint + QStringLiteral(".lock")});
    int raised = 0;
    ASSERT_EQ(QCoro::waitFor(instance.handOverOrListen([&raised] { ++raised; })),
              SingleInstance::Start::Listening);
    QLocalSocket knock;
    knock.connectToServer(endpoint);
    ASSERT_TRUE(knock.waitForConnected(2000));
    // Accepted by the instance, with nothing said yet.
    QTest::qWait(50);
    instance.stopListening();
    knock.write("raise\n");
    knock.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return knock.state() == QLocalSocket::UnconnectedState; }, 2000));
    EXPECT_FALSE(knock.canReadLine());
    EXPECT_EQ(raised, 0);
}

#ifndef Q_OS_WIN
// An instance that never answers (stopped, or hung) is not handed over to: the start runs after
// its patience, rather than leaving with no window. One that goes while it is knocked at leaves
// the lock to the start at once, long before that patience.
TEST(SingleInstance, AnInstanceThatNeverAnswersIsNotHandedOverTo) {
    const QString endpoint = uniqueEndpoint();
    Probe stopped(endpoint);
    ASSERT_EQ(stopped.outcome(), "listening");
    const auto pid = static_cast<pid_t>(stopped.process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    Probe next(endpoint, {}, {QStringLiteral("TARVIK_PROBE_PATIENCE_MS=1500")});
    EXPECT_EQ(next.outcome(15000), "alone");
    ::kill(pid, SIGCONT);
}

TEST(SingleInstance, AnInstanceThatGoesWhileKnockedAtLeavesTheLockAtOnce) {
    const QString endpoint = uniqueEndpoint();
    Probe stopped(endpoint);
    ASSERT_EQ(stopped.outcome(), "listening");
    const auto pid = static_cast<pid_t>(stopped.process.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    Probe next(endpoint, {}, {QStringLiteral("TARVIK_PROBE_PATIENCE_MS=20000")});
    // The start knocks and waits for an answer that cannot come; then the holder goes.
    QTest::qWait(400);
    EXPECT_TRUE(next.lines().join().isEmpty()) << "decided before the holder went";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(next.outcome(15000), "listening");
    EXPECT_LT(clock.elapsed(), 3000) << "the lock was not tried again while knocking";
}

// A temporary folder so deep that a socket path would not fit: the endpoint is a name in the
// abstract namespace instead, and a later start still hands over.
TEST(SingleInstance, ADeepTemporaryFolderStillHandsOver) {
    QTemporaryDir base;
    const QString deep = base.path() + QLatin1Char('/') + QString(60, QLatin1Char('d')) + QLatin1Char('/') +
                         QString(60, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ScopedEnv tmp("TMPDIR", QFile::encodeName(deep));
    ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    const SingleInstance::Place place = SingleInstance::placeFor(QStringLiteral("/home/ann/tarvik"));
    ASSERT_FALSE(place.isEmpty());
    EXPECT_TRUE(place.abstract);
    EXPECT_TRUE(place.lockFile.startsWith(deep));

    SingleInstance first(place);
    int raised = 0;
    ASSERT_EQ(QCoro::waitFor(first.handOverOrListen([&raised] { ++raised; })),
              SingleInstance::Start::Listening);
    SingleInstance second(place);
    EXPECT_EQ(QCoro::waitFor(second.handOverOrListen({})), SingleInstance::Start::HandedOver);
    EXPECT_EQ(raised, 1);
}
#endif
