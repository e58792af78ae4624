#pragma once

#include "backend/HttpRequest.h"
#include "backend/HttpResponse.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// The table of what the server answers, and how it words the refusals it makes on its own.
class HttpRoutes {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // The reply to a request the server refuses itself; message is the route's own text, or
    // empty for the status's usual one.
    using Refusal = std::function<void(int status, const std::string& message, HttpResponse&)>;

    struct Route {
        std::string method; // GET also answers HEAD
        std::string path;
        // The path is a prefix: what follows it (one segment, no '/') is the request's pathTail.
        bool prefix = false;
        // 0: the route takes no body.
        std::size_t bodyLimit = 0;
        // The 413 text of a body over the limit; empty for the usual one.
        std::string tooLargeMessage;
        // Cheap and never blocking: answered on the I/O thread, so that it answers even while
        // every worker is busy.
        bool onEventLoop = false;
        Handler handler;
    };

    struct Match {
        const Route* route = nullptr;
        std::string tail;
    };

    void add(Route route);
    Match find(std::string_view method, std::string_view path) const;
    // A method that HTTP defines; any other is a bad request.
    static bool isKnownMethod(std::string_view method);

    void setRefusal(Refusal refusal) { m_refusal = std::move(refusal); }
    HttpResponse refusal(int status, const std::string& message = {}) const;

private:
    std::vector<Route> m_routes;
    Refusal m_refusal;
};

} // namespace backend
