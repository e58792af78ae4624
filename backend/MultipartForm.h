#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// A multipart/form-data body (RFC 7578) as the client writes it: CR LF line ends, lower-case
// header names in any order, text parts that may carry content-type and
// content-transfer-encoding lines, and names whose line breaks and double quotes are written
// as %0D%0A and %22.
class MultipartForm {
public:
    struct Part {
        std::string name;
        std::optional<std::string> filename;
        std::string contentType; // lower case, empty when the part names none
        std::string_view data;   // points into the parsed body
    };

    // Throws ApiError 400 when the content type or the body is malformed.
    static MultipartForm parse(std::string_view contentType, std::string_view body);
    // The boundary parameter of a multipart media type, if it has a valid one.
    static std::optional<std::string> boundaryOf(std::string_view contentType);
    // Undoes the %0D%0A and %22 escapes of a field or file name.
    static std::string decodeName(std::string_view name);

    const std::vector<Part>& parts() const { return m_parts; }
    // The first part of that name that is not a file.
    const Part* field(std::string_view name) const;
    // The parts that carry a file name.
    std::vector<const Part*> files() const;

private:
    std::vector<Part> m_parts;
};

} // namespace backend
