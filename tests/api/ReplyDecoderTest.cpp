/*
 * Checks how an HTTP reply becomes JSON data or a Failure with a fixed text form. Each case is
 * turned into a reply, decoded, and compared either by its compact JSON or by the failure's text.
 * The tables show the order of the steps: the content type is parsed first, then the body is
 * decoded with the character set it calls for and parsed as JSON, and only then does the status
 * decide between data and an error. A last test calls the JSON reader directly, for member order,
 * repeated keys and very wide objects.
 */
#include "api/ReplyDecoder.h"
#include "api/Failure.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    int status;
    // An absent reason and an empty one differ: without one the failure says "Request failed",
    // with an empty one its message is empty.
    std::optional<QString> reason;
    std::optional<QByteArray> contentType; // none: no such header
    QByteArray body;
    // Exactly one of these: the data as compact JSON, or the failure's text form (a prefix of
    // it when it ends in "...").
    std::optional<std::string> data;
    // Comes last and has a default, so that a case expecting data can leave it out. A failing case
    // writes {} for the data instead.
    QString failure = {};
};

// Names no character set, in which case a JSON body is read as UTF-8.
const QByteArray json = "application/json";

// With the dots cut off the rest is a prefix: "FormatException: ..." accepts each text that begins
// with "FormatException: ". This keeps the parser's own wording out of the tests.
bool matches(const QString& text, const QString& expected) {
    return expected.endsWith(QStringLiteral("...")) ? text.startsWith(expected.chopped(3)) : text == expected;
}

void check(const Case& c) {
    SCOPED_TRACE(c.name);
    HttpReply reply{c.status, c.reason, {}, c.body};
    // Without a content type the header is left out altogether, which is not the same as an empty
    // value.
    if (c.contentType) {
        reply.headers["content-type"] = *c.contentType;
    }
    try {
        const Json data = ReplyDecoder::decode(reply);
        // Stops before the missing data is read below. It returns from the function and throws
        // nothing, so the handler doesn't see it.
        ASSERT_TRUE(c.data.has_value()) << "succeeded with " << data.dump();
        EXPECT_EQ(data.dump(), *c.data);
    } catch (const Failure& failure) {
        ASSERT_FALSE(c.data.has_value()) << "failed with " << failure.what();
        EXPECT_TRUE(matches(failure.text(), c.failure)) << failure.what();
    }
}

