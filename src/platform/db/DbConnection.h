#pragma once
// A connection to a MySQL/MariaDB server over the MySQL client library. Text travels in latin5
// (ISO 8859-9) and is converted to and from QString here. Each session runs with an sql_mode
// without ANSI_QUOTES, so double-quoted text is a string literal.
//
// Besides the main session the connection keeps a second one, the stream channel, on which a
// query may read a large result row by row while the main session stays free for saves and
// small reads (see DbQuery::setStreaming).
#include "DbError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct st_mysql;
struct st_mysql_stmt;

namespace ktn::db {

class DbQuery;

// What a statement does, for repeating it after the connection was lost: a read can always be
// repeated; a write only when it cannot have reached the server.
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
    void setTls(bool on, const QString& caFile) {
        m_params.tls = on;
        m_params.tlsCa = caFile;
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

    void connect();
    void disconnect();
    bool isConnected() const { return m_mysql != nullptr; }

    // Runs a statement that returns no rows; returns the number of rows it matched or changed.
    // Counts as a write unless told otherwise.
    quint64 execute(const QString& sql, StatementKind kind = StatementKind::Write);
    // First column of the first row, or an empty string.
    QString scalar(const QString& sql);

    // Every statement of the main session runs through here. A connection found closed before
    // the statement is sent is opened again first. When the statement finds the connection lost
    // (the server was stopped and started, say), the connection is opened again and the statement
    // repeated once if nothing of it can have taken effect: a read, or a write that never reached
    // the server, and never inside a transaction, which the server has rolled back. Otherwise
    // the loss is reported. `statement` gets the session and throws DbError on failure.
    template <class F>
    auto perform(StatementKind kind, F&& statement) -> decltype(statement(static_cast<st_mysql*>(nullptr)));
    // The same on the stream channel, lent to `owner` (a read).
    template <class F>
    auto performOnStream(DbQuery* owner, F&& statement)
        -> decltype(statement(static_cast<st_mysql*>(nullptr)));
    // Server errors that mean the session is gone.
    static bool isConnectionLost(unsigned code);
    quint64 lastInsertId() const;
    // The server's id of the main session (for KILL from another session); 0 when not connected.
    unsigned long threadId() const;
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
    // Stops the statement running on another session of this connection; false when that failed.
    bool killQuery(unsigned long threadId);
    // A transaction is open on the main session (a DbTransaction, or one the server reports):
    // a new session would lose it.
    bool inTransaction() const;

private:
    friend class DbTransaction;

    void ensureAlive();
    void clearStatements();
    // Opens the main session again; throws when that fails.
    void reopen();
    // After a statement found the connection lost: opens it again and returns when the
    // statement may be repeated, throws the loss otherwise.
    void recover(StatementKind kind, bool wasInTransaction, const DbError& loss);

    ConnectionParams m_params;
    int m_connectTimeout = 10;
    int m_readTimeout = 600;
    st_mysql* m_mysql = nullptr;
    st_mysql* m_stream = nullptr;
    DbQuery* m_streamOwner = nullptr;
    bool m_inTransaction = false;
    QHash<QByteArray, st_mysql_stmt*> m_statements;
    QList<QByteArray> m_sessionVariables; // the SET statements, latin5
    QStringList m_sessionVariableNames;
    QHash<QString, UpdateNote> m_updateNotes; // by lower-case table name
    QElapsedTimer m_idle;
    QElapsedTimer m_streamIdle;
};

template <class F>
auto DbConnection::perform(StatementKind kind, F&& statement)
    -> decltype(statement(static_cast<st_mysql*>(nullptr))) {
    for (int attempt = 0;; ++attempt) {
        st_mysql* session = handle();
        const bool wasInTransaction = inTransaction();
        try {
            return statement(session);
        } catch (const DbError& e) {
            if (attempt > 0 || !isConnectionLost(e.serverCode())) throw;
            recover(kind, wasInTransaction, e);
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
