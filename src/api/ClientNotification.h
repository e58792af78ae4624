#pragma once

#include "api/Json.h"

#include <QString>

// One pending notification for this client; kind "chat" marks a chat notification.
struct ClientNotification {
    QString kind;
    QString title;
    QString body;

    static ClientNotification fromJson(const Json& json);

    bool operator==(const ClientNotification&) const = default;
};
