/*
 * Plain value types that carry rows between the store and the code that builds replies; they hold
 * no logic beyond two presence checks. Optional members stand for SQL NULL in records, and for
 * "leave as it is" in the change types.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the store keeps, as plain values.
namespace backend {

// These defaults equal the row that the schema in Store.cpp inserts; change both together. Store
// fills the struct by position, so the member order matters too.
struct Settings {
    std::string theme = "dark";
    std::int64_t opacityPercent = 94;
    std::int64_t contrastPercent = 100;
    bool translucentSidebar = true;
    bool clientRegistrationEnabled = true;
    // Newly registered clients get the demo accounts.
    bool demoAccountsEnabled = true;
};

// A change of some settings; members left empty keep their value.
struct SettingsChange {
    std::optional<std::string> theme;
    std::optional<std::int64_t> opacityPercent;
    std::optional<std::int64_t> contrastPercent;
    std::optional<bool> translucentSidebar;
    std::optional<bool> clientRegistrationEnabled;
    std::optional<bool> demoAccountsEnabled;
};

// An empty member means that this kind of lock is off.
struct LockState {
    std::optional<std::string> passwordHash;
    std::optional<std::string> totpSecret; // base32
    bool passwordEnabled() const { return passwordHash.has_value(); }
    bool totpEnabled() const { return totpSecret.has_value(); }
};

struct Client {
    std::int64_t id = 0;
    std::string username;
    std::string name;
    std::string passwordHash;
    bool active = true;
    std::string createdUtc;
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string email;
    std::string plan;
    // Empty when the limit is unknown, which the client reads as null.
    std::optional<std::int64_t> limitPercent;
    std::string limitText;
    std::string limitUpdatedUtc;
    bool demo = false;
};

struct AccountChange {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> plan;
};

// An account as one client sees it.
struct AssignedAccount {
    Account account;
    // The schema allows at most one active assignment per client.
    bool active = false;
};

struct Notification {
    std::int64_t id = 0;
    std::string kind;
    std::string title;
    std::string body;
    std::string createdUtc;
};

struct ChatMessage {
    std::int64_t id = 0;
    std::int64_t clientId = 0;
    std::string sender;
    std::string kind;
    std::string text;
    std::string mediaName; // empty without media
    std::string createdUtc;
};

struct PublishedVersion {
    std::string version;
    std::string installerUrl;
    // This and the checksum may be empty; the reply then leaves the member out.
    std::string minimumVersion;
    std::string checksumSha256;
    std::string publishedUtc;
};

} // namespace backend
