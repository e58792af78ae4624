#include "app/BackendLauncher.h"
#include "api/ApiClient.h"
#include "api/Failure.h"
#include "app/SingleInstance.h"

#include "StandInBackend.h"
#include "support/Await.h"
#include "support/RawHttpResponder.h"
#include "support/ScopedEnv.h"
#include "support/TempTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

QString waitForReport(const QString& path) {
    if (!QTest::qWaitFor([&] { return QFile(path).size() > 0; }, 5000)) {
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString startFailure(BackendLauncher& launcher) {
    return failureTextOf(launcher.startBackend());
}

} // namespace

// ---- workspace root -------------------------------------------------------------------------

struct RootCase {
    const char* name;
    QStringList dirs;       // created inside the tree
    const char* workingDir; // relative to the tree
    const char* expected;   // relative to the tree, or nullptr for the fallback
};

class WorkspaceRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(WorkspaceRootTest, FindsTheNearestMarkedDirectory) {
    const RootCase& c = GetParam();
    TempTree tree;
    for (const QString& dir : c.dirs) {
        tree.mkdirs(dir);
    }
    ScopedWorkingDirectory cwd(tree.mkdirs(QString::fromUtf8(c.workingDir)));
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, QStringLiteral("/fallback/root"));

    const QString expected =
        c.expected ? tree.nativePath(QString::fromUtf8(c.expected)) : QStringLiteral("/fallback/root");
    EXPECT_EQ(launcher.workspaceRoot(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, WorkspaceRootTest,
    ::testing::Values(RootCase{"WorkingDirectoryIsRoot", {"ws/backend", "ws/client_app"}, "ws", "ws"},
                      RootCase{"FromClientAppFolder", {"ws/backend", "ws/client_app"}, "ws/client_app", "ws"},
                      RootCase{"BackendWithoutClientAppIsPassedOver",
                               {"ws/backend", "ws/client_app", "ws/x/backend"},
                               "ws/x",
                               "ws"},
                      RootCase{"ClientAppWithoutBackendIsPassedOver",
                               {"ws/backend", "ws/client_app", "ws/x/client_app"},
                               "ws/x",
                               "ws"},
                      RootCase{"FiveLevelsUpIsFound", {"ws/backend", "ws/client_app"}, "ws/a/b/c/d/e", "ws"},
                      RootCase{
                          "SixLevelsUpIsNot", {"ws/backend", "ws/client_app"}, "ws/a/b/c/d/e/f", nullptr},
                      RootCase{"NoMarkersGivesFallback", {}, "plain", nullptr},
                      RootCase{"MarkerFilesAreNotDirectories", {"ws"}, "ws", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkspaceRoot, MarkerFilesDoNotCount) {
    TempTree tree;
    tree.write("ws/backend");
    tree.write("ws/client_app");
    ScopedWorkingDirectory cwd(tree.path("ws"));
    ApiClient api(RawHttpResponder::unreachableUrl());
    EXPECT_EQ(BackendLauncher(api, "/fb").workspaceRoot(), "/fb");
}

TEST(WorkspaceRoot, FileSystemRootGivesFallbackAfterOneExamination) {
    ScopedWorkingDirectory cwd(QStringLiteral("/"));
    ApiClient api(RawHttpResponder::unreachableUrl());
    EXPECT_EQ(BackendLauncher(api, "/fb").workspaceRoot(), "/fb");
}

TEST(WorkspaceRoot, SystemErrorWhileTestingFailsWithExistsFailed) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no link to itself that the file system cannot answer for";
#endif
    TempTree tree;
    tree.mkdirs("ws");
    tree.symlink("ws/backend", "backend"); // a link to itself: the system cannot answer
    ScopedWorkingDirectory cwd(tree.path("ws"));
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, "/fb");
    try {
        launcher.workspaceRoot();
        FAIL() << "expected a file-system failure";
    } catch (const SystemFailure& e) {
        const QString text = e.text();
        EXPECT_TRUE(text.startsWith("FileSystemException: Exists failed")) << text.toStdString();
        EXPECT_TRUE(text.contains(tree.path("ws/backend"))) << text.toStdString();
        EXPECT_TRUE(text.contains("errno = ")) << text.toStdString();
    }
}

// Without a working directory there is nowhere to start from: never the file-system root.
TEST(WorkspaceRoot, DeletedWorkingDirectoryFailsAsASystemError) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows cannot delete a process's working directory";
#endif
    TempTree tree;
    tree.mkdirs("gone/backend");
    tree.mkdirs("client_app");
    writeStandInBackend(tree, "backend/backend.exe");
    ScopedWorkingDirectory cwd(tree.path("gone"));
    ASSERT_TRUE(QDir(tree.path("gone")).removeRecursively());
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, "/fb");
    const QString failure = startFailure(launcher);
    EXPECT_TRUE(failure.startsWith("FileSystemException: Getting current working directory failed"))
        << failure.toStdString();
    EXPECT_TRUE(failure.contains("errno = ")) << failure.toStdString();
    EXPECT_FALSE(launcher.backendProcess().has_value());
}

