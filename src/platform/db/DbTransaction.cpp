#include "DbTransaction.h"

#include "DbConnection.h"

namespace ktn::db {

DbTransaction::DbTransaction(DbConnection& connection) : m_connection(connection) {
    if (m_connection.inTransaction())
        throw DbError(DbErrorKind::Server,
                      QStringLiteral("Bu bağlantıda zaten süren bir işlem (transaction) var."));
    m_connection.execute(QStringLiteral("START TRANSACTION"));
    m_connection.m_inTransaction = true;
    m_active = true;
}

DbTransaction::~DbTransaction() {
    if (!m_active) return;
    try {
        rollback();
    } catch (const DbError&) {
        // Only reached when the session is gone already; the server then drops the transaction
        // with the session, and the error that brought us here is the one to report.
    }
}

void DbTransaction::commit() {
    if (!m_active) return;
    m_active = false;
    // The COMMIT is sent as part of the transaction, so that its loss is judged as the end of
    // one (unknown outcome); one refused because the transaction was lost before is not sent.
    End end{m_connection};
    m_connection.execute(QStringLiteral("COMMIT"));
}

void DbTransaction::rollback() {
    if (!m_active) return;
    m_active = false;
    End end{m_connection};
    m_connection.execute(QStringLiteral("ROLLBACK"));
}

DbTransaction::End::~End() {
    connection.m_inTransaction = false;
    connection.m_transactionLost.clear();
}

} // namespace ktn::db
