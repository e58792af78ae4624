/*
 * Parses one HTTP/1.x reply from bytes that arrive in pieces of any size. feed() collects them in
 * m_pending, and parse() steps through m_phase: status line, headers, then a body measured by
 * content-length, by chunks or by the end of the connection. bodyFraming() chooses among these at
 * the empty line after the headers. The caller reports the end of the connection through finish().
 * Once the state is Complete or Invalid, further input is ignored.
 */
#include "api/HttpReplyParser.h"

#include <QList>

#include <optional>

namespace {

bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Empty text does not count as digits, so a content-length of "5," fails on its empty second part.
bool isDigits(QByteArrayView text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Strips spaces and tabs alone, while QByteArray::trimmed would also take line breaks and other
// white space. A stray '\r' thus stays in the value and makes isDigits fail.
QByteArray trimmedOws(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        --end;
    }
    return text.sliced(begin, end - begin).toByteArray();
}

// A whole content-length; repeated fields arrive joined with ", " and must all agree.
std::optional<qint64> contentLength(const QByteArray& value) {
    // "5, 5" gives 5; "5, 6" gives nothing. An empty value splits into one empty part and gives
    // nothing too.
    std::optional<qint64> length;
    for (const QByteArray& part : value.split(',')) {
        const QByteArray digits = trimmedOws(part);
        // 18 digits always fit a signed 64-bit value.
        if (!isDigits(digits) || digits.size() > 18) {
            return std::nullopt;
        }
        const qint64 number = digits.toLongLong();
        if (length && *length != number) {
            return std::nullopt;
        }
        length = number;
    }
    return length;
}

} // namespace

HttpReplyParser::State HttpReplyParser::feed(QByteArrayView bytes) {
    if (m_state != State::Incomplete) {
        return m_state;
    }
    // A counted body takes this path only while m_pending is empty; otherwise the new bytes would
    // be stored ahead of older ones.
    if (m_phase == Phase::UntilClose || (m_phase == Phase::Body && m_pending.isEmpty())) {
        // The common case of a large body: no copy through the pending buffer.
        const qsizetype take =
            m_phase == Phase::UntilClose ? bytes.size() : qsizetype(qMin<qint64>(m_remaining, bytes.size()));
        m_reply.body.append(bytes.first(take));
        bytes = bytes.sliced(take);
        // With 10 bytes remaining, a piece of 4 leaves 6 and the parser waits. A piece of 12
        // completes the reply, and its last 2 bytes are dropped.
        if (m_phase == Phase::Body && (m_remaining -= take) == 0) {
            complete();
            return m_state;
        }
    }
    m_pending.append(bytes);
    parse();
    return m_state;
}

// A closed connection properly ends only a body that runs until the close. In any other unfinished
// phase the reply was cut, even if just the empty line after the last chunk is missing.
HttpReplyParser::State HttpReplyParser::finish() {
    if (m_state == State::Incomplete) {
        if (m_phase == Phase::UntilClose) {
            complete();
        } else {
            invalid(QStringLiteral("The connection closed before the reply was complete"));
        }
    }
    return m_state;
}

