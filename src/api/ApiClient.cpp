#include "api/ApiClient.h"

#include "api/ChatMessageReader.h"
#include "api/DeleteLater.h"
#include "api/Failure.h"
#include "api/JsonRead.h"
#include "api/MediaType.h"
#include "api/MultipartStream.h"
#include "api/ReplyDecoder.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QPointer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

// A reply can finish from inside its own abort().
using ReplyPtr = DeleteLaterPtr<QNetworkReply>;

// Aborts the reply once its body grows past the cap. The flag tells a reply cut off here from
// one the connection broke.
// Decodes the reply and reads the result from it on a worker thread: a large or hostile reply
// must not stall the window, whatever it holds. Only the call's own data crosses the threads;
// a failure comes back as it was thrown.
template <typename Read>
QCoro::Task<std::invoke_result_t<Read, const HttpReply&>> readReplyOffThread(HttpReply reply, Read read) {
    using Result = std::invoke_result_t<Read, const HttpReply&>;
    using Outcome = std::variant<Result, std::exception_ptr>;
    QFuture<Outcome> future = QtConcurrent::run([reply = std::move(reply), read]() -> Outcome {
        try {
            return Outcome(std::in_place_index<0>, read(reply));
        } catch (...) {
            return Outcome(std::in_place_index<1>, std::current_exception());
        }
    });
    Outcome outcome = co_await future;
    if (outcome.index() == 1) {
        std::rethrow_exception(std::get<1>(outcome));
    }
    co_return std::get<0>(std::move(outcome));
}

// The same for a reader of the decoded JSON.
template <typename Read>
QCoro::Task<std::invoke_result_t<Read, const Json&>> readOffThread(HttpReply reply, Read read) {
    return readReplyOffThread(
        std::move(reply), [read](const HttpReply& complete) { return read(ReplyDecoder::decode(complete)); });
}

// All the device holds, with HttpReply::kSpareRoom zero bytes allocated past the end.
QByteArray readWithSpareRoom(QIODevice& device) {
    QByteArray body;
    qsizetype size = 0;
    for (qint64 available = device.bytesAvailable(); available > 0; available = device.bytesAvailable()) {
        body.resize(size + qsizetype(available) + HttpReply::kSpareRoom, '\0');
        const qint64 read = device.read(body.data() + size, available);
        if (read <= 0) {
            break;
        }
        size += qsizetype(read);
    }
    // Shrinking keeps the allocation, and with it the zeros past the end.
    body.resize(size);
    return body;
}

std::shared_ptr<bool> capBody(QNetworkReply& reply, qint64 cap) {
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &reply,
                     [&reply, tooLarge, cap](qint64 received, qint64 total) {
                         if (!*tooLarge && (received > cap || total > cap)) {
                             *tooLarge = true;
                             reply.abort();
                         }
                     });
    return tooLarge;
}

// The suspended coroutine of an awaiter below, resumed once by whichever signal comes first; the
// signals' connections end with its context. Shared with the copy of the awaiter that gcc 12
// keeps in the coroutine.
struct ResumeOnce {
    QObject context;
    std::coroutine_handle<> waiting;

    void end() {
        if (std::coroutine_handle<> resumed = std::exchange(waiting, nullptr)) {
            resumed.resume();
        }
    }
};

// A pause between readiness checks, which close() ends early. It resumes its coroutine directly,
// from its timer or from the client's closed signal, as an aborted reply does: a resume queued to the
// client would be dropped with it when it is destroyed, and the wait would never end.
class Pause {
public:
    Pause(ApiClient& client, std::chrono::milliseconds length)
        : m_client(&client)
        , m_length(length)
        , m_state(std::make_shared<ResumeOnce>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_state->waiting = waiting;
        // Both end with the state's context. The timer is Qt's own, so the resumed coroutine never
        // deletes a timer inside its signal.
        ResumeOnce* state = m_state.get();
        QTimer::singleShot(m_length, Qt::PreciseTimer, &state->context, [state] { state->end(); });
        QObject::connect(m_client, &ApiClient::closed, &state->context, [state] { state->end(); });
    }
    void await_resume() const noexcept {}

private:
    ApiClient* m_client;
    std::chrono::milliseconds m_length;
    std::shared_ptr<ResumeOnce> m_state;
};

