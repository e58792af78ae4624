/*
 * Exercises saving, loading and clearing a ClientProfile kept as client_profile.json in the
 * current working directory. The ProfileStore fixture makes a temporary tree the working
 * directory, so the profile's static functions, which take no path, act inside it. Loading reports
 * whatever it can't use as no profile and leaves the entry in place, whereas save and clear report
 * failures that failureOf turns into optional text, with nullopt for success. The working
 * directory is state of the whole process, so the tests that change it do so through scoped
 * objects.
 */
#include "api/ClientProfile.h"
#include "api/Failure.h"

#include "support/TaskOutcome.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QList>

#include <gtest/gtest.h>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString fileName = QStringLiteral("client_profile.json");

// Members are built in the order they are declared, so tree has to stand before cwd, whose
// initializer asks it for its root. Destruction runs the other way round, which ends cwd while the
// tree still exists.
class ProfileStore : public ::testing::Test {
protected:
    TempTree tree;
    ScopedWorkingDirectory cwd{tree.root()};

    // Runs the event loop until the task is done, so that the tests can treat the load as a plain
    // call.
    std::optional<ClientProfile> load() { return QCoro::waitFor(ClientProfile::load()); }
};

TEST_F(ProfileStore, FileIsInTheCurrentWorkingDirectory) {
    EXPECT_EQ(ClientProfile::file(), QDir::toNativeSeparators(tree.root()) + QDir::separator() + fileName);
    const QString other = tree.mkdirs(QStringLiteral("elsewhere"));
    // The path must follow the working directory at the time of the call; one worked out once and
    // kept would still name the first folder here.
    ScopedWorkingDirectory moved(other);
    EXPECT_EQ(ClientProfile::file(), QDir::toNativeSeparators(other) + QDir::separator() + fileName);
}

TEST_F(ProfileStore, SavesCompactUtf8WithoutBomOrNewline) {
    // The smallest 64-bit id is written as a subtraction because 9223372036854775808 does not fit
    // a signed 64-bit literal before the minus applies. Characters beyond ASCII are stored as
    // UTF-8 bytes, C3 AB for the e with diaeresis, while the quote and the line feed are escaped.
    // The rows save over one another, so the shorter second text also shows that no tail of the
    // first remains.
    const QList<std::pair<ClientProfile, QByteArray>> cases{
        {{7, "A", "b"}, R"({"id":7,"name":"A","username":"b"})"},
        {{0, "", ""}, R"({"id":0,"name":"","username":""})"},
        {{-9223372036854775807 - 1, QStringLiteral("Zo\u00EB \"Q\"\n"), QStringLiteral("\u65E5")},
         "{\"id\":-9223372036854775808,\"name\":\"Zo\xC3\xAB \\\"Q\\\"\\n\",\"username\":\"\xE6\x97\xA5\"}"},
    };
    for (const auto& [profile, bytes] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_EQ(failureOf(profile.save()), std::nullopt);
        EXPECT_EQ(tree.read(fileName), bytes);
        EXPECT_EQ(load(), profile);
    }
    // Replaced whole, and nothing left beside it.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{fileName});
}

// What stands under the profile's name: a file with the row's content, or an entry that is no
// file at all. Loading must not wait on it or read it without end.
enum class Entry { File, Fifo, DevZeroLink };

// The entry kind comes last with a default, so rows for plain files can leave it out. For the
// other kinds the content is not used.
struct LoadCase {
    QByteArray content;
    std::optional<ClientProfile> expected;
    Entry entry = Entry::File;
};

// A failed ASSERT in here returns from this helper only; the calling loop goes on with its row.
// Where there is no mkfifo the Fifo case creates nothing, and the table has no such row there.
void makeEntry(const TempTree& tree, const LoadCase& c) {
    switch (c.entry) {
    case Entry::File:
        tree.write(fileName, c.content);
        break;
    case Entry::Fifo:
#ifdef Q_OS_UNIX
        ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path(fileName)).constData(), 0600), 0);
#endif
        break;
    case Entry::DevZeroLink:
        tree.symlink(fileName, QStringLiteral("/dev/zero"));
        break;
    }
}

