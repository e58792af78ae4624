// How the client starts the program: no arguments but TARVIK_SWITCHER_BASE, standard streams on
// the null device, detached.
#include "BackendProcess.h"
#include "backend/ServerMain.h"
#include "support/TempTree.h"

#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Asks the system for any free port and gives it up again on return, when the probe is destroyed,
// so that the backend can take it.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// GET /api/health until it answers 200 or two seconds pass; the last status, 0 for none.
int healthStatus(int port) {
    httplib::Client client("127.0.0.1", port);
    int status = 0;
    // Sleeps only when no reply came at all, 40 times 50 ms at most.
    for (int attempt = 0; attempt < 40 && status != 200; ++attempt) {
        if (const auto reply = client.Get("/api/health"))
            status = reply->status;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

} // namespace

// Runs the real executable as a child process and talks to it over HTTP, then checks on disk where
// its data went.
TEST(Startup, ServesWithStandardStreamsOnTheNullDeviceAndDataUnderTheSwitcherBase) {
    TempTree tree;
    const int port = freePort();
    QProcess process;
    process.setProgram(BackendProcess::executable());
    process.setArguments({"--port", QString::number(port)});
    // Starts from the test's own environment because setting a process environment replaces the
    // whole of it, not just the one variable.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARVIK_SWITCHER_BASE", tree.root());
    process.setProcessEnvironment(environment);
    // A directory of its own below the base: data placed relative to the working directory would
    // appear in client_app/data, which is checked for below.
    process.setWorkingDirectory(tree.mkdirs("client_app"));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));

    httplib::Client client("127.0.0.1", port);
    int status = 0;
    // Allows up to about ten seconds, since the first start also has to create its data.
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
        if (const auto reply = client.Get("/api/health"))
            status = reply->status;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 200);
    // A request that has to store something, so it shows that the database can be written and not
    // merely that the port answers.
    const auto registered =
        client.Post("/api/client/register", R"({"username":"ann","password":"pw"})", "application/json");
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->status, 201);
    // The process must have survived the requests although nothing can read its output.
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_TRUE(tree.exists("data/tarvik.sqlite3"));
    EXPECT_TRUE(tree.exists("data/media"));
    EXPECT_FALSE(tree.exists("client_app/data"));
    process.kill();
    // Waits for the end of the process before the local objects are torn down.
    process.waitForFinished(10000);
}

TEST(Startup, ListensBeyondLoopbackOnlyWhenTold) {
    // The whole 127 range counts as loopback, not just 127.0.0.1.
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "::1"})
        EXPECT_TRUE(backend::ServerMain::isLoopback(host)) << host;
    // Near misses must not pass: "127.0.0" has only three parts and "1270.0.0.1" merely starts
    // with the same digits. A host name other than localhost and the empty string are refused as
    // well.
    for (const char* host : {"0.0.0.0", "192.168.1.10", "::", "example.com", "127.0.0", "1270.0.0.1", ""})
        EXPECT_FALSE(backend::ServerMain::isLoopback(host)) << host;

    QProcess process;
    // Without the option that allows it, the program must end by itself with code 2 and name that
    // option. Standard error is left as a pipe here because the test reads it.
    process.start(BackendProcess::executable(), {"--listen", "0.0.0.0", "--port", "0"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("--allow-remote"));
}

// Another program's connections to the port, closed on its side first, linger in TIME-WAIT for a
// minute; the backend must still be able to listen there.
TEST(Startup, ListensWhileClosedConnectionsToItsPortLinger) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    const int port = other.serverPort();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(other.waitForNewConnection(5000));
    // The socket belongs to the listening server, so it is not deleted here.
    QTcpSocket* accepted = other.nextPendingConnection();
    accepted->disconnectFromHost(); // the listening side closes first: its end waits in TIME-WAIT
    // Both ends must be closed before the port is given up; otherwise the backend would not meet
    // the lingering state this test is about.
    ASSERT_TRUE(client.waitForDisconnected(5000));
    other.close();

    TempTree data;
    QProcess process;
    process.setProgram(BackendProcess::executable());
    // Keeps the data in the temporary tree, away from any real data directory.
    process.setArguments({"--port", QString::number(port), "--data-dir", data.root()});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    // An answer on this very port proves that the backend could bind it.
    EXPECT_EQ(healthStatus(port), 200);
    process.kill();
    process.waitForFinished(10000);
}
