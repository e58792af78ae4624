#include "app/SingleInstance.h"

#include <QCoro/QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

const QByteArray kRaise = "raise\n";
// A running instance answers at once; a name nobody listens on fails at once too.
constexpr auto kConnectTimeout = 1000ms;

} // namespace

QString SingleInstance::nameFor(const QString& user, const QString& workspaceRoot) {
    const QByteArray key = user.toUtf8() + '\n' + workspaceRoot.toUtf8();
    return QStringLiteral("tarvik-client-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

QString SingleInstance::currentUser() {
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(variable);
        if (!user.isEmpty()) {
            return user;
        }
    }
    return QDir::homePath();
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name)) {
    // Only this user may knock.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QCoro::Task<bool> SingleInstance::handOverOrListen(std::function<void()> onRaise) {
    m_onRaise = std::move(onRaise);
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(m_name);
        if (co_await qCoro(socket.get()).waitForConnected(kConnectTimeout)) {
            socket->write(kRaise);
            co_await qCoro(socket.get()).waitForBytesWritten(kConnectTimeout);
            socket->disconnectFromServer();
            co_return true;
        }
    }
    // Nobody answered: a name still there was left by an instance that crashed.
    QLocalServer::removeServer(m_name);
    m_server.listen(m_name);
    co_return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        const auto read = [this, socket] {
            // Only the one request, and only a line of it.
            if (socket->canReadLine()) {
                const bool raise = socket->readLine(64) == kRaise;
                socket->disconnectFromServer();
                if (raise && m_onRaise) {
                    m_onRaise();
                }
            } else if (socket->bytesAvailable() > 64) {
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, read);
        // The request may have come with the connection.
        read();
    }
}
