// Another user's listener, for the single-instance test: it listens at every endpoint it is
// given (anyone may connect) and holds each endpoint's lock where it can, as an instance would.
// It says "squatting" once all are in place, "connected" for every connection and "raise" for
// every raise request it receives.
//   single_instance_squatter <endpoint>...
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString endpoint = QString::fromLocal8Bit(argv[i]);
        auto* server = new QLocalServer(&app);
        server->setSocketOptions(QLocalServer::WorldAccessOption);
        if (!server->listen(endpoint)) {
            std::printf("cannot listen at %s: %s\n", argv[i], qPrintable(server->errorString()));
            return 1;
        }
        // Best effort, and never released: the descriptor stays open until the process ends.
        const int lock = ::open(QFile::encodeName(endpoint + QStringLiteral(".lock")).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock >= 0) {
            ::flock(lock, LOCK_EX | LOCK_NB);
        }
        QObject::connect(server, &QLocalServer::newConnection, server, [server] {
            while (QLocalSocket* socket = server->nextPendingConnection()) {
                say("connected");
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    while (socket->canReadLine()) {
                        if (socket->readLine().trimmed() == "raise") {
                            say("raise");
                        }
                    }
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    say("squatting");
    return QCoreApplication::exec();
}