// Statuses 200 to 299 give the data, with an empty body read as null, while 199 and 300 already
// fail. The body is parsed before that decision, so a 502 with an HTML page reports the parse
// error and not "Bad Gateway".
TEST(ReplyDecoder, StatusAndBody) {
    // For a failing status, an object body supplies the message from its "error" member: a string
    // as it is, other kinds as compact JSON, and "Request failed" when it is absent or null. An
    // empty body or one of another kind uses the reason instead. Bodies with a NUL give their
    // length, since the literal would otherwise end there. Nesting of 512 levels passes and 600
    // fails, but brackets inside a string don't count, even after an escaped quote.
    const QList<Case> cases{
        {"200 empty", 200, "OK", json, "", "null"},
        {"204 empty", 204, "No Content", json, "", "null"},
        {"200 null", 200, "OK", json, "null", "null"},
        {"204 null", 204, "No Content", json, "null", "null"},
        {"200 object", 200, "OK", json, R"({"b":1,"a":2})", R"({"b":1,"a":2})"},
        {"299 array", 299, "OK", json, "[]", "[]"},
        {"integer and float apart", 200, "OK", json, "[94,94.0,-0]", "[94,94.0,0]"},
        {"300 fails", 300, "Multiple Choices", json, "[]", {}, "Exception: Multiple Choices"},
        {"199 fails", 199, "Odd", json, "", {}, "Exception: Odd"},
        {"not active",
         500,
         "Internal Server Error",
         json,
         R"({"error": "client is not active"})",
         {},
         "Exception: client is not active"},
        {"empty object", 400, "Bad Request", json, "{}", {}, "Exception: Request failed"},
        {"error null", 400, "Bad Request", json, R"({"error":null})", {}, "Exception: Request failed"},
        {"error empty", 400, "Bad Request", json, R"({"error":""})", {}, "Exception: "},
        {"error integer", 400, "Bad Request", json, R"({"error":42})", {}, "Exception: 42"},
        {"error float", 400, "Bad Request", json, R"({"error":1.5})", {}, "Exception: 1.5"},
        {"error true", 400, "Bad Request", json, R"({"error":true})", {}, "Exception: true"},
        {"error object", 400, "Bad Request", json, R"({"error":{"code":1}})", {}, R"(Exception: {"code":1})"},
        {"error array", 400, "Bad Request", json, R"({"error":["a"]})", {}, R"(Exception: ["a"])"},
        {"object without error ignores reason",
         403,
         "Forbidden",
         json,
         R"({"message":"x"})",
         {},
         "Exception: Request failed"},
        {"404 empty", 404, "Not Found", json, "", {}, "Exception: Not Found"},
        {"404 null", 404, "Not Found", json, "null", {}, "Exception: Not Found"},
        {"404 array", 404, "Not Found", json, "[]", {}, "Exception: Not Found"},
        {"404 text", 404, "Not Found", json, R"("gone")", {}, "Exception: Not Found"},
        {"404 number", 404, "Not Found", json, "7", {}, "Exception: Not Found"},
        {"empty reason", 404, "", json, "", {}, "Exception: "},
        {"no reason", 404, std::nullopt, json, "", {}, "Exception: Request failed"},
        {"no reason, array", 500, std::nullopt, json, "[1]", {}, "Exception: Request failed"},
        {"502 html",
         502,
         "Bad Gateway",
         "text/html",
         "<html><body>Bad gateway</body></html>",
         {},
         "FormatException: [json.exception.parse_error..."},
        {"200 html",
         200,
         "OK",
         "text/html",
         "<!doctype html>",
         {},
         "FormatException: [json.exception.parse_error..."},
        {"whitespace is not empty",
         200,
         "OK",
         json,
         " \r\n",
         {},
         "FormatException: [json.exception.parse_error..."},
        {"trailing garbage", 200, "OK", json, "[1] x", {}, "FormatException: [json.exception.parse_error..."},
        {"two values", 200, "OK", json, "1 2", {}, "FormatException: [json.exception.parse_error..."},
        {"lone surrogate escape",
         200,
         "OK",
         json,
         R"("\ud800")",
         {},
         "FormatException: [json.exception.parse_error..."},
        {"nul after the value",
         200,
         "OK",
         json,
         QByteArray("[1]\0x", 5),
         {},
         "FormatException: NUL byte in JSON text"},
        {"nul inside a string", 200, "OK", json, QByteArray("[\"a\0\"]", 6), {}, "FormatException: ..."},
        {"bom", 200, "OK", json, "\xEF\xBB\xBF{}", "{}"},
        {"deep nesting",
         200,
         "OK",
         json,
         QByteArray(100000, '['),
         {},
         "FormatException: JSON nested deeper..."},
        {"deep error member",
         500,
         "Error",
         json,
         "{\"error\":" + QByteArray(600, '[') + QByteArray(600, ']') + "}",
         {},
         "FormatException: JSON nested deeper..."},
        {"brackets in strings do not nest", 200, "OK", json, "[\"" + QByteArray(600, '[') + "\\\"\"]",
         "[\"" + std::string(600, '[') + "\\\"\"]"},
        {"512 levels", 200, "OK", json, QByteArray(512, '[') + QByteArray(512, ']'),
         std::string(512, '[') + std::string(512, ']')},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(ReplyDecoder, CharacterSets) {
    // C3 opens a two-byte sequence in UTF-8 and 28 can't continue it. In Latin-1 the same bytes
    // are two ordinary characters, the second an opening parenthesis.
    const QByteArray invalidUtf8 = "\"\xC3\x28\"";
    // A charset in the header comes before the default, which is UTF-8 for JSON and Latin-1 for
    // other types or no header; the unknown windows-1252 is read as Latin-1 even for JSON. Offsets
    // count bytes from 0 and include the opening quote, so E9 after "caf is at 4. A byte order
    // mark is dropped in UTF-8, but in Latin-1 it is three characters of text that no JSON value
    // can start with.
    const QList<Case> cases{
        {"json is utf-8", 200, "OK", json, "\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
        {"json with invalid utf-8", 200, "OK", json, invalidUtf8, {}, "FormatException: Invalid UTF-8..."},
        {"invalid utf-8 fails before the status",
         500,
         "Error",
         json,
         invalidUtf8,
         {},
         "FormatException: Invalid UTF-8..."},
        {"text/plain reads latin-1", 200, "OK", "text/plain", invalidUtf8, "\"\xC3\x83(\""},
        {"no content-type reads latin-1", 200, "OK", std::nullopt, "\"caf\xC3\xA9\"",
         "\"caf\xC3\x83\xC2\xA9\""},
        {"json with latin-1 charset", 200, "OK", "application/json; charset=ISO-8859-1", "\"caf\xE9\"",
         "\"caf\xC3\xA9\""},
        {"json with latin1 alias", 200, "OK", "application/json;charset=\"latin1\"", "\"caf\xE9\"",
         "\"caf\xC3\xA9\""},
        {"json with unknown charset", 200, "OK", "application/json; charset=windows-1252", "\"caf\xE9\"",
         "\"caf\xC3\xA9\""},
        {"json with utf-8 charset", 200, "OK", "application/json; charset=UTF-8", "\"caf\xC3\xA9\"",
         "\"caf\xC3\xA9\""},
        {"text with utf-8 charset", 200, "OK", "text/plain; charset=utf-8", "\"caf\xC3\xA9\"",
         "\"caf\xC3\xA9\""},
        {"ascii accepts ascii", 200, "OK", "application/json; charset=us-ascii", R"({"a":"b"})",
         R"({"a":"b"})"},
        {"ascii refuses byte 233",
         200,
         "OK",
         "application/json; charset=US-ASCII",
         "\"caf\xE9\"",
         {},
         "FormatException: Invalid US-ASCII byte 0xe9 at offset 4"},
        {"type compared without case", 200, "OK", "APPLICATION/Json", "\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
        {"latin-1 bom is text",
         200,
         "OK",
         "text/plain",
         "\xEF\xBB\xBF{}",
         {},
         "FormatException: [json.exception.parse_error..."},
        {"unparsable content-type",
         200,
         "OK",
         "application/json; charset",
         "{}",
         {},
         "FormatException: Invalid media type \"application/json; charset\""},
        {"unparsable content-type before the status",
         500,
         "Error",
         "json",
         R"({"error":"x"})",
         {},
         "FormatException: Invalid media type \"json\""},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

} // namespace

// The reader keeps members in document order and, for a repeated key, the first place with the
// last value; and it reads objects of any width in time linear in the text.
TEST(ReplyDecoder, ObjectsKeepTheirOrderAtAnyWidth) {
    // A later value replaces the earlier one whole, even when its kind differs: the object {"x":1}
    // gives way to [2] and nothing is merged. The same holds inside nested objects. The empty key
    // and the key made of one NUL are two different members.
    const QList<std::pair<QByteArray, std::string>> cases{
        {R"({"b":1,"a":2,"c":{"z":[1,{"y":null,"x":1.5}],"w":true}})",
         R"({"b":1,"a":2,"c":{"z":[1,{"y":null,"x":1.5}],"w":true}})"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"a":{"x":1},"a":[2]})", R"({"a":[2]})"},
        {R"([{"k":1,"k":{"k":2,"k":3}}])", R"([{"k":{"k":3}}])"},
        {R"({"":0,"\u0000":1})", R"({"":0,"\u0000":1})"},
        {"94", "94"},
    };
    for (const auto& [text, compact] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ReplyDecoder::parseJson(text).dump(), compact);
    }

    // One object of 200,000 members, and 2,000 objects of 1,000 members each.
    QByteArray wide = "{";
    // No time is measured, but a search through all earlier members for each new one would take
    // about 20 billion comparisons here and show as a very slow run.
    for (int i = 0; i < 200000; ++i) {
        wide += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    wide += "}";
    const Json one = ReplyDecoder::parseJson(wide);
    // The size is settled first, because the lookups below rely on the members being there.
    ASSERT_EQ(one.size(), 200000u);
    EXPECT_EQ(one.begin().key(), "m0");
    EXPECT_EQ((--one.end()).key(), "m199999");
    EXPECT_EQ(one["m123456"], 123456);

    QByteArray many = "[";
    // All objects use the same keys, and each stores its own index as the value. If the record of
    // known keys were carried from one object to the next, sizes or values would come out wrong.
    for (int o = 0; o < 2000; ++o) {
        many += o ? ",{" : "{";
        for (int i = 0; i < 1000; ++i) {
            many += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(o);
        }
        many += "}";
    }
    many += "]";
    const Json array = ReplyDecoder::parseJson(many);
    ASSERT_EQ(array.size(), 2000u);
    EXPECT_EQ(array[1999].size(), 1000u);
    EXPECT_EQ((--array[1999].end()).key(), "k999");
    // The last object must hold its own index, not a value left over from an object before it.
    EXPECT_EQ(array[1999]["k500"], 1999);
}
