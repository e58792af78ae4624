#include "support/FaultProxy.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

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
    Tunnel(QTcpSocket* client, quint16 target, bool resetMidBody, QObject* parent)
        : QObject(parent)
        , m_client(client)
        , m_server(new QTcpSocket(this))
        , m_reset(resetMidBody) {
        client->setParent(this);
        connect(m_client, &QTcpSocket::readyRead, this, &Tunnel::forwardRequest);
        connect(m_server, &QTcpSocket::connected, this, &Tunnel::forwardRequest);
        connect(m_server, &QTcpSocket::readyRead, this, &Tunnel::forwardReply);
        connect(m_server, &QTcpSocket::disconnected, this, &Tunnel::finish);
        connect(m_server, &QTcpSocket::errorOccurred, this, &Tunnel::finish);
        connect(m_client, &QTcpSocket::disconnected, this, &Tunnel::finish);
        m_server->connectToHost(QHostAddress::LocalHost, target);
    }

private:
    void forwardRequest() {
        if (m_server->state() == QAbstractSocket::ConnectedState) {
            m_server->write(m_client->readAll());
        }
    }
    void forwardReply() {
        const QByteArray bytes = m_server->readAll();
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
    bool m_done = false;
    QByteArray m_reply;
};

} // namespace

FaultProxy::FaultProxy(QObject* parent)
    : QObject(parent) {
    m_server.listen(QHostAddress::LocalHost);
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

FaultProxy::~FaultProxy() = default;

QString FaultProxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1/api").arg(m_port);
}

void FaultProxy::setFault(Fault fault) {
    if (fault == m_fault) {
        return;
    }
    const Fault before = m_fault;
    m_fault = fault;
    if (before == Fault::Hold || before == Fault::HoldMedia) {
        releaseHeld();
    }
    if (fault == Fault::Down) {
        m_server.close();
    } else if (!m_server.isListening()) {
        m_server.listen(QHostAddress::LocalHost, m_port);
    }
}

void FaultProxy::releaseHeld() {
    // Held requests end as a server that went away would end them.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_held)) {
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
        switch (m_fault) {
        case Fault::Hold:
            m_held.append(client);
            continue;
        case Fault::HoldMedia: {
            // Decided once the request line is in: pictures hang, the rest goes through.
            auto decided = std::make_shared<bool>(false);
            const auto decide = [this, client, decided] {
                const QByteArray start = client->peek(64);
                if (*decided || (!start.contains('\n') && start.size() < 64)) {
                    return;
                }
                *decided = true;
                if (start.contains(" /api/media/")) {
                    m_held.append(client);
                } else {
                    new Tunnel(client, m_target, false, this);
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
            QTimer::singleShot(m_slowDelay, this, [this, late = QPointer<QTcpSocket>(client)] {
                if (late && late->state() == QAbstractSocket::ConnectedState) {
                    new Tunnel(late, m_target, false, this);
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
        new Tunnel(client, m_target, m_fault == Fault::ResetMidBody, this);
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
