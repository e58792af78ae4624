// Another local user listens, before the client starts, where the client would look for its
// running instance. The real client must not hand over to that listener: it shows its window
// all the same. Needs root, to act as a second user (nobody) through setpriv. The clients run in
// a network namespace of their own, where nothing answers at the built-in server address, so the
// test never depends on that port being free on the machine.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// The other user and the folders of one case: a workspace the client starts in, with a backend
// that only leaves a mark, and the client's temporary and runtime folders.
class Tree {
public:
    explicit Tree(const passwd& other)
        : m_other(other) {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        root = QFileInfo(m_dir.path()).canonicalFilePath();
        temp = folder(root + "/tmp", 0, 01777);
        workspace = root + "/ws";
        QDir().mkpath(workspace + "/client_app");
        QDir().mkpath(workspace + "/backend");
        QFile backend(workspace + "/backend/backend.exe");
        if (backend.open(QIODevice::WriteOnly)) {
            backend.write("#!/bin/sh\n: > \"$TARVIK_SWITCHER_BASE/started\"\n");
        }
        backend.close();
        backend.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ownName = SingleInstance::nameFor(QString::number(::geteuid()), workspace);
        ownFolder = temp + "/tarvik-client-" + QString::number(::geteuid());
    }
    ~Tree() {
        if (heldLock >= 0) {
            ::close(heldLock);
        }
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // A folder owned by uid (0: us) with the given mode.
    QString folder(const QString& path, uid_t uid, mode_t mode) const {
        const QByteArray native = QFile::encodeName(path);
        ::mkdir(native.constData(), 0700);
        if (uid != 0 && ::chown(native.constData(), uid, m_other.pw_gid) != 0) {
            ADD_FAILURE() << "chown " << native.constData();
        }
        ::chmod(native.constData(), mode);
        return path;
    }
    QString otherUsersFolder(const QString& path) const { return folder(path, m_other.pw_uid, 0700); }

    QString root, temp, workspace, ownName, ownFolder;
    int heldLock = -1;

private:
    QTemporaryDir m_dir;
    const passwd& m_other;
};

struct Squat {
    const char* situation;
    // Prepares the tree; answers the client's runtime folder (empty: none) and adds to the
    // places the other user listens at.
    std::function<QString(Tree&, QStringList& squatAt)> prepare;
    // Runs once the other user listens.
    std::function<void(Tree&)> then;
    // Only the last line of defence lets the client connect before it turns away.
    bool mayConnect = false;
    // Whether the client found a place of its own, so that a later start hands over to it.
    bool listens = true;
};

void PrintTo(const Squat& squat, std::ostream* out) {
    *out << squat.situation;
}

QString nameOfUs() {
    const passwd* us = ::getpwuid(::geteuid());
    return us ? QString::fromLocal8Bit(us->pw_name) : QString();
}

class SingleInstanceSquat : public ::testing::TestWithParam<Squat> {};

} // namespace