void HttpReplyParser::parse() {
    // Counts the bytes consumed so far. They are removed in one go at the end, so the buffer is
    // not shifted for each line.
    qsizetype used = 0;
    // Returns false both when the line is not finished yet and when it breaks the limit; m_state
    // tells the two apart.
    const auto takeLine = [&](QByteArray& line) {
        // Status and header lines count towards one limit; a chunk-size line has its own.
        const bool head =
            m_phase == Phase::StatusLine || m_phase == Phase::Headers || m_phase == Phase::Trailers;
        const qsizetype limit = head ? maxHeaderBytes - m_headBytes : maxChunkLineBytes;
        const qsizetype end = m_pending.indexOf('\n', used);
        // An unfinished line is measured too, so a line that never ends fails here and does not
        // grow the buffer without bound. The header count is not restarted by a new status line,
        // so interim replies use up the same allowance.
        if ((end < 0 ? m_pending.size() - used : end + 1 - used) > limit) {
            invalid(head ? QStringLiteral("The reply's header is too large")
                         : QStringLiteral("A chunk size of the reply is not valid"));
            return false;
        }
        if (end < 0) {
            return false;
        }
        if (head) {
            m_headBytes += end + 1 - used;
        }
        qsizetype length = end - used;
        // A bare '\n' also ends a line. The length test keeps an empty line from looking at the
        // byte before it, which belongs to something already consumed.
        if (length > 0 && m_pending[end - 1] == '\r') {
            --length;
        }
        line = m_pending.mid(used, length);
        used = end + 1;
        return true;
    };
    const auto takeBody = [&] {
        const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_pending.size() - used));
        m_reply.body.append(QByteArrayView(m_pending).sliced(used, take));
        used += take;
        m_remaining -= take;
    };

    QByteArray line;
    // Within the switch, continue goes on with the next phase on the same bytes. A break reaches
    // the one after the switch and ends the loop, either to wait for more bytes or because the
    // state is settled.
    while (m_state == State::Incomplete) {
        switch (m_phase) {
        case Phase::StatusLine:
            if (!takeLine(line)) {
                break;
            }
            // Stray empty lines before a status line are tolerated.
            if (!line.isEmpty() && !statusLine(line)) {
                break;
            }
            continue;
        case Phase::Headers:
            if (!takeLine(line) || !headerLine(line)) {
                break;
            }
            continue;
        case Phase::Body:
            takeBody();
            if (m_remaining == 0) {
                complete();
            }
            break;
        case Phase::ChunkSize:
            if (!takeLine(line) || !chunkSizeLine(line)) {
                break;
            }
            continue;
        case Phase::ChunkData:
            takeBody();
            if (m_remaining > 0) {
                break;
            }
            m_phase = Phase::ChunkDataEnd;
            continue;
        case Phase::ChunkDataEnd:
            if (!takeLine(line)) {
                break;
            }
            // The line break after the data is not part of the chunk's size. For size 4, "Wiki"
            // must be followed directly by it; any other byte before it shows up here as a line
            // that is not empty.
            if (!line.isEmpty()) {
                invalid(QStringLiteral("A chunk of the reply's body is longer than its size"));
                break;
            }
            m_phase = Phase::ChunkSize;
            continue;
        case Phase::Trailers:
            if (!takeLine(line)) {
                break;
            }
            // Trailer fields carry nothing the client reads.
            if (line.isEmpty()) {
                // The new state ends the loop at its condition, so the continue below does not
                // read on.
                complete();
            }
            continue;
        case Phase::UntilClose:
            m_reply.body.append(QByteArrayView(m_pending).sliced(used));
            used = m_pending.size();
            break;
        case Phase::Done:
            break;
        }
        break;
    }
    // An unfinished line or other unread rest stays for the next feed(); a settled reply needs
    // none of it.
    if (m_state == State::Incomplete) {
        m_pending.remove(0, used);
    } else {
        m_pending.clear();
    }
}

bool HttpReplyParser::statusLine(const QByteArray& line) {
    // HTTP/1.x, a space, three digits, then a space and the reason phrase, or nothing at all.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && line[7] >= '0' && line[7] <= '9' &&
                        line[8] == ' ' && isDigits(QByteArrayView(line).sliced(9, 3)) &&
                        (line.size() == 12 || line[12] == ' ');
    if (!shaped) {
        invalid(QStringLiteral("The reply's status line is not valid"));
        return false;
    }
    // Starts afresh, so the headers of an interim reply do not leak into the final one.
    m_reply = HttpReply{};
    m_reply.status = line.mid(9, 3).toInt();
    if (m_reply.status < 100) {
        invalid(QStringLiteral("The reply's status line is not valid"));
        return false;
    }
    // Refused here because bodyFraming() takes any status below 200 as interim and would wait for
    // another status line.
    if (m_reply.status == 101) {
        invalid(QStringLiteral("The server switched to another protocol"));
        return false;
    }
    // "HTTP/1.1 200" leaves the reason unset, "HTTP/1.1 200 " makes it empty, and "HTTP/1.1 200
    // OK" gives "OK" from position 13.
    if (line.size() > 12) {
        m_reply.reason = QString::fromLatin1(line.mid(13));
    }
    // Without this, an indented first line would be joined to the last field of an interim reply.
    m_lastHeader.clear();
    m_phase = Phase::Headers;
    return true;
}

