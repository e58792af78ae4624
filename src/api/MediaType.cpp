/*
 * Parses a media type such as "text/html; charset=utf-8" into type, subtype and an ordered list of
 * parameters. MediaType::parse() drives a Reader, a cursor that only moves forward, and the
 * character tests above it decide where tokens and quoted strings end. One syntax error rejects
 * the whole value, so there are no partial results. Lookups afterwards ignore the case of names.
 */
#include "api/MediaType.h"

namespace {

// Separators such as "/", ";", "=" and the quote are not token characters, which is what makes
// token() stop at them.
bool isTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isWhitespace(unsigned char c) {
    return c == ' ' || c == '\t';
}

// Characters allowed inside a quoted string without a backslash (qdtext), and after one.
bool isQuotedText(unsigned char c) {
    // Leaves out 0x22, the closing quote, and 0x5C, the backslash, which quotedString() handles
    // itself, as well as control characters other than tab.
    return c == '\t' || c == ' ' || c == 0x21 || (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7E) ||
           c >= 0x80;
}

// Unlike plain quoted text, this admits the quote and the backslash, the two that need escaping.
bool isQuotedPairChar(unsigned char c) {
    return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7E) || c >= 0x80;
}

// Holds a view, so the text must outlive the reader. A failed quotedString() leaves the position
// in the middle, so the caller has to give up then.
class Reader {
public:
    explicit Reader(QByteArrayView text)
        : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Must not be called at the end. The cast keeps bytes from 0x80 up positive for the range
    // tests.
    unsigned char peek() const { return static_cast<unsigned char>(m_text[m_pos]); }

    bool take(char c) {
        if (!atEnd() && peek() == static_cast<unsigned char>(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skipWhitespace() {
        while (!atEnd() && isWhitespace(peek())) {
            ++m_pos;
        }
    }

    // An empty token counts as none and leaves the position unchanged.
    std::optional<QString> token() {
        const qsizetype start = m_pos;
        while (!atEnd() && isTokenChar(peek())) {
            ++m_pos;
        }
        if (m_pos == start) {
            return std::nullopt;
        }
        return QString::fromLatin1(m_text.sliced(start, m_pos - start));
    }

    // Returns the content without quotes and escapes: "a\"b" gives a"b. An empty pair of quotes
    // gives an empty text, which differs from no value.
    std::optional<QString> quotedString() {
        if (!take('"')) {
            return std::nullopt;
        }
        QByteArray value;
        while (!atEnd()) {
            const unsigned char c = peek();
            ++m_pos;
            if (c == '"') {
                return QString::fromLatin1(value);
            }
            if (c == '\\') {
                // The position is already past the backslash, so peek() is the escaped character;
                // a backslash at the very end is an error.
                if (atEnd() || !isQuotedPairChar(peek())) {
                    return std::nullopt;
                }
                value.append(char(peek()));
                ++m_pos;
            } else if (isQuotedText(c)) {
                value.append(char(c));
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt; // no closing quote
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<MediaType> MediaType::parse(QByteArrayView text) {
    Reader reader(text);
    // A field value carries no leading or trailing whitespace; tolerate what a peer left there.
    reader.skipWhitespace();
    MediaType media;
    // No whitespace is skipped around the slash, so "text / html" is rejected.
    const auto type = reader.token();
    if (!type || !reader.take('/')) {
        return std::nullopt;
    }
    const auto subtype = reader.token();
    if (!subtype) {
        return std::nullopt;
    }
    media.m_type = type->toLower();
    media.m_subtype = subtype->toLower();

    // parameters = *( OWS ";" OWS [ parameter ] )
    while (true) {
        // Each turn either returns or consumes one ";", so the loop ends. "a/b; c=D;" stores c
        // with value D, then takes the last ";" and returns at the end.
        reader.skipWhitespace();
        if (reader.atEnd()) {
            return media;
        }
        if (!reader.take(';')) {
            return std::nullopt;
        }
        reader.skipWhitespace();
        // The next ";" is left in place for the following turn to take.
        if (reader.atEnd() || reader.peek() == ';') {
            continue; // an empty parameter
        }
        const auto name = reader.token();
        if (!name || !reader.take('=')) {
            return std::nullopt;
        }
        // A value is required: "c=" fails because token() finds nothing, while a quoted empty
        // value is accepted.
        const auto value = !reader.atEnd() && reader.peek() == '"' ? reader.quotedString() : reader.token();
        if (!value) {
            return std::nullopt;
        }
        // Only the name is lowered; the value keeps its case. Duplicates are all stored.
        media.m_parameters.append({name->toLower(), *value});
    }
}

std::optional<QString> MediaType::parameter(QStringView name) const {
    // Searches from the back, so the last duplicate wins: "c=1; c=2" gives 2.
    for (auto it = m_parameters.crbegin(); it != m_parameters.crend(); ++it) {
        if (it->first.compare(name, Qt::CaseInsensitive) == 0) {
            return it->second;
        }
    }
    return std::nullopt;
}

bool MediaType::is(QStringView type, QStringView subtype) const {
    return m_type.compare(type, Qt::CaseInsensitive) == 0 &&
           m_subtype.compare(subtype, Qt::CaseInsensitive) == 0;
}
