#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

// What a handler answers. The body may be shared with a cache: a large reply is written from
// the cached text without a copy.
class HttpResponse {
public:
    // -1 until a handler chooses one.
    int status = -1;

    // Replaces any header of that name (compared without case).
    void setHeader(std::string_view name, std::string value);
    // The value of a header, or "".
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    void removeHeader(std::string_view name);
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }

    void setBody(std::string text);
    void setBody(std::shared_ptr<const std::string> text);
    const std::string& body() const;
    // The bytes [offset, offset + length) of the body, the rest dropped.
    void keepBodyRange(std::size_t offset, std::size_t length);
    std::shared_ptr<const std::string> sharedBody() const;

private:
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::shared_ptr<const std::string> m_body;
};

} // namespace backend
