/*
 * Builds a notification from its JSON object: three texts are kept, while id is checked to be an
 * integer if present, then dropped.
 */
#include "api/ClientNotification.h"

#include "api/JsonRead.h"

ClientNotification ClientNotification::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "notification");
    ClientNotification notification;
    notification.kind = JsonRead::text(object, "kind");
    notification.title = JsonRead::text(object, "title");
    notification.body = JsonRead::text(object, "body");
    JsonRead::requireIntegerIfPresent(object, "id");
    return notification;
}
