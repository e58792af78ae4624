#include "app/SingleInstance.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString uniqueName() {
    return QStringLiteral("tarvik-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
}

// A probe process, started and waited for as the test needs.
struct Probe {
    explicit Probe(const QString& name) {
        process.setProgram(QStringLiteral(TARVIK_SINGLE_INSTANCE_PROBE));
        process.setArguments({name});
        process.start();
    }
    ~Probe() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool says(const QByteArray& line, int ms = 10000) {
        return QTest::qWaitFor(
            [&] {
                output += process.readAllStandardOutput();
                return output.contains(line + "\n");
            },
            ms);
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
    const QString name = uniqueName();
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
    const QString name = uniqueName();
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