TEST(WorkspaceRoot, ParentIsTextUpToTheLastSeparator) {
#ifdef Q_OS_WIN
    EXPECT_EQ(BackendLauncher::parentOf("C:\\a\\b\\c"), "C:\\a\\b");
    EXPECT_EQ(BackendLauncher::parentOf("C:\\a"), "C:\\");
    EXPECT_EQ(BackendLauncher::parentOf("C:\\"), "C:\\");
    EXPECT_EQ(BackendLauncher::programBelow("C:\\x"), "C:\\x\\backend\\backend.exe");
    EXPECT_EQ(BackendLauncher::programBelow("C:\\"), "C:\\backend\\backend.exe");
    EXPECT_EQ(BackendLauncher::programBelow(R"(\\?\C:\)"), R"(\\?\C:\backend\backend.exe)");
    EXPECT_EQ(BackendLauncher::programBelow(R"(\\server\share\)"), R"(\\server\share\backend\backend.exe)");
#else
    EXPECT_EQ(BackendLauncher::parentOf("/a/b/c"), "/a/b");
    EXPECT_EQ(BackendLauncher::parentOf("/a"), "/");
    EXPECT_EQ(BackendLauncher::parentOf("/"), "/");
    EXPECT_EQ(BackendLauncher::programBelow("/x"), "/x/backend/backend.exe");
    EXPECT_EQ(BackendLauncher::programBelow("/"), "/backend/backend.exe");
#endif
}

