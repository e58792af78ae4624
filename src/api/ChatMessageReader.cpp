#include "api/ChatMessageReader.h"

#include "api/Failure.h"
#include "api/JsonRead.h"
#include "api/ReplyDecoder.h"

#include <simdjson.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace {

QString integerKind(bool fits) {
    return fits ? QStringLiteral("an integer") : QStringLiteral("a number beyond 64 bits");
}

static_assert(HttpReply::kSpareRoom >= qsizetype(simdjson::SIMDJSON_PADDING));

// Nesting the plain reading takes; deeper text goes the long way, which words its failure.
constexpr std::size_t kPlainDepth = ReplyDecoder::maxJsonDepth / 2;

// A sender and a kind are one of a few words: each message shares the text of the one before.
struct Repeated {
    std::string_view last;
    QString text;
    QString textOf(const std::optional<std::string_view>& value) {
        const std::string_view now = value.value_or(std::string_view());
        if (now != last || text.isNull()) {
            last = now;
            text = QString::fromUtf8(now.data(), qsizetype(now.size()));
        }
        return text;
    }
};

// One message object: false where a member holds a value of a kind the record does not take.
// Without a record to fill, only checks.
bool readObject(const simdjson::dom::object& object, ChatMessage* record, Repeated& senders, Repeated& kinds) {
    using Type = simdjson::dom::element_type;
    // Members in the order written: a repeated key takes its last value, null the default.
    std::optional<std::string_view> sender, kind, body, mediaUrl;
    for (const simdjson::dom::key_value_pair member : object) {
        const Type type = member.value.type();
        std::optional<std::string_view>* kept = nullptr;
        if (member.key == "sender") {
            kept = &sender;
        } else if (member.key == "kind") {
            kept = &kind;
        } else if (member.key == "text") {
            kept = &body;
        } else if (member.key == "mediaUrl") {
            kept = &mediaUrl;
        } else if (member.key == "id" || member.key == "personId") {
            const bool integer =
                type == Type::INT64 ||
                (type == Type::UINT64 && member.value.get_uint64().value_unsafe() <= std::uint64_t(INT64_MAX));
            if (!integer && type != Type::NULL_VALUE) {
                return false;
            }
            continue;
        } else if (member.key == "createdUtc") {
            if (type != Type::STRING && type != Type::NULL_VALUE) {
                return false;
            }
            continue;
        } else {
            continue;
        }
        if (type == Type::STRING) {
            *kept = member.value.get_string().value_unsafe();
        } else if (type == Type::NULL_VALUE) {
            kept->reset();
        } else {
            return false;
        }
    }
    if (!record) {
        return true;
    }
    const auto textOf = [](const std::optional<std::string_view>& value) {
        return value && !value->empty() ? QString::fromUtf8(value->data(), qsizetype(value->size())) : QString();
    };
    record->sender = senders.textOf(sender);
    if (kind) {
        record->kind = kinds.textOf(kind);
    }
    record->text = textOf(body);
    record->mediaUrl = textOf(mediaUrl);
    return true;
}