// The end of a reply. It resumes its caller from the event loop, never from inside the reply's
// own signal, where a caller that goes on to start a process or delete the reply would pull the
// network code from under itself. close() is the exception: its aborted replies resume their
// callers before it returns, from the client's closed signal, while the client and its network
// manager, which owns the replies, still live. (QCoro 0.10 and later queue their resume too, with
// nothing to make close() wait for it.)
class Finished {
public:
    Finished(ApiClient& client, QNetworkReply& reply)
        : m_client(&client)
        , m_reply(&reply)
        , m_state(std::make_shared<ResumeOnce>()) {}

    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_state->waiting = waiting;
        ResumeOnce* state = m_state.get();
        QNetworkReply* reply = m_reply;
        QObject::connect(
            reply, &QNetworkReply::finished, &state->context, [state] { state->end(); },
            Qt::QueuedConnection);
        QObject::connect(m_client, &ApiClient::closed, &state->context, [state, reply] {
            if (reply->isFinished()) {
                state->end();
            }
        });
    }
    void await_resume() const noexcept {}

private:
    ApiClient* m_client;
    QNetworkReply* m_reply;
    std::shared_ptr<ResumeOnce> m_state;
};

// A turn to fetch media: resumes its coroutine once a fetch ends or the client closes.
class MediaTurn {
public:
    explicit MediaTurn(ApiClient& client)
        : m_client(&client)
        , m_state(std::make_shared<ResumeOnce>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_state->waiting = waiting;
        ResumeOnce* state = m_state.get();
        QObject::connect(
            m_client, &ApiClient::mediaFetchEnded, &state->context, [state] { state->end(); },
            Qt::QueuedConnection);
        QObject::connect(m_client, &ApiClient::closed, &state->context, [state] { state->end(); });
    }
    void await_resume() const noexcept {}

private:
    ApiClient* m_client;
    std::shared_ptr<ResumeOnce> m_state;
};

// A gateway's own answer for a server it could not reach: 502, 503 or 504 with a body that is not
// the server's JSON (nginx's HTML page, or nothing). The server's own 503 is a JSON object.
bool isGatewayAnswer(const HttpReply& reply) {
    if (reply.status != 502 && reply.status != 503 && reply.status != 504) {
        return false;
    }
    const auto type = reply.headers.find("content-type");
    const std::optional<MediaType> media =
        type == reply.headers.end() ? std::nullopt : MediaType::parse(type->second);
    const bool json =
        media && media->type() == QLatin1String("application") &&
        (media->subtype() == QLatin1String("json") || media->subtype().endsWith(QLatin1String("+json")));
    if (!json) {
        return true;
    }
    const QByteArray body = reply.body.trimmed();
    return !body.startsWith('{') || !Json::accept(body.constData(), body.constData() + body.size());
}

// What became of an exchange's patience: given up on, and whether a byte ever moved either way.
struct Silence {
    bool timedOut = false;
    bool heard = false;
};

