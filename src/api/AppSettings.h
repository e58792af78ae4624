/*
 * Holds the settings as a plain value that starts from built-in defaults, converts from and to
 * JSON and compares member by member. copyWith returns a new record and leaves the original as it
 * was.
 */
#pragma once

#include "api/Json.h"

#include <QString>

#include <optional>

// The appearance and access settings kept by the server.
struct AppSettings {
    QString theme = QStringLiteral("dark");
    qint64 opacityPercent = 94;
    qint64 contrastPercent = 100;
    bool translucentSidebar = true;
    bool clientRegistrationEnabled = true;
    bool passwordEnabled = false;
    bool totpEnabled = false;

    // Empty braces run the initialisers above, so this equals a freshly declared record.
    static AppSettings defaults() { return {}; }
    static AppSettings fromJson(const Json& json);
    Json toJson() const;
    AppSettings copyWith(std::optional<QString> theme = std::nullopt,
                         std::optional<qint64> opacityPercent = std::nullopt,
                         std::optional<qint64> contrastPercent = std::nullopt,
                         std::optional<bool> translucentSidebar = std::nullopt) const;

    bool operator==(const AppSettings&) const = default;
};