// A reply as a server writes it, read at the speed of simdjson: a list of objects whose members
// hold values of the kinds the records take. Whatever else the text is (not JSON, not a list, a
// value of another kind, a number beyond 64 bits, text nested deeper than kPlainDepth) gives
// nothing here, and the reader of events reads it again: every failure is worded there, once.
std::optional<QList<ChatMessage>> readPlainList(const QByteArray& text, const ChatMessageReader::Newest& newest) {
    simdjson::dom::parser parser;
    if (parser.allocate(std::size_t(text.size()), kPlainDepth) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    simdjson::dom::array list;
    // The transport's room past the end saves simdjson its copy of the text.
    const bool padded = text.capacity() - text.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (parser.parse(text.data(), std::size_t(text.size()), !padded).get_array().get(list) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    Repeated senders, kinds;
    const qsizetype count = qsizetype(list.size());
    QList<ChatMessage> messages;
    if (!newest || count <= ChatMessageReader::kNewestFirst) {
        messages.reserve(count);
        for (const simdjson::dom::element item : list) {
            simdjson::dom::object object;
            ChatMessage message;
            if (item.get_object().get(object) != simdjson::SUCCESS ||
                !readObject(object, &message, senders, kinds)) {
                return std::nullopt;
            }
            messages.append(std::move(message));
        }
        return messages;
    }
    // Every message is checked before the newest go out: a list that fails shows nothing.
    std::vector<simdjson::dom::object> objects;
    objects.reserve(std::size_t(count));
    for (const simdjson::dom::element item : list) {
        simdjson::dom::object object;
        if (item.get_object().get(object) != simdjson::SUCCESS || !readObject(object, nullptr, senders, kinds)) {
            return std::nullopt;
        }
        objects.push_back(object);
    }
    messages.resize(count);
    const qsizetype split = count - ChatMessageReader::kNewestFirst;
    for (qsizetype i = split; i < count; ++i) {
        readObject(objects[std::size_t(i)], &messages[i], senders, kinds);
    }
    newest(messages.sliced(split));
    for (qsizetype i = 0; i < split; ++i) {
        readObject(objects[std::size_t(i)], &messages[i], senders, kinds);
    }
    return messages;
}

} // namespace

QList<ChatMessage> ChatMessageReader::read(const HttpReply& reply, const Newest& newest) {
    if (reply.status < 200 || reply.status > 299) {
        // An error reply is small; its message is read as every error reply is.
        ReplyDecoder::decode(reply);
    }
    // UTF-8 goes to simdjson as it came: simdjson checks the encoding itself, and a body that
    // fails there is read again below, where its failure is worded.
    const bool utf8 = ReplyDecoder::charsetOf(reply) == TextCodec::Charset::Utf8;
    if (utf8 && !reply.body.isEmpty()) {
        if (std::optional<QList<ChatMessage>> plain = readPlainList(reply.body, newest)) {
            return std::move(*plain);
        }
    }
    const QByteArray text = ReplyDecoder::utf8Body(reply);
    if (text.isEmpty()) {
        return JsonRead::list<ChatMessage>(Json());
    }
    if (!utf8) {
        if (std::optional<QList<ChatMessage>> plain = readPlainList(text, newest)) {
            return std::move(*plain);
        }
    }
    ChatMessageReader reader;
    ReplyDecoder::parseJsonWith(text, reader);
    return reader.result();
}

// To be called once, after parsing: the list is moved out of the reader.
QList<ChatMessage> ChatMessageReader::result() {
    if (m_failure) {
        throw Failure(*m_failure);
    }
    return std::move(m_messages);
}

// Keeps the first failure and drops later ones. Parsing goes on after it, so a syntax error
// further down still throws its own error in place of this one.
void ChatMessageReader::fail(QString text) {
    if (!m_failure) {
        m_failure = std::move(text);
    }
}

// The depth tells what the value stands for: the whole reply, a list element or a member of a
// message. Deeper values and members without a field are ignored. It returns true even after a
// failure, because false would stop the parser.
bool ChatMessageReader::value(Member::Kind kind, const QString& kindName, const QString& text) {
    if (m_depth == 0) {
        fail(QStringLiteral("TypeError: list reply is %1, expected an array").arg(kindName));
    } else if (m_depth == 1) {
        fail(QStringLiteral("TypeError: chat message reply is %1, expected an object").arg(kindName));
    } else if (m_depth == 2 && m_field != NoField) {
        m_members[m_field] = Member{kind, text, kindName};
    }
    return true;
}

bool ChatMessageReader::null() {
    return value(Member::Kind::Absent, QStringLiteral("null"));
}

bool ChatMessageReader::boolean(bool value) {
    return this->value(Member::Kind::Other, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool ChatMessageReader::number_integer(Json::number_integer_t) {
    return value(Member::Kind::Integer, integerKind(true));
}

// The largest signed value, 9223372036854775807, still counts as an integer; 9223372036854775808
// becomes Other and fails later if it is the value of id or personId.
bool ChatMessageReader::number_unsigned(Json::number_unsigned_t number) {
    const bool fits = number <= std::uint64_t(INT64_MAX);
    return value(fits ? Member::Kind::Integer : Member::Kind::Other, integerKind(fits));
}

bool ChatMessageReader::number_float(Json::number_float_t, const String&) {
    return value(Member::Kind::Other, QStringLiteral("a number with a fraction or an exponent"));
}

bool ChatMessageReader::string(String& text) {
    // Only what a record keeps becomes a QString.
    const bool kept = m_depth == 2 && m_field != NoField && m_field != CreatedUtc;
    return value(Member::Kind::Text, QStringLiteral("a text"),
                 kept ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString());
}

bool ChatMessageReader::binary(Json::binary_t&) {
    return value(Member::Kind::Other, QStringLiteral("a value of another kind"));
}

bool ChatMessageReader::start_object(std::size_t) {
    // Members are cleared for each message, or one that is absent here would keep the value of the
    // message before. An object anywhere else is just a value of the wrong kind, or one to ignore.
    if (m_depth == 1 && m_rootIsList) {
        for (Member& member : m_members) {
            member = Member{};
        }
    } else {
        value(Member::Kind::Other, QStringLiteral("an object"));
    }
    ++m_depth;
    m_field = NoField;
    return true;
}

bool ChatMessageReader::key(String& key) {
    if (m_depth != 2) {
        return true; // a key inside a member's value
    }
    static const std::pair<const char*, Field> fields[] = {
        {"sender", Sender}, {"kind", MessageKind},     {"text", Text},          {"mediaUrl", MediaUrl},
        {"id", Id},         {"personId", PersonId}, {"createdUtc", CreatedUtc},
    };
    // An unknown key leaves NoField, so value() drops what follows it.
    m_field = NoField;
    for (const auto& [name, field] : fields) {
        if (key == name) {
            m_field = field;
            break;
        }
    }
    return true;
}

bool ChatMessageReader::end_object() {
    // Lowered before the test: closing a message goes from 2 to 1, while closing an object inside
    // a member goes from 3 to 2 and must not finish the message.
    --m_depth;
    if (m_depth == 1 && m_rootIsList) {
        finishMessage();
    }
    m_field = NoField;
    return true;
}

bool ChatMessageReader::start_array(std::size_t) {
    if (m_depth == 0) {
        m_rootIsList = true;
    } else {
        value(Member::Kind::Other, QStringLiteral("an array"));
    }
    ++m_depth;
    m_field = NoField;
    return true;
}

bool ChatMessageReader::end_array() {
    --m_depth;
    m_field = NoField;
    return true;
}

void ChatMessageReader::finishMessage() {
    if (m_failure) {
        return; // the list fails already; nothing more is kept
    }
    // Indexed by Field, so the order has to match the enum.
    static const char* const names[] = {"sender", "kind", "text", "mediaUrl", "id", "personId", "createdUtc"};
    const auto mismatch = [this](Field field, const char* expected) {
        fail(QStringLiteral("TypeError: \"%1\" is %2, expected %3")
                 .arg(QString::fromLatin1(names[field]), m_members[field].kindName, QString::fromLatin1(expected)));
    };
    // Gives the fallback for a missing or null member. A wrong kind records the failure and gives
    // nullopt, which tells the caller to stop. With "kind", null gives "text", while 7 fails as:
    // "kind" is an integer, expected a text.
    const auto textOf = [&](Field field, const QString& fallback) -> std::optional<QString> {
        const Member& member = m_members[field];
        if (member.kind == Member::Kind::Absent) {
            return fallback;
        }
        if (member.kind != Member::Kind::Text) {
            mismatch(field, "a text");
            return std::nullopt;
        }
        return member.text;
    };
    ChatMessage message;
    const std::optional<QString> sender = textOf(Sender, {});
    if (!sender) {
        return;
    }
    const std::optional<QString> kind = textOf(MessageKind, QStringLiteral("text"));
    if (!kind) {
        return;
    }
    const std::optional<QString> text = textOf(Text, {});
    if (!text) {
        return;
    }
    const std::optional<QString> mediaUrl = textOf(MediaUrl, {});
    if (!mediaUrl) {
        return;
    }
    for (const Field field : {Id, PersonId}) {
        const Member::Kind seen = m_members[field].kind;
        if (seen != Member::Kind::Absent && seen != Member::Kind::Integer) {
            mismatch(field, "an integer");
            return;
        }
    }
    if (const Member::Kind seen = m_members[CreatedUtc].kind; seen != Member::Kind::Absent && seen != Member::Kind::Text) {
        mismatch(CreatedUtc, "a text");
        return;
    }
    // Filled in after the last check, so a message that fails is never appended.
    message.sender = *sender;
    message.kind = *kind;
    message.text = *text;
    message.mediaUrl = *mediaUrl;
    m_messages.append(std::move(message));
}