// Aborts the reply once patience has passed without a byte moving either way; none when patience
// is zero.
std::shared_ptr<Silence> giveUpWhenSilent(QNetworkReply& reply, std::chrono::milliseconds patience) {
    auto silence = std::make_shared<Silence>();
    if (patience.count() <= 0) {
        return silence;
    }
    // The reply's own: it goes with the reply, never from inside its own signal.
    auto* timer = new QTimer(&reply);
    timer->setSingleShot(true);
    timer->setInterval(patience);
    const auto heard = [timer, silence](qint64 bytes, qint64) {
        if (bytes > 0) {
            silence->heard = true;
        }
        timer->start();
    };
    QObject::connect(&reply, &QNetworkReply::downloadProgress, timer, heard);
    QObject::connect(&reply, &QNetworkReply::uploadProgress, timer, heard);
    // Queued, as the ping's deadline: the finished exchange must not end inside this signal.
    QObject::connect(
        timer, &QTimer::timeout, &reply,
        [&reply, silence] {
            if (reply.isRunning()) {
                silence->timedOut = true;
                reply.abort();
            }
        },
        Qt::QueuedConnection);
    timer->start();
    return silence;
}

} // namespace

ApiClient::ApiClient(QString baseUrl, QObject* parent)
    : ApiClient(std::move(baseUrl), HealthTiming{}, parent) {}

ApiClient::ApiClient(QString baseUrl, HealthTiming timing, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_timing(timing) {
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setAutoDeleteReplies(false);
}

ApiClient::~ApiClient() {
    close();
}

void ApiClient::close() {
    m_closed = true;
    // A reply deleted unfinished would leave its caller suspended for good. Aborted, it finishes
    // and each caller resumes with a failure; a caller's next call fails at once, so the rounds
    // end.
    for (int round = 0; round < 8; ++round) {
        bool aborted = false;
        for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>()) {
            if (reply->isRunning()) {
                reply->abort();
                aborted = true;
            }
        }
        if (!aborted) {
            break;
        }
    }
    emit closed();
}

