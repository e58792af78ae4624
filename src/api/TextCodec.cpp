/*
 * Picks the character set of a reply and turns its bytes into UTF-8. choose() looks the charset
 * parameter up through forName(), and toUtf8() applies the result: pure ASCII passes unchanged,
 * while other input is validated, refused or converted, depending on the set.
 */
#include "api/TextCodec.h"

#include "api/Failure.h"
#include "api/MediaType.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>

namespace TextCodec {
namespace {

struct Alias {
    const char* name;
    Charset charset;
};

// The IANA character set registry's names and aliases of the three sets.
constexpr std::array aliases{
    Alias{"utf-8", Charset::Utf8},
    Alias{"csutf8", Charset::Utf8},
    Alias{"iso_8859-1:1987", Charset::Latin1},
    Alias{"iso-ir-100", Charset::Latin1},
    Alias{"iso_8859-1", Charset::Latin1},
    Alias{"iso-8859-1", Charset::Latin1},
    Alias{"latin1", Charset::Latin1},
    Alias{"l1", Charset::Latin1},
    Alias{"ibm819", Charset::Latin1},
    Alias{"cp819", Charset::Latin1},
    Alias{"csisolatin1", Charset::Latin1},
    Alias{"ansi_x3.4-1968", Charset::Ascii},
    Alias{"iso-ir-6", Charset::Ascii},
    Alias{"ansi_x3.4-1986", Charset::Ascii},
    Alias{"iso_646.irv:1991", Charset::Ascii},
    Alias{"iso646-us", Charset::Ascii},
    Alias{"us-ascii", Charset::Ascii},
    Alias{"us", Charset::Ascii},
    Alias{"ibm367", Charset::Ascii},
    Alias{"cp367", Charset::Ascii},
    Alias{"csascii", Charset::Ascii},
};

} // namespace

// The whole name has to match and nothing is trimmed, so an empty or padded name finds none.
std::optional<Charset> forName(QStringView name) {
    for (const Alias& alias : aliases) {
        if (name.compare(QLatin1StringView(alias.name), Qt::CaseInsensitive) == 0) {
            return alias.charset;
        }
    }
    return std::nullopt;
}

Charset choose(const MediaType& contentType) {
    const std::optional<QString> charset = contentType.parameter(u"charset");
    if (!charset) {
        return contentType.is(u"application", u"json") ? Charset::Utf8 : Charset::Latin1;
    }
    // An unlisted name such as windows-1252 falls back to ISO-8859-1, for application/json as
    // well: the UTF-8 default applies only when the parameter is absent.
    return forName(*charset).value_or(Charset::Latin1);
}

QByteArray toUtf8(Charset charset, const QByteArray& bytes) {
    const auto firstNonAscii = std::find_if(bytes.cbegin(), bytes.cend(), [](char c) { return c & 0x80; });
    if (firstNonAscii == bytes.cend()) {
        return bytes; // ASCII reads the same in all three
    }
    switch (charset) {
    case Charset::Utf8:
        if (!QByteArrayView(bytes).isValidUtf8()) {
            throw Failure(QStringLiteral("FormatException: Invalid UTF-8 byte sequence"));
        }
        return bytes;
    // At least one byte is above 127 by now, so US-ASCII fails whenever it gets here. The message
    // names the first such byte: "ab" followed by 0xE9 reports offset 2.
    case Charset::Ascii:
        throw Failure(QStringLiteral("FormatException: Invalid US-ASCII byte 0x%1 at offset %2")
                          .arg(uchar(*firstNonAscii), 2, 16, QLatin1Char('0'))
                          .arg(firstNonAscii - bytes.cbegin()));
    case Charset::Latin1:
        break;
    }
    // Cannot fail: each byte is the code point of the same value, and those above 127 become two
    // bytes, 0xE9 giving C3 A9.
    return QString::fromLatin1(bytes).toUtf8();
}

QString name(Charset charset) {
    switch (charset) {
    case Charset::Utf8:
        return QStringLiteral("UTF-8");
    case Charset::Latin1:
        return QStringLiteral("ISO-8859-1");
    case Charset::Ascii:
        return QStringLiteral("US-ASCII");
    }
    // Reached only with a value outside the enumerators.
    return {};
}

} // namespace TextCodec
