#include "api/ChatMessageReader.h"
#include "api/Failure.h"
#include "api/JsonRead.h"
#include "api/ReplyDecoder.h"

#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

namespace {

using Outcome = std::variant<QList<ChatMessage>, QString>;

// Turns a call that may throw into a value, so that two calls can be compared whichever way they
// end. Index 0 holds the list and index 1 the failure text. An exception not derived from
// std::exception passes through and ends the test.
template <typename Read> Outcome outcome(Read read) {
    try {
        return read();
    } catch (const std::exception& error) {
        return failureText(error);
    }
}

// The body as the transport leaves it: zeros in the room past its end, which simdjson then
// reads in place of a copy of its own.
HttpReply withSpareRoom(HttpReply reply) {
    QByteArray body(reply.body.size() + HttpReply::kSpareRoom, '\0');
    std::copy(reply.body.cbegin(), reply.body.cend(), body.begin());
    body.resize(reply.body.size());
    reply.body = body;
    return reply;
}

// The reply read both ways: straight into records, and through the document and the records' own
// readers, which are the rules. Straight it is read as a test builds it and as the transport does.
void expectSameAsTheDocument(const HttpReply& reply) {
    const Outcome document = outcome([&] { return JsonRead::list<ChatMessage>(ReplyDecoder::decode(reply)); });
    for (const HttpReply& read : {reply, withSpareRoom(reply)}) {
        SCOPED_TRACE(read.body.capacity() > read.body.size() ? "with room past the end" : "as built");
        const Outcome straight = outcome([&] { return ChatMessageReader::read(read); });
        ASSERT_EQ(straight.index(), document.index())
            << (straight.index() == 1 ? std::get<1>(straight).toStdString() : std::get<1>(document).toStdString());
        if (straight.index() == 1) {
            EXPECT_EQ(std::get<1>(straight), std::get<1>(document));
        } else {
            EXPECT_EQ(std::get<0>(straight), std::get<0>(document));
        }
    }
}

// The reason phrase stays OK even for a 403 or 502, so only the status marks such a reply as an
// error. The header name is given in lower case.
HttpReply json(const QByteArray& body, int status = 200, const QByteArray& type = "application/json") {
    return HttpReply{status, QStringLiteral("OK"), {{"content-type", type}}, body};
}

} // namespace

TEST(ChatMessageReader, ReadsAsTheDocumentWould) {
    const QByteArray deep = QByteArray(600, '[') + QByteArray(600, ']');
    const QList<std::pair<const char*, HttpReply>> cases{
        {"empty list", json("[]")},
        {"an empty message", json("[{}]")},
        {"whole messages",
         json(R"([{"id":1,"personId":7,"sender":"client","kind":"text","text":"Hello","mediaUrl":"",)"
              R"("createdUtc":"2026-01-01T00:00:00Z"},{"sender":"admin","kind":"image","mediaUrl":"/api/media/a.png"}])")},
        {"escapes and characters", json(R"([{"text":"caf\u00e9 \ud83d\ude00 \"q\" \\ \n \u0000 tab\t"}])")},
        {"nulls are absent", json(R"([{"sender":null,"kind":null,"text":null,"mediaUrl":null,"id":null,"createdUtc":null}])")},
        {"members it does not know", json(R"([{"extra":{"text":5,"sender":[1]},"text":"kept","more":[{"id":"x"}]}])")},
        {"a repeated key takes its last value", json(R"([{"text":1,"text":"second"}])")},
        {"a repeated key whose last value is wrong", json(R"([{"text":"first","text":2}])")},
        {"sender a number", json(R"([{"sender":1}])")},
        {"kind true", json(R"([{"kind":true}])")},
        {"kind false", json(R"([{"kind":false}])")},
        {"text an object", json(R"([{"text":{"a":[1,{"b":2}]}}])")},
        {"mediaUrl an array", json(R"([{"mediaUrl":[]}])")},
        {"id with a fraction", json(R"([{"id":1.5}])")},
        {"id with an exponent", json(R"([{"id":1e2}])")},
        {"id as text", json(R"([{"id":"7"}])")},
        {"personId beyond 64 bits", json(R"([{"personId":9223372036854775808}])")},
        {"personId at the top of 64 bits", json(R"([{"personId":9223372036854775807,"id":-9223372036854775808}])")},
        {"createdUtc a number", json(R"([{"createdUtc":5}])")},
        {"the first wrong member in the readers' order", json(R"([{"createdUtc":5,"id":"x","text":1,"sender":2}])")},
        {"the first wrong message", json(R"([{"text":"ok"},{"id":1.5},{"sender":3}])")},
        {"an element that is a number", json("[1]")},
        {"an element that is text", json(R"(["x"])")},
        {"an element that is null", json("[null]")},
        {"an element that is a list", json("[[{}]]")},
        {"a good message, then a bad element", json(R"([{"text":"a"},3])")},
        {"an object, not a list", json(R"({"text":"a"})")},
        {"text, not a list", json(R"("x")")},
        {"a number, not a list", json("1")},
        {"null, not a list", json("null")},
        {"false, not a list", json("false")},
        {"nothing at all", json("")},
        {"only space", json("  \n ")},
        {"a wrong element, then broken JSON", json("[1, {")},
        {"a wrong member, then broken JSON", json(R"([{"text":1},)")},
        {"a bad escape", json(R"([{"text":"\x"}])")},
        {"text after the list", json(R"([{"text":"a"}] x)")},
        {"not UTF-8", json("[{\"text\":\"\xFF\"}]")},
        {"not UTF-8 in a member it does not know", json("[{\"extra\":\"\xC3\",\"text\":\"a\"}]")},
        {"UTF-8 cut inside a character", json("[{\"text\":\"caf\xC3\"}]")},
        {"UTF-8 by its charset", json("[{\"text\":\"caf\xC3\xA9\"}]", 200, "application/json; charset=utf-8")},
        {"US-ASCII by its charset, with a byte beyond it",
         json("[{\"text\":\"caf\xC3\xA9\"}]", 200, "application/json; charset=us-ascii")},
        {"a NUL byte", json(QByteArray("[{\"text\":\"a\"}]\0", 15))},
        {"nested past the limit", json(deep)},
        {"nested deep inside a member, within the limit",
         json("[{\"extra\":" + QByteArray(400, '[') + QByteArray(400, ']') + ",\"text\":\"a\"}]")},
        {"a lone surrogate", json(R"([{"text":"\ud800"}])")},
        {"id minus zero", json(R"([{"id":-0,"personId":18446744073709551615}])")},
        {"id beyond every integer", json(R"([{"id":18446744073709551616}])")},
        {"a NUL escaped in text", json(R"([{"sender":"a\u0000b","kind":"image\u0000"}])")},
        {"ISO-8859-1 by its charset", json("[{\"text\":\"caf\xE9\"}]", 200, "application/json; charset=iso-8859-1")},
        {"an unparsable content-type", json("[]", 200, "application/json; =")},
        {"an error reply with a message", json(R"({"error":"client is not active"})", 403)},
        {"an error reply that is not JSON", json("<html>", 502, "text/html")},
        {"an error reply without a body", json("", 500)},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        expectSameAsTheDocument(reply);
    }
}

