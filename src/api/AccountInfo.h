#pragma once

#include "api/Json.h"

#include <QString>

#include <optional>

// One account that the administrator assigned to this client.
struct AccountInfo {
    QString name;
    QString email = QStringLiteral("Unknown");
    QString plan = QStringLiteral("Unknown");
    std::optional<qint64> limitPercent;
    QString limitText = QStringLiteral("Unknown");
    bool active = false;

    static AccountInfo fromJson(const Json& json);

    bool operator==(const AccountInfo&) const = default;
};