#ifdef Q_OS_WIN
// Above the root of a share is the network: a walk that went there would ask it for a host named
// "backend", on the UI thread. It stops at the share's root, and at the root of a long path, whose
// entries it names with one separator, as a long path takes them literally. The single instance is
// keyed by this walk, so starts anywhere in one workspace share one key.
TEST(WorkspaceRoot, AWalkNeverLeavesTheRootOfAShareOrALongPath) {
    struct Case {
        const char* start;
        const char* workspace; // the folder that holds backend and client_app, if any
        QStringList examined;
        const char* root;
    };
    const Case cases[] = {
        {R"(\\server\share\a\b)",
         nullptr,
         {R"(\\server\share\a\b)", R"(\\server\share\a)", R"(\\server\share\)"},
         "D:\\fb"},
        {R"(\\server\share)", nullptr, {R"(\\server\share)"}, "D:\\fb"},
        {R"(\\server\share\)", nullptr, {R"(\\server\share\)"}, "D:\\fb"},
        {R"(\\server\share\client_app)",
         R"(\\server\share\)",
         {R"(\\server\share\client_app)", R"(\\server\share\)"},
         R"(\\server\share\)"},
        {R"(\\?\C:\a\b)", nullptr, {R"(\\?\C:\a\b)", R"(\\?\C:\a)", R"(\\?\C:\)"}, "D:\\fb"},
        {R"(\\?\C:\w\client_app)", R"(\\?\C:\w)", {R"(\\?\C:\w\client_app)", R"(\\?\C:\w)"}, R"(\\?\C:\w)"},
        {R"(\\?\UNC\server\share\a)",
         nullptr,
         {R"(\\?\UNC\server\share\a)", R"(\\?\UNC\server\share\)"},
         "D:\\fb"},
        {R"(\\?\UNC\server\share\client_app)",
         R"(\\?\UNC\server\share\)",
         {R"(\\?\UNC\server\share\client_app)", R"(\\?\UNC\server\share\)"},
         R"(\\?\UNC\server\share\)"},
        {R"(\\.\C:\a)", nullptr, {R"(\\.\C:\a)", R"(\\.\C:\)"}, "D:\\fb"},
        {R"(\\.\UNC\server\share\a)",
         nullptr,
         {R"(\\.\UNC\server\share\a)", R"(\\.\UNC\server\share\)"},
         "D:\\fb"},
    };
    const auto inside = [](const QString& directory, const char* name) {
        return directory.endsWith(QLatin1Char('\\')) ? directory + QLatin1String(name)
                                                     : directory + QLatin1Char('\\') + QLatin1String(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const QString workspace = c.workspace ? QString::fromUtf8(c.workspace) : QString();
        QStringList tested;
        const QString root = BackendLauncher::findWorkspaceRoot(
            QString::fromUtf8(c.start), QStringLiteral("D:\\fb"), [&](const QString& path) {
                tested << path;
                return !workspace.isEmpty() &&
                       (path == inside(workspace, "backend") || path == inside(workspace, "client_app"));
            });
        EXPECT_EQ(root, QString::fromUtf8(c.root));
        QStringList expected;
        for (const QString& directory : c.examined) {
            expected << inside(directory, "backend");
        }
        if (!workspace.isEmpty()) {
            expected << inside(workspace, "client_app");
        }
        EXPECT_EQ(tested, expected);
        // A start at the workspace itself finds it too, and knocks at the same place.
        if (!workspace.isEmpty()) {
            const QString again = BackendLauncher::findWorkspaceRoot(
                workspace, QStringLiteral("D:\\fb"), [&](const QString& path) {
                    return path == inside(workspace, "backend") || path == inside(workspace, "client_app");
                });
            EXPECT_EQ(again, root);
            const SingleInstance::Place place = SingleInstance::placeFor(root);
            EXPECT_FALSE(place.isEmpty());
            EXPECT_EQ(place.endpoint, SingleInstance::placeFor(again).endpoint);
            EXPECT_NE(place.endpoint, SingleInstance::placeFor(QStringLiteral("D:\\fb")).endpoint);
        }
    }
}
#endif

// ---- health --------------------------------------------------------------------------------

struct PingCase {
    const char* name;
    int status;
    std::chrono::milliseconds delay;
    bool expected;
};

class PingTest : public ::testing::TestWithParam<PingCase> {};

TEST_P(PingTest, OnlyAQuick200CountsAsUp) {
    const PingCase& c = GetParam();
    RawHttpResponder server;
    auto response = RawHttpResponder::Response::http(c.status, "Whatever", "{}");
    response.delay = c.delay;
    server.always(response);
    ApiClient api(server.url());

    EXPECT_EQ(awaitTask(api.ping()), c.expected);
    ASSERT_EQ(server.requestCount(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/health");
    EXPECT_TRUE(request.body.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, PingTest,
                         ::testing::Values(PingCase{"Ok", 200, 0ms, true},
                                           PingCase{"NoContent", 204, 0ms, false},
                                           PingCase{"ServerError", 500, 0ms, false},
                                           PingCase{"OkWithinLimit", 200, 100ms, true},
                                           PingCase{"OkTooLate", 200, 700ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ping, NoListenerIsDown) {
    ApiClient api(RawHttpResponder::unreachableUrl());
    EXPECT_FALSE(awaitTask(api.ping()));
}

TEST(Ping, AnAcceptedButUnansweredRequestTimesOut) {
    RawHttpResponder server;
    RawHttpResponder::Response silent;
    silent.silent = true;
    server.always(silent);
    ApiClient api(server.url(), ApiClient::HealthTiming{100ms, 1, 1ms});
    EXPECT_FALSE(awaitTask(api.ping()));
}

TEST(WaitUntilReady, ReturnsAtTheFirstHealthyAnswer) {
    RawHttpResponder server;
    int calls = 0;
    server.setHandler([&](const RawHttpResponder::Request&) {
        return RawHttpResponder::Response::http(++calls < 3 ? 500 : 200, "X");
    });
    ApiClient api(server.url(), ApiClient::HealthTiming{450ms, 5, 1ms});
    EXPECT_NO_THROW(awaitTask(api.waitUntilReady()));
    EXPECT_EQ(server.requestCount(), 3);
}

TEST(WaitUntilReady, GivesUpAfterTheLastTry) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::http(503, "Unavailable"));
    ApiClient api(server.url(), ApiClient::HealthTiming{450ms, 4, 1ms});
    try {
        awaitTask(api.waitUntilReady());
        FAIL() << "expected a failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(failureText(e), "Exception: Backend did not start");
    }
    EXPECT_EQ(server.requestCount(), 4);
}

// The pause between tries is timed to the millisecond: never shorter than asked.
TEST(WaitUntilReady, PausesAreNeverShort) {
    RawHttpResponder server;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> arrivals;
    server.setHandler([&](const RawHttpResponder::Request&) {
        arrivals.append(clock.elapsed());
        return RawHttpResponder::Response::http(503, "Unavailable");
    });
    const auto pause = 400ms;
    ApiClient api(server.url(), ApiClient::HealthTiming{450ms, 3, pause});
    EXPECT_EQ(failureTextOf(api.waitUntilReady()), "Exception: Backend did not start");
    ASSERT_EQ(arrivals.size(), 3);
    for (int i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], pause.count()) << "between tries " << i << " and " << i + 1;
    }
}

// The root may go while the wait pauses: the wait ends there with its failure, and nothing
// resumes into the freed client later (a fault that AddressSanitizer reports).
TEST(WaitUntilReady, ClientDestroyedDuringAPause) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::http(503, "Unavailable"));
    auto api = std::make_unique<ApiClient>(server.url(), ApiClient::HealthTiming{450ms, 5, 50ms});
    auto wait = api->waitUntilReady();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 2000));
    QTest::qWait(10);
    api.reset();
    ASSERT_TRUE(wait.isReady());
    EXPECT_EQ(failureTextOf(std::move(wait)), "Exception: Backend did not start");
    QTest::qWait(200);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(Ping, FollowsAtMostFiveRedirects) {
    RawHttpResponder server;
    // /hop/N/health redirects to /hop/N-1/health; /hop/0/health answers.
    server.setHandler([](const RawHttpResponder::Request& request) {
        const int hop = request.target.split('/').value(2).toInt();
        if (hop == 0) {
            return RawHttpResponder::Response::http(200, "OK");
        }
        return RawHttpResponder::Response::http(
            302, "Found", {}, {{"location", "/hop/" + QByteArray::number(hop - 1) + "/health"}});
    });
    for (const auto& [hops, up] : {std::pair{0, true}, {5, true}, {6, false}, {60, false}}) {
        SCOPED_TRACE(hops);
        server.clearRequests();
        ApiClient api(server.url(QStringLiteral("/hop/%1").arg(hops)));
        EXPECT_EQ(awaitTask(api.ping()), up);
        // Distinct targets: Qt may send a request again when a closing connection swallowed it.
        QSet<QByteArray> targets;
        for (const auto& request : server.requests()) {
            targets.insert(request.target);
        }
        EXPECT_EQ(targets.size(), std::min(hops, 6) + (up ? 1 : 0));
    }
}

