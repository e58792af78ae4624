// The API as the client reads it: every request, the exact JSON types, the error texts that
// the pages react to, and data that survives a restart.
#include "BackendFixture.h"

#include "backend/Totp.h"

#include <QRegularExpression>

#include <chrono>

using backend::Json;
using Type = BackendFixture::Type;

namespace {

// The result already holds a '?', so callers add further parameters with '&', as in
// "&viewer=client", and base must not carry a query of its own.
std::string path(const std::string& base, const Json& profile) {
    return base + "?personId=" + std::to_string(profile["id"].get<long long>());
}

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The lengths are given because the bytes include zeros. Built from the bare literal, the second
// string would end at its first zero and be empty. Its 16 bytes are three zeros, the carriage
// return, the four letters IHDR and the eight characters of " picture".
const std::string pngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR picture", 16);
// The literal is split after \x20 because a hex escape takes in every hex digit that follows, and
// the 'f' of "ftyp" is one. The count of 16 is 4 + 8 + 4 and leaves out the terminating zero.
const std::string m4aBytes = std::string("\0\0\0\x20"
                                         "ftypM4A \0\0\0\0",
                                         16) +
                             "sound";

} // namespace

class ApiContract : public BackendFixture {};

TEST_F(ApiContract, HealthSettingsAndVersionHaveTheClientsTypes) {
    const auto health = server().get("/api/health");
    EXPECT_EQ(health.status, 200);

    const auto settings = server().get("/api/settings");
    ASSERT_EQ(settings.status, 200);
    EXPECT_EQ(settings.contentType, "application/json");
    // These are the defaults of an empty data directory. Comparing the whole object also catches a
    // member that was added or dropped.
    EXPECT_EQ(settings.json, Json::parse(R"({"theme":"dark","opacityPercent":94,"contrastPercent":100,
        "translucentSidebar":true,"clientRegistrationEnabled":true,"passwordEnabled":false,"totpEnabled":false})"));
    // The types need a check of their own, since the JSON library treats 94 and 94.0 as equal and
    // the comparison above would accept either.
    expectMembers(settings.json, {{"theme", Type::Text},
                                  {"opacityPercent", Type::Integer},
                                  {"contrastPercent", Type::Integer},
                                  {"translucentSidebar", Type::Bool},
                                  {"clientRegistrationEnabled", Type::Bool},
                                  {"passwordEnabled", Type::Bool},
                                  {"totpEnabled", Type::Bool}});

    const auto version = server().get("/api/version");
    ASSERT_EQ(version.status, 200);
    // Before anything is published just these two members are required. The minimum version,
    // checksum and publication time are checked after the publish command below.
    expectMembers(version.json, {{"version", Type::Text}, {"installerUrl", Type::Text}});

    adminOk({"version", "publish", "1.2.0", "--installer-url", "https://example.com/setup.exe", "--minimum",
             "1.0.0", "--sha256", std::string(64, 'a').c_str()});
    const auto published = server().get("/api/version");
    EXPECT_EQ(published.json["version"], "1.2.0");
    EXPECT_EQ(published.json["installerUrl"], "https://example.com/setup.exe");
    expectMembers(
        published.json,
        {{"minimumVersion", Type::Text}, {"checksumSha256", Type::Text}, {"publishedAt", Type::Text}});
}

