/*
 * Turns the client's requests under /api into calls on the store and sends the results back as
 * JSON. The constructor registers the routes. wrap() puts a handler behind a route, fills in the
 * status and turns exceptions into error replies, so handlers report a refusal by throwing
 * ApiError. Handlers that act for a client pass its id through activeClient() before they touch
 * its data. Uploaded media is the exception to the JSON path: serveMedia() writes the response
 * itself. The handlers share the store, and the account lists are also kept in a cache keyed by
 * the store's change stamp.
 */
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

namespace {

// Put in front of the path by get(), post() and postForm(); the media route is registered with
// replies::mediaPath as it stands.
constexpr const char* prefix = "/api";
constexpr std::size_t maxUsernameLength = 64;
constexpr std::size_t maxNameLength = 100;
// Counted in bytes, which bounds what goes into the hash. The username, name and theme limits
// count code points instead: 30 four-byte characters are 120 bytes but 30 code points.
constexpr std::size_t maxPasswordBytes = 1024;
constexpr std::size_t maxThemeLength = 32;
// Room around the largest upload for the rest of the chat form.
constexpr std::size_t formOverhead = 1024 * 1024;

// Writes compact JSON. The replace handler puts U+FFFD in place of invalid UTF-8; the library's
// default would throw and turn the whole reply into an error.
std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The overload the other two end in. It sets the status, the body and Content-Type and leaves
// other headers alone, so a header set before an error was thrown still goes out. The text is
// shared, not copied, which lets a cached reply serve many requests.
void sendJson(HttpResponse& response, int status, std::shared_ptr<const std::string> text) {
    response.status = status;
    response.setBody(std::move(text));
    response.setHeader("Content-Type", "application/json");
}

void sendJson(HttpResponse& response, int status, std::string text) {
    sendJson(response, status, std::make_shared<const std::string>(std::move(text)));
}

// With the overloads for Json and for finished text, wrap() can send either kind of handler result
// through the same call.
void sendJson(HttpResponse& response, int status, const Json& body) {
    sendJson(response, status, jsonText(body));
}

// Wording for refusals that come without a message of their own, such as the 414, 431 and 503 that
// HttpConnection raises before a handler runs.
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
    case 415:
        return "the request body must not be compressed";
    case 416:
        return "range not satisfiable";
    case 431:
        return "the request header is too large";
    case 500:
        return "internal error";
    case 501:
        return "the transfer coding is not supported";
    case 503:
        return "the server is busy, try again";
    default:
        return "request failed";
    }
}

// A user-facing text: valid UTF-8 (JSON input always is), no control characters, not too long.
void checkPlainText(const std::string& value, const char* key, std::size_t maxLength) {
    if (text::hasControlCharacters(value))
        throw ApiError(400, std::string("\"") + key + "\" must not contain control characters");
    // Counts characters, not bytes, and a text of exactly maxLength passes: 32 two-byte letters
    // make a valid theme name although they take 64 bytes.
    if (text::codePoints(value) > maxLength)
        throw ApiError(400, std::string("\"") + key + "\" is longer than " + std::to_string(maxLength) +
                                " characters");
}

