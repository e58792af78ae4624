/*
 * Keeps settings, clients, accounts, their assignments, notifications, messages and published
 * versions in one SQLite database. Callers enter through methods that hold m_mutex for their whole
 * run, because changes() and lastInsertId() describe the last write on the shared connection.
 * readSettings and findAccount take no lock and count on their caller to hold it. Work that spans
 * several statements runs in a Transaction that is committed last, so an early return or an
 * exception leaves it uncommitted. Broken unique names become ApiError 409 and missing rows 404.
 */
#include "backend/Store.h"

#include "backend/ApiError.h"
#include "backend/Text.h"
#include "backend/Transaction.h"

#include <cstdio>

namespace backend {

namespace {

constexpr int schemaVersion = 1;

// The schema itself keeps several rules: the CHECK allows a single settings row, usernames are
// unique without regard to ASCII case, and the partial unique index allows one active assignment
// per client. Account names, in contrast, are unique case by case. The cascades work only on a
// connection that enforces foreign keys. switches stores the account's name instead of its id, so
// an entry outlives the account.
const char* const schema = R"sql(
CREATE TABLE settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    theme TEXT NOT NULL,
    opacity_percent INTEGER NOT NULL,
    contrast_percent INTEGER NOT NULL,
    translucent_sidebar INTEGER NOT NULL,
    client_registration_enabled INTEGER NOT NULL,
    demo_accounts_enabled INTEGER NOT NULL,
    lock_password_hash TEXT,
    totp_secret TEXT,
    totp_last_step INTEGER NOT NULL DEFAULT -1
);
INSERT INTO settings (id, theme, opacity_percent, contrast_percent, translucent_sidebar,
                      client_registration_enabled, demo_accounts_enabled)
VALUES (1, 'dark', 94, 100, 1, 1, 1);

CREATE TABLE clients (
    id INTEGER PRIMARY KEY,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    created_utc TEXT NOT NULL
);

CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    email TEXT NOT NULL,
    plan TEXT NOT NULL,
    limit_percent INTEGER,
    limit_text TEXT NOT NULL,
    limit_updated_utc TEXT NOT NULL,
    demo INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE assignments (
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    active INTEGER NOT NULL DEFAULT 0,
    assigned_utc TEXT NOT NULL,
    PRIMARY KEY (client_id, account_id)
) WITHOUT ROWID;
CREATE UNIQUE INDEX assignments_one_active ON assignments (client_id) WHERE active = 1;
CREATE INDEX assignments_by_account ON assignments (account_id);

CREATE TABLE notifications (
    id INTEGER PRIMARY KEY,
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    created_utc TEXT NOT NULL,
    delivered INTEGER NOT NULL DEFAULT 0,
    read INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX notifications_unread ON notifications (client_id, id) WHERE read = 0;

CREATE TABLE messages (
    id INTEGER PRIMARY KEY,
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    sender TEXT NOT NULL,
    kind TEXT NOT NULL,
    text TEXT NOT NULL,
    media_name TEXT NOT NULL DEFAULT '',
    created_utc TEXT NOT NULL
);
CREATE INDEX messages_by_client ON messages (client_id, id);

CREATE TABLE switches (
    id INTEGER PRIMARY KEY,
    client_id INTEGER NOT NULL REFERENCES clients (id) ON DELETE CASCADE,
    account_name TEXT NOT NULL,
    launch INTEGER NOT NULL,
    created_utc TEXT NOT NULL
);

CREATE TABLE versions (
    id INTEGER PRIMARY KEY,
    version TEXT NOT NULL,
    installer_url TEXT NOT NULL,
    minimum_version TEXT NOT NULL,
    checksum_sha256 TEXT NOT NULL,
    published_utc TEXT NOT NULL
);
)sql";

// limit is the percentage left; migrate derives the limit text from it, so 42 is stored with "42%
// left".
struct DemoAccount {
    const char* name;
    const char* email;
    const char* plan;
    int limit;
};

// A new user who registers sees these at once, so the client shows something real.
constexpr DemoAccount demoAccounts[] = {
    {"Atlas", "atlas.demo@example.com", "Pro", 100},
    {"Borealis", "borealis.demo@example.com", "Team", 42},
    {"Cirrus", "cirrus.demo@example.com", "Plus", 7},
    {"Dynamo", "dynamo.demo@example.com", "Free", 0},
};

// readClient reads these columns by position, so the list and the function must change together.
const char* const clientColumns = "id, username, name, password_hash, active, created_utc";
// The prefix means that each query using this list must give accounts the alias a.
const char* const accountColumns =
    "a.id, a.name, a.email, a.plan, a.limit_percent, a.limit_text, a.limit_updated_utc, a.demo";

Client readClient(const Statement& row) {
    return Client{row.integer(0), row.text(1), row.text(2), row.text(3), row.flag(4), row.text(5)};
}

// Takes columns 0 to 7 in the order of accountColumns. A query that selects more must add its
// columns after these, from index 8, as assignedAccounts does.
Account readAccount(const Statement& row) {
    return Account{row.integer(0),         row.text(1), row.text(2), row.text(3),
                   row.optionalInteger(4), row.text(5), row.text(6), row.flag(7)};
}

std::string limitTextFor(std::int64_t percent) {
    return std::to_string(percent) + "% left";
}

} // namespace