// Checks the entry without opening anything that could block: the file is read back, but the FIFO
// and the link are judged by their type or target alone.
void expectEntryUnchanged(const TempTree& tree, const LoadCase& c) {
    const std::filesystem::path path(tree.path(fileName).toStdU16String());
    switch (c.entry) {
    case Entry::File:
        EXPECT_EQ(tree.read(fileName), c.content);
        break;
    case Entry::Fifo:
        // symlink_status looks at the entry itself and does not open it; opening a FIFO to read
        // would wait for a writer.
        EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(path)));
        break;
    case Entry::DevZeroLink:
        EXPECT_EQ(QFileInfo(tree.path(fileName)).symLinkTarget(), QStringLiteral("/dev/zero"));
        break;
    }
}

TEST_F(ProfileStore, UnreadableFilesLoadAsNoneAndStay) {
    // The members name and username may be missing and are then empty, but a present one of the
    // wrong kind spoils the whole profile, and so does an id of "7" or 7.0. The object {"id":7} is
    // 8 bytes long, so padding of kMaxFileSize - 8 reaches the limit exactly and kMaxFileSize - 7
    // goes one byte over. The length 9 passed with the same object keeps the zero byte after it.
    const QList<LoadCase> cases{
        {R"({"id":7})", ClientProfile{7, {}, {}}},
        {" {\"id\":7,\"name\":\"A\"}\n", ClientProfile{7, "A", {}}},
        {R"({"id":7,"role":"admin","name":"A","username":"b"})", ClientProfile{7, "A", "b"}},
        {R"({"id":"7"})", std::nullopt},
        {R"({"id":7.0})", std::nullopt},
        {R"({"name":null,"username":3})", std::nullopt},
        {"[]", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {"{\"id\":7", std::nullopt},
        {"{\"id\":7,\"name\":\"\xFF\"}", std::nullopt},
        {"{\"id\":7,\"name\":\"caf\xE9\"}", std::nullopt},
        {QByteArray(100000, '['), std::nullopt},
        {QByteArray("{\"id\":7}\0", 9), std::nullopt},
        // Padded to the largest size read, and one byte past it.
        {R"({"id":7})" + QByteArray(ClientProfile::kMaxFileSize - 8, ' '), ClientProfile{7, {}, {}}},
        {R"({"id":7})" + QByteArray(ClientProfile::kMaxFileSize - 7, ' '), std::nullopt},
        // Well within the size, but nested deeper than any reader follows.
        {R"({"id":7,"x":)" + QByteArray(600, '[') + QByteArray(600, ']') + "}", std::nullopt},
#ifdef Q_OS_UNIX
        // A FIFO without a writer, and a device that reports no size and never ends.
        {{}, std::nullopt, Entry::Fifo},
        {{}, std::nullopt, Entry::DevZeroLink},
#endif
    };
    for (const LoadCase& c : cases) {
        // Cut to 60 bytes because some rows are as large as the limit or hold 100000 brackets,
        // which would flood the output of a failure.
        SCOPED_TRACE(c.entry == Entry::File   ? c.content.left(60).toStdString()
                     : c.entry == Entry::Fifo ? "FIFO"
                                              : "link to /dev/zero");
        // The entry of the row before has to go first: mkfifo fails on a name that is taken.
        // Removing a link removes the link itself, not the device it points to.
        QFile::remove(tree.path(fileName));
        makeEntry(tree, c);
        EXPECT_EQ(load(), c.expected);
        expectEntryUnchanged(tree, c);
    }
}

TEST_F(ProfileStore, FileWithoutReadPermissionLoadsAsNone) {
    const QString path = tree.write(fileName, R"({"id":7})");
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    // Permissions do not stop a privileged user such as root from reading. Opening the file
    // directly shows whether the setup has any effect, and the test is skipped if it has none.
    if (QFile(path).open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "this user reads any file";
    }
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ProfileStore, ExtraMembersAreGoneAfterTheNextSave) {
    // The unknown members stand both before and after the known ones, and the load must accept
    // them for the save below to have something to write.
    tree.write(fileName, R"({"role":"admin","id":3,"name":"N","username":"u","x":[1]})");
    const auto profile = load();
    ASSERT_TRUE(profile.has_value());
    ASSERT_EQ(failureOf(profile->save()), std::nullopt);
    EXPECT_EQ(tree.read(fileName), R"({"id":3,"name":"N","username":"u"})");
}

TEST_F(ProfileStore, NoFileAndOtherWorkingDirectory) {
    EXPECT_EQ(load(), std::nullopt);
    ASSERT_EQ(failureOf(ClientProfile{5, "A", "a"}.save()), std::nullopt);
    {
        // Lasts to the end of the inner block. Clearing in this folder succeeds with nothing to
        // delete, and the load after the block shows that the first folder's profile was not
        // touched.
        ScopedWorkingDirectory moved(tree.mkdirs(QStringLiteral("other")));
        EXPECT_EQ(load(), std::nullopt);
        EXPECT_EQ(failureOf(ClientProfile::clear()), std::nullopt);
    }
    EXPECT_EQ(load(), (ClientProfile{5, "A", "a"}));
}

TEST_F(ProfileStore, ClearDeletesTheFile) {
    ASSERT_EQ(failureOf(ClientProfile{5, "A", "a"}.save()), std::nullopt);
    EXPECT_EQ(failureOf(ClientProfile::clear()), std::nullopt);
    EXPECT_FALSE(tree.exists(fileName));
    EXPECT_EQ(failureOf(ClientProfile::clear()), std::nullopt); // nothing to delete
}

// A folder under the file's name counts as no profile when loading, but it is a failure for save
// and for clear. Both compare only the start of the text, which leaves the rest of the wording
// free. The folder must survive both calls.
TEST_F(ProfileStore, DirectoryInThePlaceOfTheFile) {
    tree.mkdirs(fileName);
    EXPECT_EQ(load(), std::nullopt);
    const auto saved = failureOf(ClientProfile{5, "A", "a"}.save());
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->startsWith(QStringLiteral("FileSystemException: Cannot "))) << saved->toStdString();
    const auto cleared = failureOf(ClientProfile::clear());
    ASSERT_TRUE(cleared.has_value());
    EXPECT_TRUE(cleared->startsWith(QStringLiteral("FileSystemException: Cannot delete file")))
        << cleared->toStdString();
    EXPECT_TRUE(QFileInfo(tree.path(fileName)).isDir());
}