QCoro::Task<bool> ApiClient::ping() {
    const ReplyPtr reply(started(m_network.get(request(QUrl(m_baseUrl + QStringLiteral("/health"))))));

    // The limit covers the whole exchange, not only the time between two packets. Queued, so the
    // timer is not inside its own signal when the finished exchange ends this frame.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    deadline.start(m_timing.pingTimeout);

    co_await Finished(*this, *reply);
    deadline.stop();
    if (!m_closed && reply->error() == QNetworkReply::OperationCanceledError &&
        !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        forgetStuckConnections();
    }
    // An aborted exchange may already carry a 200 status line; only a complete one counts.
    co_return reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QCoro::Task<void> ApiClient::waitUntilReady() {
    for (int attempt = 0; attempt < m_timing.readyTries; ++attempt) {
        if (co_await ping()) {
            co_return;
        }
        if (m_closed) {
            break;
        }
        co_await Pause(*this, m_timing.readyPause);
        if (m_closed) {
            break;
        }
    }
    throw ClientException(QStringLiteral("Backend did not start"));
}

// ---- Transport

QNetworkReply* ApiClient::started(QNetworkReply* reply) {
    ++m_liveReplies;
    connect(reply, &QObject::destroyed, this, [this] { --m_liveReplies; });
    if (m_closed) {
        reply->abort();
    }
    return reply;
}

QNetworkRequest ApiClient::request(const QUrl& url) {
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    // Every call has a connection of its own; nothing lasts from one call to the next.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QNetworkRequest ApiClient::request(const QString& path) const {
    return request(QUrl(m_baseUrl + path));
}

QList<ApiClient::Header> ApiClient::headers() {
    return {{"content-type", "application/json"}};
}

QCoro::Task<HttpReply> ApiClient::exchange(QNetworkReply& reply, std::chrono::milliseconds patience,
                                           Reach reach) {
    const QUrl url = reply.request().url();
    // No call waits for a silent server for ever.
    if (patience.count() <= 0) {
        patience = m_patience.action;
    }
    const std::shared_ptr<bool> tooLarge = capBody(reply, kMaxReplyBytes);
    const std::shared_ptr<Silence> silence = giveUpWhenSilent(reply, patience);
    co_await Finished(*this, reply);

    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    // What this exchange says of the server's reach: the calls this client cut short say nothing.
    const auto unreachable = [&](const Failure& failure) {
        if (reach == Reach::Noted && error != QNetworkReply::OperationCanceledError) {
            noteUnreachable(failure.text());
        }
        return failure;
    };
    if (*tooLarge || reply.bytesAvailable() > kMaxReplyBytes) {
        throw Failure::connection(QStringLiteral("The reply is larger than %1 MiB").arg(kMaxReplyBytes >> 20),
                                  url);
    }
    if (silence->timedOut) {
        if (!silence->heard) {
            forgetStuckConnections();
        }
        // Silence is what a server that has gone away behind a connection looks like.
        const Failure failure = Failure::connection(
            QStringLiteral("The server sent nothing for %1 ms").arg(patience.count()), url);
        if (reach == Reach::Noted) {
            noteUnreachable(failure.text());
        }
        throw failure;
    }
    // Qt reports 4xx and 5xx statuses as errors too; those are replies like any other. Only a
    // missing status line or a broken exchange is the connection's failure.
    const bool broken = (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError) ||
                        error == QNetworkReply::ProtocolUnknownError ||
                        error == QNetworkReply::ProtocolFailure;
    if (!status.isValid() || broken) {
        throw unreachable(Failure::connection(reply.errorString(), url));
    }
    HttpReply result;
    result.status = status.toInt();
    const QVariant reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    if (reason.isValid()) {
        result.reason = reason.toString();
    }
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        result.headers[name.toLower()] = value;
    }
    result.body = readWithSpareRoom(reply);
    if (result.cutShort()) {
        throw unreachable(
            Failure::connection(QStringLiteral("The connection closed before the whole reply arrived"), url));
    }
    if (reach == Reach::Noted) {
        if (isGatewayAnswer(result)) {
            const QString reason = result.reason.value_or(QString());
            noteUnreachable(QStringLiteral("The server's gateway answered %1%2")
                                .arg(result.status)
                                .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
        } else {
            noteReached();
        }
    }
    co_return result;
}

void ApiClient::forgetStuckConnections() {
    // A call given up on before a byte moved may have waited behind an attempt to connect that
    // never ends: wine never reports the outcome of one whose peer closed before the attempt was
    // watched. Qt's connection to the host keeps each next call for that attempt, so every later
    // call would wait too, for good. With no other call running, starting afresh loses nothing.
    for (const QNetworkReply* reply : m_network.findChildren<QNetworkReply*>()) {
        if (reply->isRunning()) {
            return;
        }
    }
    m_network.clearConnectionCache();
}

void ApiClient::noteReached() {
    if (m_unreachableInARow == 0) {
        return;
    }
    m_unreachableInARow = 0;
    m_unreachableText.clear();
    emit reachabilityChanged();
}

void ApiClient::noteUnreachable(const QString& failure) {
    ++m_unreachableInARow;
    m_unreachableText = failure;
    emit reachabilityChanged();
}

QCoro::Task<HttpReply> ApiClient::get(QString path, std::chrono::milliseconds patience) {
    const ReplyPtr reply(started(m_network.get(request(path))));
    co_return co_await exchange(*reply, patience);
}

QCoro::Task<HttpReply> ApiClient::post(QString path, Json body, std::chrono::milliseconds patience) {
    const QByteArray bytes =
        QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    QNetworkRequest request = this->request(path);
    for (const auto& [name, value] : headers()) {
        request.setRawHeader(name, value);
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    const ReplyPtr reply(started(m_network.post(request, bytes)));
    co_return co_await exchange(*reply, patience);
}

QCoro::Task<HttpReply> ApiClient::postMultipart(QString path, QList<MultipartBody::Field> fields,
                                                std::optional<MultipartBody::FilePart> file) {
    // Opening the file comes first: a missing file fails before anything is sent.
    auto stream = std::make_unique<MultipartStream>(
        MultipartBody(MultipartBody::randomBoundary(), fields, std::move(file)));
    QNetworkRequest request = this->request(path);
    request.setRawHeader("content-type", stream->body().contentType());
    request.setHeader(QNetworkRequest::ContentLengthHeader, stream->contentLength());
    // Straight from the file: the body is never held whole in memory. A redirect that keeps the
    // method sends it again through the stream's reset().
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    const ReplyPtr reply(started(m_network.post(request, stream.get())));
    MultipartStream* body = stream.release();
    body->setParent(reply.get());
    // Queued: the stream fails from inside a read that the reply itself asked for.
    connect(body, &MultipartStream::failed, reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);

    std::exception_ptr transportFailure;
    std::optional<HttpReply> result;
    try {
        result = co_await exchange(*reply, m_patience.action);
    } catch (...) {
        transportFailure = std::current_exception();
    }
    // The file is let go now, not when the reply goes later: the caller may delete it at once,
    // and Windows deletes no file that is open.
    body->close();
    // A file that could not be read explains an aborted exchange better than the abort does.
    body->rethrowFailure();
    if (transportFailure) {
        std::rethrow_exception(transportFailure);
    }
    co_return std::move(*result);
}

// ---- Endpoints

namespace {

QString withPerson(const char* path, qint64 personId) {
    return QString::fromLatin1(path) + QString::number(personId);
}

// For the calls whose reply data is not looked at: any 2xx with an empty or JSON body.
bool anyData(const Json&) {
    return true;
}

} // namespace

QCoro::Task<VersionInfo> ApiClient::version() {
    HttpReply reply = co_await get(QStringLiteral("/version"));
    co_return co_await readOffThread(std::move(reply), &VersionInfo::fromJson);
}

QCoro::Task<AppSettings> ApiClient::settings() {
    HttpReply reply = co_await get(QStringLiteral("/settings"));
    co_return co_await readOffThread(std::move(reply), &AppSettings::fromJson);
}

QCoro::Task<AppSettings> ApiClient::saveSettings(AppSettings settings) {
    HttpReply reply = co_await post(QStringLiteral("/settings"), settings.toJson());
    co_return co_await readOffThread(std::move(reply), &AppSettings::fromJson);
}

QCoro::Task<void> ApiClient::unlock(QString value) {
    // Bodies are built before the co_await: gcc 12 rejects a braced JSON literal inside one.
    const Json body{{"value", value.toStdString()}};
    HttpReply reply = co_await post(QStringLiteral("/security/unlock"), body);
    co_await readOffThread(std::move(reply), anyData);
}

QCoro::Task<ClientProfile> ApiClient::loginClient(QString username, QString password) {
    const Json body{{"username", username.toStdString()}, {"password", password.toStdString()}};
    HttpReply reply = co_await post(QStringLiteral("/client/login"), body);
    co_return co_await readOffThread(std::move(reply), &ClientProfile::fromJson);
}

QCoro::Task<ClientProfile> ApiClient::registerClient(QString name, QString username, QString password) {
    const Json body{{"name", name.toStdString()},
                    {"username", username.toStdString()},
                    {"password", password.toStdString()}};
    HttpReply reply = co_await post(QStringLiteral("/client/register"), body);
    co_return co_await readOffThread(std::move(reply), &ClientProfile::fromJson);
}

QCoro::Task<QList<AccountInfo>> ApiClient::clientAccounts(qint64 personId,
                                                          std::chrono::milliseconds patience) {
    HttpReply reply = co_await get(withPerson("/client/accounts?personId=", personId), patience);
    co_return co_await readOffThread(std::move(reply), &JsonRead::list<AccountInfo>);
}

QCoro::Task<ClientStatus> ApiClient::clientStatus(qint64 personId, std::chrono::milliseconds patience) {
    HttpReply reply = co_await get(withPerson("/client/status?personId=", personId), patience);
    co_return co_await readOffThread(std::move(reply), &ClientStatus::fromJson);
}

QCoro::Task<QList<ClientNotification>> ApiClient::notifications(qint64 personId,
                                                                std::chrono::milliseconds patience) {
    HttpReply reply = co_await get(withPerson("/client/notifications?personId=", personId), patience);
    co_return co_await readOffThread(std::move(reply), &JsonRead::list<ClientNotification>);
}

QCoro::Task<void> ApiClient::markNotificationsRead(qint64 personId, std::chrono::milliseconds patience) {
    HttpReply reply =
        co_await post(withPerson("/client/notifications?personId=", personId), Json::object(), patience);
    co_await readOffThread(std::move(reply), anyData);
}

QCoro::Task<void> ApiClient::clientSwitch(qint64 personId, QString name) {
    const Json body{{"personId", personId}, {"name", name.toStdString()}, {"launch", true}};
    HttpReply reply = co_await post(QStringLiteral("/client/switch"), body);
    co_await readOffThread(std::move(reply), anyData);
}

QCoro::Task<QList<ChatMessage>> ApiClient::chatMessages(qint64 personId, std::chrono::milliseconds patience,
                                                        std::function<void(QList<ChatMessage>)> newest) {
    HttpReply reply = co_await get(
        withPerson("/chat/messages?personId=", personId) + QStringLiteral("&viewer=client"), patience);
    // Posted from the reading thread to this one, ahead of the whole list, and dropped with the
    // client.
    ChatMessageReader::Newest post;
    if (newest) {
        post = [client = QPointer(this), newest = std::move(newest)](QList<ChatMessage> messages) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [client, newest, messages = std::move(messages)] {
                    if (client) {
                        newest(messages);
                    }
                },
                Qt::QueuedConnection);
        };
    }
    // Named: gcc 12 destroys a temporary of this kind twice when a coroutine takes it.
    const auto read = [post](const HttpReply& complete) { return ChatMessageReader::read(complete, post); };
    co_return co_await readReplyOffThread(std::move(reply), read);
}

