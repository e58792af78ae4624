#include "desktop/DesktopNotifier.h"

#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/TempTree.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

// Where a notification is cut: at the limit, with an ellipsis, never inside what reads as one
// character.
TEST(NotificationText, IsCutToTheLimitBetweenCharacters) {
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString fitted;
    };
    const QList<Case> cases{
        {"empty", QString(), 5, QString()},
        {"shorter", "abc", 5, "abc"},
        {"exactly the limit", "abcde", 5, "abcde"},
        {"one over", "abcdef", 5, "abcd" + ellipsis},
        {"a space before the cut", "ab  cdef", 5, "ab" + ellipsis},
        // U+1F600 is two UTF-16 units: half of it would show as a box.
        {"a pair of surrogates across the cut", QStringLiteral("abc\U0001F600xyz"), 5, "abc" + ellipsis},
        {"an accent that follows its letter", QStringLiteral("abce\u0301xyz"), 5, "abc" + ellipsis},
        {"nothing fits but the ellipsis", QStringLiteral("\U0001F600\U0001F600"), 2, ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = fitNotificationText(c.text, c.limit);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_LE(fitted.size(), c.limit);
    }
}

#ifndef Q_OS_WIN

namespace {

// A notify-send that writes each argument it gets on a line of report.
void fakeNotifySend(const TempTree& tree, const QString& report) {
    tree.write("bin/notify-send",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + report.toUtf8() +
                   ".part' && mv '" + report.toUtf8() + ".part' '" + report.toUtf8() + "'\n",
               true);
}

} // namespace

// On Linux the balloon is a freedesktop notification: notify-send, started with an argument list,
// no shell in between. The daemon reads markup in the body, so the body reaches it escaped; texts
// longer than a notification shows are cut, so that no text is too long for the command line.
TEST(DesktopNotification, StartsNotifySendWithTheTextsAsArguments) {
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* name;
        QString title;
        QString body;
        QString sentTitle;
        QString sentBody;
    };
    const QString huge(200000, QLatin1Char('x'));
    const QList<Case> cases{
        {"shell and option characters", QStringLiteral("-Ann's $HOME `id`"),
         QStringLiteral("say \"hi\"; rm -rf / \u00E9"), QStringLiteral("-Ann's $HOME `id`"),
         QStringLiteral("say \"hi\"; rm -rf / \u00E9")},
        {"markup", QStringLiteral("<b>Title</b> & co"),
         QStringLiteral("<b>Sale</b> & <a href=\"https://x.example\">go</a> <img src=\"/etc/x\"/> &amp;"),
         QStringLiteral("<b>Title</b> & co"),
         QStringLiteral("&lt;b&gt;Sale&lt;/b&gt; &amp; &lt;a href=\"https://x.example\"&gt;go&lt;/a&gt; "
                        "&lt;img src=\"/etc/x\"/&gt; &amp;amp;")},
        {"longer than a command line takes", QString(100, QLatin1Char('T')), huge,
         QString(62, QLatin1Char('T')) + ellipsis, QString(254, QLatin1Char('x')) + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const QString report = tree.path("args");
        fakeNotifySend(tree, report);
        ScopedPath path(tree.path("bin"));
        EXPECT_EQ(failureTextOf(showWindowsNotification(c.title, c.body)), QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 5000));
        EXPECT_EQ(QString::fromUtf8(tree.read("args")),
                  QStringLiteral("--app-name=Tarvik Client\n--\n") + c.sentTitle + "\n" + c.sentBody + "\n");
    }
}

// Shown means notify-send took it: started is not enough. Without a notification daemon it exits
// 1 ("Cannot autolaunch D-Bus"), and one that hangs is given up after the wait.
TEST(DesktopNotification, IsShownOnlyWhenNotifySendEndsWell) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        QByteArray script;
        const char* failure; // empty: shown
    };
    const QList<Case> cases{
        {"exits 0", "#!/bin/sh\nexit 0\n", ""},
        {"exits 1 without a daemon", "#!/bin/sh\necho 'Cannot autolaunch D-Bus' >&2\nexit 1\n",
         "ProcessException: The notification was not shown: notify-send exited with 1"},
        {"hangs", "#!/bin/sh\nexec sleep 30\n",
         "ProcessException: The notification was not shown: notify-send did not end within 300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("bin/notify-send", c.script, true);
        ScopedPath path(tree.path("bin"));
        QElapsedTimer clock;
        clock.start();
        const QString failure = failureTextOf(showWindowsNotification("t", "b", 300ms));
        if (*c.failure) {
            EXPECT_TRUE(failure.startsWith(QString::fromUtf8(c.failure))) << failure.toStdString();
        } else {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        }
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// notify-send that fails hands the notification to the fallback, as one that cannot start does.
TEST(DesktopNotification, ANotifySendThatFailsFallsBack) {
    TempTree tree;
    tree.write("bin/notify-send", "#!/bin/sh\nexit 1\n", true);
    ScopedPath path(tree.path("bin"), /*alone=*/true);
    DesktopNotifier notifier(std::chrono::milliseconds(2000));
    int handed = 0;
    notifier.setFallback([&](const QString&, const QString&) { return ++handed, true; });
    EXPECT_EQ(failureTextOf(notifier.show("t", "b")), QString());
    EXPECT_EQ(handed, 1);
}

TEST(DesktopNotification, FailsWhenTheProgramCannotBeStarted) {
    TempTree tree;
    ScopedPath path(tree.mkdirs("empty"), /*alone=*/true);
    const QString failure = failureTextOf(showWindowsNotification("t", "b"));
    EXPECT_TRUE(failure.startsWith("ProcessException: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("notify-send")) << failure.toStdString();
}

// Without notify-send, the notifier hands the notification, cut to fit, to its fallback (the tray
// icon's message); it fails only when there is none or it cannot show it either.
TEST(DesktopNotification, WithoutNotifySendTheFallbackShowsIt) {
    struct Case {
        const char* name;
        bool hasFallback;
        bool fallbackShows;
        bool fails;
    };
    const QList<Case> cases{
        {"a fallback that shows it", true, true, false},
        {"a fallback that cannot", true, false, true},
        {"no fallback", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        ScopedPath path(tree.mkdirs("empty"), /*alone=*/true);
        DesktopNotifier notifier;
        QList<std::pair<QString, QString>> handed;
        if (c.hasFallback) {
            notifier.setFallback([&](const QString& title, const QString& body) {
                handed.append({title, body});
                return c.fallbackShows;
            });
        }
        const QString failure = failureTextOf(notifier.show(QString(70, QLatin1Char('T')), "A & <b>"));
        EXPECT_EQ(failure.startsWith("ProcessException: "), c.fails) << failure.toStdString();
        ASSERT_EQ(handed.size(), c.hasFallback ? 1 : 0);
        if (c.hasFallback) {
            EXPECT_EQ(handed[0].first, QString(62, QLatin1Char('T')) + QChar(0x2026));
            EXPECT_EQ(handed[0].second, "A & <b>") << "a tray message is plain text";
        }
    }
}

#endif
