#pragma once

#include "backend/Json.h"
#include "backend/Records.h"

#include <optional>
#include <string>
#include <vector>

// The JSON the client reads, member for member: integers as integers, texts as texts.
namespace backend::replies {

// Where media files are served, below the server's root (the client resolves it from there).
inline constexpr const char* mediaPath = "/api/media/";

Json error(const std::string& message);
Json settings(const Settings& settings, const LockState& lock);
Json profile(const Client& client);
Json accounts(const std::vector<AssignedAccount>& accounts, std::int64_t clientId);
Json notifications(const std::vector<Notification>& notifications);
Json messages(const std::vector<ChatMessage>& messages);
Json version(const std::optional<PublishedVersion>& published, const std::string& fallbackVersion);

} // namespace backend::replies
