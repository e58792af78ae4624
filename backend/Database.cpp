/*
 * Wraps one SQLite connection: opens and configures it, hands out prepared statements and turns
 * SQLite's error codes into SqliteError.
 */
#include "backend/Database.h"

#include <sqlite3.h>

namespace backend {

Database::Database(const std::filesystem::path& file) {
    const auto utf8 = file.u8string();
    // SQLite expects the file name in UTF-8 on every platform.
    const std::string name(utf8.begin(), utf8.end());
    // NOMUTEX turns off SQLite's own lock on the connection, so two threads must not use it at the
    // same time.
    const int code = sqlite3_open_v2(
        name.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. The message is copied before that.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(code, message + " (" + name + ")");
    }
    // Extended codes say which constraint failed; isConstraint() masks them back: 2067 & 0xFF =
    // 19.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    // Foreign keys are off by default and must be enabled on each connection, whereas WAL mode
    // stays with the file.
    execute("PRAGMA journal_mode = WAL;"
            "PRAGMA synchronous = NORMAL;"
            "PRAGMA foreign_keys = ON;");
}

Database::~Database() {
    // SQLite refuses to close a connection with unfinalised statements, so those from prepare()
    // must be gone first.
    sqlite3_close(m_db);
}

Statement Database::prepare(std::string_view sql) {
    return Statement(m_db, sql);
}

void Database::execute(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        throw SqliteError(code, message);
    }
}

std::int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

std::int64_t Database::totalChanges() const {
    return sqlite3_total_changes64(m_db);
}

} // namespace backend