// Six digits, perhaps with spaces, as authenticator apps show them.
bool looksLikeCode(const std::string& value) {
    // "123 456" gives six digits and is true; "12345" and an empty value are false, and the first
    // letter or dash ends the scan with false. The result picks the wording of an error in
    // unlock(); it does not decide whether a code is valid.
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

// With onEventLoop set, HttpConnection runs the handler on the I/O thread instead of a worker, so
// such a handler must not block: it would hold up the connections served by that thread.
template <typename Reply>
void ApiServer::get(const std::string& path, Handler<Reply> handler, bool onEventLoop) {
    HttpRoutes::Route route;
    route.method = "GET";
    route.path = prefix + path;
    route.onEventLoop = onEventLoop;
    route.handler = wrap(handler);
    m_http.routes().add(std::move(route));
}

// The limit is stored in the route, so HttpConnection can refuse on the declared length alone and
// counts a chunked body against it as it arrives. The handlers pass the same limit to
// parseObject().
template <typename Reply> void ApiServer::post(const std::string& path, Handler<Reply> handler) {
    HttpRoutes::Route route;
    route.method = "POST";
    route.path = prefix + path;
    route.bodyLimit = m_options.jsonBodyLimit;
    // Sent with the 413 in place of the general text from defaultErrorText().
    route.tooLargeMessage = json_input::bodyTooLarge(m_options.jsonBodyLimit).what();
    route.handler = wrap(handler);
    m_http.routes().add(std::move(route));
}

template <typename Reply> void ApiServer::postForm(const std::string& path, Handler<Reply> handler) {
    HttpRoutes::Route route;
    route.method = "POST";
    route.path = prefix + path;
    // With the default options this is 20 MiB + 1 MiB = 21 MiB for the whole form. The file inside
    // it is measured against uploadLimit alone in sendChatMessage().
    route.bodyLimit = m_options.uploadLimit + formOverhead;
    route.handler = wrap(handler);
    m_http.routes().add(std::move(route));
}

// Adapts a member function to the plain handler type of the routes. The lambda captures this, so
// the ApiServer must outlive the serving of requests. ApiError carries a status and a text meant
// for the requester; other exceptions become a 500 with a fixed text.
template <typename Reply> HttpRoutes::Handler ApiServer::wrap(Handler<Reply> handler) {
    return [this, handler](const HttpRequest& request, HttpResponse& response) {
        try {
            Reply reply = (this->*handler)(request, response);
            // A status of -1 means the handler set none, which becomes 200; registerClient() and
            // sendChatMessage() set 201, and that is kept.
            sendJson(response, response.status == -1 ? 200 : response.status, std::move(reply));
        } catch (const ApiError& error) {
            // Overwrites a status the handler may have set before it threw, but keeps its headers:
            // the Retry-After from unlock() reaches the client this way.
            sendJson(response, error.status(), replies::error(error.what()));
        } catch (const std::exception& error) {
            // The details stay in the server's log; the requester learns only that it failed.
            std::cerr << request.method << " " << request.path << ": " << error.what() << std::endl;
            sendJson(response, 500, replies::error("internal error"));
        }
    };
}

// m_http is built from m_options, so m_options has to stay declared before it in the class. Being
// the last member, m_http is also destroyed first, ahead of the cache and the options that its
// handlers use.
ApiServer::ApiServer(Store& store, MediaStore& media, PasswordHash& passwords, UnlockThrottle& throttle,
                     Options options)
    : m_store(store)
    , m_media(media)
    , m_passwords(passwords)
    , m_throttle(throttle)
    , m_options(std::move(options))
    , m_http(m_options.http) {
    // A caller can supply its own clock, for example a fixed one, to make the authenticator codes
    // predictable; without one, the system clock is used.
    if (!m_options.unixTime)
        m_options.unixTime = &systemUnixTime;

    // Every error, also those the HTTP layer makes itself (unknown path, body too large), is JSON.
    m_http.routes().setRefusal([](int status, const std::string& message, HttpResponse& response) {
        sendJson(response, status, replies::error(message.empty() ? defaultErrorText(status) : message));
    });

    // Answered on the I/O thread: the client's start-up pings it, and it must answer while every
    // worker hashes a password.
    get("/health", &ApiServer::health, true);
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
    // Registered by hand because wrap() expects a handler that returns a reply, while serveMedia()
    // writes bytes and headers itself. The catch blocks mirror those in wrap(), so media errors
    // are JSON as well. As a prefix route it matches longer paths too, and the rest of the path
    // arrives in request.pathTail.
    HttpRoutes::Route mediaRoute;
    mediaRoute.method = "GET";
    mediaRoute.path = replies::mediaPath;
    mediaRoute.prefix = true;
    mediaRoute.handler = [this](const HttpRequest& request, HttpResponse& response) {
        try {
            serveMedia(request, response);
        } catch (const ApiError& error) {
            sendJson(response, error.status(), replies::error(error.what()));
        } catch (const std::exception& error) {
            std::cerr << "media: " << error.what() << std::endl;
            sendJson(response, 500, replies::error("internal error"));
        }
    };
    m_http.routes().add(std::move(mediaRoute));
}

int ApiServer::bind(const std::string& host, int port) {
    return m_http.bind(host, port);
}

bool ApiServer::listen() {
    return m_http.listen();
}

void ApiServer::stop() {
    m_http.stop();
}

// Reads the id from the query and tells a missing parameter from a malformed one in the 400 it
// throws. Whether the client exists is left to activeClient().
std::int64_t ApiServer::personIdParameter(const HttpRequest& request) {
    if (!request.hasParam("personId"))
        throw ApiError(400, "personId is required");
    const auto id = text::parseInteger(request.param("personId"));
    if (!id)
        throw ApiError(400, "personId must be an integer");
    return *id;
}

// The gate for handlers that act for a client: an unknown id is a 404, a deactivated client a 403.
// It asks the store again on each call, so a deactivation takes effect with the client's next
// request.
Client ApiServer::activeClient(std::int64_t id) {
    auto client = m_store.client(id);
    if (!client)
        throw ApiError(404, "client not found");
    if (!client->active)
        throw ApiError(403, "client is not active");
    return *client;
}

Json ApiServer::health(const HttpRequest&, HttpResponse&) {
    return Json{{"status", "ok"}};
}

Json ApiServer::getSettings(const HttpRequest&, HttpResponse&) {
    return replies::settings(m_store.settings(), m_store.lockState());
}

Json ApiServer::postSettings(const HttpRequest& request, HttpResponse&) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    SettingsChange change;
    // A field missing from the body stays unset in the change, which keeps it distinct from one
    // that was sent. The theme is checked before changeSettings() runs, so a refused request
    // changes nothing.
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
    // Built from what changeSettings() returned, not from a second read of the settings that might
    // already include someone else's change.
    return replies::settings(settings, m_store.lockState());
}

