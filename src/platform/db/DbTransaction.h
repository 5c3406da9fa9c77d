#pragma once
// Writes that belong together, on the main session of a connection:
//
//   DbTransaction tx(connection);
//   history.post();
//   record.post();
//   tx.commit(); // without it, the destructor rolls both back
//
// One at a time per connection: a second one while the first runs throws, since the server would
// silently commit the first when the second begins.
#include "DbError.h"

namespace ktn::db {

class DbConnection;

class DbTransaction {
public:
    explicit DbTransaction(DbConnection& connection); // begins; throws DbError
    ~DbTransaction();                                 // rolls back unless committed
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    void commit(); // throws DbError; the transaction is over either way
    void rollback();
    bool active() const { return m_active; }

private:
    // The connection's transaction is over, however the statement that ends it went.
    struct End {
        DbConnection& connection;
        ~End();
    };
    DbConnection& m_connection;
    bool m_active = false;
};

} // namespace ktn::db