Store::Store(const std::filesystem::path& file)
    : m_db(file) {
    migrate();
}

// Brings a new database to the current schema and leaves an up-to-date one as it is. The version
// check, the tables, the demo accounts and the new version number share one transaction, so a
// start that fails halfway does not leave a database marked as ready.
void Store::migrate() {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    auto version = m_db.prepare("PRAGMA user_version");
    version.step();
    const auto current = version.integer(0);
    // Stops before anything is written, since the layout of a later schema is not known here.
    if (current > schemaVersion)
        throw ApiError(500, "the database was written by a newer backend");
    if (current == 0) {
        m_db.execute(schema);
        const auto now = text::utcNow();
        for (const auto& demo : demoAccounts) {
            m_db.prepare("INSERT INTO accounts (name, email, plan, limit_percent, limit_text, "
                         "limit_updated_utc, demo)"
                         " VALUES (?, ?, ?, ?, ?, ?, 1)")
                .bindAll(demo.name, demo.email, demo.plan, demo.limit, limitTextFor(demo.limit), now)
                .run();
        }
        m_db.execute("PRAGMA user_version = 1");
    }
    transaction.commit();
}

// The caller must hold m_mutex. The selected columns follow the member order of Settings, which is
// filled by position.
Settings Store::readSettings() {
    auto row = m_db.prepare("SELECT theme, opacity_percent, contrast_percent, translucent_sidebar,"
                            " client_registration_enabled, demo_accounts_enabled FROM settings WHERE id = 1");
    if (!row.step())
        throw ApiError(500, "settings are missing");
    return Settings{row.text(0), row.integer(1), row.integer(2), row.flag(3), row.flag(4), row.flag(5)};
}

Settings Store::settings() {
    std::lock_guard lock(m_mutex);
    return readSettings();
}

// Reads the current row, lays the given members over it and writes all six columns back. A change
// that holds only contrastPercent 80 thus rewrites the other five with their old values. The
// transaction keeps another connection from changing the row unnoticed between read and write.
Settings Store::changeSettings(const SettingsChange& change) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    Settings settings = readSettings();
    settings.theme = change.theme.value_or(settings.theme);
    settings.opacityPercent = change.opacityPercent.value_or(settings.opacityPercent);
    settings.contrastPercent = change.contrastPercent.value_or(settings.contrastPercent);
    settings.translucentSidebar = change.translucentSidebar.value_or(settings.translucentSidebar);
    settings.clientRegistrationEnabled =
        change.clientRegistrationEnabled.value_or(settings.clientRegistrationEnabled);
    settings.demoAccountsEnabled = change.demoAccountsEnabled.value_or(settings.demoAccountsEnabled);
    m_db.prepare("UPDATE settings SET theme = ?, opacity_percent = ?, contrast_percent = ?, "
                 "translucent_sidebar = ?,"
                 " client_registration_enabled = ?, demo_accounts_enabled = ? WHERE id = 1")
        .bindAll(settings.theme, settings.opacityPercent, settings.contrastPercent,
                 settings.translucentSidebar, settings.clientRegistrationEnabled,
                 settings.demoAccountsEnabled)
        .run();
    transaction.commit();
    return settings;
}

// NULL columns come back as empty optionals, which LockState reports as not enabled.
LockState Store::lockState() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT lock_password_hash, totp_secret FROM settings WHERE id = 1");
    if (!row.step())
        throw ApiError(500, "settings are missing");
    return LockState{row.optionalText(0), row.optionalText(1)};
}

// An empty optional binds NULL and so turns the password lock off.
void Store::setLockPassword(const std::optional<std::string>& hash) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE settings SET lock_password_hash = ? WHERE id = 1").bindAll(hash).run();
}

