#pragma once

#include "api/HttpReply.h"
#include "api/HttpReplyParser.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

class QAbstractSocket;

// One HTTP/1.1 POST on a connection of its own whose body is streamed from a device straight
// into the socket, in large slices on this thread. Qt's HTTP stack moves an upload device's
// bytes to its own thread 16 KiB at a time, which caps a large file at a fraction of what the
// connection carries.
//
// Follows up to five redirects like the rest of the client: 307 and 308 send the body again
// (the device must reset()), 301, 302 and 303 turn into a GET; never from https to http.
class HttpUpload : public QObject {
    Q_OBJECT

public:
    using Header = std::pair<QByteArray, QByteArray>;

    // The device, open for reading, holds exactly `length` bytes; it becomes a child of this.
    HttpUpload(QUrl url, QList<Header> headers, QIODevice* body, qint64 length, QObject* parent = nullptr);
    ~HttpUpload() override;

    void start();
    bool isFinished() const { return m_finished; }

    // The final reply, or the connection's failure ("Connection failed: <cause>, uri=<url>").
    HttpReply result() const;

    static constexpr int maxRedirects = 5;

signals:
    void finished();

private:
    void connectToServer();
    void watchSocket();
    void sendHead();
    void pump();
    void schedulePump();
    void flushSocket();
    qint64 pendingBytes() const;
    // Feeds what the socket has to the parser; true once the exchange has an outcome.
    bool readAvailable();
    void onReadyRead();
    void onEnd();
    void onSocketError();
    void onReply();
    void fail(const QString& cause);
    void finish();
    void dropSocket();

    QUrl m_url;
    QUrl m_originalUrl; // named in failures
    QList<Header> m_headers;
    QIODevice* m_body;
    qint64 m_length;
    bool m_get = false; // after a redirect that turned the request into a GET
    int m_redirects = 0;

    QAbstractSocket* m_socket = nullptr;
    HttpReplyParser m_parser;
    QByteArray m_chunk;
    qint64 m_sent = 0;
    bool m_sending = false;
    bool m_pumpQueued = false;
    bool m_pumping = false;

    bool m_finished = false;
    std::optional<HttpReply> m_reply;
    QString m_failure;
};
