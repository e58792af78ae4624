/*
 * Sends one request over a plain or TLS socket and turns what comes back into a reply or a failure
 * text. connectToServer() opens the socket, whose ready signal leads to sendHead(); that writes
 * the head and starts pump(), which later write signals and queued calls run again until the body
 * is out. Replies are read independently through readAvailable(), so one may end the exchange
 * while the body is still going out. A redirect leads from onReply() back to connectToServer(),
 * and each outcome ends in finish(). Code that calls into the socket learns that its exchange is
 * over by finding m_socket null or changed.
 */
#include "api/HttpUpload.h"

#include "api/Failure.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

namespace {

// Bytes read from the body and handed to the socket at a time, and at most between two visits
// of the event loop, so that the window stays live during a large upload; a slow disk ends a
// pass after a few milliseconds instead.
constexpr qint64 chunkBytes = 256 * 1024;
// Both limits are tested before a chunk, so a pass sends at most 16 chunks of 256 KiB but may
// overrun the time by one read and write.
constexpr qint64 sliceBytes = 4 * 1024 * 1024;
constexpr qint64 sliceNanoseconds = 4'000'000;

// Other statuses, 304 for example, are final replies even when they carry a location.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// m_url copies url before m_originalUrl moves from it; this relies on m_url being declared first
// in the class.
HttpUpload::HttpUpload(QUrl url, QList<Header> headers, QIODevice* body, qint64 length, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_originalUrl(std::move(url))
    , m_headers(std::move(headers))
    , m_body(body)
    , m_length(length) {
    if (m_body) {
        m_body->setParent(this);
    }
}

HttpUpload::~HttpUpload() = default;

void HttpUpload::start() {
    connectToServer();
}

// Throws once the exchange has failed. Before there is an outcome it gives a default reply, so
// wait for finished().
HttpReply HttpUpload::result() const {
    if (!m_failure.isEmpty()) {
        throw Failure(m_failure);
    }
    return m_reply.value_or(HttpReply{});
}

// Runs for the first connection and again for each redirect, so the scheme and host checks cover
// redirect targets too. What belongs to one connection is reset here, while m_get and m_redirects
// carry over.
void HttpUpload::connectToServer() {
    const QString scheme = m_url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if (!tls && scheme != QLatin1String("http")) {
        fail(QStringLiteral("Protocol \"%1\" is unknown").arg(m_url.scheme()));
        return;
    }
    if (!m_url.isValid() || m_url.host().isEmpty()) {
        fail(QStringLiteral("The address has no host"));
        return;
    }
    m_parser = HttpReplyParser{};
    m_sent = 0;
    m_sending = false;
    // An explicit port wins; otherwise https gives 443 and http gives 80.
    const auto port = quint16(m_url.port(tls ? 443 : 80));
    if (tls) {
#if QT_CONFIG(ssl)
        if (!QSslSocket::supportsSsl()) {
            fail(QStringLiteral("TLS is not available on this system"));
            return;
        }
        auto* socket = new QSslSocket(this);
        m_socket = socket;
        // Waits for encrypted rather than connected, so the head is written only after the
        // handshake.
        connect(socket, &QSslSocket::encrypted, this, &HttpUpload::sendHead);
        // pump() also waits for the encrypted bytes to drain, and bytesWritten alone does not
        // report that.
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &HttpUpload::pump);
        watchSocket();
        socket->connectToHostEncrypted(m_url.host(), port);
#else
        fail(QStringLiteral("TLS is not available on this system"));
#endif
        return;
    }
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QAbstractSocket::connected, this, &HttpUpload::sendHead);
    // Connected before the connection attempt, so that an early error is not missed.
    watchSocket();
    m_socket->connectToHost(m_url.host(), port);
}

void HttpUpload::watchSocket() {
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &HttpUpload::pump);
    connect(m_socket, &QAbstractSocket::readyRead, this, &HttpUpload::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpUpload::onEnd);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpUpload::onSocketError);
}

