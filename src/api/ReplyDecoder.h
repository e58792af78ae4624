#pragma once

#include "api/HttpReply.h"
#include "api/Json.h"

#include <QByteArrayView>

// Turns a complete reply into JSON data or a failure.
namespace ReplyDecoder {

// Deeper nesting is refused: serialising or copying such a value would recurse that deep.
inline constexpr int maxJsonDepth = 512;

// The reply's data (null when the decoded body is empty), or a failure: an unparsable
// content-type, a body that does not decode in its character set, a body that is not JSON (for
// any status), or a status outside 200..299 (ClientException with the server's message).
Json decode(const HttpReply& reply);

// One JSON value from UTF-8 text; fails with the JSON reader's error.
Json parseJson(QByteArrayView utf8);

// The message of an error reply: the "error" member of an object, else the reason phrase, and
// "Request failed" where neither gives one.
QString errorMessage(const HttpReply& reply, const Json& data);

} // namespace ReplyDecoder
