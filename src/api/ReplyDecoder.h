#pragma once

#include "api/Failure.h"
#include "api/HttpReply.h"
#include "api/Json.h"
#include "api/TextCodec.h"

#include <QByteArrayView>

// Turns a complete reply into JSON data or a failure.
namespace ReplyDecoder {

// Deeper nesting is refused: serialising or copying such a value would recurse that deep.
inline constexpr int maxJsonDepth = 512;

// The failure that a JSON reader's error becomes.
Failure jsonFailure(const Json::exception& error);

// The reply's data (null when the decoded body is empty), or a failure: an unparsable
// content-type, a body that does not decode in its character set, a body that is not JSON (for
// any status), or a status outside 200..299 (ClientException with the server's message).
Json decode(const HttpReply& reply);

// One JSON value from UTF-8 text; fails with the JSON reader's error.
Json parseJson(QByteArrayView utf8);

// What parseJson checks before the reader runs: no NUL byte, nesting within maxJsonDepth.
void checkJsonText(QByteArrayView utf8);

// The character set the reply's content-type gives; fails on one that does not parse.
TextCodec::Charset charsetOf(const HttpReply& reply);

// The reply's body as UTF-8, from the character set its content-type gives; fails as decode does.
QByteArray utf8Body(const HttpReply& reply);

// UTF-8 text through a reader of nlohmann's SAX events, with parseJson's checks and failures.
template <class Sax> void parseJsonWith(QByteArrayView utf8, Sax& sax) {
    checkJsonText(utf8);
    try {
        Json::sax_parse(utf8.begin(), utf8.end(), &sax);
    } catch (const Json::exception& e) {
        throw jsonFailure(e);
    }
}

// The message of an error reply: the "error" member of an object, else the reason phrase, and
// "Request failed" where neither gives one.
QString errorMessage(const HttpReply& reply, const Json& data);

} // namespace ReplyDecoder