TEST_F(ApiContract, RegisteredClientSeesTheDemoAccountsWithTheFirstActive) {
    const auto profile = registerClient("ann", "pw", "Ann");
    expectMembers(profile, {{"id", Type::Integer}, {"name", Type::Text}, {"username", Type::Text}});
    EXPECT_EQ(profile["name"], "Ann");
    EXPECT_EQ(profile["username"], "ann");

    const auto login = server().postJson("/api/client/login", Json{{"username", "ann"}, {"password", "pw"}});
    ASSERT_EQ(login.status, 200);
    // Login must return the same object as registration, so a client can use either reply as its
    // profile.
    EXPECT_EQ(login.json, profile);

    const auto accounts = server().get(path("/api/client/accounts", profile));
    ASSERT_EQ(accounts.status, 200);
    ASSERT_TRUE(accounts.json.is_array());
    ASSERT_EQ(accounts.json.size(), 4u);
    // The demo limits in the order the API lists them. The final 0 matters: it has to come out as
    // the number 0 with the text "0% left", not as a missing limit.
    const int expectedLimits[] = {100, 42, 7, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& account = accounts.json[i];
        expectMembers(account, {{"name", Type::Text},
                                {"email", Type::Text},
                                {"plan", Type::Text},
                                {"limitPercent", Type::Integer},
                                {"limitText", Type::Text},
                                {"limitUpdatedText", Type::Text},
                                {"assignedTo", Type::Array},
                                {"active", Type::Bool}});
        EXPECT_EQ(account["limitPercent"], expectedLimits[i]);
        EXPECT_EQ(account["limitText"], std::to_string(expectedLimits[i]) + "% left");
        // Exactly one account is active after registration, the one at index 0.
        EXPECT_EQ(account["active"], i == 0);
    }
}

TEST_F(ApiContract, StatusNotificationsAndMarkingRead) {
    const auto profile = registerClient("bob");
    const auto status = server().get(path("/api/client/status", profile));
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.json, Json::parse(R"({"active":true,"status":"active"})"));

    // With nothing pending the reply is an empty array, not null or an object, so a reader can
    // loop over it without a special case.
    EXPECT_EQ(server().get(path("/api/client/notifications", profile)).json, Json::array());
    // The order of these two commands fixes the indexes below: the notice is entry 0 and the chat
    // message, which queues a notification of its own, is entry 1.
    adminOk({"notify", "bob", "--title", "Limit", "--body", "Atlas is low"});
    adminOk({"chat", "send", "bob", "--text", "hello"});

    // This fetch is also a step of the scenario: it settles which two notifications the client has
    // seen before the third is queued.
    const auto pending = server().get(path("/api/client/notifications", profile));
    ASSERT_EQ(pending.status, 200);
    ASSERT_EQ(pending.json.size(), 2u);
    for (const auto& notification : pending.json)
        expectMembers(
            notification,
            {{"id", Type::Integer}, {"kind", Type::Text}, {"title", Type::Text}, {"body", Type::Text}});
    EXPECT_EQ(pending.json[0]["title"], "Limit");
    EXPECT_EQ(pending.json[0]["body"], "Atlas is low");
    EXPECT_EQ(pending.json[1]["kind"], "chat");
    EXPECT_EQ(pending.json[1]["body"], "hello");

    // One queued after the client fetched the list is not swept away by the mark-read that follows.
    adminOk({"notify", "bob", "--title", "Later", "--body", "new"});
    // The body names no notification, so what gets marked has to follow from the earlier fetch.
    // Three are queued by now, two were fetched, and one must be left.
    const auto marked =
        server().postRaw(path("/api/client/notifications", profile), "{}", "application/json");
    EXPECT_EQ(marked.status, 200);
    const auto after = server().get(path("/api/client/notifications", profile));
    ASSERT_EQ(after.json.size(), 1u);
    EXPECT_EQ(after.json[0]["title"], "Later");
}

