#pragma once

#include "backend/HttpResponse.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace backend {

// One byte range of a reply (RFC 9110 §14). Players ask for parts of a voice note to find its
// index at the end of the file.
class HttpRange {
public:
    std::size_t offset = 0;
    std::size_t length = 0;

    enum class Kind { Whole, Part, Unsatisfiable };
    // What a Range header asks of a body of size bytes. Anything but one well-formed byte
    // range is ignored (the whole body), as the RFC allows.
    static Kind parse(std::string_view header, std::size_t size, HttpRange& range);

    // Turns a 200 reply into a 206 for the range; false when the range cannot be satisfied.
    static bool apply(std::string_view header, HttpResponse& response);
};

} // namespace backend
