/*
 * Turns a raw request target into a decoded path and a list of query parameters, and answers
 * lookups on those and on the headers. Setting a target replaces the parameters of the one before.
 * Lookups scan in arrival order, so the first of several equal names wins, and a missing name
 * reads the same as an empty value unless its presence is asked for separately.
 */
#include "backend/HttpRequest.h"

#include "backend/Text.h"

namespace backend {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::startsWithNoCase(a, b);
}

} // namespace

std::string HttpRequest::decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text. An escape that is cut short or not hex stays as it
        // is: %41 becomes A, while %4 and %zz pass through unchanged.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

void HttpRequest::setTarget(std::string_view value) {
    target = std::string(value);
    const auto question = value.find('?');
    // The split comes before the decoding, so an escaped %3F stays part of the path. Without a
    // question mark, substr takes the whole value.
    path = decode(value.substr(0, question), false);
    m_params.clear();
    if (question == std::string_view::npos)
        return;
    std::string_view query = value.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            // Names and values are decoded after splitting, so %26 and %3D can stand inside them.
            // A name without '=' gets an empty value.
            m_params.emplace_back(decode(pair.substr(0, equals), true),
                                  equals == std::string_view::npos ? std::string()
                                                                   : decode(pair.substr(equals + 1), true));
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameNoCase(key, name))
            return value;
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
    for (const auto& header : headers)
        if (sameNoCase(header.first, name))
            return true;
    return false;
}

bool HttpRequest::hasParam(std::string_view name) const {
    // Unlike header names, parameter names must match in case.
    for (const auto& param : m_params)
        if (param.first == name)
            return true;
    return false;
}

std::string HttpRequest::param(std::string_view name) const {
    for (const auto& [key, value] : m_params)
        if (key == name)
            return value;
    return {};
}

} // namespace backend
