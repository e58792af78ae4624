#pragma once

#include "api/ChatMessage.h"
#include "api/HttpReply.h"
#include "api/Json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Reads a list of chat messages straight from the reply's JSON text into records, with the JSON
// reader's events and no document in between: a long conversation is the largest reply there is.
// The same rules and failure texts as ChatMessage::fromJson over JsonRead::list: a member's kind
// is checked in the order fromJson checks it, a repeated key takes its last value, the first
// failing element fails the list, and a text that is not JSON fails before any kind does.
class ChatMessageReader {
public:
    // Hands over a list's newest messages, oldest of them first, while the rest is still read.
    using Newest = std::function<void(QList<ChatMessage>)>;
    // More than a screen shows: a list longer than this gives its newest first.
    static constexpr qsizetype kNewestFirst = 200;

    // The records of a complete reply; fails as ReplyDecoder::decode and JsonRead::list would.
    // A list longer than kNewestFirst gives its last kNewestFirst records to newest, where there is
    // one, once every record has been checked and before the rest are made; a list that fails
    // gives none. Only the fast path does this: text it cannot read goes without.
    static QList<ChatMessage> read(const HttpReply& reply, const Newest& newest = {});

    // The reader's events (nlohmann's SAX interface).
    using String = Json::string_t;
    bool null();
    bool boolean(bool value);
    bool number_integer(Json::number_integer_t value);
    bool number_unsigned(Json::number_unsigned_t value);
    bool number_float(Json::number_float_t value, const String& text);
    bool string(String& value);
    bool binary(Json::binary_t& value);
    bool start_object(std::size_t size);
    bool key(String& key);
    bool end_object();
    bool start_array(std::size_t size);
    bool end_array();
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& error) {
        throw error;
    }

private:
    // What a member of interest held, as the rules look at it.
    struct Member {
        enum class Kind { Absent, Text, Integer, Other } kind = Kind::Absent;
        QString text;
        QString kindName; // for Other
    };
    enum Field { Sender, MessageKind, Text, MediaUrl, Id, PersonId, CreatedUtc, FieldCount, NoField };

    QList<ChatMessage> result();
    // A value of a kind other than text, integer and null, at the current place.
    bool value(Member::Kind kind, const QString& kindName, const QString& text = {});
    void finishMessage();
    void fail(QString text);

    QList<ChatMessage> m_messages;
    std::optional<QString> m_failure;
    // 0: nothing read yet; 1: in the list; 2: in a message; deeper: inside a member's value.
    int m_depth = 0;
    bool m_rootIsList = false;
    // The member of interest whose value comes next in the message being read.
    Field m_field = NoField;
    Member m_members[FieldCount];
};