TEST_P(SingleInstanceSquat, TheClientStillShowsItsWindow) {
    const passwd* other = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0 || !other || setpriv.isEmpty() || unshare.isEmpty()) {
        GTEST_SKIP() << "needs root, a user 'nobody', setpriv and unshare to act as a second local user";
    }
    if (QProcess::execute(unshare, {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("true")}) != 0) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    Tree tree(*other);
    // Where the client used to listen: the shared temporary folder, under a name anyone can
    // compute. Every case squats there too.
    QStringList squatAt{tree.temp + QLatin1Char('/') + SingleInstance::nameFor(nameOfUs(), tree.workspace)};
    const QString runtime = GetParam().prepare(tree, squatAt);

    QProcess squatter;
    squatter.setProgram(setpriv);
    squatter.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(other->pw_uid),
                                      QStringLiteral("--regid=%1").arg(other->pw_gid), "--clear-groups", "--",
                                      QStringLiteral(TARVIK_SINGLE_INSTANCE_SQUATTER)} +
                          squatAt);
    squatter.start();
    QByteArray said;
    const auto squatterSays = [&](const QByteArray& line) {
        said += squatter.readAllStandardOutput();
        return said.split('\n').contains(line);
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return squatterSays("squatting") || squatter.state() == QProcess::NotRunning; }, 10000));
    if (!squatterSays("squatting")) {
        GTEST_SKIP() << "the other user's listener did not start: " << said.toStdString()
                     << squatter.readAllStandardError().toStdString();
    }
    if (GetParam().then) {
        GetParam().then(tree);
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tree.temp);
    environment.insert(QStringLiteral("USER"), nameOfUs());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty()) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    const auto start = [&](QProcess& client) {
        client.setProcessEnvironment(environment);
        client.setWorkingDirectory(tree.workspace + "/client_app");
        // unshare becomes the client: the process is the client itself.
        client.setProgram(unshare);
        client.setArguments({QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral(TARVIK_CLIENT_BINARY)});
        client.start();
    };
    QProcess client;
    start(client);
    // The window is up once the boot runs: it starts the workspace's backend, which leaves its mark.
    const QString started = tree.workspace + "/started";
    static_cast<void>(QTest::qWaitFor(
        [&] { return QFile::exists(started) || client.state() == QProcess::NotRunning; }, 20000));
    const bool shown = QFile::exists(started);
    const bool left = client.state() == QProcess::NotRunning;
    // Despite the other user, a later start of ours finds this one and leaves.
    QProcess later;
    if (shown && !left && GetParam().listens) {
        start(later);
        EXPECT_TRUE(later.waitForFinished(10000)) << "a later start did not hand over";
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(client.state(), QProcess::Running);
    }
    later.kill();
    later.waitForFinished(5000);
    client.kill();
    client.waitForFinished(5000);
    squatter.kill();
    squatter.waitForFinished(5000);
    said += squatter.readAllStandardOutput();

    EXPECT_FALSE(left) << "the client left (exit code " << client.exitCode() << ") without a window";
    EXPECT_TRUE(shown) << "the client did not reach its boot";
    EXPECT_FALSE(said.split('\n').contains("raise")) << "the other user was asked to come forward";
    if (!GetParam().mayConnect) {
        EXPECT_FALSE(said.split('\n').contains("connected")) << "the client knocked at the other user's door";
    }
}

INSTANTIATE_TEST_SUITE_P(
    AnotherUser, SingleInstanceSquat,
    ::testing::Values(
        Squat{"at the shared temporary name", [](Tree&, QStringList&) { return QString(); }, {}},
        Squat{"in our own folder, made first by the other user",
              [](Tree& tree, QStringList& squatAt) {
                  squatAt << tree.otherUsersFolder(tree.ownFolder) + QLatin1Char('/') + tree.ownName;
                  return QString();
              },
              {},
              false,
              false},
        Squat{"in a runtime folder of the other user",
              [](Tree& tree, QStringList& squatAt) {
                  const QString runtime = tree.otherUsersFolder(tree.root + "/run");
                  squatAt << runtime + QLatin1Char('/') + tree.ownName;
                  return runtime;
              },
              {}},
        Squat{"in a runtime folder anyone may write to",
              [](Tree& tree, QStringList& squatAt) {
                  const QString runtime = tree.folder(tree.root + "/run", 0, 0777);
                  squatAt << runtime + QLatin1Char('/') + tree.ownName;
                  return runtime;
              },
              {}},
        // Cannot happen without our help: the other user's endpoint moved into our own folder,
        // and its lock held, as if that listener were our instance.
        Squat{"in our own folder, with the lock held",
              [](Tree& tree, QStringList& squatAt) {
                  tree.folder(tree.ownFolder, 0, 0700);
                  squatAt << tree.otherUsersFolder(tree.root + "/open") + QLatin1Char('/') + tree.ownName;
                  return QString();
              },
              [](Tree& tree) {
                  const QString endpoint = tree.ownFolder + QLatin1Char('/') + tree.ownName;
                  ASSERT_TRUE(QFile::rename(tree.root + "/open/" + tree.ownName, endpoint));
                  tree.heldLock = ::open(QFile::encodeName(endpoint + ".lock").constData(),
                                         O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                  ASSERT_GE(tree.heldLock, 0);
                  ASSERT_EQ(::flock(tree.heldLock, LOCK_EX | LOCK_NB), 0);
              },
              true, false}),
    [](const ::testing::TestParamInfo<Squat>& info) {
        QString name = QString::fromLatin1(info.param.situation);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("_"));
        return name.toStdString();
    });