// Also sets the last used step back to -1, so a step claimed under the old secret cannot block a
// code of the new one. An empty optional turns TOTP off.
void Store::setTotpSecret(const std::optional<std::string>& secret) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE settings SET totp_secret = ?, totp_last_step = -1 WHERE id = 1")
        .bindAll(secret)
        .run();
}

// Accepts each time step once. Test and write are one UPDATE, so two requests with the same code
// cannot both succeed: with 100 stored, a claim of 101 changes the row and returns true, a second
// claim of 101 finds 101 < 101 false, changes nothing and returns false. Older steps fail the same
// way.
bool Store::claimTotpStep(std::int64_t step) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE settings SET totp_last_step = ? WHERE id = 1 AND totp_last_step < ?")
        .bindAll(step, step)
        .run();
    return m_db.changes() == 1;
}

// Finds deactivated clients too; a caller that cares must look at active.
std::optional<Client> Store::client(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + clientColumns + " FROM clients WHERE id = ?");
    row.bindAll(id);
    if (!row.step())
        return std::nullopt;
    return readClient(row);
}

// The column's NOCASE collation applies here, so "Anna" finds a client stored as "anna".
std::optional<Client> Store::clientByUsername(std::string_view username) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + clientColumns + " FROM clients WHERE username = ?");
    row.bindAll(username);
    if (!row.step())
        return std::nullopt;
    return readClient(row);
}

std::vector<Client> Store::clients() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + clientColumns + " FROM clients ORDER BY id");
    std::vector<Client> result;
    while (row.step())
        result.push_back(readClient(row));
    return result;
}

// Inserts the client and, if wanted, its demo assignments in one transaction, so no client is left
// with only some of them.
Client Store::createClient(const std::string& username, const std::string& name,
                           const std::string& passwordHash, bool demoAccounts) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    const auto now = text::utcNow();
    try {
        m_db.prepare("INSERT INTO clients (username, name, password_hash, active, created_utc) VALUES (?, ?, "
                     "?, 1, ?)")
            .bindAll(username, name, passwordHash, now)
            .run();
    } catch (const SqliteError& error) {
        // The unique index decides whether the name is free, which leaves no gap between a check
        // and the insert. Other database errors pass through unchanged.
        if (error.isConstraint())
            throw ApiError(409, "username already taken");
        throw;
    }
    const auto id = m_db.lastInsertId();
    // Both the caller and the stored setting must agree. readSettings is used because settings()
    // would lock m_mutex a second time.
    if (demoAccounts && readSettings().demoAccountsEnabled) {
        m_db.prepare("INSERT INTO assignments (client_id, account_id, active, assigned_utc)"
                     " SELECT ?, id, 0, ? FROM accounts WHERE demo = 1")
            .bindAll(id, now)
            .run();
        // Marks the assigned account with the lowest id as active. If no demo accounts are left,
        // MIN gives NULL, no row matches, and the client starts without any account.
        m_db.prepare("UPDATE assignments SET active = 1 WHERE client_id = ?"
                     " AND account_id = (SELECT MIN(account_id) FROM assignments WHERE client_id = ?)")
            .bindAll(id, id)
            .run();
    }
    transaction.commit();
    return Client{id, username, name, passwordHash, true, now};
}

void Store::setClientActive(std::int64_t id, bool active) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE clients SET active = ? WHERE id = ?").bindAll(active, id).run();
    // SQLite counts matched rows even when the value stays the same, so 0 means that the id does
    // not exist, not that the client already had this state.
    if (m_db.changes() == 0)
        throw ApiError(404, "client not found");
}

std::vector<Account> Store::accounts() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + accountColumns + " FROM accounts a ORDER BY a.id");
    std::vector<Account> result;
    while (row.step())
        result.push_back(readAccount(row));
    return result;
}

// The caller must hold m_mutex. The match is exact, including case.
std::optional<Account> Store::findAccount(std::string_view name) {
    auto row = m_db.prepare(std::string("SELECT ") + accountColumns + " FROM accounts a WHERE a.name = ?");
    row.bindAll(name);
    if (!row.step())
        return std::nullopt;
    return readAccount(row);
}

std::optional<Account> Store::accountByName(std::string_view name) {
    std::lock_guard lock(m_mutex);
    return findAccount(name);
}

