/*
 * Checks that temporary files are kept in a folder only this user can enter, even where everyone
 * may write to the parent. The folder is prepared first and files are then created inside it. Both
 * steps must throw when something unsuitable already holds the name, and must leave that thing
 * unchanged. Each case plants an obstacle in a fresh tree, makes the call, and inspects the file
 * system afterwards. Systems other than Unix get a single check that the given folder is used as
 * it is.
 */
#include "desktop/PrivateFolder.h"

#include "support/FileNode.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Node = FileNode;

// The shared temporary folder as Linux has it: anyone may add to it.
struct SharedTemp {
    // The leading 1 is the sticky bit: anyone may create entries, but users cannot remove or
    // rename those of others. The member temp exists before this body runs, although it is
    // declared below.
    SharedTemp() { ::chmod(QFile::encodeName(temp.root()).constData(), 01777); }
    QString folder() const { return PrivateFolder::pathUnder(temp.root()); }
    TempTree temp;
};

// Turns a throw into a result that can be compared. Anything not derived from std::exception
// passes through and fails the test.
bool refused(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

} // namespace

TEST(PrivateFolder, IsMadeForThisUserAloneAndFoundAgain) {
    SharedTemp shared;
    // The name ends in the effective user id, so user 1000 gets tarvik-1000 and users sharing the
    // parent do not collide.
    EXPECT_EQ(shared.folder(), shared.temp.root() + QStringLiteral("/tarvik-%1").arg(::geteuid()));
    const QString made = PrivateFolder::prepare(shared.temp.root());
    EXPECT_EQ(made, shared.folder());
    const std::optional<Node> node = nodeAt(made);
    ASSERT_TRUE(node.has_value());
    EXPECT_TRUE(node->dir);
    EXPECT_EQ(node->owner, ::geteuid());
    EXPECT_EQ(node->mode, 0700u);
    // The next run finds it as it left it.
    EXPECT_EQ(PrivateFolder::prepare(shared.temp.root()), made);
    // An empty parent is refused.
    EXPECT_TRUE(refused([] { PrivateFolder::prepare(QString()); }));
}

