#include "api/ReplyDecoder.h"

#include "api/Failure.h"
#include "api/MediaType.h"
#include "api/TextCodec.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ReplyDecoder {
namespace {

// Builds the same document as nlohmann's own reader, in time linear in the text. The ordered
// object looks a key up by walking its members, so reading an object of n members that way costs
// n * n / 2 comparisons: 100,000 members took 21 s. Here each object being read keeps an index of
// its keys, and members are appended without a lookup. A repeated key keeps its first place and
// takes the later value, as the ordered object's own insertion does.
class OrderedDomBuilder {
public:
    using Integer = Json::number_integer_t;
    using Unsigned = Json::number_unsigned_t;
    using Float = Json::number_float_t;
    using String = Json::string_t;
    using Members = Json::object_t::Container;

    explicit OrderedDomBuilder(Json& root)
        : m_root(root) {}

    bool null() { return store(nullptr); }
    bool boolean(bool value) { return store(value); }
    bool number_integer(Integer value) { return store(value); }
    bool number_unsigned(Unsigned value) { return store(value); }
    bool number_float(Float value, const String&) { return store(value); }
    bool string(String& value) { return store(std::move(value)); }
    bool binary(Json::binary_t& value) { return store(std::move(value)); }

    bool start_object(std::size_t) {
        m_open.push_back({place(Json::value_t::object), {}});
        return true;
    }
    bool key(String& key) {
        Open& object = m_open.back();
        auto& members = static_cast<Members&>(object.value->get_ref<Json::object_t&>());
        const auto [known, added] = object.keys.try_emplace(key, members.size());
        if (added) {
            members.emplace_back(std::move(key), nullptr);
        }
        m_member = &members[known->second].second;
        return true;
    }
    bool end_object() {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        m_open.push_back({place(Json::value_t::array), {}});
        return true;
    }
    bool end_array() {
        m_open.pop_back();
        return true;
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    struct Open {
        Json* value;
        std::unordered_map<String, std::size_t> keys; // objects only
    };

    // Where the next value goes: the root, the end of the open array, or the member just named.
    template <class Value> Json* place(Value&& value) {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(value));
            return &m_root;
        }
        Json& container = *m_open.back().value;
        if (container.is_array()) {
            container.push_back(Json(std::forward<Value>(value)));
            return &container.back();
        }
        *m_member = Json(std::forward<Value>(value));
        return m_member;
    }
    template <class Value> bool store(Value&& value) {
        place(std::forward<Value>(value));
        return true;
    }

    Json& m_root;
    std::vector<Open> m_open;
    Json* m_member = nullptr;
};

} // namespace

// Counts brackets outside strings; the JSON reader itself checks the rest of the grammar. A NUL
// byte is refused here as the reader would take it for the end of the text.
void checkJsonText(QByteArrayView text) {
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

Failure jsonFailure(const Json::exception& error) {
    return Failure(QStringLiteral("FormatException: ") + QString::fromUtf8(error.what()));
}

QByteArray utf8Body(const HttpReply& reply) {
    return TextCodec::toUtf8(charsetOf(reply), reply.body);
}

Json parseJson(QByteArrayView utf8) {
    Json root;
    OrderedDomBuilder builder(root);
    parseJsonWith(utf8, builder);
    return root;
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
    const QByteArray text = utf8Body(reply);
    // The body is read before the status is looked at: a reply that is not JSON fails here.
    Json data = text.isEmpty() ? Json() : parseJson(text);
    if (reply.status >= 200 && reply.status <= 299) {
        return data;
    }
    throw ClientException(errorMessage(reply, data));
}

} // namespace ReplyDecoder
