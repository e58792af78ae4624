// The whole client, logged in against a running server, for a long time: the Accounts page polls
// every 100 ms and the chat refreshes every 60 ms while the window cycles through Security,
// Accounts, Chat and Settings every few seconds. Reports, after a warm-up and at the end: RSS,
// open file descriptors, live QObjects under the window, active timers, and the longest time the
// UI thread went without handling its events.
// Usage: soak_probe <api base url> <person id> <minutes> [warm-up seconds]
// Run it from a directory of its own: it writes the identity file there.
#include "app/HomeShell.h"
#include "app/SwitcherApp.h"
#include "ProcStatus.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

qsizetype openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

struct Census {
    qsizetype objects = 0;
    qsizetype timers = 0;
};

// Every QObject under the window and every timer registered for one of them.
Census census(QObject* root) {
    Census counted;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto visit = [&](QObject* object) {
        ++counted.objects;
        counted.timers += dispatcher->registeredTimers(object).size();
    };
    visit(root);
    for (QObject* object : root->findChildren<QObject*>()) {
        visit(object);
    }
    return counted;
}

void report(const char* when, QObject* root, qint64 longestStall) {
    const Census counted = census(root);
    std::printf("%-10s RSS %.1f MB, %lld descriptors, %lld objects, %lld timers, longest stall %lld ms\n",
                when, double(residentKiB()) / 1024.0, static_cast<long long>(openDescriptors()),
                static_cast<long long>(counted.objects), static_cast<long long>(counted.timers),
                static_cast<long long>(longestStall));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <api base url> <person id> <minutes> [warm-up seconds]\n", argv[0]);
        return 2;
    }
    const QByteArray person = argv[2];
    const int minutes = QByteArray(argv[3]).toInt();
    const int warmUp = argc > 4 ? QByteArray(argv[4]).toInt() : 60;
    QFile identity(QStringLiteral("client_profile.json"));
    if (!identity.open(QIODevice::WriteOnly) ||
        identity.write("{\"id\":" + person + ",\"name\":\"Soak\",\"username\":\"soak\"}") < 0) {
        std::fprintf(stderr, "cannot write client_profile.json\n");
        return 1;
    }
    identity.close();

    SwitcherApp::Options options;
    options.apiBaseUrl = QString::fromLocal8Bit(argv[1]);
    options.shell.pollInterval = 100ms;
    options.shell.chatRefreshInterval = 60ms;
    options.trayIcon = nullptr;
    SwitcherApp root(options);
    root.resize(1200, 780);
    SwitcherApp::prepareWindow(root.windowControl());

    // Security, Accounts, Chat, Settings, and round again.
    int page = 0;
    QTimer cycle;
    QObject::connect(&cycle, &QTimer::timeout, [&] {
        if (auto* shell = root.findChild<HomeShell*>(); shell && shell->profile()) {
            page = (page + 1) % 4;
            shell->onSelect(page);
        }
    });
    cycle.start(3s);

    // The longest gap between two turns of the event loop, from a timer asking every 5 ms.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart() - 5); });
    ticker.start(5);

    // Half-way between two page changes, and a whole number of rounds apart: both reports see
    // the same page.
    const auto first = std::chrono::seconds(warmUp) + 1500ms;
    QTimer::singleShot(first, [&] {
        report("warm", &root, longestStall);
        longestStall = 0;
    });
    QTimer::singleShot(first + std::chrono::minutes(minutes), [&] {
        report("end", &root, longestStall);
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