// The id, update time and demo flag of the argument are ignored: the database gives the id, the
// time is now, and the account is never a demo one.
Account Store::addAccount(const Account& account) {
    std::lock_guard lock(m_mutex);
    Account added = account;
    added.limitUpdatedUtc = text::utcNow();
    // A given text wins. Without one, a limit of 7 becomes "7% left" and a missing limit
    // "Unknown".
    if (added.limitText.empty())
        added.limitText = added.limitPercent ? limitTextFor(*added.limitPercent) : "Unknown";
    try {
        m_db.prepare(
                "INSERT INTO accounts (name, email, plan, limit_percent, limit_text, limit_updated_utc, demo)"
                " VALUES (?, ?, ?, ?, ?, ?, 0)")
            .bindAll(added.name, added.email, added.plan, added.limitPercent, added.limitText,
                     added.limitUpdatedUtc)
            .run();
    } catch (const SqliteError& error) {
        if (error.isConstraint())
            throw ApiError(409, "an account with that name exists");
        throw;
    }
    added.id = m_db.lastInsertId();
    added.demo = false;
    return added;
}

// Members left empty in the change keep their value. Assignments refer to the id, so they survive
// a new name, while entries in switches keep the name used at the time.
Account Store::editAccount(std::string_view name, const AccountChange& change) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    auto account = findAccount(name);
    if (!account)
        throw ApiError(404, "account not found");
    account->name = change.name.value_or(account->name);
    account->email = change.email.value_or(account->email);
    account->plan = change.plan.value_or(account->plan);
    try {
        m_db.prepare("UPDATE accounts SET name = ?, email = ?, plan = ? WHERE id = ?")
            .bindAll(account->name, account->email, account->plan, account->id)
            .run();
    } catch (const SqliteError& error) {
        // Only a name held by a different account conflicts; writing back the account's own name
        // is fine.
        if (error.isConstraint())
            throw ApiError(409, "an account with that name exists");
        throw;
    }
    transaction.commit();
    return *account;
}

// Assignments go with the account through the cascade. A client that had it active is left with no
// active account, as no other is chosen.
void Store::removeAccount(std::string_view name) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("DELETE FROM accounts WHERE name = ?").bindAll(name).run();
    if (m_db.changes() == 0)
        throw ApiError(404, "account not found");
}

Account Store::setLimit(std::string_view name, std::optional<std::int64_t> percent,
                        const std::string& limitText) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    auto account = findAccount(name);
    if (!account)
        throw ApiError(404, "account not found");
    account->limitPercent = percent;
    // The caller's text comes first, then one made from the percentage, then "Unknown". An empty
    // percent is stored as NULL and so wipes an earlier number.
    account->limitText = !limitText.empty() ? limitText : percent ? limitTextFor(*percent) : "Unknown";
    account->limitUpdatedUtc = text::utcNow();
    m_db.prepare("UPDATE accounts SET limit_percent = ?, limit_text = ?, limit_updated_utc = ? WHERE id = ?")
        .bindAll(account->limitPercent, account->limitText, account->limitUpdatedUtc, account->id)
        .run();
    transaction.commit();
    return *account;
}

std::vector<std::string> Store::assignees(std::int64_t accountId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT c.username FROM assignments s JOIN clients c ON c.id = s.client_id"
                            " WHERE s.account_id = ? ORDER BY c.id");
    row.bindAll(accountId);
    std::vector<std::string> result;
    while (row.step())
        result.push_back(row.text(0));
    return result;
}

std::vector<AssignedAccount> Store::assignedAccounts(std::int64_t clientId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare(std::string("SELECT ") + accountColumns +
                            ", s.active FROM assignments s JOIN accounts a ON a.id = s.account_id"
                            " WHERE s.client_id = ? ORDER BY s.account_id");
    row.bindAll(clientId);
    std::vector<AssignedAccount> result;
    // Column 8 is s.active, the first one after the eight that readAccount takes.
    while (row.step())
        result.push_back(AssignedAccount{readAccount(row), row.flag(8)});
    return result;
}

void Store::assign(std::int64_t accountId, std::int64_t clientId, bool makeActive) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    // OR IGNORE makes a repeated assignment harmless: the existing row keeps its time and its
    // active mark. The new row starts inactive so that it cannot collide with the unique index on
    // active rows.
    m_db.prepare("INSERT OR IGNORE INTO assignments (client_id, account_id, active, assigned_utc) VALUES (?, "
                 "?, 0, ?)")
        .bindAll(clientId, accountId, text::utcNow())
        .run();
    if (makeActive) {
        // The old mark must go first, because SQLite checks the unique index on each row as it is
        // written and two active rows would fail.
        m_db.prepare("UPDATE assignments SET active = 0 WHERE client_id = ? AND active = 1")
            .bindAll(clientId)
            .run();
        m_db.prepare("UPDATE assignments SET active = 1 WHERE client_id = ? AND account_id = ?")
            .bindAll(clientId, accountId)
            .run();
    }
    transaction.commit();
}