Json ApiServer::version(const HttpRequest&, HttpResponse&) {
    return replies::version(m_store.latestVersion(), TARVIK_BACKEND_CLIENT_VERSION);
}

// Accepts either the password or an authenticator code in the one field "value". With neither lock
// enabled the answer is unlocked at once, without counting as an attempt. Otherwise the throttle
// is asked first, and each begin() that lets the attempt through is matched by one finish().
Json ApiServer::unlock(const HttpRequest& request, HttpResponse& response) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    const auto value = json_input::optionalText(body, "value").value_or("");
    // Read once, so that the checks and the error text below all go by the same state even if the
    // administrator changes the lock meanwhile.
    const auto lock = m_store.lockState();
    if (!lock.passwordEnabled() && !lock.totpEnabled())
        return Json{{"unlocked", true}};

    const auto wait = m_throttle.begin();
    if (wait.count() > 0) {
        // Rounds up to whole seconds, so the client is not told to come back too early: a wait of
        // 1500 gives 2499 / 1000 = 2, and a wait of 1 gives 1.
        const auto seconds = (wait.count() + 999) / 1000;
        response.setHeader("Retry-After", std::to_string(seconds));
        throw ApiError(429, "too many attempts, try again in " + std::to_string(seconds) + " s");
    }
    bool unlocked = false;
    try {
        // The password goes first, and a code is looked at only if it did not match. So a value
        // accepted as the password does not use up a time step.
        if (lock.passwordEnabled())
            unlocked = m_passwords.verify(*lock.passwordHash, value);
        if (!unlocked && lock.totpEnabled()) {
            // Empty when the value matches no accepted step. The && below then skips
            // claimTotpStep(), so a wrong code claims nothing.
            const auto step = totp::matchingStep(*lock.totpSecret, value, m_options.unixTime());
            // A code counts once (RFC 6238 §5.2): a seen code cannot be replayed.
            unlocked = step && m_store.claimTotpStep(*step);
        }
    } catch (...) {
        // An attempt that breaks off with an error is reported as failed, so the throttle is not
        // left with an attempt that never ends.
        m_throttle.finish(false);
        throw;
    }
    m_throttle.finish(unlocked);
    if (unlocked)
        return Json{{"unlocked", true}};
    // With both locks enabled the text follows the shape of the input: "123 456" is answered as a
    // wrong code, "secret" as a wrong password. With the code as the only lock, the answer is
    // about the code whatever was typed.
    if (lock.totpEnabled() && (!lock.passwordEnabled() || looksLikeCode(value)))
        throw ApiError(401, "wrong authenticator code");
    throw ApiError(401, "wrong password");
}

