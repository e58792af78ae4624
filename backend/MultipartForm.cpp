/*
 * Splits a multipart/form-data body into parts in one forward pass. boundaryOf takes the boundary
 * from the content type; parse then moves a position from one delimiter to the next, reading a
 * part's header lines and then its data. The small scanners at the top share a convention: they
 * take a text and a position, and leave the position just past what they consumed. A malformed
 * body makes parse throw ApiError 400, while boundaryOf answers nothing instead of throwing.
 * Afterwards field and files tell plain fields from uploads by the presence of a filename.
 */
#include "backend/MultipartForm.h"

#include "backend/ApiError.h"
#include "backend/Text.h"

namespace backend {

namespace {

constexpr std::size_t maxParts = 32;
constexpr std::size_t maxHeaderBytes = 8 * 1024;

[[noreturn]] void malformed(const std::string& why) {
    throw ApiError(400, "malformed multipart body: " + why);
}

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

void skipSpace(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

// When no token starts at pos, the result is empty and pos stays put, which is how callers notice
// a missing name or value.
std::string_view readToken(std::string_view text, std::size_t& pos) {
    const auto start = pos;
    while (pos < text.size() && isTokenChar(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

// Parameters after the first item of a header value: *( OWS ";" OWS name "=" value ). A quoted
// value runs to the next double quote: form-data writers escape quotes as %22, not with
// backslashes, so a backslash is an ordinary character here.
std::optional<std::vector<std::pair<std::string, std::string>>> parseParameters(std::string_view text,
                                                                                std::size_t pos) {
    // No result means bad syntax, while an empty list means there were no parameters.
    std::vector<std::pair<std::string, std::string>> result;
    for (;;) {
        skipSpace(text, pos);
        if (pos == text.size())
            return result;
        if (text[pos] != ';')
            return std::nullopt;
        ++pos;
        skipSpace(text, pos);
        // A trailing semicolon is accepted.
        if (pos == text.size())
            return result;
        const auto name = readToken(text, pos);
        if (name.empty() || pos == text.size() || text[pos] != '=')
            return std::nullopt;
        ++pos;
        std::string value;
        if (pos < text.size() && text[pos] == '"') {
            const auto end = text.find('"', pos + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            value = std::string(text.substr(pos + 1, end - pos - 1));
            pos = end + 1;
        } else {
            value = std::string(readToken(text, pos));
            // Only an unquoted value must not be empty: name= is refused, but name="" gives an
            // empty text.
            if (value.empty())
                return std::nullopt;
        }
        // Names are lowered so that callers can compare them directly. Repeated names stay in the
        // list, and the caller decides which one counts.
        result.emplace_back(text::lowerAscii(name), std::move(value));
    }
}

struct Disposition {
    std::string name;
    std::optional<std::string> filename;
};

Disposition parseDisposition(std::string_view value) {
    std::size_t pos = 0;
    skipSpace(value, pos);
    if (text::lowerAscii(readToken(value, pos)) != "form-data")
        malformed("a part is not form-data");
    const auto parameters = parseParameters(value, pos);
    if (!parameters)
        malformed("bad content-disposition");
    std::optional<std::string> name;
    Disposition result;
    // The first name and the first filename win. Later repeats and other parameters, such as
    // filename*, are ignored.
    for (const auto& [key, value] : *parameters) {
        if (key == "name" && !name)
            name = MultipartForm::decodeName(value);
        else if (key == "filename" && !result.filename)
            result.filename = MultipartForm::decodeName(value);
    }
    if (!name)
        malformed("a part has no name");
    result.name = *name;
    return result;
}

} // namespace

std::string MultipartForm::decodeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        // Only an encoded line break and %22 are decoded; other percent sequences stay as they
        // are, so a%22b%20c becomes a"b%20c.
        if (text::startsWithNoCase(name.substr(i), "%0D%0A")) {
            out += "\r\n";
            i += 6;
        } else if (name.substr(i, 3) == "%22") {
            out += '"';
            i += 3;
        } else {
            out += name[i++];
        }
    }
    return out;
}

std::optional<std::string> MultipartForm::boundaryOf(std::string_view contentType) {
    std::size_t pos = 0;
    skipSpace(contentType, pos);
    const auto type = readToken(contentType, pos);
    if (pos == contentType.size() || contentType[pos] != '/')
        return std::nullopt;
    ++pos;
    const auto subtype = readToken(contentType, pos);
    if (text::lowerAscii(type) != "multipart" || text::lowerAscii(subtype) != "form-data")
        return std::nullopt;
    const auto parameters = parseParameters(contentType, pos);
    if (!parameters)
        return std::nullopt;
    for (const auto& [key, value] : *parameters) {
        if (key != "boundary")
            continue;
        // A quoted boundary can hold almost anything, so the MIME rules are checked here: 1 to 70
        // characters, the last not a space.
        if (value.empty() || value.size() > 70 || value.back() == ' ')
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

MultipartForm MultipartForm::parse(std::string_view contentType, std::string_view body) {
    const auto boundary = boundaryOf(contentType);
    if (!boundary)
        throw ApiError(400, "expected multipart/form-data with a boundary");
    const std::string delimiter = "--" + *boundary;
    // The line break before a delimiter belongs to the delimiter, so it never ends up in a part's
    // data. For the boundary X the separator is a line break and --X.
    const std::string separator = "\r\n" + delimiter;

    std::size_t pos = 0;
    // The first delimiter may open the body with no line break before it; otherwise the text ahead
    // of it is skipped as a preamble.
    if (body.substr(0, delimiter.size()) == delimiter) {
        pos = delimiter.size();
    } else {
        const auto first = body.find(separator);
        if (first == std::string_view::npos)
            malformed("no boundary");
        pos = first + separator.size();
    }

    MultipartForm form;
    for (;;) {
        // Each round starts with pos just past a delimiter. Two dashes there close the form, and
        // anything after them is ignored. pos never exceeds the body's size, so substr does not
        // throw; at the very end it gives an empty view, which is refused below.
        if (body.substr(pos, 2) == "--")
            return form;
        skipSpace(body, pos);
        if (body.substr(pos, 2) != "\r\n")
            malformed("bad boundary line");
        pos += 2;
        // Tested once another part is known to follow, so 32 parts and a closing delimiter pass,
        // and a 33rd part is refused.
        if (form.m_parts.size() == maxParts)
            malformed("too many parts");

        std::string_view headers;
        // A blank line at once means no headers. Searching for the double line break here could
        // run on into the data; such a part is refused further down for its missing
        // content-disposition.
        if (body.substr(pos, 2) == "\r\n") {
            pos += 2;
        } else {
            const auto end = body.find("\r\n\r\n", pos);
            if (end == std::string_view::npos || end - pos > maxHeaderBytes)
                malformed("unterminated part headers");
            headers = body.substr(pos, end - pos);
            pos = end + 4;
        }

        std::optional<Disposition> disposition;
        Part part;
        std::size_t lineStart = 0;
        while (lineStart < headers.size()) {
            auto lineEnd = headers.find("\r\n", lineStart);
            if (lineEnd == std::string_view::npos)
                lineEnd = headers.size();
            const auto line = headers.substr(lineStart, lineEnd - lineStart);
            // After the last line this lands two past the end of the headers, which ends the loop.
            lineStart = lineEnd + 2;
            const auto colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0)
                malformed("bad part header");
            const auto name = text::lowerAscii(line.substr(0, colon));
            const auto value = text::trimmed(line.substr(colon + 1));
            if (name == "content-disposition") {
                if (disposition)
                    malformed("two content-disposition lines");
                disposition = parseDisposition(value);
            } else if (name == "content-type") {
                part.contentType = text::lowerAscii(value);
            } else if (name == "content-transfer-encoding") {
                const auto encoding = text::lowerAscii(value);
                // These three mean the data is sent as it is. Others, such as base64, would need
                // decoding, and parse copies no decoded form.
                if (encoding != "binary" && encoding != "8bit" && encoding != "7bit")
                    malformed("unsupported content-transfer-encoding " + encoding);
            }
        }
        if (!disposition)
            malformed("a part has no content-disposition");
        part.name = std::move(disposition->name);
        part.filename = std::move(disposition->filename);

        // An empty part has the separator right after the blank line: end equals pos and the data
        // is empty.
        const auto end = body.find(separator, pos);
        if (end == std::string_view::npos)
            malformed("unterminated part");
        part.data = body.substr(pos, end - pos);
        form.m_parts.push_back(std::move(part));
        pos = end + separator.size();
    }
}

// A part with a filename is passed over even when its name matches, and the first match wins. The
// pointer leads into this form's list, so it must not outlive the form.
const MultipartForm::Part* MultipartForm::field(std::string_view name) const {
    for (const auto& part : m_parts)
        if (!part.filename && part.name == name)
            return &part;
    return nullptr;
}

std::vector<const MultipartForm::Part*> MultipartForm::files() const {
    std::vector<const Part*> result;
    // An empty filename still counts as a file, because the test is whether one was given, not
    // what it says.
    for (const auto& part : m_parts)
        if (part.filename)
            result.push_back(&part);
    return result;
}

} // namespace backend
