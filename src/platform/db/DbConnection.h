#pragma once
// A connection to a MySQL/MariaDB server over the MySQL client library. Text travels in latin5
// (ISO 8859-9) and is converted to and from QString here. Each session runs with an sql_mode
// without ANSI_QUOTES, so double-quoted text is a string literal.
//
// Besides the main session the connection keeps a second one, the stream channel, on which a
// query may read a large result row by row while the main session stays free for saves and
// small reads (see DbQuery::setStreaming).
#include "DbError.h"
#include "SqlText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct st_mysql;
struct st_mysql_stmt;

namespace ktn::db {

class DbQuery;

// Server error of a write-write conflict: a deadlock, or a cluster node's certification failure.
inline constexpr unsigned kWriteConflict = 1213;

// What the caller says a statement does. Whether it may be repeated after the connection was lost
// is decided by the statement's text (statementEffect in SqlText.h); Write makes any statement
// count as a change, Read never makes a change a read.
enum class StatementKind { Read, Write };

struct ConnectionParams {
    QString protocol;
    QString host;
    int port = 0; // 0: the client's default
    QString database;
    QString user;
    QString password;
    // Encrypted session: TLS is required and the server's certificate (and name) verified
    // against tlsCa, a CA certificate file (empty: the system's trusted CAs).
    bool tls = false;
    QString tlsCa;
    // Set when the settings hold an encryption value the program does not know: every connection
    // is refused with this text rather than opened without the encryption that was meant.
    QString tlsFault;
};

// The protocol names the connection settings offer, in their order.
const QStringList& knownProtocols();
// True for the names that open a MySQL connection ("mysql-5", "mysqld-5" and the older mysql names).
bool isMySqlProtocol(const QString& protocol);

// What an UPDATE of a row through a query tells the table's triggers: the statement sets the
// session variable @variable to describe(updated column names, the row's key) as it finds the
// row, so that a trigger can look at those columns only.
struct UpdateNote {
    QString variable; // letters, digits and '_'
    std::function<QString(const QStringList& columns, const QString& key)> describe;
};

class DbConnection {
public:
    DbConnection() = default;
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // The properties keep their values while disconnected; changing them does not reconnect.
    void setProtocol(const QString& v) { m_params.protocol = v; }
    void setHostName(const QString& v) { m_params.host = v; }
    void setPort(int v) { m_params.port = v; }
    void setDatabase(const QString& v) { m_params.database = v; }
    void setUser(const QString& v) { m_params.user = v; }
    void setPassword(const QString& v) { m_params.password = v; }
    void setTls(bool on, const QString& caFile, const QString& fault = QString()) {
        m_params.tls = on;
        m_params.tlsCa = caFile;
        m_params.tlsFault = fault;
    }
    void setParams(const ConnectionParams& p) { m_params = p; }
    // A user variable (@name) every session of the connection starts with, set at once on the
    // open main session as well; it stays across reconnects and disconnect. The name is one of
    // the program's own (letters, digits, '_'); the value is any text.
    void setSessionVariable(const QString& name, const QString& value);
    // The note UPDATEs of the table's rows through a query carry (table name, letter case ignored);
    // an empty describe removes it.
    void setUpdateNote(const QString& table, UpdateNote note);
    const UpdateNote* updateNote(const QString& table) const;
    const ConnectionParams& params() const { return m_params; }

    // Seconds; apply to the next connect.
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    void setReadTimeout(int seconds) { m_readTimeout = seconds; }
    // Every session of the connection asks a cluster node to catch up with the cluster before
    // each read (wsrep_sync_wait = 1), so that it sees what another session of this program
    // committed through another node just before. A server without the setting (no cluster
    // support) ignores it. Applies to the next session opened.
    void setCausalReads(bool on) { m_causalReads = on; }

    void connect();
    void disconnect();
    bool isConnected() const { return m_mysql != nullptr; }

