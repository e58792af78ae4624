#include "backend/HttpRequestParser.h"

#include <boost/beast/http/error.hpp>

#include <algorithm>

namespace backend {

namespace http = boost::beast::http;

HttpRequestParser::HttpRequestParser(const HttpLimits& limits)
    : m_limits(limits) {
    // Beast counts the whole head; our own counts tell the request line from the header lines.
    header_limit(static_cast<std::uint32_t>(limits.requestLine + limits.headerBytes + 4));
    // The route decides; until then nothing is read past the header.
    body_limit(boost::none);
}

void HttpRequestParser::setBodyLimit(std::size_t limit) {
    m_bodyLimit = limit;
    body_limit(limit);
}

HttpRequestParser::Overflow HttpRequestParser::overflow(std::string_view bufferedHead) const {
    if (m_overflow != Overflow::None)
        return m_overflow;
    // Beast takes the request line off the buffer as soon as it is whole.
    if (!m_request.method.empty())
        return Overflow::Header;
    const auto lineEnd = bufferedHead.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd > m_limits.requestLine)
        return Overflow::RequestLine;
    return Overflow::Header;
}

void HttpRequestParser::on_request_impl(http::verb, boost::beast::string_view methodText,
                                        boost::beast::string_view target, int, boost::beast::error_code& ec) {
    // method SP target SP HTTP/1.1
    if (methodText.size() + target.size() + 10 > m_limits.requestLine) {
        m_overflow = Overflow::RequestLine;
        ec = http::error::header_limit;
        return;
    }
    m_request.method = std::string(methodText);
    m_request.setTarget(target);
}

void HttpRequestParser::on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code& ec) {
    ec = http::error::bad_version;
}

void HttpRequestParser::on_field_impl(http::field, boost::beast::string_view name,
                                      boost::beast::string_view value, boost::beast::error_code& ec) {
    // Also the trailer lines of a chunked body: they count against the same limits.
    m_headerBytes += name.size() + value.size() + 4;
    if (m_request.headers.size() + 1 > m_limits.headerCount || m_headerBytes > m_limits.headerBytes) {
        m_overflow = Overflow::Header;
        ec = http::error::header_limit;
        return;
    }
    m_request.headers.emplace_back(std::string(name), std::string(value));
}

void HttpRequestParser::on_header_impl(boost::beast::error_code&) {}

void HttpRequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& contentLength,
                                          boost::beast::error_code&) {
    // The caller has checked a declared length against the route's limit.
    if (contentLength)
        m_request.body.reserve(static_cast<std::size_t>(*contentLength));
}

std::size_t HttpRequestParser::on_body_impl(boost::beast::string_view body, boost::beast::error_code&) {
    m_request.body.append(body);
    return body.size();
}

void HttpRequestParser::on_chunk_header_impl(std::uint64_t, boost::beast::string_view,
                                             boost::beast::error_code&) {}

std::size_t HttpRequestParser::on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                                  boost::beast::error_code&) {
    // Grown by doubling, but never past the limit: a body near the limit costs the limit once,
    // not twice it.
    auto& text = m_request.body;
    if (text.size() + body.size() > text.capacity())
        text.reserve(std::min(std::max(2 * text.capacity(), text.size() + body.size()),
                              std::max(m_bodyLimit, text.size() + body.size())));
    text.append(body);
    return body.size();
}

void HttpRequestParser::on_finish_impl(boost::beast::error_code&) {}

} // namespace backend