TEST_F(ProfileStore, DeletedWorkingDirectoryNeverWritesElsewhere) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows does not delete a folder that a process has as its working directory";
#endif
    const QString doomed = tree.mkdirs(QStringLiteral("doomed"));
    // An empty folder name joined to a separator and the file name gives exactly this path, at the
    // root of the file system.
    const QString rootFile = QStringLiteral("/client_profile.json");
    // Without this check a file that was there before would make the later expectation fail for
    // the wrong reason, and the cleanup at the end would delete it.
    ASSERT_FALSE(QFile::exists(rootFile));
    // The move comes before the removal, since a process can stay in a deleted folder but can't
    // enter one.
    ScopedWorkingDirectory moved(doomed);
    ASSERT_TRUE(QDir(doomed).removeRecursively());
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(failureOf(ClientProfile{5, "A", "a"}.save()).has_value());
    EXPECT_FALSE(QFile::exists(rootFile));
    // The expectation above does not stop the test, so a file that was wrongly written is still
    // cleared away.
    QFile::remove(rootFile);
}

} // namespace

#ifdef Q_OS_UNIX
// A file that is swapped for a FIFO just before it is opened (the moment a check of its type
// before the open would miss): the load does not wait for a writer, and finds no profile.
TEST_F(ProfileStore, AFileSwappedForAFifoBeforeTheOpenDoesNotBlock) {
    const QString path = tree.write(fileName, R"({"id":7})");
    // Both flags are shared between the test's thread and the watchdog, hence atomic.
    std::atomic<bool> loading = true;
    std::atomic<bool> blocked = false;
    // Were the open to wait for a writer, this one comes after a while and lets it go.
    std::thread watchdog([&] {
        // Waits about three seconds, 300 rounds of 10 ms, and leaves early once the load is done.
        for (int i = 0; i < 300 && loading; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (loading) {
            blocked = true;
            // Opening the write end releases a reader stuck in its open, so the test can fail
            // instead of hanging. With O_NONBLOCK this open can't hang either: if nobody is
            // reading, it fails and returns a negative number.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    });
    // The function given to load makes the swap. Its ASSERT returns from the lambda only, and the
    // load continues after it.
    const std::optional<ClientProfile> loaded = QCoro::waitFor(ClientProfile::load([&path] {
        QFile::remove(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }));
    // Must precede the join; otherwise the watchdog would wait out its full time and count the
    // load as blocked.
    loading = false;
    watchdog.join();
    EXPECT_FALSE(blocked) << "the open waited for a writer";
    EXPECT_EQ(loaded, std::nullopt);
    EXPECT_TRUE(QFileInfo(path).exists()) << "the entry is left as it is";
}
#endif
