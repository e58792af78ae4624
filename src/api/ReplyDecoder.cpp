#include "api/ReplyDecoder.h"

#include "api/Failure.h"
#include "api/MediaType.h"
#include "api/TextCodec.h"

namespace ReplyDecoder {
namespace {

// Counts brackets outside strings; the JSON reader itself checks the rest of the grammar. A NUL
// byte is refused here as the reader would take it for the end of the text.
void precheck(QByteArrayView text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '\0') {
            throw Failure(QStringLiteral("FormatException: NUL byte in JSON text"));
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonDepth) {
                throw Failure(
                    QStringLiteral("FormatException: JSON nested deeper than %1 levels").arg(maxJsonDepth));
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

TextCodec::Charset charsetOf(const HttpReply& reply) {
    const auto header = reply.headers.find("content-type");
    if (header == reply.headers.end()) {
        return TextCodec::Charset::Latin1; // application/octet-stream
    }
    const std::optional<MediaType> contentType = MediaType::parse(header->second);
    if (!contentType) {
        throw Failure(QStringLiteral("FormatException: Invalid media type \"%1\"")
                          .arg(QString::fromLatin1(header->second)));
    }
    return TextCodec::choose(*contentType);
}

} // namespace

Json parseJson(QByteArrayView utf8) {
    precheck(utf8);
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::exception& e) {
        throw Failure(QStringLiteral("FormatException: ") + QString::fromUtf8(e.what()));
    }
}

QString errorMessage(const HttpReply& reply, const Json& data) {
    std::optional<QString> message;
    if (data.is_object()) {
        const auto error = data.find("error");
        if (error != data.end() && !error->is_null()) {
            message =
                error->is_string()
                    ? QString::fromStdString(error->get<std::string>())
                    : QString::fromStdString(error->dump(-1, ' ', false, Json::error_handler_t::replace));
        }
    } else {
        message = reply.reason;
    }
    return message.value_or(QStringLiteral("Request failed"));
}

Json decode(const HttpReply& reply) {
    const QByteArray text = TextCodec::toUtf8(charsetOf(reply), reply.body);
    // The body is read before the status is looked at: a reply that is not JSON fails here.
    Json data = text.isEmpty() ? Json() : parseJson(text);
    if (reply.status >= 200 && reply.status <= 299) {
        return data;
    }
    throw ClientException(errorMessage(reply, data));
}

} // namespace ReplyDecoder