TEST_F(ApiContract, SwitchMarksOnlyThatAccountActiveAndRefusesForeignOnes) {
    const auto ann = registerClient("ann");
    registerClient("bob");
    // Private exists but is assigned to bob alone, which makes it foreign to ann. Cirrus, used
    // below, is one of her demo accounts.
    adminOk({"accounts", "add", "Private", "--email", "p@example.com", "--plan", "Pro", "--limit", "50"});
    adminOk({"assign", "Private", "bob"});

    const auto switched = server().postJson(
        "/api/client/switch", Json{{"personId", ann["id"]}, {"name", "Cirrus"}, {"launch", true}});
    EXPECT_EQ(switched.status, 200) << switched.body;
    const auto accounts = server().get(path("/api/client/accounts", ann)).json;
    // Comparing the flag with the name for every account checks both sides at once: Cirrus became
    // active and the account that was active before lost the flag.
    for (const auto& account : accounts)
        EXPECT_EQ(account["active"], account["name"] == "Cirrus") << account.dump();

    // Somebody else's account gets the same status as one that does not exist.
    for (const char* name : {"Private", "No such account"}) {
        expectError(server().postJson("/api/client/switch",
                                      Json{{"personId", ann["id"]}, {"name", name}, {"launch", true}}),
                    404);
    }
    // A refused switch must change nothing, so Cirrus is still the active account and the rest of
    // the list is as it was.
    EXPECT_EQ(server().get(path("/api/client/accounts", ann)).json, accounts);
}

TEST_F(ApiContract, ClientMaySaveAppearanceButNotTheAdministratorsSwitches) {
    // Registration is turned off first so that the true posted below differs from the stored
    // value. Otherwise nothing would show whether the server ignored it.
    adminOk({"settings", "set", "--registration", "off"});
    const auto saved = server().postJson("/api/settings", Json::parse(R"({"theme":"light","opacityPercent":80,
        "contrastPercent":120,"translucentSidebar":false,"clientRegistrationEnabled":true,"passwordEnabled":true,
        "totpEnabled":true})"));
    ASSERT_EQ(saved.status, 200) << saved.body;
    const auto expected = Json::parse(R"({"theme":"light","opacityPercent":80,"contrastPercent":120,
        "translucentSidebar":false,"clientRegistrationEnabled":false,"passwordEnabled":false,"totpEnabled":false})");
    // The reply holds the settings as stored, not an echo of the request: the three appearance
    // numbers and the theme are taken over, while the three switches stay false.
    EXPECT_EQ(saved.json, expected);
    EXPECT_EQ(server().get("/api/settings").json, expected);
    // Without a password set, "passwordEnabled" from a client must not lock everybody out.
    EXPECT_EQ(server().postJson("/api/security/unlock", Json{{"value", ""}}).status, 200);
}

TEST_F(ApiContract, RegistrationDisabledRefusesNewClientsOnly) {
    // Ann has to register before the switch goes off, because her login afterwards shows that
    // existing clients are not affected.
    registerClient("ann", "pw");
    adminOk({"settings", "set", "--registration", "off"});
    EXPECT_EQ(server().get("/api/settings").json["clientRegistrationEnabled"], false);
    expectError(server().postJson("/api/client/register",
                                  Json{{"name", "Cy"}, {"username", "cy"}, {"password", "pw"}}),
                403, "registration is disabled");
    EXPECT_EQ(server().postJson("/api/client/login", Json{{"username", "ann"}, {"password", "pw"}}).status,
              200);
}

TEST_F(ApiContract, DeactivatedClientIsNotActiveEverywhere) {
    const auto profile = registerClient("ann", "pw");
    adminOk({"clients", "deactivate", "ann"});

    // Status is the one request here that still answers 200 for a deactivated client; it reports
    // the state in its body, where the requests below are refused with 403.
    const auto status = server().get(path("/api/client/status", profile));
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.json, Json::parse(R"({"active":false,"status":"inactive"})"));

    const auto id = profile["id"];
    // The replies are collected first and checked together, so each request has to give the same
    // status and text. The login uses the right password and still gets 403, not the 401 of a
    // failed unlock.
    const BackendProcess::Reply replies[] = {
        server().get(path("/api/client/accounts", profile)),
        server().get(path("/api/client/notifications", profile)),
        server().postRaw(path("/api/client/notifications", profile), "{}", "application/json"),
        server().postJson("/api/client/switch", Json{{"personId", id}, {"name", "Atlas"}, {"launch", true}}),
        server().get(path("/api/chat/messages", profile) + "&viewer=client"),
        server().postForm("/api/chat/messages", {{"personId", std::to_string(id.get<int>())},
                                                 {"sender", "client"},
                                                 {"kind", "text"},
                                                 {"text", "hi"}}),
        server().postJson("/api/client/login", Json{{"username", "ann"}, {"password", "pw"}}),
    };
    for (const auto& reply : replies)
        expectError(reply, 403, "client is not active");

    // Activating again brings the accounts back without a new registration.
    adminOk({"clients", "activate", "ann"});
    EXPECT_EQ(server().get(path("/api/client/accounts", profile)).status, 200);
}

