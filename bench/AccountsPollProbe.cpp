// The whole client, logged in on the Accounts page against a running server, polling at its
// designed interval. Prints the process's average CPU (% of one core), its wake-ups (context
// switches of all its threads) per minute and resident memory between a warm-up and the end.
// Usage: accounts_poll_probe <api base url> <person id> <seconds> [warm-up s] [minimized]
// Run it from a directory of its own: it writes the identity file there.
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "screens/accounts/ClientHomePage.h"
#include "ui/table/PremiumTable.h"
#include "ProcStatus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace {

// Context switches of every thread of the process, or of the UI thread alone: each is the thread
// waking up (or being preempted, which an idle process is not).
long long contextSwitches(bool uiThreadOnly = false) {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList all = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : uiThreadOnly ? QStringList{QString::number(getpid())} : all) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
    }
    return total;
}

double cpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <api base url> <person id> <seconds> [warm-up seconds]\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QByteArray person = argv[2];
    const int seconds = QByteArray(argv[3]).toInt();
    const int warmUp = argc > 4 ? QByteArray(argv[4]).toInt() : 60;
    const bool minimized = argc > 5 && QByteArray(argv[5]) == "minimized";

    QFile identity(QStringLiteral("client_profile.json"));
    if (!identity.open(QIODevice::WriteOnly) ||
        identity.write("{\"id\":" + person + ",\"name\":\"Bench\",\"username\":\"bench\"}") < 0) {
        std::fprintf(stderr, "cannot write client_profile.json\n");
        return 1;
    }
    identity.close();

    SwitcherApp::Options options;
    options.apiBaseUrl = url;
    SwitcherApp root(options);
    root.resize(1200, 780);
    SwitcherApp::prepareWindow(root.windowControl());

    // Once the shell has its settings, open the Accounts page.
    int polls = 0;
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
        auto* shell = root.findChild<HomeShell*>();
        if (shell && shell->settingsLoaded() && shell->profile()) {
            shell->onSelect(1);
            opener.stop();
            if (auto* page = root.findChild<ClientHomePage*>()) {
                QObject::connect(page, &ClientHomePage::pollFinished, [&polls] { ++polls; });
            }
            if (minimized) {
                root.windowControl().minimize();
            }
        }
    });
    opener.start(50);

    double cpuAtWarmUp = 0;
    long rssAtWarmUp = 0;
    long long switchesAtWarmUp = 0;
    long long uiSwitchesAtWarmUp = 0;
    int pollsAtWarmUp = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(warmUp * 1000, [&] {
        cpuAtWarmUp = cpuSeconds();
        rssAtWarmUp = residentKiB();
        switchesAtWarmUp = contextSwitches();
        uiSwitchesAtWarmUp = contextSwitches(true);
        pollsAtWarmUp = polls;
        clock.restart();
        auto* table = root.findChild<PremiumTable*>(QStringLiteral("accountsTable"));
        std::printf("after %d s: %d rows, RSS %.1f MB\n", warmUp, table ? table->rowCount() : -1,
                    double(rssAtWarmUp) / 1024.0);
        std::fflush(stdout);
    });
    QTimer::singleShot((warmUp + seconds) * 1000, [&] {
        const double wall = double(clock.nsecsElapsed()) / 1e9;
        const long rss = residentKiB();
        std::printf("after %d s more: CPU %.3f %% of one core, %.1f wake-ups a minute, RSS %.1f MB (growth "
                    "%+.1f MB)\n",
                    seconds, 100.0 * (cpuSeconds() - cpuAtWarmUp) / wall,
                    double(contextSwitches() - switchesAtWarmUp) * 60.0 / wall, double(rss) / 1024.0,
                    double(rss - rssAtWarmUp) / 1024.0);
        const int pollsDone = polls - pollsAtWarmUp;
        std::printf("UI thread: %.1f wake-ups a minute, %d polls, %.1f wake-ups a poll\n",
                    double(contextSwitches(true) - uiSwitchesAtWarmUp) * 60.0 / wall, pollsDone,
                    pollsDone > 0 ? double(contextSwitches(true) - uiSwitchesAtWarmUp) / pollsDone : 0.0);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