// Whatever else is found under the folder's name is refused and left as it is.
TEST(PrivateFolder, RefusesWhatOthersCouldReachInto) {
    struct Case {
        const char* name;
        // Puts something under the folder's name; false when this user cannot.
        std::function<bool(const SharedTemp&)> plant;
    };
    // Returns a planter for one mode. The mode is captured by value because the inner function
    // outlives this call.
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const SharedTemp& shared) {
            const QByteArray name = QFile::encodeName(shared.folder());
            // The mode given to mkdir is reduced by the process's umask; chmod then sets exactly
            // the bits the case is about.
            return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), mode) == 0;
        };
    };
    const QList<Case> cases{
        {"readable by the group", folderWithMode(0750)},
        {"open to others", folderWithMode(0703)},
        {"others may pass through", folderWithMode(0701)},
        {"a link to a private folder",
         [](const SharedTemp& shared) {
             // The target is itself private, so the link is the only ground for refusal.
             const QString target = shared.temp.mkdirs(QStringLiteral("elsewhere"));
             ::chmod(QFile::encodeName(target).constData(), 0700);
             return QFile::link(target, shared.folder());
         }},
        {"a file",
         [](const SharedTemp& shared) {
             QFile file(shared.folder());
             return file.open(QIODevice::WriteOnly);
         }},
        {"someone else's folder",
         [](const SharedTemp& shared) {
             // Only the superuser can give a folder away.
             const QByteArray name = QFile::encodeName(shared.folder());
             // The mode is private here, which leaves the owner as the only thing wrong. For an
             // ordinary user chown fails, and the loop skips the case.
             return ::mkdir(name.constData(), 0700) == 0 && ::chown(name.constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parent for each case, since the folder's name is the same in all of them.
        SharedTemp shared;
        if (!c.plant(shared)) {
            std::cout << "  (" << c.name << ": not possible for this user)\n";
            continue;
        }
        // Taken before the call, to show that a refusal does not repair the mode, change the owner
        // or replace a link.
        const std::optional<Node> before = nodeAt(shared.folder());
        ASSERT_TRUE(before.has_value());
        EXPECT_TRUE(refused([&] { PrivateFolder::prepare(shared.temp.root()); }));
        const std::optional<Node> after = nodeAt(shared.folder());
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->mode, before->mode);
        EXPECT_EQ(after->owner, before->owner);
        EXPECT_EQ(after->link, before->link);
    }
}

// A file is made new, for its owner alone; nothing found under its name is written through or
// reused, a link to a file that does not exist yet included.
TEST(PrivateFolder, CreatesOnlyNewFilesForTheirOwner) {
    struct Case {
        const char* name;
        // Puts something under the name; the file a link points to, if any.
        std::function<QString(const QString& path, const TempTree& elsewhere)> plant;
    };
    const QList<Case> cases{
        {"nothing", [](const QString&, const TempTree&) { return QString(); }},
        {"a file",
         [](const QString& path, const TempTree&) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("earlier");
             return QString();
         }},
        {"a link to a file",
         [](const QString& path, const TempTree& elsewhere) {
             const QString target = elsewhere.write(QStringLiteral("victim"), "earlier");
             QFile::link(target, path);
             return target;
         }},
        {"a link to nothing yet",
         [](const QString& path, const TempTree& elsewhere) {
             // The target is never created here. Opening the link for writing in the usual way
             // would create it, which the last checks rule out.
             const QString target = elsewhere.path(QStringLiteral("made-through-the-link"));
             QFile::link(target, path);
             return target;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedTemp shared;
        TempTree elsewhere;
        const QString folder = PrivateFolder::prepare(shared.temp.root());
        const QString path = folder + QStringLiteral("/tarvik-image-1.png");
        const QString target = c.plant(path, elsewhere);
        // For a link to nothing, nodeAt has to describe the link itself; QFile::exists follows
        // links and would report nothing there.
        const bool planted = nodeAt(path).has_value();
        const QByteArray targetBefore =
            target.isEmpty() ? QByteArray() : elsewhere.read(QStringLiteral("victim"));

        // Stays null when create throws, because the assignment is then never reached.
        std::unique_ptr<QFile> file;
        const bool failed = refused([&] { file = PrivateFolder::create(path); });
        EXPECT_EQ(failed, planted);
        if (!planted) {
            ASSERT_TRUE(file && file->isOpen());
            EXPECT_EQ(file->write("picture"), 7);
            // Closing flushes the buffered bytes, so that the second handle below can read them.
            file->close();
            const std::optional<Node> node = nodeAt(path);
            ASSERT_TRUE(node.has_value());
            EXPECT_TRUE(node->file);
            // Only the owner may read and write, and no one may execute.
            EXPECT_EQ(node->mode, 0600u);
            EXPECT_EQ(node->owner, ::geteuid());
            QFile back(path);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), "picture");
            continue;
        }
        // Nothing was written anywhere.
        EXPECT_EQ(nodeAt(path)->link, !target.isEmpty());
        // With a link, both outcomes are checked: an existing target keeps its content, and a
        // missing one is still missing. Without one, the planted file itself must still hold its
        // first content.
        if (!target.isEmpty()) {
            EXPECT_EQ(elsewhere.read(QStringLiteral("victim")), targetBefore);
            EXPECT_EQ(QFileInfo::exists(elsewhere.path(QStringLiteral("made-through-the-link"))), false);
        } else {
            QFile back(path);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), "earlier");
        }
    }
}

#else

TEST(PrivateFolder, IsTheUsersOwnTemporaryFolderElsewhere) {
    TempTree temp;
    EXPECT_EQ(PrivateFolder::prepare(temp.root()), temp.root());
}

#endif