// Removing the active assignment leaves the client without an active one.
void Store::unassign(std::int64_t accountId, std::int64_t clientId) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("DELETE FROM assignments WHERE client_id = ? AND account_id = ?")
        .bindAll(clientId, accountId)
        .run();
    if (m_db.changes() == 0)
        throw ApiError(404, "that account is not assigned to that client");
}

// Makes an assigned account the active one and records the switch. Returns false, with nothing
// written, when the client has no account of that name.
bool Store::switchAccount(std::int64_t clientId, std::string_view name, bool launch) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    // The join looks only among this client's assignments, so an account that exists but belongs
    // to others is treated like an unknown one.
    auto row = m_db.prepare("SELECT a.id FROM assignments s JOIN accounts a ON a.id = s.account_id"
                            " WHERE s.client_id = ? AND a.name = ?");
    row.bindAll(clientId, name);
    if (!row.step())
        return false;
    const auto accountId = row.integer(0);
    // Clear the old mark first: at most one active account per client.
    m_db.prepare("UPDATE assignments SET active = 0 WHERE client_id = ? AND active = 1 AND account_id <> ?")
        .bindAll(clientId, accountId)
        .run();
    m_db.prepare("UPDATE assignments SET active = 1 WHERE client_id = ? AND account_id = ?")
        .bindAll(clientId, accountId)
        .run();
    // Recorded even when the account was active already, so the table lists requests and not just
    // changes.
    m_db.prepare("INSERT INTO switches (client_id, account_name, launch, created_utc) VALUES (?, ?, ?, ?)")
        .bindAll(clientId, name, launch, text::utcNow())
        .run();
    transaction.commit();
    return true;
}

// Creates count numbered accounts and assigns them to the client, none of them active. One
// transaction covers the loop, so a name that is already taken undoes the whole batch, and
// thousands of rows need one commit instead of one each.
int Store::seedAccounts(std::int64_t clientId, int count, const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    const auto now = text::utcNow();
    auto insertAccount = m_db.prepare(
        "INSERT INTO accounts (name, email, plan, limit_percent, limit_text, limit_updated_utc, demo)"
        " VALUES (?, ?, ?, ?, ?, ?, 0)");
    auto insertAssignment = m_db.prepare(
        "INSERT INTO assignments (client_id, account_id, active, assigned_utc) VALUES (?, ?, 0, ?)");
    for (int i = 1; i <= count; ++i) {
        char number[16];
        // Pads to five digits, so with prefix "load" account 7 is named "load-00007" and names
        // sort by number up to 99999.
        std::snprintf(number, sizeof number, "%05d", i);
        const std::string name = prefix + "-" + number;
        // Spreads the limits over 0 to 100: accounts 1, 2 and 3 get 37, 74 and 10. As 101 is
        // prime, the first 101 accounts all get different values.
        const std::int64_t limit = (i * 37) % 101;
        try {
            // The statement is prepared once and reused, so it must be reset before each new set
            // of values.
            insertAccount.reset()
                .bindAll(name, name + "@example.com", i % 3 == 0 ? "Team" : "Pro", limit, limitTextFor(limit),
                         now)
                .run();
        } catch (const SqliteError& error) {
            if (error.isConstraint())
                throw ApiError(409, "an account named " + name + " exists");
            throw;
        }
        // lastInsertId still means the account just inserted: assignments has no rowid, so
        // inserting into it does not move that value.
        insertAssignment.reset().bindAll(clientId, m_db.lastInsertId(), now).run();
    }
    transaction.commit();
    return count;
}

// The row starts undelivered and unread through the column defaults.
std::int64_t Store::addNotification(std::int64_t clientId, const std::string& kind, const std::string& title,
                                    const std::string& body) {
    std::lock_guard lock(m_mutex);
    m_db.prepare(
            "INSERT INTO notifications (client_id, kind, title, body, created_utc) VALUES (?, ?, ?, ?, ?)")
        .bindAll(clientId, kind, title, body, text::utcNow())
        .run();
    return m_db.lastInsertId();
}