    // Runs a statement that returns no rows; returns the number of rows it matched or changed.
    // Counts as a write unless told otherwise.
    quint64 execute(const QString& sql, StatementKind kind = StatementKind::Write);
    // First column of the first row, or an empty string.
    QString scalar(const QString& sql);

    // Every statement of the main session runs through here; sql is its text (latin5), which
    // decides what happens after a loss. A connection found closed before the statement is sent
    // is opened again first. When the statement finds the connection lost (the server was
    // stopped and started, a proxy closed the session), the connection is opened again and:
    //  - outside a transaction, the statement is repeated once if it cannot have changed
    //    anything (a read or session setting, see statementEffect) or never left the client;
    //    any other statement is reported as OutcomeUnknown and not repeated;
    //  - inside a transaction, the server has rolled the transaction back: that is reported
    //    (Connection, "... Açık işlem sunucuda geri alındı; yeniden deneyin."), unless the
    //    statement was sent and commits (COMMIT, or one that commits implicitly), whose outcome
    //    is unknown ("İşlemin sunucuda tamamlanıp tamamlanmadığı bilinmiyor; kaydı denetleyin.").
    // A write-write conflict (server error 1213: a deadlock, or another node's change on a
    // cluster) is repeated once outside a transaction, where it cannot have taken effect; in a
    // transaction it is reported, the server having rolled the transaction back. After a
    // DbTransaction was lost either way, every statement but ROLLBACK is refused until it ends.
    // `statement` gets the session and throws DbError on failure.
    template <class F>
    auto perform(QByteArrayView sql, StatementKind kind, F&& statement)
        -> decltype(statement(static_cast<st_mysql*>(nullptr)));
    // The same on the stream channel, lent to `owner` (a read).
    template <class F>
    auto performOnStream(DbQuery* owner, F&& statement)
        -> decltype(statement(static_cast<st_mysql*>(nullptr)));
    // Server errors that mean the session is gone.
    static bool isConnectionLost(unsigned code);
    // From any thread: the program gave up on this connection's statement and is about to cut its
    // session. That statement, and any after it, then fails at once (Connection, kCancelled)
    // instead of being repeated on a new session, which may reach another server. Ends with
    // clearCancelled().
    void markCancelled() { m_cancelled.store(true); }
    void clearCancelled() { m_cancelled.store(false); }
    bool cancelled() const { return m_cancelled.load(); }
    static inline const QString kCancelled = QStringLiteral("İşlem iptal edildi.");
    quint64 lastInsertId() const;
    // The server's id of the main session (for KILL from another session); 0 when not connected.
    unsigned long threadId() const;
    // Which server the main session reached (host name, port and server id, read when it
    // opened); empty when not connected or unknown. Two sessions behind a proxy may reach
    // different servers of a cluster: a KILL must name a thread of the session's own server.
    const QByteArray& serverIdentity() const { return m_identity; }
    // The main session's socket, for shutting it down from another thread (duplicate it while
    // the session is known to be in use); -1 when not connected.
    int socketDescriptor() const;
    // Test seam: the statement that reads a session's server identity (one row, one text
    // column), for all connections; null restores the program's own.
    static void setIdentityQueryForTesting(const char* sql);
    QString serverVersion() const;

    // Prepared statement of the main session for the given text, kept for reuse until disconnect.
    st_mysql_stmt* preparedStatement(const QByteArray& sqlLatin5);

    st_mysql* handle(); // throws when not connected
    // Opens a new session with the same parameters; the caller closes it with closeSession().
    st_mysql* openSession(const QString& database);
    static void closeSession(st_mysql* session);
    // The server's error of the session, or of a prepared statement, as a DbError.
    static DbError errorOf(st_mysql* session);
    static DbError errorOf(st_mysql_stmt* statement);

