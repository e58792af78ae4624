// One process of the single-instance test: it either hands over to a running instance, becomes
// the running one, or runs alone, and says so on standard output.
//   single_instance_probe <endpoint> [<start at, ms since 1970>]
// The lock is the endpoint's path plus ".lock". With a start time, the probe waits for that
// moment before it starts, so that several probes start together. A file named after the
// endpoint plus ".quit" makes it quit as the client does: it stops listening at once, then takes
// the time that TARVIK_PROBE_LINGER_MS says before it ends. TARVIK_PROBE_PATIENCE_MS shortens its
// hand-over.
#include "api/Detached.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QCoro::Task<void> run(SingleInstance& instance) {
    const SingleInstance::Start started = co_await instance.handOverOrListen([] { say("raised"); });
    switch (started) {
    case SingleInstance::Start::HandedOver:
        say("handed over");
        // Queued: the answer can come before the event loop runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        break;
    case SingleInstance::Start::Listening:
        say("listening");
        break;
    case SingleInstance::Start::Alone:
        say("alone");
        break;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        return 2;
    }
    const QString endpoint = QString::fromLocal8Bit(argv[1]);
    if (argc == 3) {
        // Sleep most of the way, then spin, so that the probes leave the line together.
        const qint64 startAt = QByteArray(argv[2]).toLongLong();
        const qint64 ahead = startAt - QDateTime::currentMSecsSinceEpoch();
        if (ahead > 5) {
            QThread::msleep(static_cast<unsigned long>(ahead - 5));
        }
        while (QDateTime::currentMSecsSinceEpoch() < startAt) {
        }
    }
    SingleInstance::Options options;
    if (const int patience = qEnvironmentVariableIntValue("TARVIK_PROBE_PATIENCE_MS"); patience > 0) {
        options.handOverPatience = std::chrono::milliseconds(patience);
    }
    SingleInstance instance({endpoint, endpoint + QStringLiteral(".lock")}, options);
    startDetached(run(instance));

    // The file "<endpoint>.quit": going, as the client goes when its window closes.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&instance, &watch, endpoint] {
        if (QFile::exists(endpoint + QStringLiteral(".quit"))) {
            watch.stop();
            instance.stopListening();
            say("quitting");
            QTimer::singleShot(qEnvironmentVariableIntValue("TARVIK_PROBE_LINGER_MS"),
                               [] { QCoreApplication::exit(0); });
        }
    });
    watch.start(10);
    return QCoreApplication::exec();
}
