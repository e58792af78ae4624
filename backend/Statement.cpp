/*
 * Wraps one sqlite3_stmt: prepare in the constructor, bind, step, read columns, finalize in the
 * destructor. Errors from preparing, binding and stepping leave as SqliteError through fail.
 * Parameters count from 1, columns from 0.
 */
#include "backend/Statement.h"

#include "backend/Database.h"

#include <sqlite3.h>

namespace backend {

Statement::Statement(sqlite3* db, std::string_view sql)
    : m_db(db) {
    const int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
    // The destructor does not run when a constructor throws, but a failed prepare leaves a null
    // statement, so nothing leaks.
    if (code != SQLITE_OK)
        fail(code);
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(other.m_statement) {
    // Finalizing a null statement does nothing, so only the new owner frees it.
    other.m_statement = nullptr;
}

Statement& Statement::bind(int index, std::int64_t value) {
    const int code = sqlite3_bind_int64(m_statement, index, value);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
    const int code =
        sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
    const int code = sqlite3_bind_null(m_statement, index);
    if (code != SQLITE_OK)
        fail(code);
    return *this;
}

// sqlite3_reset repeats the error of the last step, which step has already thrown, so its result
// is ignored. Clearing the bindings sets parameters back to NULL.
Statement& Statement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return *this;
}

bool Statement::step() {
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(code);
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const {
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

std::string Statement::text(int column) const {
    // The text call comes first because it may convert the value, and the byte count must describe
    // the converted form. SQL NULL gives a null pointer and so an empty string; optionalText keeps
    // the difference.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int length = sqlite3_column_bytes(m_statement, column);
    return data ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

void Statement::fail(int code) const {
    throw SqliteError(code, sqlite3_errmsg(m_db));
}

} // namespace backend