void HttpUpload::sendHead() {
    // The host field must not carry user info but keeps an explicit port: "u:p@host:8080" becomes
    // "host:8080".
    QUrl authority = m_url;
    authority.setUserInfo(QString());
    // The request line needs a path, so an empty one becomes "/". Path and query stay
    // percent-encoded.
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (m_url.hasQuery()) {
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray head = (m_get ? "GET " : "POST ") + target +
                      " HTTP/1.1\r\nhost: " + authority.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    // After a redirect to GET, neither the caller's headers nor a length is sent.
    if (!m_get) {
        for (const auto& [name, value] : m_headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "content-length: " + QByteArray::number(m_length) + "\r\n";
    }
    // Nothing lasts from one call to the next.
    head += "connection: close\r\n\r\n";
    // write() can emit an error signal whose slot drops the socket. The local pointer shows that,
    // and deleteLater() keeps the object alive for the rest of this call.
    QAbstractSocket* const socket = m_socket;
    const bool written = socket->write(head) == head.size();
    if (m_socket != socket) {
        return; // the write ended the exchange
    }
    if (!written) {
        fail(socket->errorString());
        return;
    }
    m_sending = !m_get;
    pump();
}

// A TLS socket has two buffers, plain bytes waiting for encryption and encrypted bytes waiting for
// the network. Only when both are empty has everything been taken.
qint64 HttpUpload::pendingBytes() const {
    qint64 pending = m_socket->bytesToWrite();
#if QT_CONFIG(ssl)
    if (const auto* tls = qobject_cast<const QSslSocket*>(m_socket)) {
        pending += tls->encryptedBytesToWrite();
    }
#endif
    return pending;
}

// Runs one pass of body sending. It ends when the body is out, when bytes stay in the socket, or
// when a limit is reached; in the second case a write signal calls it again, in the third a queued
// call does.
void HttpUpload::pump() {
    // Writing can report progress from inside write(); one pass at a time.
    if (!m_sending || !m_socket || m_pumping) {
        return;
    }
    m_pumping = true;
    if (m_chunk.isEmpty()) {
        m_chunk.resize(qsizetype(chunkBytes));
    }
    // Writing and flushing can end the exchange, or start it over elsewhere, from inside.
    QAbstractSocket* const socket = m_socket;
    // The old socket is deleted only by the event loop, so a new one made during this pass cannot
    // have the same address.
    const auto goesOn = [&] { return m_socket == socket && m_sending; };
    // Only into an empty socket buffer: what the kernel does not take waits there, not here.
    qint64 slice = 0;
    QElapsedTimer passTime;
    passTime.start();
    while (m_sent < m_length && slice < sliceBytes && passTime.nsecsElapsed() < sliceNanoseconds &&
           pendingBytes() == 0) {
        // The last read is cut to the announced length: 600 KiB goes out as 256, 256 and 88 KiB.
        // Zero or an error here is fatal, because content-length has already been sent.
        const qint64 got = m_body->read(m_chunk.data(), qMin(chunkBytes, m_length - m_sent));
        if (got <= 0) {
            m_pumping = false;
            fail(QStringLiteral("The request body ended before its announced length"));
            return;
        }
        const bool written = socket->write(m_chunk.constData(), got) == got;
        if (written) {
            // Handed to the kernel now rather than at the loop's next turn; what it does not take
            // yet stays in the socket's buffer and ends this pass.
            flushSocket();
        }
        // Tested before the write result: if a slot has already settled the exchange, its outcome
        // must not be replaced by a second failure.
        if (!goesOn()) {
            m_pumping = false;
            return;
        }
        if (!written) {
            m_pumping = false;
            fail(socket->errorString());
            return;
        }
        // Counted only after that test, since a restart inside write() has set m_sent to 0 for the
        // new connection.
        m_sent += got;
        slice += got;
    }
    m_pumping = false;
    // With bytes still pending, a write signal will resume the work. With empty buffers no further
    // signal may come, so the next pass has to be queued.
    if (m_sent == m_length) {
        m_sending = false;
    } else if (pendingBytes() == 0) {
        schedulePump();
    }
}

void HttpUpload::flushSocket() {
#if QT_CONFIG(ssl)
    // A TLS socket encrypts and sends by itself as the handshake allows.
    if (qobject_cast<QSslSocket*>(m_socket)) {
        return;
    }
#endif
    m_socket->flush();
}

// Keeps at most one call queued. The flag is cleared before pump() runs, so that this pass can
// queue the next one.
void HttpUpload::schedulePump() {
    if (m_pumpQueued) {
        return;
    }
    m_pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpQueued = false;
            pump();
        },
        Qt::QueuedConnection);
}

