#include "support/RawHttpResponder.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Parses one request from the front of buffer; false while it is incomplete.
bool takeRequest(QByteArray& buffer, RawHttpResponder::Request& out) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // value() gives an empty array for a missing part, so a malformed request line yields empty
    // fields.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RawHttpResponder::Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }
    }
    // Without a content-length, or with one that is not a number, the body counts as empty.
    qsizetype length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
        length = it->second.toLongLong();
    }
    // With the blank line found at 40 and a length of 10, 54 bytes are needed: 40, the 4 of the
    // separator, and the body.
    if (buffer.size() < headEnd + 4 + length) {
        return false;
    }
    request.body = buffer.mid(headEnd + 4, length);
    // Only this request is cut off, so bytes of a following one stay for the next call.
    buffer.remove(0, headEnd + 4 + length);
    out = std::move(request);
    return true;
}

} // namespace

RawHttpResponder::Response RawHttpResponder::Response::http(int status, const QByteArray& reason,
                                                            const QByteArray& body,
                                                            const std::map<QByteArray, QByteArray>& headers) {
    QByteArray raw = "HTTP/1.1 " + QByteArray::number(status);
    // A null reason drops the space too, giving "HTTP/1.1 200"; an empty but non-null one keeps
    // it.
    if (!reason.isNull()) {
        raw += ' ' + reason;
    }
    raw += "\r\n";
    for (const auto& [name, value] : headers) {
        raw += name + ": " + value + "\r\n";
    }
    raw += "content-length: " + QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
    return Response{raw};
}

RawHttpResponder::Response RawHttpResponder::Response::json(int status, const QByteArray& body) {
    return http(status, status >= 200 && status < 300 ? "OK" : "Error", body,
                {{"content-type", "application/json"}});
}

RawHttpResponder::RawHttpResponder(QObject* parent)
    : QObject(parent) {
    // Set before listening, so that there is a handler for the first request.
    always(Response::http(200, "OK"));
    connect(&m_server, &QTcpServer::newConnection, this, &RawHttpResponder::onConnection);
    // Port 0 lets the system pick a free one, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

RawHttpResponder::~RawHttpResponder() = default;

void RawHttpResponder::always(const Response& response) {
    m_handler = [response](const Request&) { return response; };
}

bool RawHttpResponder::listenHolding(int queueLength) {
    m_server.close();
    m_server.setListenBacklogSize(queueLength);
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    m_server.pauseAccepting();
    return true;
}

void RawHttpResponder::setAccepting(bool accepting) {
    if (accepting) {
        m_server.resumeAccepting();
    } else {
        m_server.pauseAccepting();
    }
}

quint16 RawHttpResponder::port() const {
    return m_server.serverPort();
}

QString RawHttpResponder::url(const QString& basePath) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(basePath);
}

void RawHttpResponder::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Shared with the lambda, since a request may arrive over several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            Request request;
            while (takeRequest(*buffer, request)) {
                // Recorded before the handler runs, so silent requests count as well.
                m_requests.append(request);
                const Response response = m_handler(request);
                if (response.silent) {
                    continue;
                }
                // The client may hang up during the delay and the socket be deleted; the guard is
                // then null and nothing is sent.
                QPointer<QTcpSocket> guard(socket);
                auto send = [guard, raw = response.raw] {
                    if (guard) {
                        guard->write(raw);
                        guard->disconnectFromHost();
                    }
                };
                if (response.delay.count() > 0) {
                    QTimer::singleShot(response.delay, this, send);
                } else {
                    send();
                }
            }
        });
    }
}

QString RawHttpResponder::unreachableUrl(const QString& basePath) {
    // A port just released by a listener of our own is free and, for a moment, unused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(basePath);
}
