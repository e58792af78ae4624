/*
 * Runs HttpUpload against small servers on the local machine and checks what is sent, which reply
 * is taken and how failures are worded. The upload coroutine creates the exchange, starts it,
 * waits for its finished signal and decodes the result; failureOf runs that task and gives its
 * failure as text, or nullopt. Client and servers share one thread and one event loop, so an
 * upload that blocked would also stop the server it is talking to. RawHttpResponder records the
 * requests for later inspection, and tests needing odd timing or a broken conversation use their
 * own QTcpServer.
 */
#include "api/HttpUpload.h"
#include "api/DeleteLater.h"
#include "api/Failure.h"
#include "api/ReplyDecoder.h"

#include "support/RawHttpResponder.h"
#include "support/TaskOutcome.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Response = RawHttpResponder::Response;

// The data has to be set before the open, since QBuffer ignores setData while it is open. The
// buffer has no parent and this helper keeps no pointer to it.
QIODevice* deviceWith(const QByteArray& bytes) {
    auto* device = new QBuffer;
    device->setData(bytes);
    device->open(QIODevice::ReadOnly);
    return device;
}

// The upload as the client's multipart call makes it: the reply decoded, or the failure.
QCoro::Task<Json> upload(QString url, QByteArray body, qint64 length = -1) {
    // The parameters are taken by value, so the coroutine holds its own copies while it is
    // suspended. A negative length stands for the true size of the body; another value lets a test
    // announce a length that does not match.
    const DeleteLaterPtr<HttpUpload> exchange(new HttpUpload(
        QUrl(url), {{"content-type", "text/plain"}}, deviceWith(body), length < 0 ? body.size() : length));
    // The wait begins after start returns, so finished has to be emitted later, from the event
    // loop; a signal sent within start would be missed and the coroutine would not resume.
    exchange->start();
    co_await qCoro(exchange.get(), &HttpUpload::finished);
    co_return ReplyDecoder::decode(exchange->result());
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // The fixed seed gives the same bytes on each run. They are filled as 32-bit words, so size
    // must be a multiple of four; up to three bytes at the end would otherwise stay uninitialized.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

TEST(HttpUpload, LargeBodyArrivesWholeWhileTheWindowStaysLive) {
    RawHttpResponder server;
    server.always(Response::json(200, "[]"));
    // 48 MiB, or 50331648 bytes, so that sending takes many rounds of the event loop.
    const QByteArray body = randomBytes(48 << 20);
    // Ticks only when control returns to the event loop during the upload.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // An interval of zero makes the timer fire whenever the event loop comes round.
    ticker.start(0);
    EXPECT_EQ(failureOf(upload(server.url() + "/chat/messages", body)), std::nullopt);
    ticker.stop();
    ASSERT_EQ(server.requestCount(), 1);
    const auto& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/chat/messages");
    EXPECT_EQ(request.headers.at("content-type"), "text/plain");
    EXPECT_EQ(request.headers.at("content-length"), QByteArray::number(body.size()));
    EXPECT_EQ(request.headers.at("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    EXPECT_EQ(request.headers.at("connection"), "close");
    // Compared inside EXPECT_TRUE so that a mismatch does not print both bodies, as EXPECT_EQ
    // would.
    EXPECT_TRUE(request.body == body);
    EXPECT_GT(ticks, 2);
}

// A server that answers as soon as it has the request line and headers, then reads the rest.
class EarlyAnswer : public QObject {
public:
    explicit EarlyAnswer(QByteArray reply)
        : m_reply(std::move(reply)) {
        // No port is given, so the system picks a free one, which url reads back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            // The socket is also the context object, so the connection of the signal ends with it
            // and the lambda can't run on a deleted socket.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_received += socket->readAll().size();
                // readyRead fires again as more of the body comes in; the flag keeps that from
                // sending a second reply. It belongs to the server, not to the socket, so one
                // object answers one upload.
                if (!m_answered) {
                    m_answered = true;
                    socket->write(m_reply);
                }
            });
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/api/chat/messages").arg(m_server.serverPort());
    }
    qint64 received() const { return m_received; }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    bool m_answered = false;
    qint64 m_received = 0;
};

TEST(HttpUpload, ReplyBeforeTheWholeBodyEndsTheUpload) {
    EarlyAnswer server("HTTP/1.1 413 Payload Too Large\r\ncontent-type: application/json\r\ncontent-length: "
                       "26\r\n\r\n{\"error\":\"file too large\"}");
    // 256 MiB is far more than the socket buffers hold. A small body could be fully on its way
    // before the reply was noticed, and the count received would then equal its size.
    const QByteArray body = randomBytes(256 << 20);
    EXPECT_EQ(failureOf(upload(server.url(), body)), QStringLiteral("Exception: file too large"));
    EXPECT_LT(server.received(), body.size());
}

TEST(HttpUpload, Redirects) {
    RawHttpResponder server;
    // /hop/N redirects to /hop/N-1 with the given status; /hop/0 answers.
    int status = 0;
    // Splitting "/hop/6" at the slashes gives an empty part, "hop" and "6", so the number is at
    // index 2. The status is captured by reference, which lets each row set it without a new
    // handler.
    server.setHandler([&](const RawHttpResponder::Request& request) {
        const int hop = request.target.split('/').value(2).toInt();
        if (hop == 0) {
            return Response::json(200, "[]");
        }
        return Response::http(status, "Moved", {}, {{"location", "/hop/" + QByteArray::number(hop - 1)}});
    });
    const QByteArray body = randomBytes(3 << 20);
    struct Case {
        int status;
        int hops;
        QByteArray method; // of the last request
        std::optional<QString> failure;
    };
    // The statuses 301, 302 and 303 turn the POST into a GET without a body, while 307 and 308
    // repeat the POST. Five redirects are followed and a sixth is refused: starting at /hop/6, the
    // requests go to 6, 5, 4, 3, 2 and 1, and the last of these answers with one redirect too
    // many.
    const QList<Case> cases{
        {301, 1, "GET", std::nullopt},
        {302, 2, "GET", std::nullopt},
        {303, 1, "GET", std::nullopt},
        {307, 5, "POST", std::nullopt},
        {308, 1, "POST", std::nullopt},
        {307, 6, "POST", QStringLiteral("Connection failed: Too many redirects, uri=%1/hop/6")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " x" << c.hops);
        status = c.status;
        // The recorded requests add up across rows, and the counts below are per row.
        server.clearRequests();
        const QString start = server.url(QStringLiteral("/hop/%1").arg(c.hops));
        const auto failure = failureOf(upload(start, body));
        if (c.failure) {
            // The failure names the address the upload began with, not the hop where it stopped.
            // The %1 in the expected text takes the server's base address.
            EXPECT_EQ(failure, c.failure->arg(server.url(QString())));
            EXPECT_EQ(server.requestCount(), 6);
            continue;
        }
        ASSERT_EQ(failure, std::nullopt);
        // One request for each redirect and one for the final answer.
        ASSERT_EQ(server.requestCount(), c.hops + 1);
        const auto& last = server.requests().last();
        EXPECT_EQ(last.target, "/hop/0");
        EXPECT_EQ(last.method, c.method);
        if (c.method == "GET") {
            EXPECT_EQ(last.body, "");
            // The headers that describe the body must disappear together with it.
            EXPECT_EQ(last.headers.count("content-type"), 0u);
            EXPECT_EQ(last.headers.count("content-length"), 0u);
        } else {
            // The body comes from a single device, so repeating it on a later hop means starting
            // again from the device's beginning.
            EXPECT_TRUE(last.body == body);
        }
    }
}

TEST(HttpUpload, FailuresNameTheCauseAndTheAddress) {
    RawHttpResponder server;
    server.always(Response::http(307, "Elsewhere", {}, {{"location", "ftp://127.0.0.1/x"}}));
    const QString refused = RawHttpResponder::unreachableUrl();
    const QString withPassword = QString(refused).replace("http://", "http://user:secret@");
    // The address in each text is the one the caller gave, even when the fault lies in a redirect
    // target. A password in it is left out while the user name stays. The rows for an unknown
    // protocol and a missing host show that such addresses also end in an ordinary failure of the
    // upload.
    const QList<std::tuple<const char*, QString, QString>> cases{
        {"refused", refused + "/chat", "Connection failed: Connection refused, uri=" + refused + "/chat"},
        {"password hidden", withPassword + "/chat",
         "Connection failed: Connection refused, uri=" + QString(refused).replace("http://", "http://user@") +
             "/chat"},
        {"unknown protocol", QStringLiteral("ftp://127.0.0.1/api/chat"),
         QStringLiteral("Connection failed: Protocol \"ftp\" is unknown, uri=ftp://127.0.0.1/api/chat")},
        {"redirected to an unknown protocol", server.url() + "/chat",
         "Connection failed: Protocol \"ftp\" is unknown, uri=" + server.url() + "/chat"},
        {"no host", QStringLiteral("http:///api/chat"),
         QStringLiteral("Connection failed: The address has no host, uri=http:///api/chat")},
    };
    for (const auto& [name, url, failure] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(upload(url, "body")), failure);
    }
}

