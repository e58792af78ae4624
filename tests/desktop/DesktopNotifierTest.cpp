#include "desktop/DesktopNotifier.h"

#include "support/Await.h"
#include "support/TempTree.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN

namespace {

// Puts dir first on PATH, or alone on it, for the life of the object.
class ScopedPath {
public:
    explicit ScopedPath(const QString& dir, bool alone = false)
        : m_old(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(dir) + (alone ? QByteArray() : ":" + m_old));
    }
    ~ScopedPath() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

// On Linux the balloon is a freedesktop notification: notify-send, started with an argument list,
// no shell in between.
TEST(DesktopNotification, StartsNotifySendWithTheTextsAsArguments) {
    TempTree tree;
    const QString report = tree.path("args");
    tree.write("bin/notify-send",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + report.toUtf8() +
                   ".part' && mv '" + report.toUtf8() + ".part' '" + report.toUtf8() + "'\n",
               true);
    ScopedPath path(tree.path("bin"));
    const QString title = QStringLiteral("-Ann's $HOME `id`");
    const QString body = QStringLiteral("say \"hi\"; rm -rf / \u00E9");
    EXPECT_EQ(failureTextOf(showWindowsNotification(title, body)), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 5000));
    EXPECT_EQ(QString::fromUtf8(tree.read("args")),
              QStringLiteral("--app-name=Tarvik Client\n--\n") + title + "\n" + body + "\n");
}

TEST(DesktopNotification, FailsWhenTheProgramCannotBeStarted) {
    TempTree tree;
    ScopedPath path(tree.mkdirs("empty"), /*alone=*/true);
    const QString failure = failureTextOf(showWindowsNotification("t", "b"));
    EXPECT_TRUE(failure.startsWith("ProcessException: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("notify-send")) << failure.toStdString();
}

#endif
