#include "api/ApiClient.h"

#include "api/Failure.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

ApiClient::ApiClient(QString baseUrl, QObject *parent)
    : ApiClient(std::move(baseUrl), HealthTiming{}, parent)
{
}

ApiClient::ApiClient(QString baseUrl, HealthTiming timing, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_timing(timing)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setAutoDeleteReplies(false);
}

ApiClient::~ApiClient() = default;

QCoro::Task<bool> ApiClient::ping()
{
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/health")));
    // A connection of its own for every ping, closed when the exchange ends.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));

    // The limit covers the whole exchange, not only the time between two packets.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    deadline.start(m_timing.pingTimeout);

    co_await reply.get();
    deadline.stop();
    // An aborted exchange may already carry a 200 status line; only a complete one counts.
    co_return reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QCoro::Task<void> ApiClient::waitUntilReady()
{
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