// ---- start ---------------------------------------------------------------------------------

TEST(StartBackend, ServerAlreadyUpExaminesNothing) {
    RawHttpResponder server;
    TempTree tree;
    tree.mkdirs("cwd");
    tree.symlink("cwd/backend", "backend"); // would fail any examination
    ScopedWorkingDirectory cwd(tree.path("cwd"));
    ApiClient api(server.url());
    BackendLauncher launcher(api, "/fb");

    EXPECT_EQ(startFailure(launcher), QString());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(launcher.backendProcess().has_value());
}

struct SearchCase {
    const char* name;
    int healthStatus; // 0: no listener
};

class StartBackendSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StartBackendSearch, UnhealthyServerLeadsToTheSearch) {
    RawHttpResponder server;
    server.always(RawHttpResponder::Response::http(GetParam().healthStatus, "X"));
    TempTree tree;
    ScopedWorkingDirectory cwd(tree.mkdirs("nowhere"));
    ApiClient api(GetParam().healthStatus ? server.url() : RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, tree.path("missing-fallback"));

    EXPECT_EQ(startFailure(launcher), "Exception: backend.exe was not found");
    EXPECT_FALSE(launcher.backendProcess().has_value());
}

INSTANTIATE_TEST_SUITE_P(Health, StartBackendSearch,
                         ::testing::Values(SearchCase{"NoContent", 204}, SearchCase{"ServerError", 500},
                                           SearchCase{"NoListener", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartBackend, StartsTheWorkspaceBackendWithItsRootInTheEnvironment) {
    TempTree tree;
    tree.mkdirs("ws/client_app");
    ScopedEnv report("TARVIK_STAND_IN_REPORT", tree.path("report.txt").toUtf8());
    writeStandInBackend(tree, "ws/backend/backend.exe");
    // A decoy that must not be chosen: the working directory's own candidate comes second.
    writeStandInBackend(tree, "ws/client_app/backend/backend.exe");
    ScopedWorkingDirectory cwd(tree.path("ws/client_app"));
    ScopedEnv stale("TARVIK_SWITCHER_BASE", "/stale/value");
    ScopedEnv other("TARVIK_OTHER", "kept as is");
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, "/fb");

    EXPECT_EQ(startFailure(launcher), QString());
    EXPECT_TRUE(launcher.backendProcess().has_value());
    const QString text = waitForReport(tree.path("report.txt"));
    EXPECT_TRUE(text.contains("self=" + tree.nativePath("ws/backend/backend.exe") + "\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("base=" + tree.nativePath("ws") + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("args=0\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("pwd=" + tree.nativePath("ws/client_app") + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("other=kept as is\n")) << text.toStdString();
}

TEST(StartBackend, WorkingDirectoryBackendGetsTheFallbackRoot) {
    TempTree tree;
    ScopedEnv report("TARVIK_STAND_IN_REPORT", tree.path("report.txt").toUtf8());
    writeStandInBackend(tree, "cwd/backend/backend.exe");
    ScopedWorkingDirectory cwd(tree.path("cwd"));
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, "/fallback/root");

    EXPECT_EQ(startFailure(launcher), QString());
    EXPECT_TRUE(waitForReport(tree.path("report.txt")).contains("base=/fallback/root\n"));
}

TEST(StartBackend, ParentDirectoryBackendIsTheThirdCandidate) {
    TempTree tree;
    ScopedEnv report("TARVIK_STAND_IN_REPORT", tree.path("report.txt").toUtf8());
    writeStandInBackend(tree, "top/backend/backend.exe");
    ScopedWorkingDirectory cwd(tree.mkdirs("top/cwd"));
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, "/fb");

    EXPECT_EQ(startFailure(launcher), QString());
    EXPECT_TRUE(waitForReport(tree.path("report.txt")).contains("pwd=" + tree.nativePath("top/cwd") + "\n"));
}

struct BadProgramCase {
    const char* name;
    const char* expectedStart;
};

class StartBackendBadProgram : public ::testing::TestWithParam<BadProgramCase> {};

TEST_P(StartBackendBadProgram, ReportsTheSystemError) {
    TempTree tree;
    const std::string name = GetParam().name;
#ifdef Q_OS_WIN
    if (name != "NotAProgram" && name != "Empty") {
        GTEST_SKIP() << "Windows has neither an execute permission nor links that ordinary users may make";
    }
#endif
    if (name == "NotExecutable") {
        tree.write("cwd/backend/backend.exe", "#!/bin/sh\nexit 0\n", false);
    } else if (name == "Empty") {
        tree.write("cwd/backend/backend.exe", QByteArray(), true);
    } else if (name == "NotAProgram") {
        tree.write("cwd/backend/backend.exe", QByteArray("\x7f\x45\x4c\x46garbage", 11), true);
    } else {
        tree.mkdirs("cwd/backend");
        tree.symlink("cwd/backend/backend.exe", "backend.exe");
    }
    ScopedWorkingDirectory cwd(tree.path("cwd"));
    ApiClient api(RawHttpResponder::unreachableUrl());
    BackendLauncher launcher(api, tree.path("fb"));

    const QString text = startFailure(launcher);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(GetParam().expectedStart))) << text.toStdString();
    EXPECT_TRUE(text.contains(tree.nativePath("cwd/backend/backend.exe"))) << text.toStdString();
#ifdef Q_OS_WIN
    // The system's own words and code, not Qt's "Process failed to start" alone.
    EXPECT_TRUE(text.contains("(OS Error: ")) << text.toStdString();
    if (name == "Empty") {
        EXPECT_TRUE(text.contains(", errno = 193)")) << text.toStdString();
    }
#endif
    EXPECT_FALSE(launcher.backendProcess().has_value());
}

INSTANTIATE_TEST_SUITE_P(Programs, StartBackendBadProgram,
                         ::testing::Values(BadProgramCase{"NotExecutable", "ProcessException: "},
                                           BadProgramCase{"NotAProgram", "ProcessException: "},
                                           BadProgramCase{"Empty", "ProcessException: "},
                                           BadProgramCase{"LinkLoop", "FileSystemException: Exists failed"}),
                         [](const auto& info) { return std::string(info.param.name); });
