#pragma once

#include "api/AccountInfo.h"
#include "api/AppSettings.h"
#include "api/ChatMessage.h"
#include "api/ClientNotification.h"
#include "api/ClientProfile.h"
#include "api/ClientStatus.h"
#include "api/HttpReply.h"
#include "api/Json.h"
#include "api/MultipartBody.h"
#include "api/VersionInfo.h"

#include "BuildConfig.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// The one stateless client of the server API, shared by all screens. Every operation completes
// later on the calling thread, with its result or a failure (see Failure.h).
class ApiClient : public QObject {
    Q_OBJECT

public:
    // Replies are read whole into memory; a body larger than this fails the call.
    static constexpr qint64 kMaxReplyBytes = qint64(64) << 20;
    // How long a call waits while the server sends nothing, when it has no patience of its own.
    // It is silence, not a deadline: an upload that keeps moving is never cut.
    struct Patience {
        // The user's actions (login, unlock, save, switch, send) and the settings and version loads:
        // generous, yet every busy flag clears.
        std::chrono::milliseconds action{60000};
        // A media fetch: a picture that hangs ends in time for its fallback.
        std::chrono::milliseconds media{20000};
    };
    // Media fetches under way at once: Qt opens at most six connections to a host, and pictures
    // that hang must leave the rest to the calls of the API.
    static constexpr int kMediaFetchesAtOnce = 2;

    // Health-check timings; tests shorten them.
    struct HealthTiming {
        std::chrono::milliseconds pingTimeout{450};
        int readyTries = 80;
        std::chrono::milliseconds readyPause{250};
    };

    explicit ApiClient(QString baseUrl = QString::fromUtf8(BuildConfig::apiBaseUrl),
                       QObject* parent = nullptr);
    ApiClient(QString baseUrl, HealthTiming timing, QObject* parent = nullptr);
    // Ends every call still running (see close()).
    ~ApiClient() override;

    const QString& baseUrl() const { return m_baseUrl; }
    // Tests shorten these.
    void setPatience(Patience patience) { m_patience = patience; }

    // Ends every call still running with a failure, so that nothing waits on this client after
    // it has gone; later calls fail at once. An owner that its callers' continuations might
    // reach calls it before its own members go.
    void close();

    // Calls in a row, the latest last, that could not reach the server: refused, reset, closed
    // before a whole reply came, given up after their patience of silence, or answered by a
    // gateway for it (502, 503 or 504 with a body that is not the server's JSON). Back to zero at
    // the next real reply, of any status. Calls that close() or the size cap cut short, health
    // pings and media fetches leave it as it is.
    int unreachableInARow() const { return m_unreachableInARow; }
    // The failure of the latest of those calls; empty while the count is zero.
    const QString& unreachableText() const { return m_unreachableText; }
    // Replies that exist, from their request until they are deleted.
    int liveReplies() const { return m_liveReplies; }
    // Media fetches under way, and waiting for their turn.
    int mediaFetches() const { return m_mediaFetches; }

    // Health: true when GET /health answers 200 within the ping time-out. Never fails.
    QCoro::Task<bool> ping();
    // Returns once a ping succeeds; fails with "Backend did not start" after the last try.
    QCoro::Task<void> waitUntilReady();

    // Server operations. Each fails with the transport's failure unchanged (a server error reply
    // keeps its "Exception: " text form) or with a failure of the reply's shape. Every call gives
    // up once the server has sent nothing for its patience: a background call's own, else
    // Patience::action. So a server that takes connections and never answers holds none of them for
    // good, and every busy flag clears.
    QCoro::Task<VersionInfo> version();
    QCoro::Task<AppSettings> settings();
    QCoro::Task<AppSettings> saveSettings(AppSettings settings);
    QCoro::Task<void> unlock(QString value);
    QCoro::Task<ClientProfile> loginClient(QString username, QString password);
    QCoro::Task<ClientProfile> registerClient(QString name, QString username, QString password);
    QCoro::Task<QList<AccountInfo>> clientAccounts(qint64 personId, std::chrono::milliseconds patience = {});
    QCoro::Task<ClientStatus> clientStatus(qint64 personId, std::chrono::milliseconds patience = {});
    QCoro::Task<QList<ClientNotification>> notifications(qint64 personId,
                                                         std::chrono::milliseconds patience = {});
    QCoro::Task<void> markNotificationsRead(qint64 personId, std::chrono::milliseconds patience = {});
    QCoro::Task<void> clientSwitch(qint64 personId, QString name);
    // With newest, a long conversation's newest messages reach it on this thread while the rest
    // is still being read, before the whole list returns (see ChatMessageReader::read).
    QCoro::Task<QList<ChatMessage>> chatMessages(qint64 personId, std::chrono::milliseconds patience = {},
                                                 std::function<void(QList<ChatMessage>)> newest = {});
    // A multipart form; the file, when given, is streamed from disk as the "media" part.
    QCoro::Task<QList<ChatMessage>> sendChatMessage(qint64 personId, QString kind, QString text,
                                                    std::optional<QString> filePath);
    // The bytes at a media address (http or https only) with the requests' settings: a status
    // outside 2xx fails with its reason phrase, as the server's error replies do. At most
    // kMediaFetchesAtOnce run at once; the others wait their turn.
    QCoro::Task<QByteArray> fetchMedia(QUrl url);

signals:
    // close() has aborted every call: the calls and readiness pauses still waiting end at once.
    // Only for its own use.
    void closed();
    // unreachableInARow() changed.
    void reachabilityChanged();
    // A media fetch ended, and another may start. Only for its own use.
    void mediaFetchEnded();

private:
    using Header = std::pair<QByteArray, QByteArray>;

    // The complete reply; its decoding is the caller's (off the UI thread).
    // Zero patience: Patience::action.
    QCoro::Task<HttpReply> get(QString path, std::chrono::milliseconds patience = {});
    QCoro::Task<HttpReply> post(QString path, Json body, std::chrono::milliseconds patience = {});
    // The file, when given, is streamed from disk through the manager as an unbuffered device.
    QCoro::Task<HttpReply> postMultipart(QString path, QList<MultipartBody::Field> fields,
                                         std::optional<MultipartBody::FilePart> file);
    // The headers of a JSON POST.
    static QList<Header> headers();

    // What every request carries: no cookies, at most five redirects, a connection of its own.
    static QNetworkRequest request(const QUrl& url);
    QNetworkRequest request(const QString& path) const;
    // The reply of a request just made, counted while it lives; aborted at once once the client is
    // closed.
    QNetworkReply* started(QNetworkReply* reply);
    // Whether an exchange's outcome says anything of the server's reach: media may live elsewhere.
    enum class Reach { Noted, Ignored };
    // Waits for the reply to end and reads it whole, or fails with the connection's failure.
    QCoro::Task<HttpReply> exchange(QNetworkReply& reply, std::chrono::milliseconds patience,
                                    Reach reach = Reach::Noted);
    void forgetStuckConnections();
    void noteReached();
    void noteUnreachable(const QString& failure);

    QString m_baseUrl;
    HealthTiming m_timing;
    Patience m_patience;
    int m_unreachableInARow = 0;
    QString m_unreachableText;
    // Before the manager: its replies go with it and count themselves out.
    int m_liveReplies = 0;
    int m_mediaFetches = 0;
    int m_mediaRunning = 0;
    QNetworkAccessManager m_network;
    bool m_closed = false;
};
