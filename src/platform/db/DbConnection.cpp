#include "DbConnection.h"

#include "DbQuery.h"
#include "ServerErrorText.h"
#include "SqlText.h"
#include "codec/TurkishCodec.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>

namespace ktn::db {
namespace {

// Strict writes as the server's default, but never ANSI_QUOTES: string literals are written in
// double quotes throughout the program.
constexpr const char* kSessionInit =
    "SET SESSION sql_mode='STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'";

// True when the server has closed the idle session (stopped, restarted, or ended the session):
// seen on the socket without a round trip, so that nothing is sent on a dead session.
// Which server a session reached: two servers differ in host name, port or server id (the nodes of
// a cluster on one machine share the host name, and may share the server id).
std::atomic<const char*> identityQuery{nullptr};
constexpr const char* kIdentityQuery = "SELECT CONCAT_WS(':', @@hostname, @@port, @@server_id)";

QByteArray readIdentity(MYSQL* m) {
    const char* sql = identityQuery.load();
    if (!sql) sql = kIdentityQuery;
    if (mysql_query(m, sql) != 0) return {};
    QByteArray out;
    if (MYSQL_RES* r = mysql_store_result(m)) {
        if (MYSQL_ROW row = mysql_fetch_row(r); row && mysql_num_fields(r) > 0 && row[0]) out = row[0];
        mysql_free_result(r);
    }
    return out;
}

const QString kRolledBack = QStringLiteral("Açık işlem sunucuda geri alındı; yeniden deneyin.");
const QString kChangeUnknown =
    QStringLiteral("Son değişikliğin kaydedilip kaydedilmediği bilinmiyor; kaydı denetleyin.");
const QString kCommitUnknown =
    QStringLiteral("İşlemin sunucuda tamamlanıp tamamlanmadığı bilinmiyor; kaydı denetleyin.");
const QString kConflict = QStringLiteral("Başka bir iş istasyonunun değişikliğiyle çakıştı");

bool closedByServer(MYSQL* m) {
    const my_socket fd = mysql_get_socket(m);
    if (int(fd) < 0) return true;
    pollfd p{int(fd), POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
    char c;
    return ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void libraryInit() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// TLS is required before anything of the account is sent, and the server must show a
// certificate signed by the given CA (or a CA the system trusts) for the host name it was
// reached by. The CA file is checked here so that a wrong path gets a message of its own.
void applyTls(MYSQL* m, const ConnectionParams& p, const QByteArray& caFile) {
    if (!p.tlsCa.isEmpty()) {
        QFile ca(p.tlsCa);
        if (!ca.open(QIODevice::ReadOnly) || ca.read(1).isEmpty()) {
            mysql_close(m);
            throw DbError(DbErrorKind::Connection,
                          QStringLiteral("TLS sertifika dosyası (DB_TLS_CA) okunamıyor: %1").arg(p.tlsCa));
        }
    }
    my_bool on = 1;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    if (!caFile.isEmpty()) mysql_optionsv(m, MYSQL_OPT_SSL_CA, caFile.constData());
}

// The authentication methods a session may use. None of them sends the password itself: the
// clear-text method (asked for by PAM accounts, or by a server that is not the one meant) is
// allowed only on a TLS session whose certificate was verified; without it the connection is
// refused before the password leaves. The method of the older servers, whose hash is weak, and
// the dialog method, which sends what it is asked in clear, are not allowed.
bool restrictAuthentication(MYSQL* m, bool tlsVerified) {
    const char* methods =
        tlsVerified ? "mysql_native_password,client_ed25519,caching_sha2_password,mysql_clear_password"
                    : "mysql_native_password,client_ed25519,caching_sha2_password";
    my_bool clearText = tlsVerified ? 1 : 0;
    return mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, methods) == 0 &&
           mysql_optionsv(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &clearText) == 0;
}

} // namespace

const QStringList& knownProtocols() {
    static const QStringList names = {
        QStringLiteral("mysql-3.23"),   QStringLiteral("mysql-4.0"), QStringLiteral("mysql-4.1"),
        QStringLiteral("mysql-5"),      QStringLiteral("mysqld-5"),  QStringLiteral("postgresql-7.4"),
        QStringLiteral("mssql"),        QStringLiteral("sybase"),    QStringLiteral("interbase-6"),
        QStringLiteral("firebird-1.5"), QStringLiteral("sqlite-3"),  QStringLiteral("oracle-9i"),
    };
    return names;
}

bool isMySqlProtocol(const QString& protocol) {
    return protocol.startsWith(QLatin1String("mysql")) && knownProtocols().contains(protocol);
}

DbConnection::~DbConnection() {
    disconnect();
}

bool DbConnection::isConnectionLost(unsigned code) {
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    case 4031: // the server ended an idle session
        return true;
    default:
        return false;
    }
}

namespace {

// target: the server a session was being opened to; null for an error on an open session.
DbError makeError(unsigned code, const char* serverText, const ConnectTarget* target = nullptr) {
    const QString text = codec::fromLatin5(QByteArray(serverText));
    const bool connection = target || DbConnection::isConnectionLost(code) || (code >= 2000 && code < 3000);
    const DbErrorKind kind = connection ? DbErrorKind::Connection : DbErrorKind::Server;
    // Why a connection was not opened or was lost is said in Turkish, the library's words after it.
    if (const QString said = connectionErrorText(code, text, target); !said.isEmpty())
        return {kind, said + QStringLiteral(" (%1 (%2))").arg(text).arg(code), code};
    if (code == kWriteConflict)
        return {
            DbErrorKind::Server,
            kConflict +
                QStringLiteral("; değişiklik kaydedilmedi, yeniden deneyin. (%1 (%2))").arg(text).arg(code),
            code};
    if (code == ER_LOCK_WAIT_TIMEOUT)
        return {DbErrorKind::Server,
                QStringLiteral(
                    "Kayıt başka bir iş istasyonunda değiştiriliyor; değişiklik kaydedilmedi, biraz sonra "
                    "yeniden deneyin. (%1 (%2))")
                    .arg(text)
                    .arg(code),
                code};
    // What a person caused by a value is said in Turkish, the server's words after it.
    if (const QString said = personErrorText(code, text); !said.isEmpty())
        return {DbErrorKind::Server, said + QStringLiteral(" (%1 (%2))").arg(text).arg(code), code};
    return {kind, QStringLiteral("SQL hatası: %1 (%2)").arg(text).arg(code), code};
}

} // namespace

DbError DbConnection::errorOf(st_mysql* session) {
    return makeError(mysql_errno(session), mysql_error(session));
}

DbError DbConnection::errorOf(st_mysql_stmt* statement) {
    return makeError(mysql_stmt_errno(statement), mysql_stmt_error(statement));
}

st_mysql* DbConnection::openSession(const QString& database) {
    return openSession(database, nullptr);
}

void DbConnection::setIdentityQueryForTesting(const char* sql) {
    identityQuery.store(sql);
}

int DbConnection::socketDescriptor() const {
    return m_mysql ? int(mysql_get_socket(m_mysql)) : -1;
}

st_mysql* DbConnection::openSession(const QString& database, QByteArray* identity) {
    const auto& p = m_params;
    if (!knownProtocols().contains(p.protocol))
        throw DbError(DbErrorKind::UnknownProtocol,
                      QStringLiteral("Bilinmeyen veritabanı protokolü: \"%1\".").arg(p.protocol));
    if (!isMySqlProtocol(p.protocol))
        throw DbError(
            DbErrorKind::UnsupportedProtocol,
            QStringLiteral("\"%1\" protokolü desteklenmiyor; bu program yalnızca MySQL sunucularına "
                           "bağlanır.")
                .arg(p.protocol));
    if (!p.tlsFault.isEmpty()) throw DbError(DbErrorKind::Connection, p.tlsFault);
    libraryInit();
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw DbError(DbErrorKind::Connection, QStringLiteral("Bellek yetersiz."));
    unsigned timeout = unsigned(m_connectTimeout);
    unsigned rw = unsigned(m_readTimeout);
    unsigned proto = MYSQL_PROTOCOL_TCP;
    // Without its character set, time limits or session settings the session would misread
    // text or hang: refuse it rather than connect without them.
    const bool optionsSet =
        mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin5") == 0 &&
        mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout) == 0 &&
        mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &rw) == 0 &&
        mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &rw) == 0 &&
        mysql_optionsv(m, MYSQL_INIT_COMMAND, kSessionInit) == 0 && restrictAuthentication(m, p.tls) &&
        std::all_of(m_sessionVariables.cbegin(), m_sessionVariables.cend(),
                    [m](const QByteArray& set) {
                        return mysql_optionsv(m, MYSQL_INIT_COMMAND, set.constData()) == 0;
                    }) &&
        // A port only means something over TCP, also for "localhost".
        (p.port <= 0 || mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &proto) == 0);
    if (!optionsSet) {
        mysql_close(m);
        throw DbError(DbErrorKind::Connection,
                      QStringLiteral("Veritabanı bağlantısının ayarları yapılamadı."));
    }
    const QByteArray caFile = QFile::encodeName(p.tlsCa);
    if (p.tls) applyTls(m, p, caFile);
    const QByteArray host = codec::toLatin5(p.host);
    const QByteArray user = codec::toLatin5(p.user);
    const QByteArray pass = codec::toLatin5(p.password);
    const QByteArray db = codec::toLatin5(database);
    if (!mysql_real_connect(m, host.constData(), user.constData(), pass.constData(),
                            database.isEmpty() ? nullptr : db.constData(), unsigned(p.port), nullptr,
                            CLIENT_FOUND_ROWS)) {
        const unsigned code = mysql_errno(m);
        const QByteArray said = mysql_error(m);
        mysql_close(m);
        if (p.tls && code == CR_SSL_CONNECTION_ERROR)
            throw DbError(
                DbErrorKind::Connection,
                QStringLiteral("Sunucuyla doğrulanmış şifreli (TLS) bağlantı kurulamadı; sunucu TLS "
                               "desteklemiyor ya da sertifikası doğrulanamadı. ") +
                    makeError(code, said.constData()).message(),
                code);
        if (code == CR_PLUGIN_NOT_ALLOWED)
            throw DbError(
                DbErrorKind::Connection,
                QStringLiteral("Sunucu, şifrenin açık gönderileceği ya da programın kullanmadığı bir giriş "
                               "yöntemi istedi; şifre gönderilmedi, bağlantı kurulmadı. Hesabı "
                               "mysql_native_password ya da ed25519 ile tanımlayın; açık şifre yöntemi "
                               "(PAM) gerekiyorsa şifreli bağlantıyı açın (DB_TLS=Y). ") +
                    makeError(code, said.constData()).message(),
                code);
        const ConnectTarget target{p.host, p.port, int(timeout)};
        throw DbError(DbErrorKind::Connection, makeError(code, said.constData(), &target).message(), code);
    }
    if (m_causalReads) {
        static const char kSyncWait[] = "SET SESSION wsrep_sync_wait = 1";
        // 1193: the server does not know the setting (built without cluster support).
        if (mysql_real_query(m, kSyncWait, sizeof kSyncWait - 1) != 0 && mysql_errno(m) != 1193) {
            DbError e = errorOf(m);
            mysql_close(m);
            throw DbError(DbErrorKind::Connection, e.message(), e.serverCode());
        }
    }
    if (identity) *identity = readIdentity(m);
    return m;
}

