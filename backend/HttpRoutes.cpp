/*
 * Looks requests up in a list scanned in the order routes were added, so the first that fits wins,
 * and builds the replies the server words itself.
 */
#include "backend/HttpRoutes.h"

namespace backend {

void HttpRoutes::add(Route route) {
    m_routes.push_back(std::move(route));
}

HttpRoutes::Match HttpRoutes::find(std::string_view method, std::string_view path) const {
    const std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
    for (const auto& route : m_routes) {
        if (route.method != wanted)
            continue;
        if (!route.prefix) {
            if (path == route.path)
                return {&route, {}};
            continue;
        }
        // The tail is never empty: with the prefix /media/, the path /media/a.png gives the tail
        // a.png, while /media/ and /media/a/b do not match.
        if (path.size() > route.path.size() && path.substr(0, route.path.size()) == route.path) {
            const auto tail = path.substr(route.path.size());
            if (tail.find('/') == std::string_view::npos)
                return {&route, std::string(tail)};
        }
    }
    return {};
}

bool HttpRoutes::isKnownMethod(std::string_view method) {
    for (const char* known : {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"})
        if (method == known)
            return true;
    return false;
}

HttpResponse HttpRoutes::refusal(int status, const std::string& message) const {
    HttpResponse response;
    response.status = status;
    // Without a refusal writer the reply has the status alone, with no body.
    if (m_refusal)
        m_refusal(status, message, response);
    return response;
}

} // namespace backend
