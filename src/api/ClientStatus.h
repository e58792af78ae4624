#pragma once

#include "api/Json.h"

// Whether the server still accepts this client.
struct ClientStatus {
    bool active = false;

    static ClientStatus fromJson(const Json& json);

    bool operator==(const ClientStatus&) const = default;
};