// Returns all unread notifications, also those handed out before, and marks them delivered. They
// keep coming until markDeliveredRead is called, so a reply lost on the way costs nothing.
std::vector<Notification> Store::deliverNotifications(std::int64_t clientId) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    auto row = m_db.prepare("SELECT id, kind, title, body, created_utc FROM notifications"
                            " WHERE client_id = ? AND read = 0 ORDER BY id");
    row.bindAll(clientId);
    std::vector<Notification> result;
    while (row.step())
        result.push_back(Notification{row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4)});
    // back() needs at least one element. The bound id <= ? keeps the mark to the rows just read.
    if (!result.empty()) {
        m_db.prepare("UPDATE notifications SET delivered = 1 WHERE client_id = ? AND read = 0 AND id <= ?")
            .bindAll(clientId, result.back().id)
            .run();
    }
    transaction.commit();
    return result;
}

// Touches only what deliverNotifications has handed out. If 5 and 8 were delivered and 9 came in
// later, 5 and 8 become read and 9 is still returned by the next poll. The result is the number of
// rows marked.
int Store::markDeliveredRead(std::int64_t clientId) {
    std::lock_guard lock(m_mutex);
    m_db.prepare("UPDATE notifications SET read = 1 WHERE client_id = ? AND read = 0 AND delivered = 1")
        .bindAll(clientId)
        .run();
    return m_db.changes();
}

std::vector<ChatMessage> Store::messages(std::int64_t clientId) {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT id, client_id, sender, kind, text, media_name, created_utc FROM messages"
                            " WHERE client_id = ? ORDER BY id");
    row.bindAll(clientId);
    std::vector<ChatMessage> result;
    while (row.step())
        result.push_back(ChatMessage{row.integer(0), row.integer(1), row.text(2), row.text(3), row.text(4),
                                     row.text(5), row.text(6)});
    return result;
}

// Stores a message and, when a title is given, a notification for the same client, both with the
// same time and in one transaction. The id and time in the argument are ignored; the returned copy
// has the real ones.
ChatMessage Store::addMessage(const ChatMessage& message, const std::optional<std::string>& notifyTitle) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    ChatMessage added = message;
    added.createdUtc = text::utcNow();
    m_db.prepare("INSERT INTO messages (client_id, sender, kind, text, media_name, created_utc)"
                 " VALUES (?, ?, ?, ?, ?, ?)")
        .bindAll(added.clientId, added.sender, added.kind, added.text, added.mediaName, added.createdUtc)
        .run();
    // Must be read before the notification is inserted, which would replace it with that row's id.
    added.id = m_db.lastInsertId();
    if (notifyTitle) {
        std::string body = added.text;
        // A message without text still needs something to show, so pictures and voice notes get a
        // fixed sentence; other kinds keep an empty body.
        if (body.empty())
            body = added.kind == "image"   ? "Sent a picture"
                   : added.kind == "voice" ? "Sent a voice note"
                                           : "";
        m_db.prepare("INSERT INTO notifications (client_id, kind, title, body, created_utc)"
                     " VALUES (?, 'chat', ?, ?, ?)")
            .bindAll(added.clientId, *notifyTitle, body, added.createdUtc)
            .run();
    }
    transaction.commit();
    return added;
}

// Gives a pair that differs after a write, for use as a cache key. It can be compared only with
// stamps from the same connection. Take it before reading the data to be cached: taken afterwards,
// it could label old data with the stamp of a newer change.
Store::Stamp Store::changeStamp() {
    std::lock_guard lock(m_mutex);
    // data_version moves with commits of other connections, total_changes with our own.
    auto row = m_db.prepare("PRAGMA data_version");
    row.step();
    return {row.integer(0), m_db.totalChanges()};
}

// Latest means published last, by id; the version texts are not compared.
std::optional<PublishedVersion> Store::latestVersion() {
    std::lock_guard lock(m_mutex);
    auto row = m_db.prepare("SELECT version, installer_url, minimum_version, checksum_sha256, published_utc"
                            " FROM versions ORDER BY id DESC LIMIT 1");
    if (!row.step())
        return std::nullopt;
    return PublishedVersion{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

// Adds a row and keeps the earlier ones. The publishing time is the current time, whatever
// publishedUtc holds in the argument.
void Store::publishVersion(const PublishedVersion& version) {
    std::lock_guard lock(m_mutex);
    m_db.prepare(
            "INSERT INTO versions (version, installer_url, minimum_version, checksum_sha256, published_utc)"
            " VALUES (?, ?, ?, ?, ?)")
        .bindAll(version.version, version.installerUrl, version.minimumVersion, version.checksumSha256,
                 text::utcNow())
        .run();
}

} // namespace backend