void DbConnection::setSessionVariable(const QString& name, const QString& value) {
    const QByteArray set = codec::toLatin5(QStringLiteral("SET @%1 = %2").arg(name, quoted(value)));
    const qsizetype at = m_sessionVariableNames.indexOf(name);
    if (at >= 0) {
        m_sessionVariables[at] = set;
    } else {
        m_sessionVariableNames << name;
        m_sessionVariables << set;
    }
    if (m_mysql) execute(codec::fromLatin5(set), StatementKind::Read);
}

void DbConnection::setUpdateNote(const QString& table, UpdateNote note) {
    if (note.describe)
        m_updateNotes.insert(table.toLower(), std::move(note));
    else
        m_updateNotes.remove(table.toLower());
}

const UpdateNote* DbConnection::updateNote(const QString& table) const {
    if (m_updateNotes.isEmpty()) return nullptr;
    const auto it = m_updateNotes.constFind(table.toLower());
    return it == m_updateNotes.cend() ? nullptr : &it.value();
}

void DbConnection::closeSession(st_mysql* session) {
    if (session) mysql_close(session);
}

void DbConnection::connect() {
    if (m_mysql) return;
    m_mysql = openSession(m_params.database, &m_identity);
    m_idle.start();
}

void DbConnection::clearStatements() {
    for (auto* s : std::as_const(m_statements))
        mysql_stmt_close(s);
    m_statements.clear();
}

