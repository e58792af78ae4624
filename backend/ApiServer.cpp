#include "backend/ApiServer.h"

#include "backend/ApiError.h"
#include "backend/JsonInput.h"
#include "backend/MediaStore.h"
#include "backend/MultipartForm.h"
#include "backend/PasswordHash.h"
#include "backend/Replies.h"
#include "backend/Store.h"
#include "backend/Text.h"
#include "backend/Totp.h"
#include "backend/UnlockThrottle.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

namespace backend {

using httplib::Request;
using httplib::Response;

namespace {

constexpr const char* prefix = "/api";
// httplib decodes multipart bodies itself and hides the raw bytes; the pre-routing step moves
// the real content type here so that the body stays raw for our own parser.
constexpr const char* rawFormTypeHeader = "X-Tarvik-Form-Content-Type";
constexpr std::size_t maxUsernameLength = 64;
constexpr std::size_t maxNameLength = 100;
constexpr std::size_t maxPasswordBytes = 1024;
constexpr std::size_t maxThemeLength = 32;

std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void sendJson(Response& response, int status, std::string text) {
    response.status = status;
    response.body = std::move(text);
    response.set_header("Content-Type", "application/json");
}

void sendJson(Response& response, int status, const Json& body) {
    sendJson(response, status, jsonText(body));
}

// Answers and ends the connection: what is left of the request is never read. httplib keeps a
// connection open unless writing the reply fails, so the reply's writer reports a failure once
// every byte is out.
void refuseAndClose(Response& response, const ApiError& error) {
    const auto text = std::make_shared<const std::string>(jsonText(replies::error(error.what())));
    response.status = error.status();
    response.set_header("Connection", "close");
    response.set_content_provider(text->size(), "application/json",
                                  [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      sink.write(text->data() + offset, length);
                                      return false;
                                  });
}

// The body of a JSON route, read up to limit bytes. A declared length is checked before this;
// a chunked or compressed body is cut off here.
std::string readJsonBody(const httplib::ContentReader& read, std::size_t limit) {
    std::string body;
    bool tooLarge = false;
    const bool complete = read([&](const char* data, std::size_t length) {
        if (length > limit - body.size()) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (tooLarge)
        throw json_input::bodyTooLarge(limit);
    if (!complete)
        throw ApiError(400, "the request body could not be read");
    return body;
}

const char* defaultErrorText(int status) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "the request body is too large";
    case 414:
        return "the request address is too long";
    case 416:
        return "range not satisfiable";
    case 500:
        return "internal error";
    default:
        return "request failed";
    }
}

// A user-facing text: valid UTF-8 (JSON input always is), no control characters, not too long.
void checkPlainText(const std::string& value, const char* key, std::size_t maxLength) {
    if (text::hasControlCharacters(value))
        throw ApiError(400, std::string("\"") + key + "\" must not contain control characters");
    if (text::codePoints(value) > maxLength)
        throw ApiError(400, std::string("\"") + key + "\" is longer than " + std::to_string(maxLength) +
                                " characters");
}

// Six digits, perhaps with spaces, as authenticator apps show them.
bool looksLikeCode(const std::string& value) {
    std::size_t digits = 0;
    for (const char c : value) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != ' ')
            return false;
    }
    return digits == 6;
}

std::int64_t systemUnixTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

template <typename Reply> void ApiServer::get(const std::string& path, Handler<Reply> handler) {
    m_http.Get(prefix + path, wrap(handler));
}

template <typename Reply> void ApiServer::post(const std::string& path, Handler<Reply> handler) {
    m_jsonRoutes.insert(prefix + path);
    m_http.Post(prefix + path, [this, handler = wrap(handler)](const Request& request, Response& response,
                                                               const httplib::ContentReader& read) {
        try {
            // The handlers read the body from the request: httplib's own object, handed over as
            // const, whose body it leaves empty for a route that reads its own.
            const_cast<Request&>(request).body = readJsonBody(read, m_options.jsonBodyLimit);
        } catch (const ApiError& error) {
            refuseAndClose(response, error);
            return;
        }
        handler(request, response);
    });
}

template <typename Reply> void ApiServer::postForm(const std::string& path, Handler<Reply> handler) {
    m_http.Post(prefix + path, wrap(handler));
}

template <typename Reply> httplib::Server::Handler ApiServer::wrap(Handler<Reply> handler) {
    return [this, handler](const Request& request, Response& response) {
        try {
            Reply reply = (this->*handler)(request, response);
            sendJson(response, response.status == -1 ? 200 : response.status, std::move(reply));
        } catch (const ApiError& error) {
            sendJson(response, error.status(), replies::error(error.what()));
        } catch (const std::exception& error) {
            // The details stay in the server's log; the requester learns only that it failed.
            std::cerr << request.method << " " << request.path << ": " << error.what() << std::endl;
            sendJson(response, 500, replies::error("internal error"));
        }
    };
}