TEST(HttpUpload, TlsToAServerThatSpeaksPlainHttpFails) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // Sent as soon as the client connects, so plain text arrives where the client expects the
        // server's part of the TLS handshake.
        socket->write("HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\n\r\n");
        socket->disconnectFromHost();
    });
    const QString url = QStringLiteral("https://127.0.0.1:%1/api/chat").arg(server.serverPort());
    const auto failure = failureOf(upload(url, "body"));
    ASSERT_TRUE(failure.has_value());
    // The cause in the middle comes from the TLS layer and may vary, so only the fixed start and
    // the address at the end are compared.
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Connection failed: "))) << failure->toStdString();
    EXPECT_TRUE(failure->endsWith(", uri=" + url)) << failure->toStdString();
}

TEST(HttpUpload, BodyShorterThanAnnouncedFails) {
    RawHttpResponder server;
    server.always(Response::json(200, "[]"));
    // The body has 5 bytes but 10 are announced. The server would go on waiting for the other 5,
    // so the client has to notice the early end of its own data.
    EXPECT_EQ(failureOf(upload(server.url() + "/chat", "short", 10)),
              "Connection failed: The request body ended before its announced length, uri=" + server.url() +
                  "/chat");
}

TEST(HttpUpload, ServerThatClosesWithoutAReply) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The request is read before closing, because a close with unread bytes can reach the
        // client as a reset rather than as a normal end. No reply byte is written, so the exchange
        // has to end as a failure and not as an empty reply.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->disconnectFromHost();
        });
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/chat").arg(server.serverPort());
    const auto failure = failureOf(upload(url, "small"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Connection failed: "))) << failure->toStdString();
    EXPECT_TRUE(failure->endsWith(", uri=" + url)) << failure->toStdString();
}

} // namespace
