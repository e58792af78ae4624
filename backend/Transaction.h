#pragma once

namespace backend {

class Database;

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit(). Taking the write lock at
// the start lets the busy timeout wait for another process instead of failing half-way.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_open = true;
};

} // namespace backend