    // The stream channel: a second session lent to one query at a time. Taking it from another
    // query first makes that query read the rest of its rows.
    st_mysql* acquireStream(DbQuery* owner);
    void releaseStream(DbQuery* owner, bool sessionUsable);
    DbQuery* streamOwner() const { return m_streamOwner; }
    // Stops the statement running on the session threadId of the server serverIdentity names;
    // false (and nothing sent) when the main session reached another server, or when it failed.
    bool killQuery(unsigned long threadId, const QByteArray& serverIdentity);
    // Stops the statement on the stream channel by KILL QUERY from the main session when both
    // reached the same server; false when they did not or the KILL failed.
    bool killStreamQuery();
    // A transaction is open on the main session (a DbTransaction, or one the server reports):
    // a new session would lose it.
    bool inTransaction() const;

private:
    friend class DbTransaction;

    void ensureAlive();
    // Opens a session and reads which server it reached.
    st_mysql* openSession(const QString& database, QByteArray* identity);
    // Before a statement: refuses it while a lost DbTransaction is still open.
    void checkTransaction(const StatementEffect& effect) const;
    // Marks the open DbTransaction as lost (the server rolled it back) with the text to report.
    void loseTransaction(const QString& message);
    void clearStatements();
    // Opens the main session again; throws when that fails.
    void reopen();
    // After a statement found the connection lost: opens it again and returns when the
    // statement may be repeated, throws the loss otherwise.
    void recover(const StatementEffect& effect, bool wasInTransaction, const DbError& loss);
    // After a write-write conflict (1213): returns when the statement may be tried again.
    void conflict(bool wasInTransaction, const DbError& error);

    ConnectionParams m_params;
    int m_connectTimeout = 10;
    int m_readTimeout = 600;
    bool m_causalReads = false;
    st_mysql* m_mysql = nullptr;
    st_mysql* m_stream = nullptr;
    DbQuery* m_streamOwner = nullptr;
    bool m_inTransaction = false;
    QString m_transactionLost; // why the open DbTransaction is gone; empty while it holds
    QByteArray m_identity;
    QByteArray m_streamIdentity;
    QHash<QByteArray, st_mysql_stmt*> m_statements;
    QList<QByteArray> m_sessionVariables; // the SET statements, latin5
    QStringList m_sessionVariableNames;
    QHash<QString, UpdateNote> m_updateNotes; // by lower-case table name
    QElapsedTimer m_idle;
    QElapsedTimer m_streamIdle;
    std::atomic<bool> m_cancelled{false};
};

template <class F>
auto DbConnection::perform(QByteArrayView sql, StatementKind kind, F&& statement)
    -> decltype(statement(static_cast<st_mysql*>(nullptr))) {
    StatementEffect effect = statementEffect(sql);
    if (kind == StatementKind::Write) effect.changes = true;
    for (int attempt = 0;; ++attempt) {
        if (cancelled()) throw DbError(DbErrorKind::Connection, kCancelled);
        st_mysql* session = handle();
        checkTransaction(effect);
        const bool wasInTransaction = inTransaction();
        try {
            return statement(session);
        } catch (const DbError& e) {
            if (attempt > 0) throw;
            if (isConnectionLost(e.serverCode()) && cancelled())
                throw DbError(DbErrorKind::Connection, kCancelled, e.serverCode());
            if (isConnectionLost(e.serverCode()))
                recover(effect, wasInTransaction, e);
            else if (e.serverCode() == kWriteConflict)
                conflict(wasInTransaction, e);
            else
                throw;
        }
    }
}

template <class F>
auto DbConnection::performOnStream(DbQuery* owner, F&& statement)
    -> decltype(statement(static_cast<st_mysql*>(nullptr))) {
    for (int attempt = 0;; ++attempt) {
        st_mysql* session = acquireStream(owner);
        try {
            return statement(session);
        } catch (const DbError& e) {
            const bool lost = isConnectionLost(e.serverCode());
            releaseStream(owner, !lost);
            if (attempt > 0 || !lost) throw;
        }
    }
}

} // namespace ktn::db
