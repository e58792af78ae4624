#pragma once

#include "api/Json.h"

#include <QString>

// One message between this client ("client") and the administrator.
struct ChatMessage {
    QString sender;
    QString kind = QStringLiteral("text");
    QString text;
    QString mediaUrl;

    static ChatMessage fromJson(const Json& json);

    bool operator==(const ChatMessage&) const = default;
};
