#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <functional>
#include <map>

// A loopback HTTP peer that answers each request with whatever bytes a test gives it: any status
// line, any headers, any body, after any delay, or not at all.
class RawHttpResponder : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray target;                        // path and query as sent
        std::map<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response {
        QByteArray raw; // written as is
        std::chrono::milliseconds delay{0};
        bool silent = false; // accept the request but never answer

        // A complete reply with content-length and "connection: close".
        static Response http(int status, const QByteArray& reason, const QByteArray& body = {},
                             const std::map<QByteArray, QByteArray>& headers = {});
        // A JSON reply with content-type application/json.
        static Response json(int status, const QByteArray& body);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit RawHttpResponder(QObject* parent = nullptr);
    ~RawHttpResponder() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // The same reply for every request.
    void always(const Response& response);

    // Listens anew, on a new port, with room for this many connections in the system's queue, and
    // takes none of them from it until accepting is resumed.
    bool listenHolding(int queueLength);
    void setAccepting(bool accepting);

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by basePath.
    QString url(const QString& basePath = QStringLiteral("/api")) const;

    // A loopback base URL on which nothing listens: a refused connection.
    static QString unreachableUrl(const QString& basePath = QStringLiteral("/api"));

    const QList<Request>& requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};