void DbConnection::disconnect() {
    if (m_streamOwner) m_streamOwner->detachStream();
    m_streamOwner = nullptr;
    closeSession(m_stream);
    m_stream = nullptr;
    clearStatements();
    closeSession(m_mysql);
    m_mysql = nullptr;
    m_inTransaction = false;
    m_transactionLost.clear();
    m_identity.clear();
    m_streamIdentity.clear();
}

st_mysql* DbConnection::handle() {
    if (!m_mysql) throw DbError(DbErrorKind::Connection, QStringLiteral("Veritabanı bağlantısı açık değil."));
    ensureAlive();
    return m_mysql;
}

void DbConnection::ensureAlive() {
    // A session closed by the server (a restart, or wait_timeout after a long idle time) is
    // opened again before anything is sent on it. A session idle for long is asked as well.
    const bool wasInTransaction = inTransaction();
    bool dead = closedByServer(m_mysql);
    if (!dead && m_idle.isValid() && m_idle.elapsed() >= 60'000) dead = mysql_ping(m_mysql) != 0;
    m_idle.restart();
    if (!dead) return;
    reopen();
    // The server rolled the open transaction back: what came before in it is gone.
    if (wasInTransaction) {
        const QString message = QStringLiteral("Veritabanı sunucusuyla bağlantı koptu. ") + kRolledBack;
        loseTransaction(message);
        throw DbError(DbErrorKind::Connection, message, CR_SERVER_LOST);
    }
}

void DbConnection::loseTransaction(const QString& message) {
    if (m_inTransaction) m_transactionLost = message;
}

void DbConnection::checkTransaction(const StatementEffect& effect) const {
    // The statements of a lost transaction would run one by one on the new session, each saved
    // at once, and its COMMIT would report the whole as saved.
    if (!m_transactionLost.isEmpty() && !effect.rollsBack)
        throw DbError(DbErrorKind::Connection, m_transactionLost, CR_SERVER_LOST);
}

bool DbConnection::inTransaction() const {
    if (m_inTransaction) return true;
    unsigned status = 0;
    if (!m_mysql || mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
    return status & SERVER_STATUS_IN_TRANS;
}

void DbConnection::reopen() {
    // The stream channel is left alone: a listing reading on it finds the loss on its next row
    // and reports it (the user's next command opens it again); an idle one is checked when lent.
    clearStatements();
    MYSQL* fresh = nullptr;
    QByteArray identity;
    try {
        fresh = openSession(m_params.database, &identity);
    } catch (const DbError& e) {
        // The old session stays, so that the next statement tries again.
        QString why = e.message();
        for (const QString& prefix :
             {QStringLiteral("SQL hatası: "), QStringLiteral("Veritabanı sunucusuna bağlanılamadı: ")})
            if (why.startsWith(prefix)) why = why.mid(prefix.size());
        throw DbError(
            DbErrorKind::Connection,
            QStringLiteral("Veritabanı sunucusuyla bağlantı koptu; yeniden bağlanılamadı: %1").arg(why),
            e.serverCode());
    }
    mysql_close(m_mysql);
    m_mysql = fresh;
    m_identity = identity;
    m_idle.restart();
}

void DbConnection::recover(const StatementEffect& effect, bool wasInTransaction, const DbError& loss) {
    // CR_SERVER_GONE_ERROR: the client found the session closed before or while sending, so the
    // server never ran the statement. Any other loss may have come after the server ran it.
    const bool unsent = loss.serverCode() == CR_SERVER_GONE_ERROR;
    QString outcome; // what is reported instead of repeating the statement
    DbErrorKind kind = DbErrorKind::OutcomeUnknown;
    if (wasInTransaction) {
        if (!unsent && effect.commits) {
            outcome = kCommitUnknown;
        } else if (!effect.rollsBack) {
            // The server rolled the transaction back with the session: known not done.
            outcome = kRolledBack;
            kind = DbErrorKind::Connection;
        }
    } else if (!unsent && effect.changes) {
        outcome = kChangeUnknown;
    }
    if (outcome.isEmpty()) {
        reopen(); // throws when the server cannot be reached
        return;
    }
    const QString message = loss.message() + QStringLiteral(". ") + outcome;
    if (kind == DbErrorKind::Connection)
        loseTransaction(message);
    else if (wasInTransaction)
        loseTransaction(QStringLiteral("Veritabanı sunucusuyla bağlantı koptu. ") + outcome);
    try {
        reopen(); // for the next statement; what happened to this one is the news
    } catch (const DbError&) {
    }
    throw DbError(kind, message, loss.serverCode());
}

void DbConnection::conflict(bool wasInTransaction, const DbError& error) {
    // Outside a transaction the statement was undone by the server: it is tried once more.
    if (!wasInTransaction) return;
    // The server's own words follow the first " (" of the text makeError formed.
    QString detail = error.message();
    const qsizetype at = detail.indexOf(QStringLiteral(" ("));
    detail = at < 0 ? QString() : detail.mid(at);
    const QString message =
        kConflict + QStringLiteral("; açık işlem sunucuda geri alındı, yeniden deneyin.") + detail;
    loseTransaction(message);
    throw DbError(DbErrorKind::Server, message, error.serverCode());
}

quint64 DbConnection::execute(const QString& sql, StatementKind kind) {
    const QByteArray bytes = codec::toLatin5(sql);
    return perform(bytes, kind, [&](MYSQL* m) {
        if (mysql_real_query(m, bytes.constData(), bytes.size()) != 0) throw errorOf(m);
        quint64 affected = mysql_affected_rows(m);
        // Drop any result the statement produced, and the results of further statements.
        do {
            if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
        } while (mysql_next_result(m) == 0);
        if (mysql_errno(m)) throw errorOf(m);
        return affected;
    });
}

QString DbConnection::scalar(const QString& sql) {
    const QByteArray bytes = codec::toLatin5(sql);
    return perform(bytes, StatementKind::Read, [&](MYSQL* m) {
        if (mysql_real_query(m, bytes.constData(), bytes.size()) != 0) throw errorOf(m);
        MYSQL_RES* r = mysql_store_result(m);
        if (!r) {
            if (mysql_errno(m)) throw errorOf(m);
            return QString();
        }
        QString out;
        if (MYSQL_ROW row = mysql_fetch_row(r); row && mysql_num_fields(r) > 0 && row[0]) {
            unsigned long* len = mysql_fetch_lengths(r);
            out = codec::fromLatin5(row[0], qsizetype(len[0]));
        }
        mysql_free_result(r);
        return out;
    });
}

quint64 DbConnection::lastInsertId() const {
    return m_mysql ? mysql_insert_id(m_mysql) : 0;
}

unsigned long DbConnection::threadId() const {
    return m_mysql ? mysql_thread_id(m_mysql) : 0;
}

QString DbConnection::serverVersion() const {
    return m_mysql ? QString::fromLatin1(mysql_get_server_info(m_mysql)) : QString();
}

st_mysql_stmt* DbConnection::preparedStatement(const QByteArray& sqlLatin5) {
    MYSQL* m = handle();
    if (auto it = m_statements.constFind(sqlLatin5); it != m_statements.constEnd()) return *it;
    MYSQL_STMT* s = mysql_stmt_init(m);
    if (!s) throw errorOf(m);
    if (mysql_stmt_prepare(s, sqlLatin5.constData(), sqlLatin5.size()) != 0) {
        DbError e = errorOf(s);
        mysql_stmt_close(s);
        throw e;
    }
    if (m_statements.size() > 64) clearStatements();
    m_statements.insert(sqlLatin5, s);
    return s;
}

st_mysql* DbConnection::acquireStream(DbQuery* owner) {
    handle(); // the main session must be up
    if (m_streamOwner && m_streamOwner != owner) m_streamOwner->finishStream();
    if (m_stream && (closedByServer(m_stream) || (m_streamIdle.isValid() && m_streamIdle.elapsed() > 60'000 &&
                                                  mysql_ping(m_stream) != 0))) {
        closeSession(m_stream); // closed by the server while idle
        m_stream = nullptr;
    }
    m_streamIdle.start();
    if (!m_stream) {
        MYSQL* stream = openSession(m_params.database, &m_streamIdentity);
        // A result that is read slowly must not be cut off by the server.
        if (mysql_query(stream, "SET SESSION net_write_timeout=86400") != 0) {
            DbError e = errorOf(stream);
            closeSession(stream);
            throw e;
        }
        m_stream = stream;
    }
    m_streamOwner = owner;
    return m_stream;
}

bool DbConnection::killQuery(unsigned long threadId, const QByteArray& serverIdentity) {
    // Behind a proxy another session may reach another server, where the same thread id is
    // someone else's session.
    if (!m_mysql || threadId == 0 || serverIdentity.isEmpty() || serverIdentity != m_identity) return false;
    const QByteArray sql = "KILL QUERY " + QByteArray::number(qulonglong(threadId));
    return mysql_real_query(m_mysql, sql.constData(), sql.size()) == 0;
}

bool DbConnection::killStreamQuery() {
    return m_stream && killQuery(mysql_thread_id(m_stream), m_streamIdentity);
}

void DbConnection::releaseStream(DbQuery* owner, bool sessionUsable) {
    if (m_streamOwner != owner) return;
    m_streamOwner = nullptr;
    if (!sessionUsable) {
        // Unread rows would all have to cross the network before the session can be used
        // again; a new session is cheaper.
        closeSession(m_stream);
        m_stream = nullptr;
    }
}

} // namespace ktn::db
