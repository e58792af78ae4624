#pragma once

#include "backend/Database.h"
#include "backend/Records.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

// Everything the server keeps, in one SQLite file. Thread-safe: one mutex guards the one
// connection, and each operation is one short transaction. Failures the caller must report
// are ApiError (unknown names, taken names); database trouble is SqliteError.
class Store {
public:
    explicit Store(const std::filesystem::path& file);

    Settings settings();
    Settings changeSettings(const SettingsChange& change);

    LockState lockState();
    void setLockPassword(const std::optional<std::string>& hash);
    void setTotpSecret(const std::optional<std::string>& secret);
    // Claims an authenticator time step; false when it or a later one was already used.
    bool claimTotpStep(std::int64_t step);

    std::optional<Client> client(std::int64_t id);
    std::optional<Client> clientByUsername(std::string_view username);
    std::vector<Client> clients();
    // demoAccounts: give the client the demo accounts when that setting is on.
    Client createClient(const std::string& username, const std::string& name, const std::string& passwordHash,
                        bool demoAccounts);
    void setClientActive(std::int64_t id, bool active);

    std::vector<Account> accounts();
    std::optional<Account> accountByName(std::string_view name);
    Account addAccount(const Account& account);
    Account editAccount(std::string_view name, const AccountChange& change);
    void removeAccount(std::string_view name);
    Account setLimit(std::string_view name, std::optional<std::int64_t> percent, const std::string& text);
    // Usernames of the clients an account is assigned to.
    std::vector<std::string> assignees(std::int64_t accountId);
    std::vector<AssignedAccount> assignedAccounts(std::int64_t clientId);
    void assign(std::int64_t accountId, std::int64_t clientId, bool makeActive);
    void unassign(std::int64_t accountId, std::int64_t clientId);
    // Marks the assigned account of that name active and records the request. False when the
    // client has no account of that name.
    bool switchAccount(std::int64_t clientId, std::string_view name, bool launch);
    // Adds count generated accounts and assigns them to the client; returns the count.
    int seedAccounts(std::int64_t clientId, int count, const std::string& prefix);

    std::int64_t addNotification(std::int64_t clientId, const std::string& kind, const std::string& title,
                                 const std::string& body);
    // The unread notifications, which are from now on counted as delivered.
    std::vector<Notification> deliverNotifications(std::int64_t clientId);
    // Marks the delivered notifications read; returns how many.
    int markDeliveredRead(std::int64_t clientId);

    std::vector<ChatMessage> messages(std::int64_t clientId);
    // Adds a message; with notifyTitle also queues a "chat" notification with the message text.
    ChatMessage addMessage(const ChatMessage& message, const std::optional<std::string>& notifyTitle);

    // Changes whenever the data may have changed, through this store or another process.
    using Stamp = std::pair<std::int64_t, std::int64_t>;
    Stamp changeStamp();

    std::optional<PublishedVersion> latestVersion();
    void publishVersion(const PublishedVersion& version);

private:
    void migrate();
    std::optional<Account> findAccount(std::string_view name);
    Settings readSettings();

    std::mutex m_mutex;
    Database m_db;
};

} // namespace backend
