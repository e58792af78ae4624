#pragma once

#include "backend/Json.h"
#include "backend/ReplyCache.h"

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace backend {

class MediaStore;
class PasswordHash;
class Store;
class UnlockThrottle;
struct Client;

// The HTTP API that the client speaks, under /api, on top of the store.
class ApiServer {
public:
    struct Options {
        std::size_t jsonBodyLimit = 64 * 1024;
        std::size_t uploadLimit = 20 * 1024 * 1024;
        std::size_t maxTextLength = 4000;
        std::size_t threads = 32;
        // Seconds since 1970 for the authenticator codes.
        std::function<std::int64_t()> unixTime;
    };

    ApiServer(Store& store, MediaStore& media, PasswordHash& passwords, UnlockThrottle& throttle,
              Options options);

    // Binds the listening socket; port 0 picks a free one. Returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when the listening socket failed.
    bool listen();
    void stop();

private:
    // Handlers return the reply as JSON, or as JSON text already written.
    template <typename Reply>
    using Handler = Reply (ApiServer::*)(const httplib::Request&, httplib::Response&);
    template <typename Reply> void get(const std::string& path, Handler<Reply> handler);
    // A JSON route: the body is read here, never past the JSON limit.
    template <typename Reply> void post(const std::string& path, Handler<Reply> handler);
    // The chat upload: httplib reads the body, up to the upload limit.
    template <typename Reply> void postForm(const std::string& path, Handler<Reply> handler);
    template <typename Reply> httplib::Server::Handler wrap(Handler<Reply> handler);

    Client activeClient(std::int64_t id);
    static std::int64_t personIdParameter(const httplib::Request& request);

    Json health(const httplib::Request&, httplib::Response&);
    Json getSettings(const httplib::Request&, httplib::Response&);
    Json postSettings(const httplib::Request&, httplib::Response&);
    Json version(const httplib::Request&, httplib::Response&);
    Json unlock(const httplib::Request&, httplib::Response&);
    Json login(const httplib::Request&, httplib::Response&);
    Json registerClient(const httplib::Request&, httplib::Response&);
    std::string accounts(const httplib::Request&, httplib::Response&);
    Json status(const httplib::Request&, httplib::Response&);
    Json notifications(const httplib::Request&, httplib::Response&);
    Json markNotificationsRead(const httplib::Request&, httplib::Response&);
    Json switchAccount(const httplib::Request&, httplib::Response&);
    Json chatMessages(const httplib::Request&, httplib::Response&);
    Json sendChatMessage(const httplib::Request&, httplib::Response&);
    void serveMedia(const httplib::Request&, httplib::Response&);

    Store& m_store;
    MediaStore& m_media;
    PasswordHash& m_passwords;
    UnlockThrottle& m_throttle;
    Options m_options;
    ReplyCache m_accountLists;
    // The full paths of the JSON routes, for the check before a body is read.
    std::set<std::string> m_jsonRoutes;
    httplib::Server m_http;
};

} // namespace backend
