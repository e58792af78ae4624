#pragma once

#include "api/Json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The logged-in identity, kept in "client_profile.json" in the current working directory.
struct ClientProfile {
    // A larger file is not read: it cannot be a profile.
    static constexpr qint64 kMaxFileSize = 64 * 1024;

    qint64 id = 0;
    QString name;
    QString username;

    static ClientProfile fromJson(const Json& json);
    Json toJson() const;

    // The profile file's path, looked up afresh from the current working directory.
    static QString file();
    // Never fails: any problem gives no profile and leaves the file alone.
    static QCoro::Task<std::optional<ClientProfile>> load();
    // The same, with beforeOpen called just before the file is opened (tests change it there).
    static QCoro::Task<std::optional<ClientProfile>> load(std::function<void()> beforeOpen);
    // Replace the file as a whole; a crash or a full disk leaves the old or the new content.
    QCoro::Task<void> save() const;
    static QCoro::Task<void> clear();

    bool operator==(const ClientProfile&) const = default;
};