TEST_F(ApiContract, UnknownPersonIsNotFound) {
    // The data directory is new and nobody has registered, so no client has the number 999. Status
    // gives 404 here too, unlike the 200 it gives for a client that exists but is inactive.
    const BackendProcess::Reply replies[] = {
        server().get("/api/client/accounts?personId=999"),
        server().get("/api/client/status?personId=999"),
        server().get("/api/client/notifications?personId=999"),
        server().postRaw("/api/client/notifications?personId=999", "{}", "application/json"),
        server().postJson("/api/client/switch", Json{{"personId", 999}, {"name", "Atlas"}, {"launch", true}}),
        server().get("/api/chat/messages?personId=999&viewer=client"),
        server().postForm("/api/chat/messages",
                          {{"personId", "999"}, {"sender", "client"}, {"kind", "text"}, {"text", "hi"}}),
    };
    for (const auto& reply : replies)
        expectError(reply, 404, "client not found");
}

TEST_F(ApiContract, PasswordLock) {
    // The line break ends the input and does not belong to the password, as the successful unlock
    // below shows.
    adminOk({"lock", "set-password"}, "open sesame\n");
    // Setting a password is enough to turn the lock on, and clearing it below turns it off again;
    // no separate settings command is involved.
    EXPECT_EQ(server().get("/api/settings").json["passwordEnabled"], true);
    expectError(server().postJson("/api/security/unlock", Json{{"value", "open"}}), 401, "wrong password");
    // Sent exactly as typed: surrounding spaces are part of the value.
    expectError(server().postJson("/api/security/unlock", Json{{"value", " open sesame"}}), 401,
                "wrong password");
    EXPECT_EQ(server().postJson("/api/security/unlock", Json{{"value", "open sesame"}}).status, 200);

    adminOk({"lock", "clear-password"});
    EXPECT_EQ(server().get("/api/settings").json["passwordEnabled"], false);
}

TEST_F(ApiContract, AuthenticatorLockTakesTheCurrentCodeOnce) {
    const auto uri = adminOk({"lock", "enable-totp"}).trimmed();
    // The class [A-Z2-7] is the base32 alphabet. If nothing matches, the secret is empty and the
    // size check below ends the test before the decoded key is used.
    const auto secret = QRegularExpression("[?&]secret=([A-Z2-7]+)").match(uri).captured(1).toStdString();
    ASSERT_TRUE(uri.startsWith("otpauth://totp/")) << uri.toStdString();
    // 32 base32 characters of 5 bits each make a key of 160 bits, or 20 bytes.
    ASSERT_EQ(secret.size(), 32u);
    EXPECT_EQ(server().get("/api/settings").json["totpEnabled"], true);

    const auto key = *backend::totp::base32Decode(secret);
    // The test works out the codes itself from the shared key and the clock of the same machine,
    // so it needs no authenticator.
    const auto step = backend::totp::stepAt(unixNow());
    const auto code = backend::totp::code(key, step);
    // The wrong code must differ from the current one and from both neighbours, which drift may
    // allow. Raising the first digit gives 100000, then 200000; as there are three codes to avoid,
    // it stops at 300000 at the latest and stays a digit.
    std::string wrong = "000000";
    while (wrong == code || wrong == backend::totp::code(key, step - 1) ||
           wrong == backend::totp::code(key, step + 1))
        wrong[0]++;

    expectError(server().postJson("/api/security/unlock", Json{{"value", wrong}}), 401,
                "wrong authenticator code");
    EXPECT_EQ(server().postJson("/api/security/unlock", Json{{"value", code}}).status, 200);
    // A code that has opened the lock is used up. Sending it again fails with the same text as a
    // wrong code.
    expectError(server().postJson("/api/security/unlock", Json{{"value", code}}), 401,
                "wrong authenticator code");
    // The next step's code is still good: one step of drift is allowed.
    EXPECT_EQ(
        server().postJson("/api/security/unlock", Json{{"value", backend::totp::code(key, step + 1)}}).status,
        200);
}

