#include "api/ApiClient.h"

#include "api/DeleteLater.h"
#include "api/Failure.h"
#include "api/HttpUpload.h"
#include "api/JsonRead.h"
#include "api/MultipartStream.h"
#include "api/ReplyDecoder.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// A reply can finish from inside its own abort().
using ReplyPtr = DeleteLaterPtr<QNetworkReply>;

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

ApiClient::~ApiClient() = default;

QCoro::Task<bool> ApiClient::ping() {
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/health")));
    // A connection of its own for every ping, closed when the exchange ends.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const ReplyPtr reply(m_network.get(request));

    // The limit covers the whole exchange, not only the time between two packets. Queued, so the
    // timer is not inside its own signal when the finished exchange ends this frame.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    deadline.start(m_timing.pingTimeout);

    co_await reply.get();
    deadline.stop();
    // An aborted exchange may already carry a 200 status line; only a complete one counts.
    co_return reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QCoro::Task<void> ApiClient::waitUntilReady() {
    for (int attempt = 0; attempt < m_timing.readyTries; ++attempt) {
        if (co_await ping()) {
            co_return;
        }
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(m_timing.readyPause);
        co_await pause;
    }
    throw ClientException(QStringLiteral("Backend did not start"));
}

// ---- Transport

QNetworkRequest ApiClient::request(const QString& path) const {
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setMaximumRedirectsAllowed(5);
    // Every call has a connection of its own; nothing lasts from one call to the next.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QList<ApiClient::Header> ApiClient::headers() {
    return {{"content-type", "application/json"}};
}

HttpReply ApiClient::read(QNetworkReply& reply, const QUrl& url) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    // Qt reports 4xx and 5xx statuses as errors too; those are replies like any other. Only a
    // missing status line or a broken exchange is the connection's failure.
    const bool broken = (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError) ||
                        error == QNetworkReply::ProtocolUnknownError ||
                        error == QNetworkReply::ProtocolFailure;
    if (!status.isValid() || broken) {
        throw Failure::connection(reply.errorString(), url);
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
    result.body = reply.readAll();
    return result;
}

QCoro::Task<Json> ApiClient::get(QString path) {
    const QNetworkRequest request = this->request(path);
    const QUrl url = request.url();
    const ReplyPtr reply(m_network.get(request));
    co_await reply.get();
    co_return ReplyDecoder::decode(read(*reply, url));
}

QCoro::Task<Json> ApiClient::post(QString path, Json body) {
    const QByteArray bytes =
        QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    QNetworkRequest request = this->request(path);
    for (const auto& [name, value] : headers()) {
        request.setRawHeader(name, value);
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    const QUrl url = request.url();
    const ReplyPtr reply(m_network.post(request, bytes));
    co_await reply.get();
    co_return ReplyDecoder::decode(read(*reply, url));
}

QCoro::Task<Json> ApiClient::postMultipart(QString path, QList<MultipartBody::Field> fields,
                                           std::optional<MultipartBody::FilePart> file) {
    // Opening the file comes first: a missing file fails before anything is sent.
    auto stream = std::make_unique<MultipartStream>(
        MultipartBody(MultipartBody::randomBoundary(), fields, std::move(file)));
    const QList<HttpUpload::Header> headers{{"content-type", stream->body().contentType()}};
    const qint64 length = stream->contentLength();
    MultipartStream* body = stream.get();
    // The upload owns the stream from here on; it goes once control is back in the loop.
    const DeleteLaterPtr<HttpUpload> upload(
        new HttpUpload(QUrl(m_baseUrl + path), headers, stream.release(), length));
    upload->start();
    co_await qCoro(upload.get(), &HttpUpload::finished);
    body->rethrowFailure();
    co_return ReplyDecoder::decode(upload->result());
}

// ---- Endpoints

namespace {

QString withPerson(const char* path, qint64 personId) {
    return QString::fromLatin1(path) + QString::number(personId);
}

} // namespace

QCoro::Task<VersionInfo> ApiClient::version() {
    co_return VersionInfo::fromJson(co_await get(QStringLiteral("/version")));
}

QCoro::Task<AppSettings> ApiClient::settings() {
    co_return AppSettings::fromJson(co_await get(QStringLiteral("/settings")));
}

QCoro::Task<AppSettings> ApiClient::saveSettings(AppSettings settings) {
    co_return AppSettings::fromJson(co_await post(QStringLiteral("/settings"), settings.toJson()));
}

QCoro::Task<void> ApiClient::unlock(QString value) {
    // Bodies are built before the co_await: gcc 12 rejects a braced JSON literal inside one.
    const Json body{{"value", value.toStdString()}};
    co_await post(QStringLiteral("/security/unlock"), body);
}

QCoro::Task<ClientProfile> ApiClient::loginClient(QString username, QString password) {
    const Json body{{"username", username.toStdString()}, {"password", password.toStdString()}};
    co_return ClientProfile::fromJson(co_await post(QStringLiteral("/client/login"), body));
}

QCoro::Task<ClientProfile> ApiClient::registerClient(QString name, QString username, QString password) {
    const Json body{{"name", name.toStdString()},
                    {"username", username.toStdString()},
                    {"password", password.toStdString()}};
    co_return ClientProfile::fromJson(co_await post(QStringLiteral("/client/register"), body));
}

QCoro::Task<QList<AccountInfo>> ApiClient::clientAccounts(qint64 personId) {
    co_return JsonRead::list<AccountInfo>(co_await get(withPerson("/client/accounts?personId=", personId)));
}

QCoro::Task<ClientStatus> ApiClient::clientStatus(qint64 personId) {
    co_return ClientStatus::fromJson(co_await get(withPerson("/client/status?personId=", personId)));
}

QCoro::Task<QList<ClientNotification>> ApiClient::notifications(qint64 personId) {
    co_return JsonRead::list<ClientNotification>(
        co_await get(withPerson("/client/notifications?personId=", personId)));
}

QCoro::Task<void> ApiClient::markNotificationsRead(qint64 personId) {
    co_await post(withPerson("/client/notifications?personId=", personId), Json::object());
}

QCoro::Task<void> ApiClient::clientSwitch(qint64 personId, QString name) {
    const Json body{{"personId", personId}, {"name", name.toStdString()}, {"launch", true}};
    co_await post(QStringLiteral("/client/switch"), body);
}

QCoro::Task<QList<ChatMessage>> ApiClient::chatMessages(qint64 personId) {
    co_return JsonRead::list<ChatMessage>(
        co_await get(withPerson("/chat/messages?personId=", personId) + QStringLiteral("&viewer=client")));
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
    co_return JsonRead::list<ChatMessage>(
        co_await postMultipart(QStringLiteral("/chat/messages"), std::move(fields), std::move(file)));
}
