#pragma once

#include "backend/HttpLimits.h"
#include "backend/HttpRequest.h"

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace backend {

// Beast's HTTP/1 parser, filling an HttpRequest and holding the request line and the header
// lines to our limits. One parser per request. The body limit is the caller's to set once the
// route is known; a chunked body is counted against it as it comes.
class HttpRequestParser : public boost::beast::http::basic_parser<true> {
public:
    enum class Overflow { None, RequestLine, Header };

    explicit HttpRequestParser(const HttpLimits& limits);

    HttpRequest& request() { return m_request; }
    // The most body bytes to take, declared or chunked.
    void setBodyLimit(std::size_t limit);
    // Which limit a header_limit error stands for. bufferedHead: the bytes read so far, for the
    // case where Beast stopped before it found the end of the request line.
    Overflow overflow(std::string_view bufferedHead) const;

private:
    void on_request_impl(boost::beast::http::verb method, boost::beast::string_view methodText,
                         boost::beast::string_view target, int version,
                         boost::beast::error_code& ec) override;
    void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code& ec) override;
    void on_field_impl(boost::beast::http::field, boost::beast::string_view name,
                       boost::beast::string_view value, boost::beast::error_code& ec) override;
    void on_header_impl(boost::beast::error_code& ec) override;
    void on_body_init_impl(const boost::optional<std::uint64_t>& contentLength,
                           boost::beast::error_code& ec) override;
    std::size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code& ec) override;
    void on_chunk_header_impl(std::uint64_t size, boost::beast::string_view extensions,
                              boost::beast::error_code& ec) override;
    std::size_t on_chunk_body_impl(std::uint64_t remain, boost::beast::string_view body,
                                   boost::beast::error_code& ec) override;
    void on_finish_impl(boost::beast::error_code& ec) override;

    const HttpLimits& m_limits;
    HttpRequest m_request;
    std::size_t m_headerBytes = 0;
    std::size_t m_bodyLimit = 0;
    Overflow m_overflow = Overflow::None;
};

} // namespace backend
