#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

// One request as a handler sees it: the path and query already percent-decoded, the headers as
// they came, the body whole (read only up to the route's limit).
class HttpRequest {
public:
    std::string method;
    std::string target; // as sent: path and query
    std::string path;   // decoded, without the query
    // What follows the route's prefix, for a route that matches a prefix (the media name).
    std::string pathTail;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Splits the target into path and query parameters, decoding both.
    void setTarget(std::string_view value);

    // The first value of a header (names compared without case), or "".
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // The first value of a query parameter, or "".
    std::string param(std::string_view name) const;

    // %XX escapes undone; with plusIsSpace, '+' becomes a space (as in a query).
    static std::string decode(std::string_view text, bool plusIsSpace);

private:
    std::vector<std::pair<std::string, std::string>> m_params;
};

} // namespace backend
