#include "backend/Transaction.h"

#include "backend/Database.h"

namespace backend {

Transaction::Transaction(Database& db)
    : m_db(db) {
    m_db.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!m_open)
        return;
    try {
        m_db.execute("ROLLBACK");
    } catch (const SqliteError&) {
        // The statement that failed may already have ended the transaction.
    }
}

void Transaction::commit() {
    m_db.execute("COMMIT");
    m_open = false;
}

} // namespace backend
