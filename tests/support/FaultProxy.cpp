#include "support/FaultProxy.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Builds a raw HTTP reply; an empty contentType leaves that header out. A non-negative announced
// replaces the true length: TruncatedJson announces 40 bytes but sends 12, so the client sees the
// connection close 28 bytes early.
QByteArray reply(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body,
                 qsizetype announced = -1) {
    QByteArray head = statusLine + "\r\n";
    if (!contentType.isEmpty()) {
        head += "content-type: " + contentType + "\r\n";
    }
    head += "content-length: " + QByteArray::number(announced < 0 ? body.size() : announced) +
            "\r\nconnection: close\r\n\r\n";
    return head + body;
}

// One forwarded exchange; owns both connections and goes with them.
class Tunnel : public QObject {
public:
    Tunnel(QTcpSocket* client, quint16 target, bool resetMidBody, FaultProxy* proxy, int number)
        : QObject(proxy)
        , m_client(client)
        , m_server(new QTcpSocket(this))
        , m_reset(resetMidBody)
        , m_proxy(proxy)
        , m_number(number) {
        client->setParent(this);
        connect(m_client, &QTcpSocket::readyRead, this, &Tunnel::forwardRequest);
        connect(m_server, &QTcpSocket::connected, this, [this] {
            note("server connected");
            forwardRequest();
        });
        connect(m_server, &QTcpSocket::readyRead, this, &Tunnel::forwardReply);
        connect(m_server, &QTcpSocket::disconnected, this, [this] {
            note("server closed");
            finish();
        });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this] {
            note("server: " + m_server->errorString());
            finish();
        });
        connect(m_client, &QTcpSocket::disconnected, this, [this] {
            note("client closed");
            finish();
        });
        connect(m_client, &QTcpSocket::errorOccurred, this, [this] { note("client: " + m_client->errorString()); });
        note(QStringLiteral("to port %1").arg(target));
        m_server->connectToHost(QHostAddress::LocalHost, target);
    }

private:
    void note(const QString& what) { m_proxy->note(QStringLiteral("#%1 %2").arg(m_number).arg(what)); }
    void forwardRequest() {
        if (m_server->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        const QByteArray bytes = m_client->readAll();
        if (m_sent == 0 && !bytes.isEmpty()) {
            note(QString::fromLatin1(bytes.left(bytes.indexOf('\n')).trimmed()));
        }
        m_sent += bytes.size();
        m_server->write(bytes);
    }
    void forwardReply() {
        const QByteArray bytes = m_server->readAll();
        if (m_received == 0 && !bytes.isEmpty()) {
            note("reply " + QString::fromLatin1(bytes.left(bytes.indexOf('\n')).trimmed()) +
                 QStringLiteral(" after %1 bytes sent").arg(m_sent));
        }
        m_received += bytes.size();
        if (!m_reset) {
            m_client->write(bytes);
            return;
        }
        m_reply += bytes;
        const qsizetype body = m_reply.indexOf("\r\n\r\n");
        if (body >= 0 && m_reply.size() > body + 8) {
            // The head and a few bytes of the body, then a reset.
            m_client->write(m_reply.left(body + 8));
            m_client->flush();
            m_client->abort();
            finish();
        }
    }
    void finish() {
        if (m_done) {
            return;
        }
        m_done = true;
        note(QStringLiteral("done: %1 bytes sent, %2 received").arg(m_sent).arg(m_received));
        if (m_client->state() == QAbstractSocket::ConnectedState) {
            m_client->write(m_server->readAll());
            m_client->disconnectFromHost();
        }
        m_server->abort();
        // Going now would abort the client's connection with the reply's last bytes unsent.
        if (m_client->state() == QAbstractSocket::UnconnectedState) {
            deleteLater();
        } else {
            connect(m_client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        }
    }

    QTcpSocket* m_client;
    QTcpSocket* m_server;
    bool m_reset;
    FaultProxy* m_proxy;
    int m_number;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    bool m_done = false;
    QByteArray m_reply;
};

} // namespace

FaultProxy::FaultProxy(QObject* parent)
    : QObject(parent) {
    m_clock.start();
    m_server.listen(QHostAddress::LocalHost);
    m_port = m_server.serverPort();
    note(QStringLiteral("listening on port %1").arg(m_port));
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

FaultProxy::~FaultProxy() = default;

void FaultProxy::note(const QString& line) {
    // The recent past is what explains a failure.
    constexpr qsizetype kKept = 4000;
    if (m_log.size() >= kKept) {
        m_log.remove(0, kKept / 2);
    }
    m_log.append(QStringLiteral("%1 ms %2").arg(m_clock.elapsed(), 6).arg(line));
}

QString FaultProxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1/api").arg(m_port);
}