// After true, m_socket is null or already belongs to the redirected request, so callers must not
// go on with the old one. Bytes after a complete reply stay unread.
bool HttpUpload::readAvailable() {
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty()) {
            break;
        }
        m_parser.feed(bytes);
        if (m_parser.state() != HttpReplyParser::State::Incomplete) {
            break;
        }
    }
    switch (m_parser.state()) {
    case HttpReplyParser::State::Complete:
        onReply();
        return true;
    case HttpReplyParser::State::Invalid:
        fail(m_parser.error());
        return true;
    case HttpReplyParser::State::Incomplete:
        break;
    }
    return false;
}

void HttpUpload::onReadyRead() {
    readAvailable();
}

// Drains the socket before finish(), because the last bytes may arrive together with the close. A
// body without length or chunks becomes complete here.
void HttpUpload::onEnd() {
    if (!m_socket || readAvailable()) {
        return;
    }
    if (m_parser.finish() == HttpReplyParser::State::Complete) {
        onReply();
    } else {
        fail(m_parser.error());
    }
}

void HttpUpload::onSocketError() {
    if (!m_socket) {
        return;
    }
    // The peer closing is a normal end for a "connection: close" request, so the parser decides
    // whether the reply is whole.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onEnd();
        return;
    }
    // A reply that arrived before the connection broke still counts.
    const QString cause = m_socket->errorString();
    if (!readAvailable()) {
        fail(cause);
    }
}

void HttpUpload::onReply() {
    // A copy, because connectToServer() replaces m_parser; location points into this copy.
    HttpReply reply = m_parser.reply();
    dropSocket();
    const auto location = reply.headers.find("location");
    if (!isRedirect(reply.status) || location == reply.headers.end()) {
        m_reply = std::move(reply);
        finish();
        return;
    }
    // m_redirects counts those already followed, so five are followed and the sixth fails.
    if (m_redirects == maxRedirects) {
        fail(QStringLiteral("Too many redirects"));
        return;
    }
    // Relative targets resolve against the current address, not the original one: "b" seen at
    // "/a/x" leads to "/a/b".
    const QUrl target = m_url.resolved(QUrl::fromEncoded(location->second));
    if (!target.isValid()) {
        fail(QStringLiteral("The redirect address is not valid"));
        return;
    }
    if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
        fail(QStringLiteral("Insecure redirect"));
        return;
    }
    // The body must be rewound before it is sent again. If an earlier redirect already made this a
    // GET, there is no body and the GET is simply repeated.
    if (reply.status == 307 || reply.status == 308) {
        if (!m_get && !m_body->reset()) {
            fail(QStringLiteral("The request body cannot be sent again"));
            return;
        }
    } else {
        m_get = true;
    }
    ++m_redirects;
    m_url = target;
    connectToServer();
}

void HttpUpload::fail(const QString& cause) {
    m_failure = Failure::connection(cause, m_originalUrl).text();
    dropSocket();
    finish();
}

// The flag makes finished() go out at most once, and clearing m_sending turns a pump() still in
// the queue into a no-op.
void HttpUpload::finish() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_sending = false;
    // Queued, so that whoever waits is never resumed inside the socket's own signal.
    QMetaObject::invokeMethod(this, &HttpUpload::finished, Qt::QueuedConnection);
}

void HttpUpload::dropSocket() {
    if (!m_socket) {
        return;
    }
    // Cleared and disconnected before abort(), whose signals would otherwise re-enter the slots
    // here and report a second outcome.
    QAbstractSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    // Possibly inside one of its own signals.
    socket->deleteLater();
}
