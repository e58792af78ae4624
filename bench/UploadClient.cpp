// Uploads a file as the chat form through ApiClient and prints the throughput, how much the
// resident memory grew and the longest event-loop stall. Usage: bench_upload_client <api base url> <file>
#include "api/ApiClient.h"
#include "api/Failure.h"
#include "ProcStatus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

QCoro::Task<int> upload(ApiClient& api, QString path) {
    // Peak memory counts from here on.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
        clear.close();
    }
    const long rssBefore = procStatusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    // The longest time the event loop went unvisited: what a window would freeze for.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestStall = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStall = qMax(longestStall, sinceTick.restart()); });
    ticker.start(1);
    try {
        const QList<ChatMessage> messages =
            co_await api.sendChatMessage(1, QStringLiteral("voice"), QString(), path);
        (void)messages;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "upload failed: %s\n", e.what());
        co_return 1;
    }
    ticker.stop();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double megabytes = double(QFileInfo(path).size()) / 1e6;
    std::printf(
        "client  %8.1f MB/s  %6.2f s  RSS growth %.1f MB (peak %.1f MB)  longest loop stall %lld ms\n",
        megabytes / seconds, seconds, double(procStatusKiB("VmHWM:") - rssBefore) / 1024.0,
        double(procStatusKiB("VmHWM:")) / 1024.0, static_cast<long long>(longestStall));
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <api base url> <file>\n", argv[0]);
        return 2;
    }
    ApiClient api(QString::fromLocal8Bit(argv[1]));
    int result = 1;
    QTimer::singleShot(0, &app, [&] {
        upload(api, QString::fromLocal8Bit(argv[2])).then([&](int code) {
            result = code;
            app.quit();
        });
    });
    app.exec();
    return result;
}
