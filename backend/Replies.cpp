/*
 * Turns store records into the JSON objects and arrays that the client reads. The functions are
 * pure: each builds its reply from its arguments alone and touches no shared state. Lists keep the
 * order they are given, and an empty list becomes an empty array instead of null.
 */
#include "backend/Replies.h"

namespace backend::replies {

namespace {

// "2024-05-01T12:34:56Z" -> "Updated 2024-05-01 12:34 UTC"
std::string updatedText(const std::string& utc) {
    // Sixteen characters are the least that hold both date and minutes. Shorter text, an empty one
    // included, is passed on whole, as substr throws when its start lies past the end.
    if (utc.size() < 16)
        return "Updated " + utc;
    // Takes characters 0 to 9 and 11 to 15, which drops the T between them and the seconds.
    return "Updated " + utc.substr(0, 10) + " " + utc.substr(11, 5) + " UTC";
}

} // namespace

Json error(const std::string& message) {
    return Json{{"error", message}};
}

// Tells the client only whether a password and a TOTP secret are set; the hash and the secret
// themselves stay on the server.
Json settings(const Settings& settings, const LockState& lock) {
    return Json{
        {"theme", settings.theme},
        {"opacityPercent", settings.opacityPercent},
        {"contrastPercent", settings.contrastPercent},
        {"translucentSidebar", settings.translucentSidebar},
        {"clientRegistrationEnabled", settings.clientRegistrationEnabled},
        {"passwordEnabled", lock.passwordEnabled()},
        {"totpEnabled", lock.totpEnabled()},
    };
}

// Picks the members one by one, so the password hash in Client never reaches a reply.
Json profile(const Client& client) {
    return Json{{"id", client.id}, {"name", client.name}, {"username", client.username}};
}

Json accounts(const std::vector<AssignedAccount>& accounts, std::int64_t clientId) {
    Json list = Json::array();
    for (const auto& [account, active] : accounts) {
        list.push_back(Json{
            {"name", account.name},
            {"email", account.email},
            {"plan", account.plan},
            {"limitPercent", account.limitPercent ? Json(*account.limitPercent) : Json(nullptr)},
            {"limitText", account.limitText},
            {"limitUpdatedText", updatedText(account.limitUpdatedUtc)},
            // Only the asking client: who else shares an account is the administrator's business.
            {"assignedTo", Json::array({clientId})},
            {"active", active},
        });
    }
    return list;
}

Json notifications(const std::vector<Notification>& notifications) {
    Json list = Json::array();
    for (const auto& notification : notifications) {
        list.push_back(Json{
            {"id", notification.id},
            {"kind", notification.kind},
            {"title", notification.title},
            {"body", notification.body},
            {"createdUtc", notification.createdUtc},
        });
    }
    return list;
}

// The client id goes out as personId. A message without media gets an empty mediaUrl; a media name
// "a.png" gives "/api/media/a.png".
Json messages(const std::vector<ChatMessage>& messages) {
    Json list = Json::array();
    for (const auto& message : messages) {
        list.push_back(Json{
            {"id", message.id},
            {"personId", message.clientId},
            {"sender", message.sender},
            {"kind", message.kind},
            {"text", message.text},
            {"mediaUrl", message.mediaName.empty() ? std::string() : mediaPath + message.mediaName},
            {"createdUtc", message.createdUtc},
        });
    }
    return list;
}

// With nothing published, the reply names the fallback version and an empty installer URL, and has
// no publishedAt. Otherwise the minimum version and the checksum appear only when they are set.
Json version(const std::optional<PublishedVersion>& published, const std::string& fallbackVersion) {
    if (!published)
        return Json{{"version", fallbackVersion}, {"installerUrl", ""}};
    Json reply{{"version", published->version}, {"installerUrl", published->installerUrl}};
    if (!published->minimumVersion.empty())
        reply["minimumVersion"] = published->minimumVersion;
    if (!published->checksumSha256.empty())
        reply["checksumSha256"] = published->checksumSha256;
    reply["publishedAt"] = published->publishedUtc;
    return reply;
}

} // namespace backend::replies
