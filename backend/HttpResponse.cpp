/*
 * Keeps a reply's headers and its body, which is an immutable string behind a shared pointer.
 * Replacing or cutting the body swaps the pointer and leaves the old string alone, so other
 * holders still see it whole. A reply with no body reads as empty text, not null.
 */
#include "backend/HttpResponse.h"

#include "backend/Text.h"

#include <algorithm>

namespace backend {

namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::startsWithNoCase(a, b);
}

const std::shared_ptr<const std::string>& emptyText() {
    static const auto empty = std::make_shared<const std::string>();
    return empty;
}

} // namespace

void HttpResponse::setHeader(std::string_view name, std::string value) {
    // Removing first keeps one entry per name, whatever its case; the new one goes last.
    removeHeader(name);
    m_headers.emplace_back(std::string(name), std::move(value));
}

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : m_headers)
        if (sameNoCase(key, name))
            return value;
    return {};
}

bool HttpResponse::hasHeader(std::string_view name) const {
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [name](const auto& header) { return sameNoCase(header.first, name); });
}

void HttpResponse::removeHeader(std::string_view name) {
    std::erase_if(m_headers, [name](const auto& header) { return sameNoCase(header.first, name); });
}

void HttpResponse::setBody(std::string text) {
    m_body = std::make_shared<const std::string>(std::move(text));
}

void HttpResponse::setBody(std::shared_ptr<const std::string> text) {
    m_body = std::move(text);
}

const std::string& HttpResponse::body() const {
    return m_body ? *m_body : *emptyText();
}

void HttpResponse::keepBodyRange(std::size_t offset, std::size_t length) {
    // substr copies before setBody lets go of the old string. It throws when offset is past the
    // end and shortens a length that runs over.
    setBody(body().substr(offset, length));
}

std::shared_ptr<const std::string> HttpResponse::sharedBody() const {
    return m_body ? m_body : emptyText();
}

} // namespace backend
