#pragma once

#include "backend/Statement.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

struct sqlite3;

namespace backend {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message)
        : std::runtime_error("database: " + message)
        , m_code(code) {}
    int code() const { return m_code; }
    // A UNIQUE, PRIMARY KEY or other constraint refused the change.
    bool isConstraint() const { return (m_code & 0xFF) == 19; }

private:
    int m_code;
};

// One SQLite connection in WAL mode with a busy timeout, so that the server and the administrator
// command line can work on the same file. Not thread-safe: its owner serialises the calls.
class Database {
public:
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql);
    // Runs fixed SQL text without parameters (schema, pragmas).
    void execute(const char* sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    // Rows changed through this connection since it opened.
    std::int64_t totalChanges() const;

private:
    sqlite3* m_db = nullptr;
};

} // namespace backend