QCoro::Task<QList<ChatMessage>> ApiClient::sendChatMessage(qint64 personId, QString kind, QString text,
                                                           std::optional<QString> filePath) {
    QList<MultipartBody::Field> fields{
        {QStringLiteral("personId"), QString::number(personId)},
        {QStringLiteral("sender"), QStringLiteral("client")},
        {QStringLiteral("kind"), std::move(kind)},
        {QStringLiteral("text"), std::move(text)},
    };
    std::optional<MultipartBody::FilePart> file;
    if (filePath) {
        file = MultipartBody::FilePart{QStringLiteral("media"), *std::move(filePath)};
    }
    HttpReply reply =
        co_await postMultipart(QStringLiteral("/chat/messages"), std::move(fields), std::move(file));
    co_return co_await readReplyOffThread(std::move(reply),
                                          [](const HttpReply& complete) { return ChatMessageReader::read(complete); });
}

QCoro::Task<QByteArray> ApiClient::fetchMedia(QUrl url) {
    // The server names the address: nothing but the web is fetched, never a local file.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw ClientException(QStringLiteral("Not a web address: %1").arg(url.toDisplayString()));
    }
    // Counted from the first wait to the end, whatever ends it; the next in line then starts.
    ++m_mediaFetches;
    const auto counted = qScopeGuard([this] { --m_mediaFetches; });
    while (m_mediaRunning >= kMediaFetchesAtOnce && !m_closed) {
        co_await MediaTurn(*this);
    }
    ++m_mediaRunning;
    const auto running = qScopeGuard([this] {
        --m_mediaRunning;
        emit mediaFetchEnded();
    });
    const ReplyPtr reply(started(m_network.get(request(url))));
    HttpReply result = co_await exchange(*reply, m_patience.media, Reach::Ignored);
    if (result.status < 200 || result.status > 299) {
        const QString reason = result.reason.value_or(QString());
        throw ClientException(reason.isEmpty() ? QStringLiteral("Request failed") : reason);
    }
    co_return std::move(result.body);
}
