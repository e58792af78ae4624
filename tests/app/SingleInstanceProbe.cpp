// One process of the single-instance test: it either hands over to a running instance, becomes
// the running one, or runs alone, and says so on standard output.
//   single_instance_probe <endpoint> [<start at, ms since 1970>]
// The lock is the endpoint's path plus ".lock". With a start time, the probe waits for that
// moment before it starts, so that several probes start together.
#include "api/Detached.h"
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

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
    SingleInstance instance({endpoint, endpoint + QStringLiteral(".lock")});
    startDetached(run(instance));
    return QCoreApplication::exec();
}
