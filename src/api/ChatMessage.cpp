/*
 * Builds a chat message from its JSON object, taking "text" when no kind is given.
 */
#include "api/ChatMessage.h"

#include "api/JsonRead.h"

ChatMessage ChatMessage::fromJson(const Json& json) {
    const Json& object = JsonRead::object(json, "chat message");
    ChatMessage message;
    message.sender = JsonRead::text(object, "sender");
    message.kind = JsonRead::text(object, "kind", QStringLiteral("text"));
    message.text = JsonRead::text(object, "text");
    message.mediaUrl = JsonRead::text(object, "mediaUrl");
    // Checked but not kept. ChatMessageReader::finishMessage follows the same order, so both
    // report the same first failure.
    JsonRead::requireIntegerIfPresent(object, "id");
    JsonRead::requireIntegerIfPresent(object, "personId");
    JsonRead::requireTextIfPresent(object, "createdUtc");
    return message;
}
