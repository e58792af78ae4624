#pragma once

#include "backend/HttpServer.h"
#include "backend/Json.h"
#include "backend/ReplyCache.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
        // Connections, deadlines and header limits; the body limits are the ones above.
        HttpLimits http;
        // Seconds since 1970 for the authenticator codes.
        std::function<std::int64_t()> unixTime;
    };

    ApiServer(Store& store, MediaStore& media, PasswordHash& passwords, UnlockThrottle& throttle,
              Options options);

    // Binds the listening socket; port 0 picks a free one. Returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when there is no listening socket.
    bool listen();
    void stop();

private:
    // Handlers return the reply as JSON, or as JSON text already written.
    template <typename Reply> using Handler = Reply (ApiServer::*)(const HttpRequest&, HttpResponse&);
    template <typename Reply>
    void get(const std::string& path, Handler<Reply> handler, bool onEventLoop = false);
    // A JSON route: a body over the JSON limit is refused before it is read.
    template <typename Reply> void post(const std::string& path, Handler<Reply> handler);
    // The chat upload: the body may be as large as the upload limit and the form around it.
    template <typename Reply> void postForm(const std::string& path, Handler<Reply> handler);
    template <typename Reply> HttpRoutes::Handler wrap(Handler<Reply> handler);

    Client activeClient(std::int64_t id);
    static std::int64_t personIdParameter(const HttpRequest& request);

    Json health(const HttpRequest&, HttpResponse&);
    Json getSettings(const HttpRequest&, HttpResponse&);
    Json postSettings(const HttpRequest&, HttpResponse&);
    Json version(const HttpRequest&, HttpResponse&);
    Json unlock(const HttpRequest&, HttpResponse&);
    Json login(const HttpRequest&, HttpResponse&);
    Json registerClient(const HttpRequest&, HttpResponse&);
    std::shared_ptr<const std::string> accounts(const HttpRequest&, HttpResponse&);
    Json status(const HttpRequest&, HttpResponse&);
    Json notifications(const HttpRequest&, HttpResponse&);
    Json markNotificationsRead(const HttpRequest&, HttpResponse&);
    Json switchAccount(const HttpRequest&, HttpResponse&);
    Json chatMessages(const HttpRequest&, HttpResponse&);
    Json sendChatMessage(const HttpRequest&, HttpResponse&);
    void serveMedia(const HttpRequest&, HttpResponse&);

    Store& m_store;
    MediaStore& m_media;
    PasswordHash& m_passwords;
    UnlockThrottle& m_throttle;
    Options m_options;
    ReplyCache m_accountLists;
    HttpServer m_http;
};

} // namespace backend
