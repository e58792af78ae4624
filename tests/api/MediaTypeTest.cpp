/*
 * Checks how a content-type header value is split into type, subtype and parameters, by running
 * tables of text through the parser. Accepted texts are compared with the exact parts they should
 * give, rejected ones must give an empty optional, and a last test covers lookup and comparison by
 * name. Each table entry runs under a trace of its own text, so a failure names the input that
 * caused it.
 */
#include "api/MediaType.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    QByteArray text;
    QString type;
    QString subtype;
    QList<std::pair<QString, QString>> parameters;
};

TEST(MediaType, ParsesTheRfc9110Grammar) {
    // Type, subtype and parameter names come out in lower case while values keep theirs:
    // "Charset=UTF-8" gives charset with UTF-8. Empty parameters between semicolons are skipped,
    // and the byte E9 in a quoted value becomes the one character U+00E9.
    const QList<ParseCase> cases{
        {"application/json", "application", "json", {}},
        {"Application/JSON; Charset=UTF-8", "application", "json", {{"charset", "UTF-8"}}},
        {"text/plain;charset=\"utf-8\"", "text", "plain", {{"charset", "utf-8"}}},
        {"text/plain ; charset=utf-8 \t;\tformat=flowed",
         "text",
         "plain",
         {{"charset", "utf-8"}, {"format", "flowed"}}},
        {"text/plain;", "text", "plain", {}},
        {"text/plain; ;charset=a;", "text", "plain", {{"charset", "a"}}},
        {R"(text/plain; title="a \"b\" \\c")", "text", "plain", {{"title", R"(a "b" \c)"}}},
        {"text/plain; x=\"\"", "text", "plain", {{"x", ""}}},
        {"text/plain; x=\"a;b=c\"", "text", "plain", {{"x", "a;b=c"}}},
        {" application/json ", "application", "json", {}},
        {"text/plain; x=\"caf\xE9\"", "text", "plain", {{"x", QStringLiteral("caf\u00E9")}}},
        {"application/vnd.api+json; v=1.0", "application", "vnd.api+json", {{"v", "1.0"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto media = MediaType::parse(c.text);
        // Must stop here on failure, since the lines below read through the optional.
        ASSERT_TRUE(media.has_value());
        EXPECT_EQ(media->type(), c.type);
        EXPECT_EQ(media->subtype(), c.subtype);
        EXPECT_EQ(media->parameters(), c.parameters);
    }
}

TEST(MediaType, RejectsWhatTheGrammarDoesNotAllow) {
    // The last entry fails for the b after the closing quote, not for the double semicolon,
    // because empty parameters are accepted above.
    const QList<QByteArray> cases{
        "",
        "application",
        "application/",
        "/json",
        "application /json",
        "application/ json",
        "application/json; charset",
        "application/json; charset=",
        "application/json; charset = utf-8",
        "application/json charset=utf-8",
        "application/json; charset=\"utf-8",
        "application/json; charset=utf 8",
        "application/json; charset=utf-8 x",
        "appl(ication/json",
        "application/json, text/html",
        "application/json; x=\"a\x01\"",
        "application/json; x=\"a\\",
        "application/json; =utf-8",
        "application/json;; charset=\"a\"b",
    };
    for (const QByteArray& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(MediaType::parse(text).has_value());
    }
}

TEST(MediaType, LooksUpParametersWithoutRegardToCase) {
    const auto media = MediaType::parse("text/plain; CHARSET=latin1; charset=utf-8");
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->parameter(u"Charset"), QStringLiteral("utf-8")); // the last one written
    EXPECT_EQ(media->parameter(u"format"), std::nullopt);
    EXPECT_TRUE(media->is(u"TEXT", u"Plain"));
    EXPECT_FALSE(media->is(u"text", u"html"));
}

} // namespace