Json ApiServer::login(const HttpRequest& request, HttpResponse&) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    // Spaces around the username are dropped, here as in registerClient(), so both work with the
    // same spelling. The password is used exactly as sent.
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
    // Checked after the password, so only someone who knows the password learns that the account
    // is inactive.
    if (!client->active)
        throw ApiError(403, "client is not active");
    return replies::profile(*client);
}

// Runs the cheap checks first and hashes the password last, so a refused registration does not
// cost a hash. The setting is read on each request, so switching registration off works without a
// restart.
Json ApiServer::registerClient(const HttpRequest& request, HttpResponse& response) {
    const auto body = json_input::parseObject(request.body, m_options.jsonBodyLimit);
    if (!m_store.settings().clientRegistrationEnabled)
        throw ApiError(403, "registration is disabled");
    const auto username = text::trimmed(json_input::requiredText(body, "username"));
    auto name = text::trimmed(json_input::optionalText(body, "name").value_or(""));
    const auto password = json_input::requiredText(body, "password");
    if (username.empty())
        throw ApiError(400, "\"username\" must not be empty");
    checkPlainText(username, "username", maxUsernameLength);
    // An absent or blank name falls back to the username. That has already passed the limit of 64,
    // so it fits the limit of 100 for names too.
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

// Returns finished JSON text, so a cache hit skips both the store query and the serialisation. The
// client is checked before the cache is asked: a deactivated client gets its 403 even while its
// list is still cached.
std::shared_ptr<const std::string> ApiServer::accounts(const HttpRequest& request, HttpResponse&) {
    const auto client = activeClient(personIdParameter(request));
    // Taken before reading, so that a change during the read only costs a miss later.
    const auto stamp = m_store.changeStamp();
    // Suppose the stamp is 7 and a change moves it to 8 during the read. The list is stored under
    // 7, and the next request looks for 8, misses and reads again. With the stamp taken after the
    // read, an old list could be stored under 8 and be served as current.
    if (auto cached = m_accountLists.find(client.id, stamp))
        return cached;
    auto text = std::make_shared<const std::string>(
        jsonText(replies::accounts(m_store.assignedAccounts(client.id), client.id)));
    m_accountLists.store(client.id, stamp, text);
    return text;
}

// Asks the store directly instead of activeClient(), because being inactive is a valid answer here
// and not a 403.
Json ApiServer::status(const HttpRequest& request, HttpResponse&) {
    const auto client = m_store.client(personIdParameter(request));
    if (!client)
        throw ApiError(404, "client not found");
    return Json{{"active", client->active}, {"status", client->active ? "active" : "inactive"}};
}

// A GET that changes state: what it hands out counts as delivered, and markNotificationsRead()
// later marks just that.
Json ApiServer::notifications(const HttpRequest& request, HttpResponse&) {
    const auto client = activeClient(personIdParameter(request));
    return replies::notifications(m_store.deliverNotifications(client.id));
}

Json ApiServer::markNotificationsRead(const HttpRequest& request, HttpResponse&) {
    // Parsed only for its checks, and the result is dropped: a malformed body is refused, but the
    // client id comes from the query.
    json_input::parseObject(request.body, m_options.jsonBodyLimit);
    const auto client = activeClient(personIdParameter(request));
    // Only what a GET has handed out: a notification queued since then stays pending.
    return Json{{"marked", m_store.markDeliveredRead(client.id)}};
}

// Takes personId from the body, unlike the handlers that read it from the query. A missing
// "launch" counts as false, and the reply repeats the value that was recorded.
Json ApiServer::switchAccount(const HttpRequest& request, HttpResponse&) {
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

Json ApiServer::chatMessages(const HttpRequest& request, HttpResponse&) {
    const auto personId = personIdParameter(request);
    // The parameter may be left out; if it is present, "client" is the one value accepted.
    if (request.hasParam("viewer") && request.param("viewer") != "client")
        throw ApiError(400, "viewer must be client");
    const auto client = activeClient(personId);
    return replies::messages(m_store.messages(client.id));
}

// Validates the whole form before anything is written, then saves the file, then adds the message.
// The reply is the full message list, so the client needs no second request.
Json ApiServer::sendChatMessage(const HttpRequest& request, HttpResponse& response) {
    const auto contentType = request.header("Content-Type");
    if (!text::startsWithNoCase(contentType, "multipart/"))
        throw ApiError(415, "chat messages are sent as multipart/form-data");
    const auto form = MultipartForm::parse(contentType, request.body);
    // Tells a missing field (empty optional) from one sent empty. Form data is raw bytes, so UTF-8
    // is checked here; otherwise jsonText() would later show replacement characters in the stored
    // text.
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

    // A missing sender counts as "client"; a form cannot post in another name.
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
    // Null without a file. Once the next checks have passed, it is set exactly when kind is image
    // or voice.
    const MultipartForm::Part* media = files.empty() ? nullptr : files.front();
    if (media && media->name != "media")
        throw ApiError(400, "the file goes in the field \"media\"");
    if (kind == "text" && media)
        throw ApiError(400, "a text message carries no file");
    if (kind != "text" && !media)
        throw ApiError(400, "an image or voice message needs a file in \"media\"");
    // Reached without a file only for kind text, where blank text is refused. An image or voice
    // message may come without text.
    if (!media && text::trimmed(messageText).empty())
        throw ApiError(400, "the message is empty");
    // The route limit covers the whole form, so a file of 20.5 MiB can get past the 21 MiB there
    // and is refused here.
    if (media && media->data.size() > m_options.uploadLimit)
        throw ApiError(413, "the file is larger than " +
                                std::to_string(m_options.uploadLimit / (1024 * 1024)) + " MiB");

    std::string mediaName;
    if (media)
        mediaName =
            m_media.save(media->data, kind == "image" ? MediaStore::Kind::Image : MediaStore::Kind::Voice);
    // The file is already on disk at this point. If the message cannot be added, the file is
    // removed again, or it would stay behind with no message pointing to it.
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

void ApiServer::serveMedia(const HttpRequest& request, HttpResponse& response) {
    const std::string& name = request.pathTail;
    const auto path = m_media.locate(name);
    // An empty result from locate() ends in a 404, before anything is opened.
    if (!path)
        throw ApiError(404, "media not found");
    std::ifstream in(*path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the stream failed without reaching its end. Without
    // this check the client would get an empty 200, which the headers below would let it cache for
    // a year.
    if (!in.good() && !in.eof())
        throw std::runtime_error("could not read " + name);
    response.status = 200;
    response.setBody(std::move(bytes));
    response.setHeader("Content-Type", MediaStore::contentTypeOfName(name));
    // Keeps the browser to the type sent above instead of guessing one from the uploaded bytes.
    response.setHeader("X-Content-Type-Options", "nosniff");
    // Names are random and files never change.
    response.setHeader("Cache-Control", "private, max-age=31536000, immutable");
    // The ranges are cut in HttpConnection::handle(), which works on this complete 200 response.
    response.setHeader("Accept-Ranges", "bytes");
}

} // namespace backend