TEST_F(ApiContract, RepeatedWrongUnlocksCloseTheLockForAWhile) {
    // A long first delay, so that a slow machine cannot see the lock open again within the test.
    restart({"--unlock-delay-ms", "600000"});
    adminOk({"lock", "set-password"}, "right\n");
    // Four wrong values are each answered with 401. The attempt after them gets 429 whatever its
    // value, and with a delay of 600000 ms, ten minutes, the lock stays closed for the rest of the
    // test.
    for (int i = 0; i < 4; ++i)
        expectError(server().postJson("/api/security/unlock", Json{{"value", "wrong"}}), 401,
                    "wrong password");
    // Closed now, even for the right password; other requests go on.
    const auto refused = server().postJson("/api/security/unlock", Json{{"value", "right"}});
    expectError(refused, 429);
    EXPECT_EQ(server().get("/api/health").status, 200);
}

TEST_F(ApiContract, ChatFormAsTheClientSendsItWithMediaServedBack) {
    const auto profile = registerClient("ann");
    const auto id = std::to_string(profile["id"].get<long long>());

    // An empty text carries the two extra header lines; the file name holds escapes and UTF-8.
    const auto sent = server().postForm(
        "/api/chat/messages", {{"personId", id}, {"sender", "client"}, {"kind", "image"}, {"text", ""}},
        {{"media", "my \"holiday\"\r\nphoto é.png", pngBytes}});
    // Integer division accepts any status of the 2xx group: 200 and 201 both give 2, while 404
    // gives 4.
    ASSERT_EQ(sent.status / 100, 2) << sent.body;
    // The reply to a post is the whole conversation, not just the new message. It has one entry
    // here, the voice message is entry 1 of the next reply, and the text is entry 2 of the last.
    ASSERT_TRUE(sent.json.is_array());
    ASSERT_EQ(sent.json.size(), 1u);
    const auto& picture = sent.json[0];
    expectMembers(picture, {{"id", Type::Integer},
                            {"personId", Type::Integer},
                            {"sender", Type::Text},
                            {"kind", Type::Text},
                            {"text", Type::Text},
                            {"mediaUrl", Type::Text},
                            {"createdUtc", Type::Text}});
    EXPECT_EQ(picture["sender"], "client");
    EXPECT_EQ(picture["kind"], "image");
    EXPECT_EQ(picture["text"], "");
    const auto mediaUrl = picture["mediaUrl"].get<std::string>();
    // The stored name is 32 hex digits and an extension. None of the uploaded name, with its
    // quotes, line break and accented letter, may turn up in the URL.
    EXPECT_TRUE(QRegularExpression("^/api/media/[0-9a-f]{32}\\.png$")
                    .match(QString::fromStdString(mediaUrl))
                    .hasMatch())
        << mediaUrl;

    const auto media = server().get(mediaUrl);
    EXPECT_EQ(media.status, 200);
    // The type is not copied from the upload, because the form labels its file parts
    // application/octet-stream.
    EXPECT_EQ(media.contentType, "image/png");
    // The bytes contain zeros and line breaks, so equality shows that the upload was neither cut
    // short nor converted.
    EXPECT_EQ(media.body, pngBytes);

    const auto voice = server().postForm(
        "/api/chat/messages", {{"personId", id}, {"sender", "client"}, {"kind", "voice"}, {"text", "listen"}},
        {{"media", "tarvik-voice-1700000000000.m4a", m4aBytes}});
    ASSERT_EQ(voice.status / 100, 2) << voice.body;
    const auto voiceMedia = server().get(voice.json[1]["mediaUrl"].get<std::string>());
    EXPECT_EQ(voiceMedia.contentType, "audio/mp4");
    EXPECT_EQ(voiceMedia.body, m4aBytes);

    // A text with letters outside ASCII also carries the extra lines, and comes back unchanged.
    const auto text = server().postForm(
        "/api/chat/messages",
        {{"personId", id}, {"sender", "client"}, {"kind", "text"}, {"text", "Grüße, 你好 🙂"}});
    ASSERT_EQ(text.status / 100, 2) << text.body;

    const auto listed = server().get("/api/chat/messages?personId=" + id + "&viewer=client");
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(listed.json.size(), 3u);
    EXPECT_EQ(listed.json[2]["text"], "Grüße, 你好 🙂");
    // A message without media still has the member, as an empty string instead of null.
    EXPECT_EQ(listed.json[2]["mediaUrl"], "");
    // Listing the chat gives the same array as the reply to the last post, so the client can read
    // both in one way.
    EXPECT_EQ(listed.json, text.json);
}

