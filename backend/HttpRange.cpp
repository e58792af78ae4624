/*
 * Reads a Range header against the size of a finished body and cuts the reply down to the part
 * asked for. Parsing only classifies the header and, for a part, fills in offset and length;
 * applying it then changes the reply for a part and leaves it untouched otherwise.
 */
#include "backend/HttpRange.h"

#include "backend/Text.h"

#include <charconv>
#include <string>

namespace backend {

namespace {

// The whole text must be digits: a sign, a trailing character or a value too large for size_t
// gives nullopt.
std::optional<std::size_t> number(std::string_view text) {
    std::size_t value = 0;
    if (text.empty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

HttpRange::Kind HttpRange::parse(std::string_view header, std::size_t size, HttpRange& range) {
    const std::string spec = text::trimmed(header);
    if (!text::startsWithNoCase(spec, "bytes="))
        return Kind::Whole;
    const std::string_view ranges = std::string_view(spec).substr(6);
    const auto dash = ranges.find('-');
    if (dash == std::string_view::npos || ranges.find(',') != std::string_view::npos)
        return Kind::Whole;
    const auto firstText = text::trimmed(ranges.substr(0, dash));
    const auto lastText = text::trimmed(ranges.substr(dash + 1));
    const auto first = number(firstText);
    const auto last = number(lastText);
    if ((!firstText.empty() && !first) || (!lastText.empty() && !last))
        return Kind::Whole;
    if (!first) {
        // bytes=-N: the last N bytes.
        if (!last)
            return Kind::Whole;
        if (*last == 0 || size == 0)
            return Kind::Unsatisfiable;
        // Asking for more than there is yields everything: -500 of 200 bytes becomes offset 0,
        // length 200.
        range.length = std::min(*last, size);
        range.offset = size - range.length;
        return Kind::Part;
    }
    if (last && *last < *first)
        return Kind::Whole;
    if (*first >= size)
        return Kind::Unsatisfiable;
    range.offset = *first;
    // Both ends are inclusive, hence the + 1: 100-149 of 1000 bytes gives 50, and 900- gives 100.
    // The check above ensures size is at least 1, so size - 1 cannot wrap.
    range.length = (last ? std::min(*last, size - 1) : size - 1) - *first + 1;
    return Kind::Part;
}

bool HttpRange::apply(std::string_view header, HttpResponse& response) {
    const std::size_t size = response.body().size();
    HttpRange range;
    switch (parse(header, size, range)) {
    case Kind::Whole:
        return true;
    case Kind::Unsatisfiable:
        return false;
    case Kind::Part:
        break;
    }
    response.status = 206;
    // The total is the full size, taken before the body is cut below.
    response.setHeader("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                            std::to_string(range.offset + range.length - 1) + "/" +
                                            std::to_string(size));
    response.keepBodyRange(range.offset, range.length);
    return true;
}

} // namespace backend