void FaultProxy::setTarget(quint16 port) {
    note(QStringLiteral("target port %1").arg(port));
    m_target = port;
}

void FaultProxy::setFault(Fault fault) {
    if (fault == m_fault) {
        return;
    }
    note(QStringLiteral("fault %1").arg(int(fault)));
    const Fault before = m_fault;
    m_fault = fault;
    if (before == Fault::Hold || before == Fault::HoldMedia) {
        releaseHeld();
    }
    if (fault == Fault::Down) {
        m_server.close();
    } else if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, m_port)) {
        note("listening again failed: " + m_server.errorString());
    }
}

void FaultProxy::releaseHeld() {
    // Held requests end as a server that went away would end them.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_held)) {
        // The pointer is null if the socket was deleted while it was held.
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
    m_held.clear();
}

void FaultProxy::onConnection() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        ++m_requests;
        note(QStringLiteral("#%1 accepted").arg(m_requests));
        switch (m_fault) {
        case Fault::Hold:
            m_held.append(client);
            continue;
        case Fault::HoldMedia: {
            // Decided once the request line is in: pictures hang, the rest goes through.
            auto decided = std::make_shared<bool>(false);
            const auto decide = [this, client, decided, number = m_requests] {
                const QByteArray start = client->peek(64);
                if (*decided || (!start.contains('\n') && start.size() < 64)) {
                    return;
                }
                *decided = true;
                if (start.contains(" /api/media/")) {
                    m_held.append(client);
                } else {
                    new Tunnel(client, m_target, false, this, number);
                }
            };
            connect(client, &QTcpSocket::readyRead, this, decide);
            decide();
            continue;
        }
        case Fault::Html:
            answer(client, reply("HTTP/1.1 200 OK", "text/html", "<html><body>Bad gateway</body></html>"));
            continue;
        case Fault::BadGateway:
            answer(client, reply("HTTP/1.1 502 Bad Gateway", "text/html",
                                 "<html><head><title>502 Bad Gateway</title></head>"
                                 "<body><center><h1>502 Bad Gateway</h1></center></body></html>"));
            continue;
        case Fault::TruncatedJson:
            answer(client, reply("HTTP/1.1 200 OK", "application/json", R"([{"name":"Wo)", 40));
            continue;
        case Fault::ServerError:
            answer(client, reply("HTTP/1.1 500 Internal Server Error", "application/json",
                                 R"({"error":"database is locked"})"));
            continue;
        case Fault::EmptyError:
            answer(client, reply("HTTP/1.1 500 Internal Server Error", {}, {}));
            continue;
        case Fault::Slow:
            QTimer::singleShot(m_slowDelay, this, [this, late = QPointer<QTcpSocket>(client), number = m_requests] {
                if (late && late->state() == QAbstractSocket::ConnectedState) {
                    new Tunnel(late, m_target, false, this, number);
                } else if (late) {
                    late->deleteLater();
                }
            });
            continue;
        case Fault::Down:
        case Fault::None:
        case Fault::ResetMidBody:
            break;
        }
        // Forwarded both ways as the bytes come.
        new Tunnel(client, m_target, m_fault == Fault::ResetMidBody, this, m_requests);
    }
}

void FaultProxy::answer(QTcpSocket* client, const QByteArray& raw) {
    // A gateway reads the whole request before it answers. Closing with the request unread would
    // reset the connection, and a reset may take the reply with it before the client reads it.
    struct Request {
        QByteArray bytes;
        bool answered = false;
    };
    auto request = std::make_shared<Request>();
    const auto respond = [client, raw, request] {
        const QByteArray bytes = client->readAll();
        if (request->answered) {
            return;
        }
        request->bytes += bytes;
        const qsizetype head = request->bytes.indexOf("\r\n\r\n");
        if (head < 0) {
            return;
        }
        qsizetype body = 0;
        for (const QByteArray& line : request->bytes.left(head).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                body = line.mid(15).trimmed().toLongLong();
            }
        }
        if (request->bytes.size() < head + 4 + body) {
            return;
        }
        request->answered = true;
        request->bytes.clear();
        client->write(raw);
        client->disconnectFromHost();
    };
    connect(client, &QTcpSocket::readyRead, client, respond);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    respond();
}
