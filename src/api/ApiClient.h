#pragma once

#include "api/AccountInfo.h"
#include "api/AppSettings.h"
#include "api/ChatMessage.h"
#include "api/ClientNotification.h"
#include "api/ClientProfile.h"
#include "api/ClientStatus.h"
#include "api/Json.h"
#include "api/VersionInfo.h"

#include "BuildConfig.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// The one stateless client of the server API, shared by all screens. Every operation completes
// later on the calling thread, with its result or a failure (see Failure.h).
class ApiClient : public QObject {
    Q_OBJECT

public:
    // Health-check timings; tests shorten them.
    struct HealthTiming {
        std::chrono::milliseconds pingTimeout{450};
        int readyTries = 80;
        std::chrono::milliseconds readyPause{250};
    };

    explicit ApiClient(QString baseUrl = QString::fromUtf8(BuildConfig::apiBaseUrl), QObject *parent = nullptr);
    ApiClient(QString baseUrl, HealthTiming timing, QObject *parent = nullptr);
    ~ApiClient() override;

    const QString &baseUrl() const { return m_baseUrl; }

    // Health: true when GET /health answers 200 within the ping time-out. Never fails.
    QCoro::Task<bool> ping();
    // Returns once a ping succeeds; fails with "Backend did not start" after the last try.
    QCoro::Task<void> waitUntilReady();

private:
    QString m_baseUrl;
    HealthTiming m_timing;
    QNetworkAccessManager m_network;
};