// False tells parse() to stop: the line was invalid, or the reply is complete because it has no
// body.
bool HttpReplyParser::headerLine(const QByteArray& line) {
    if (line.isEmpty()) {
        return bodyFraming();
    }
    if (line[0] == ' ' || line[0] == '\t') {
        // An obsolete continuation of the previous field's value.
        if (m_lastHeader.isEmpty()) {
            invalid(QStringLiteral("The reply's header is not valid"));
            return false;
        }
        QByteArray& value = m_reply.headers[m_lastHeader];
        const QByteArray more = trimmedOws(line);
        if (!more.isEmpty()) {
            value += (value.isEmpty() ? "" : " ") + more;
        }
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and an empty name (0). A space before the colon fails as
    // well, since it is not a token character.
    bool validName = colon > 0;
    for (qsizetype i = 0; validName && i < colon; ++i) {
        validName = isTokenChar(line[i]);
    }
    if (!validName) {
        invalid(QStringLiteral("The reply's header is not valid"));
        return false;
    }
    const QByteArray name = line.first(colon).toLower();
    const QByteArray value = trimmedOws(QByteArrayView(line).sliced(colon + 1));
    const auto [field, added] = m_reply.headers.try_emplace(name, value);
    // Repeated fields are joined with a comma, which is why bodyFraming() and contentLength()
    // split their values at commas.
    if (!added) {
        field->second += ", " + value;
    }
    m_lastHeader = name;
    return true;
}

// Chooses how the body's end is found, in a fixed order: the status first, then transfer-encoding,
// then content-length, and otherwise the end of the connection. A reply with both headers is
// therefore read by its transfer-encoding, and its content-length is not even checked.
bool HttpReplyParser::bodyFraming() {
    const int status = m_reply.status;
    if (status < 200) {
        // An interim reply: the final one follows.
        m_phase = Phase::StatusLine;
        return true;
    }
    if (status == 204 || status == 304) {
        complete();
        return false;
    }
    const auto& headers = m_reply.headers;
    if (const auto coding = headers.find("transfer-encoding"); coding != headers.end()) {
        // Chunked only when it is the last coding; otherwise the body runs to the end.
        const QByteArray last = trimmedOws(coding->second.split(',').constLast()).toLower();
        // "gzip, chunked" is read in chunks, while "gzip" alone runs until the close. Only the
        // chunk framing is taken off; the body stays gzip-coded.
        m_phase = last == "chunked" ? Phase::ChunkSize : Phase::UntilClose;
        return true;
    }
    if (const auto length = headers.find("content-length"); length != headers.end()) {
        const std::optional<qint64> bytes = contentLength(length->second);
        if (!bytes) {
            invalid(QStringLiteral("The reply's content-length is not valid"));
            return false;
        }
        if (*bytes == 0) {
            complete();
            return false;
        }
        m_remaining = *bytes;
        m_phase = Phase::Body;
        return true;
    }
    m_phase = Phase::UntilClose;
    return true;
}

// Reads the hexadecimal size and ignores an extension after ';': "1a;x=y" gives 26. Size 0 is the
// last chunk and leads to the trailers.
bool HttpReplyParser::chunkSizeLine(const QByteArray& line) {
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits =
        trimmedOws(extension < 0 ? QByteArrayView(line) : QByteArrayView(line).first(extension));
    // 15 hexadecimal digits are at most 60 bits, so the conversion below cannot overflow.
    bool ok = !digits.isEmpty() && digits.size() <= 15;
    for (const char c : digits) {
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }
    if (!ok) {
        invalid(QStringLiteral("A chunk size of the reply is not valid"));
        return false;
    }
    m_remaining = digits.toLongLong(nullptr, 16);
    m_phase = m_remaining == 0 ? Phase::Trailers : Phase::ChunkData;
    return true;
}

// The phase stays as it was; the state alone stops parse() and makes feed() ignore later bytes.
void HttpReplyParser::invalid(const QString& error) {
    m_state = State::Invalid;
    m_error = error;
}

void HttpReplyParser::complete() {
    m_state = State::Complete;
    m_phase = Phase::Done;
}