ApiServer::ApiServer(Store& store, MediaStore& media, PasswordHash& passwords, UnlockThrottle& throttle,
                     Options options)
    : m_store(store)
    , m_media(media)
    , m_passwords(passwords)
    , m_throttle(throttle)
    , m_options(std::move(options)) {
    if (!m_options.unixTime)
        m_options.unixTime = &systemUnixTime;

    // As servers do: the port is free again while closed connections to it linger in TIME-WAIT.
    // Not SO_REUSEPORT, which would let a second backend listen on the same port beside us.
    m_http.set_socket_options([](socket_t sock) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
#else
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    });

    const auto threads = m_options.threads;
    m_http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Room for the largest upload plus the form around it; JSON routes check their own limit.
    m_http.set_payload_max_length(m_options.uploadLimit + 1024 * 1024);
    m_http.set_keep_alive_max_count(100);

    m_http.set_pre_routing_handler([this](const Request& request, Response& response) {
        // A JSON body that says it is too large is refused before a byte of it is read.
        if (request.method == "POST" && m_jsonRoutes.count(request.path) != 0 &&
            request.get_header_value<std::uint64_t>("Content-Length") > m_options.jsonBodyLimit) {
            refuseAndClose(response, json_input::bodyTooLarge(m_options.jsonBodyLimit));
            return httplib::Server::HandlerResponse::Handled;
        }
        // httplib hands its own, non-const request to this hook before it reads the body.
        auto& headers = const_cast<Request&>(request).headers;
        headers.erase(rawFormTypeHeader);
        const auto it = headers.find("Content-Type");
        if (it != headers.end() && text::startsWithNoCase(it->second, "multipart/")) {
            const std::string original = it->second;
            headers.erase(it);
            headers.emplace("Content-Type", "application/octet-stream");
            headers.emplace(rawFormTypeHeader, original);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every error, also those httplib makes itself (unknown path, body too large), is JSON.
    // A reply with a content type carries its own body.
    m_http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        if (response.body.empty() && !response.has_header("Content-Type"))
            sendJson(response, response.status, replies::error(defaultErrorText(response.status)));
        return httplib::Server::HandlerResponse::Handled;
    }));
    m_http.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        sendJson(response, 500, replies::error("internal error"));
    });

    get("/health", &ApiServer::health);
    get("/settings", &ApiServer::getSettings);
    post("/settings", &ApiServer::postSettings);
    get("/version", &ApiServer::version);
    post("/security/unlock", &ApiServer::unlock);
    post("/client/login", &ApiServer::login);
    post("/client/register", &ApiServer::registerClient);
    get("/client/accounts", &ApiServer::accounts);
    get("/client/status", &ApiServer::status);
    get("/client/notifications", &ApiServer::notifications);
    post("/client/notifications", &ApiServer::markNotificationsRead);
    post("/client/switch", &ApiServer::switchAccount);
    get("/chat/messages", &ApiServer::chatMessages);
    postForm("/chat/messages", &ApiServer::sendChatMessage);
    m_http.Get(std::string(prefix) + "/media/([^/]+)", [this](const Request& request, Response& response) {
        try {
            serveMedia(request, response);
        } catch (const ApiError& error) {
            sendJson(response, error.status(), replies::error(error.what()));
        } catch (const std::exception& error) {
            std::cerr << "media: " << error.what() << std::endl;
            sendJson(response, 500, replies::error("internal error"));
        }
    });
}

int ApiServer::bind(const std::string& host, int port) {
    if (port == 0)
        return m_http.bind_to_any_port(host);
    return m_http.bind_to_port(host, port) ? port : -1;
}

bool ApiServer::listen() {
    return m_http.listen_after_bind();
}

void ApiServer::stop() {
    m_http.stop();
}

std::int64_t ApiServer::personIdParameter(const Request& request) {
    if (!request.has_param("personId"))
        throw ApiError(400, "personId is required");
    const auto id = text::parseInteger(request.get_param_value("personId"));
    if (!id)
        throw ApiError(400, "personId must be an integer");
    return *id;
}

Client ApiServer::activeClient(std::int64_t id) {
    auto client = m_store.client(id);
    if (!client)
        throw ApiError(404, "client not found");
    if (!client->active)
        throw ApiError(403, "client is not active");
    return *client;
}

Json ApiServer::health(const Request&, Response&) {
    return Json{{"status", "ok"}};
}

Json ApiServer::getSettings(const Request&, Response&) {
    return replies::settings(m_store.settings(), m_store.lockState());
}