TEST_F(ApiContract, AdministratorMessagesAppearInTheClientsChat) {
    const auto profile = registerClient("ann");
    adminOk({"chat", "send", "ann", "--text", "Welcome"});
    // The command ran in its own process, so the message reaches the running server through the
    // data directory they share.
    const auto listed = server().get(path("/api/chat/messages", profile) + "&viewer=client");
    ASSERT_EQ(listed.json.size(), 1u);
    EXPECT_EQ(listed.json[0]["sender"], "admin");
    EXPECT_EQ(listed.json[0]["text"], "Welcome");
}

TEST_F(ApiContract, DataSurvivesARestart) {
    const auto profile = registerClient("ann", "pw");
    // Each change moves something off its default: an account other than the first is active and
    // the theme is light instead of dark. A server that merely rebuilt its defaults after the
    // restart would fail.
    ASSERT_EQ(server()
                  .postJson("/api/client/switch",
                            Json{{"personId", profile["id"]}, {"name", "Dynamo"}, {"launch", true}})
                  .status,
              200);
    ASSERT_EQ(server().postJson("/api/settings", Json{{"theme", "light"}}).status, 200);
    const auto id = std::to_string(profile["id"].get<long long>());
    const auto chat = server().postForm(
        "/api/chat/messages", {{"personId", id}, {"sender", "client"}, {"kind", "image"}, {"text", "pic"}},
        {{"media", "a.png", pngBytes}});
    ASSERT_EQ(chat.status / 100, 2);
    // Taken before the restart, so the comparison below covers order, limits and the active flag,
    // not just the names.
    const auto accounts = server().get(path("/api/client/accounts", profile)).json;

    // The old process is killed, not asked to quit, so whatever it had confirmed must already be
    // on disk. The new one listens on another port, which server() follows.
    restart();

    EXPECT_EQ(server().postJson("/api/client/login", Json{{"username", "ann"}, {"password", "pw"}}).json,
              profile);
    EXPECT_EQ(server().get(path("/api/client/accounts", profile)).json, accounts);
    EXPECT_EQ(server().get("/api/settings").json["theme"], "light");
    const auto messages = server().get(path("/api/chat/messages", profile) + "&viewer=client").json;
    EXPECT_EQ(messages, chat.json);
    // The media URL from before the restart must still lead to the same bytes, so the file has to
    // be kept along with the message that names it.
    EXPECT_EQ(server().get(messages[0]["mediaUrl"].get<std::string>()).body, pngBytes);
}
