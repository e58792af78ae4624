#include "api/TextCodec.h"
#include "api/Failure.h"
#include "api/MediaType.h"

#include <QList>

#include <gtest/gtest.h>

using TextCodec::Charset;

namespace {

TEST(TextCodec, KnowsTheRegisteredNamesAndAliases) {
    const QList<std::pair<QString, std::optional<Charset>>> cases{
        {"UTF-8", Charset::Utf8},
        {"utf-8", Charset::Utf8},
        {"csUTF8", Charset::Utf8},
        {"ISO-8859-1", Charset::Latin1},
        {"iso_8859-1", Charset::Latin1},
        {"ISO_8859-1:1987", Charset::Latin1},
        {"latin1", Charset::Latin1},
        {"L1", Charset::Latin1},
        {"IBM819", Charset::Latin1},
        {"cp819", Charset::Latin1},
        {"iso-ir-100", Charset::Latin1},
        {"csISOLatin1", Charset::Latin1},
        {"US-ASCII", Charset::Ascii},
        {"us", Charset::Ascii},
        {"ANSI_X3.4-1968", Charset::Ascii},
        {"ANSI_X3.4-1986", Charset::Ascii},
        {"ISO646-US", Charset::Ascii},
        {"iso_646.irv:1991", Charset::Ascii},
        {"iso-ir-6", Charset::Ascii},
        {"IBM367", Charset::Ascii},
        {"cp367", Charset::Ascii},
        {"csASCII", Charset::Ascii},
        // Not registered names of these three.
        {"utf8", std::nullopt},
        {"ascii", std::nullopt},
        {"windows-1252", std::nullopt},
        {"utf-16", std::nullopt},
        {" utf-8", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(TextCodec::forName(name), expected);
    }
}

TEST(TextCodec, ChoosesTheCharsetFromTheContentType) {
    const QList<std::pair<QByteArray, Charset>> cases{
        {"application/json", Charset::Utf8},
        {"Application/JSON", Charset::Utf8},
        {"application/json; charset=utf-8", Charset::Utf8},
        {"application/json; charset=ISO-8859-1", Charset::Latin1},
        {"application/json; charset=us-ascii", Charset::Ascii},
        {"application/json; charset=windows-1252", Charset::Latin1},
        {"application/json; charset=\"utf-8\"", Charset::Utf8},
        {"application/json; format=compact", Charset::Utf8},
        {"text/plain", Charset::Latin1},
        {"text/plain; charset=utf-8", Charset::Utf8},
        {"text/json", Charset::Latin1},
        {"application/problem+json", Charset::Latin1},
        {"application/octet-stream", Charset::Latin1},
        {"text/html; charset=US-ASCII", Charset::Ascii},
    };
    for (const auto& [contentType, expected] : cases) {
        SCOPED_TRACE(contentType.toStdString());
        EXPECT_EQ(TextCodec::choose(*MediaType::parse(contentType)), expected);
    }
}

struct DecodeCase {
    const char* name;
    Charset charset;
    QByteArray bytes;
    std::optional<QByteArray> utf8; // none: must fail
};

TEST(TextCodec, DecodesStrictly) {
    const QList<DecodeCase> cases{
        {"ascii under utf-8", Charset::Utf8, "{\"a\":1}", "{\"a\":1}"},
        {"two-byte", Charset::Utf8, "caf\xC3\xA9", "caf\xC3\xA9"},
        {"four-byte", Charset::Utf8, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"bom kept", Charset::Utf8, "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
        {"lone continuation", Charset::Utf8, "a\x80", std::nullopt},
        {"truncated at end", Charset::Utf8, "caf\xC3", std::nullopt},
        {"truncated three-byte", Charset::Utf8, "\xE2\x82", std::nullopt},
        {"overlong slash", Charset::Utf8, "\xC0\xAF", std::nullopt},
        {"overlong three-byte", Charset::Utf8, "\xE0\x80\x80", std::nullopt},
        {"surrogate", Charset::Utf8, "\xED\xA0\x80", std::nullopt},
        {"beyond U+10FFFF", Charset::Utf8, "\xF4\x90\x80\x80", std::nullopt},
        {"byte FF", Charset::Utf8, "\xFF", std::nullopt},
        {"bad byte then ascii", Charset::Utf8, "\xC3\x28", std::nullopt},
        {"ascii", Charset::Ascii, "plain text", "plain text"},
        {"ascii with byte 80", Charset::Ascii, "caf\x80", std::nullopt},
        {"ascii with utf-8", Charset::Ascii, "caf\xC3\xA9", std::nullopt},
        {"latin-1 e-acute", Charset::Latin1, "caf\xE9", "caf\xC3\xA9"},
        {"latin-1 reads utf-8 bytes as two letters", Charset::Latin1, "\xC3\xA9", "\xC3\x83\xC2\xA9"},
        {"latin-1 every byte", Charset::Latin1, "\x80\xFF", "\xC2\x80\xC3\xBF"},
        {"empty", Charset::Utf8, "", ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.utf8) {
            EXPECT_EQ(TextCodec::toUtf8(c.charset, c.bytes), *c.utf8);
        } else {
            EXPECT_THROW(TextCodec::toUtf8(c.charset, c.bytes), Failure);
        }
    }
}

} // namespace