Json ApiServer::postSettings(const Request& request, Response&) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    SettingsChange change;
    change.theme = json_input::optionalText(body, "theme");
    if (change.theme) {
        if (change.theme->empty())
            throw ApiError(400, "\"theme\" must not be empty");
        checkPlainText(*change.theme, "theme", maxThemeLength);
    }
    change.opacityPercent = json_input::optionalInteger(body, "opacityPercent");
    change.contrastPercent = json_input::optionalInteger(body, "contrastPercent");
    change.translucentSidebar = json_input::optionalBool(body, "translucentSidebar");
    // clientRegistrationEnabled, passwordEnabled and totpEnabled belong to the administrator:
    // the client sends back what it read, and they are ignored here.
    const auto settings = m_store.changeSettings(change);
    return replies::settings(settings, m_store.lockState());
}

Json ApiServer::version(const Request&, Response&) {
    return replies::version(m_store.latestVersion(), TARVIK_BACKEND_CLIENT_VERSION);
}

Json ApiServer::unlock(const Request& request, Response& response) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    const auto value = json_input::optionalText(body, "value").value_or("");
    const auto lock = m_store.lockState();
    if (!lock.passwordEnabled() && !lock.totpEnabled())
        return Json{{"unlocked", true}};

    const auto wait = m_throttle.begin();
    if (wait.count() > 0) {
        const auto seconds = (wait.count() + 999) / 1000;
        response.set_header("Retry-After", std::to_string(seconds));
        throw ApiError(429, "too many attempts, try again in " + std::to_string(seconds) + " s");
    }
    bool unlocked = false;
    try {
        if (lock.passwordEnabled())
            unlocked = m_passwords.verify(*lock.passwordHash, value);
        if (!unlocked && lock.totpEnabled()) {
            const auto step = totp::matchingStep(*lock.totpSecret, value, m_options.unixTime());
            // A code counts once (RFC 6238 §5.2): a seen code cannot be replayed.
            unlocked = step && m_store.claimTotpStep(*step);
        }
    } catch (...) {
        m_throttle.finish(false);
        throw;
    }
    m_throttle.finish(unlocked);
    if (unlocked)
        return Json{{"unlocked", true}};
    if (lock.totpEnabled() && (!lock.passwordEnabled() || looksLikeCode(value)))
        throw ApiError(401, "wrong authenticator code");
    throw ApiError(401, "wrong password");
}

Json ApiServer::login(const Request& request, Response&) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    const auto username = text::trimmed(json_input::requiredText(body, "username"));
    const auto password = json_input::requiredText(body, "password");
    if (password.size() > maxPasswordBytes)
        throw ApiError(400, "the password is too long");
    const auto client = m_store.clientByUsername(username);
    if (!client) {
        // Same time and answer as a wrong password, so usernames cannot be probed.
        m_passwords.verifyNothing(password);
        throw ApiError(401, "wrong password");
    }
    if (!m_passwords.verify(client->passwordHash, password))
        throw ApiError(401, "wrong password");
    if (!client->active)
        throw ApiError(403, "client is not active");
    return replies::profile(*client);
}

Json ApiServer::registerClient(const Request& request, Response& response) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    if (!m_store.settings().clientRegistrationEnabled)
        throw ApiError(403, "registration is disabled");
    const auto username = text::trimmed(json_input::requiredText(body, "username"));
    auto name = text::trimmed(json_input::optionalText(body, "name").value_or(""));
    const auto password = json_input::requiredText(body, "password");
    if (username.empty())
        throw ApiError(400, "\"username\" must not be empty");
    checkPlainText(username, "username", maxUsernameLength);
    if (name.empty())
        name = username;
    checkPlainText(name, "name", maxNameLength);
    if (password.empty())
        throw ApiError(400, "\"password\" must not be empty");
    if (password.size() > maxPasswordBytes)
        throw ApiError(400, "the password is too long");
    if (m_store.clientByUsername(username))
        throw ApiError(409, "username already taken");
    const auto client = m_store.createClient(username, name, m_passwords.hash(password), true);
    response.status = 201;
    return replies::profile(client);
}

std::string ApiServer::accounts(const Request& request, Response&) {
    const auto client = activeClient(personIdParameter(request));
    // Taken before reading, so that a change during the read only costs a miss later.
    const auto stamp = m_store.changeStamp();
    if (const auto cached = m_accountLists.find(client.id, stamp))
        return *cached;
    auto text = jsonText(replies::accounts(m_store.assignedAccounts(client.id), client.id));
    m_accountLists.store(client.id, stamp, text);
    return text;
}

Json ApiServer::status(const Request& request, Response&) {
    const auto client = m_store.client(personIdParameter(request));
    if (!client)
        throw ApiError(404, "client not found");
    return Json{{"active", client->active}, {"status", client->active ? "active" : "inactive"}};
}