// A reply cut off anywhere reads the same way as through the document: the failure of broken JSON,
// or the records and kind failures of what is whole.
TEST(ChatMessageReader, EveryCutOfAReplyReadsAsTheDocumentWould) {
    // Mixes a good record, a record with a fractional id, an element that is no object, and
    // unknown nested members. Where the cut falls decides whether broken JSON or a wrong kind has
    // to be reported.
    const QByteArray whole =
        R"([{"id":1,"sender":"client","text":"Hi \u00e9","mediaUrl":""},{"id":2.5,"kind":"image"},7,{"x":[{"y":null}]}])";
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(whole.left(length).toStdString());
        expectSameAsTheDocument(json(whole.left(length)));
    }
}

// A long list hands over its newest messages before the rest, once every message has been
// checked: the records the reader returns are those of the document, the newest are their end,
// and a list with any failure hands over nothing.
TEST(ChatMessageReader, ALongListGivesItsNewestFirstOnceEveryMessageIsChecked) {
    constexpr qsizetype newestCount = ChatMessageReader::kNewestFirst;
    const auto list = [](qsizetype count, qsizetype badAt = -1) {
        QByteArray body = "[";
        for (qsizetype i = 0; i < count; ++i) {
            body += i == 0 ? "" : ",";
            if (i == badAt) {
                body += R"({"id":2.5,"text":"bad"})";
            } else if (i % 9 == 4) {
                // A repeated key keeps its last value, null its default, wherever the message is.
                body += R"({"id":)" + QByteArray::number(i) + R"(,"text":"first","text":"m)" + QByteArray::number(i) +
                        R"(","kind":null,"sender":"admin"})";
            } else {
                body += R"({"id":)" + QByteArray::number(i) + R"(,"sender":")" + (i % 2 ? "client" : "admin") +
                        R"(","kind":")" + (i % 7 ? "text" : "image") + R"(","text":"m)" + QByteArray::number(i) +
                        R"(","mediaUrl":")" + (i % 7 ? "" : "/api/media/p.jpg") + R"("})";
            }
        }
        return json(body + "]");
    };
    struct Case {
        const char* name;
        HttpReply reply;
        bool handsOver;
    };
    const Case cases[] = {
        {"longer than the newest", list(newestCount + 57), true},
        {"as long as the newest", list(newestCount), false},
        {"a failure among the oldest", list(newestCount + 57, 3), false},
        {"a failure among the newest", list(newestCount + 57, newestCount + 50), false},
        {"a failure in the last message", list(newestCount + 57, newestCount + 56), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome document =
            outcome([&] { return JsonRead::list<ChatMessage>(ReplyDecoder::decode(c.reply)); });
        QList<QList<ChatMessage>> handed;
        const Outcome read = outcome([&] {
            return ChatMessageReader::read(c.reply, [&](QList<ChatMessage> newest) { handed.append(newest); });
        });
        ASSERT_EQ(read.index(), document.index());
        if (read.index() == 1) {
            EXPECT_EQ(std::get<1>(read), std::get<1>(document));
        } else {
            EXPECT_EQ(std::get<0>(read), std::get<0>(document));
        }
        ASSERT_EQ(handed.size(), c.handsOver ? 1 : 0);
        if (c.handsOver) {
            const QList<ChatMessage>& all = std::get<0>(read);
            EXPECT_EQ(handed[0], all.sliced(all.size() - newestCount));
        }
    }
}