Json ApiServer::notifications(const Request& request, Response&) {
    const auto client = activeClient(personIdParameter(request));
    return replies::notifications(m_store.deliverNotifications(client.id));
}

Json ApiServer::markNotificationsRead(const Request& request, Response&) {
    json_input::parseObject(request.body, m_options.jsonBodyLimit);
    const auto client = activeClient(personIdParameter(request));
    // Only what a GET has handed out: a notification queued since then stays pending.
    return Json{{"marked", m_store.markDeliveredRead(client.id)}};
}

Json ApiServer::switchAccount(const Request& request, Response&) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    const auto personId = json_input::requiredInteger(body, "personId");
    const auto name = json_input::requiredText(body, "name");
    const auto launch = json_input::optionalBool(body, "launch").value_or(false);
    const auto client = activeClient(personId);
    // Launching a program is the production service's job; this server only records the request.
    if (!m_store.switchAccount(client.id, name, launch))
        throw ApiError(404, "account not assigned to this client");
    return Json{{"switched", true}, {"name", name}, {"launchRecorded", launch}};
}

Json ApiServer::chatMessages(const Request& request, Response&) {
    const auto personId = personIdParameter(request);
    if (request.has_param("viewer") && request.get_param_value("viewer") != "client")
        throw ApiError(400, "viewer must be client");
    const auto client = activeClient(personId);
    return replies::messages(m_store.messages(client.id));
}

Json ApiServer::sendChatMessage(const Request& request, Response& response) {
    const auto contentType = request.get_header_value(rawFormTypeHeader);
    if (contentType.empty())
        throw ApiError(415, "chat messages are sent as multipart/form-data");
    const auto form = MultipartForm::parse(contentType, request.body);
    const auto field = [&form](const char* name) -> std::optional<std::string> {
        const auto* part = form.field(name);
        if (!part)
            return std::nullopt;
        std::string value(part->data);
        if (!text::isValidUtf8(value))
            throw ApiError(400, std::string("\"") + name + "\" must be UTF-8 text");
        return value;
    };

    const auto personText = field("personId");
    if (!personText)
        throw ApiError(400, "personId is required");
    const auto personId = text::parseInteger(text::trimmed(*personText));
    if (!personId)
        throw ApiError(400, "personId must be an integer");
    const auto client = activeClient(*personId);

    if (field("sender").value_or("client") != "client")
        throw ApiError(403, "only the client's own messages are sent here");
    const auto kind = field("kind").value_or("text");
    if (kind != "text" && kind != "image" && kind != "voice")
        throw ApiError(400, "\"kind\" must be text, image or voice");
    const auto messageText = field("text").value_or("");
    if (text::codePoints(messageText) > m_options.maxTextLength)
        throw ApiError(400,
                       "the text is longer than " + std::to_string(m_options.maxTextLength) + " characters");

    const auto files = form.files();
    if (files.size() > 1)
        throw ApiError(400, "one file per message");
    const MultipartForm::Part* media = files.empty() ? nullptr : files.front();
    if (media && media->name != "media")
        throw ApiError(400, "the file goes in the field \"media\"");
    if (kind == "text" && media)
        throw ApiError(400, "a text message carries no file");
    if (kind != "text" && !media)
        throw ApiError(400, "an image or voice message needs a file in \"media\"");
    if (!media && text::trimmed(messageText).empty())
        throw ApiError(400, "the message is empty");
    if (media && media->data.size() > m_options.uploadLimit)
        throw ApiError(413, "the file is larger than " +
                                std::to_string(m_options.uploadLimit / (1024 * 1024)) + " MiB");

    std::string mediaName;
    if (media)
        mediaName =
            m_media.save(media->data, kind == "image" ? MediaStore::Kind::Image : MediaStore::Kind::Voice);
    try {
        m_store.addMessage(ChatMessage{0, client.id, "client", kind, messageText, mediaName, ""},
                           std::nullopt);
    } catch (...) {
        m_media.remove(mediaName);
        throw;
    }
    response.status = 201;
    return replies::messages(m_store.messages(client.id));
}

void ApiServer::serveMedia(const Request& request, Response& response) {
    const std::string name = request.matches[1];
    const auto path = m_media.locate(name);
    if (!path)
        throw ApiError(404, "media not found");
    std::ifstream in(*path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw std::runtime_error("could not read " + name);
    response.status = 200;
    response.body = std::move(bytes);
    response.set_header("Content-Type", MediaStore::contentTypeOfName(name));
    response.set_header("X-Content-Type-Options", "nosniff");
    // Names are random and files never change.
    response.set_header("Cache-Control", "private, max-age=31536000, immutable");
}

} // namespace backend
