/*
 * Reopens the data module's shared register queries for listings and searches, and reports what is
 * known of each one's row count. Listings are read by key: a key statement gives the row ids in
 * listing order, and the query then fetches rows a page at a time through kPageSql. A column
 * search reads its keys whole beforehand. It first tries a bounded probe in id order, then reads
 * the column's index, and it may do this on another connection before showSearch reopens the
 * query. opened() builds the Listing that ListingCount and countNow use.
 */
#include "RegisterListing.h"

#include "codec/TurkishCodec.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/SqlText.h"

#include <mysql.h>

#include <algorithm>

namespace ktn::reg {
namespace {

const QString kTableCount = QStringLiteral("select count(*) from yesil_kart");

// When the query has already fetched all its rows, the fetched number is the total and countSql
// and cap stay unset. Otherwise the caller's count statement and cap are carried over. With the
// default empty countSql, such a listing has neither a total nor a count.
Listing opened(TDataModule1& dm, QString countSql = {}, qint64 cap = -1) {
    Listing l;
    if (dm.ZQuery_Yesil_Kart.allFetched()) {
        l.total = dm.ZQuery_Yesil_Kart.fetchedCount();
    } else {
        l.countSql = std::move(countSql);
        l.cap = cap;
    }
    return l;
}

const QString kPageSql = QStringLiteral("SELECT * FROM yesil_kart WHERE id IN (%1)");

// The listing's rows by their keys: the keys in the listing's order, the rows a page at a time.
void reopenKeyed(db::DbQuery& query, const QString& sql, db::KeyedReading reading) {
    query.close();
    query.setSql(sql);
    // Every keyed listing fetches its pages by id through the same statement, whatever its key
    // statement was.
    reading.pageSql = kPageSql;
    reading.keyColumn = QStringLiteral("id");
    query.setKeyedReading(std::move(reading));
    query.open();
}

db::KeyedReading keysBy(const QString& keysSql) {
    db::KeyedReading r;
    r.keysSql = keysSql;
    return r;
}

// Rows of the register's order read while looking for a search's limit before its column's
// index is read instead.
constexpr int kProbeRows = 40000;

} // namespace

std::vector<qint64> readKeys(db::DbConnection& c, const QString& sql) {
    const QByteArray text = codec::toLatin5(sql);
    // The statement is sent as latin5 bytes. Its whole result is stored on the client, and the
    // keys are then taken from its first column.
    return c.perform(text, db::StatementKind::Read, [&](st_mysql* s) {
        if (mysql_real_query(s, text.constData(), text.size()) != 0) throw db::DbConnection::errorOf(s);
        MYSQL_RES* res = mysql_store_result(s);
        if (!res) throw db::DbConnection::errorOf(s);
        std::vector<qint64> keys;
        keys.reserve(size_t(mysql_num_rows(res)));
        while (MYSQL_ROW row = mysql_fetch_row(res))
            if (row[0]) keys.push_back(std::strtoll(row[0], nullptr, 10));
        mysql_free_result(res);
        return keys;
    });
}

void reopenByKeys(db::DbQuery& query, const QString& sql, std::vector<qint64> keys) {
    db::KeyedReading reading;
    reading.keys = std::move(keys);
    reopenKeyed(query, sql, std::move(reading));
}

SearchKeyStatements searchKeyStatements(const QString& column, MatchMode mode, const QString& value,
                                        const QString& limitText, const QString& index) {
    const QString match = matchText(mode, value, limitText); // LIKE "..." limit N; checks the limit
    // matchText ends in " limit N", so the last occurrence divides the LIKE part from the limit
    // even when the typed value contains the same text.
    const qsizetype at = match.lastIndexOf(QStringLiteral(" limit "));
    // For column sbAd, Icinde, a value that escapes to Ali and limit 50, this is ' WHERE sbAd LIKE
    // "%Ali%" ORDER BY id limit 50'.
    const QString where = QStringLiteral(" WHERE ") + column + QLatin1Char(' ') + match.left(at) +
                          QStringLiteral(" ORDER BY id ") + match.mid(at + 1);
    SearchKeyStatements s;
    // The probe forces the primary key so that rows are examined in id order. ROWS EXAMINED stops
    // the statement after kProbeRows rows, whether or not the limit has been reached.
    s.probe = QStringLiteral("SELECT id FROM yesil_kart FORCE INDEX (PRIMARY)") + where +
              QStringLiteral(" ROWS EXAMINED %1").arg(kProbeRows);
    const QString hint =
        index.isEmpty() ? QString() : QStringLiteral(" FORCE INDEX (%1)").arg(db::quotedIdentifier(index));
    s.byIndex = QStringLiteral("SELECT id FROM yesil_kart") + hint + where;
    return s;
}

QString searchIndex(db::DbConnection& c, const QString& column) {
    // Only an index whose first column is the given column qualifies, and PRIMARY is left out.
    // When several qualify, limit 1 takes one of them.
    return c.scalar(
        QStringLiteral("select index_name from information_schema.statistics where table_schema = "
                       "database() and table_name = 'yesil_kart' and column_name = %1 and "
                       "seq_in_index = 1 and index_name <> 'PRIMARY' limit 1")
            .arg(db::quoted(column)));
}

std::vector<qint64> searchKeys(db::DbConnection& c, const QString& column, MatchMode mode,
                               const QString& value, const QString& limitText) {
    const quint64 limit = parseRecordLimit(limitText);
    // A zero limit returns no keys and makes no call to the server.
    if (limit == 0) return {};
    const SearchKeyStatements s = searchKeyStatements(column, mode, value, limitText, searchIndex(c, column));
    // A value many rows hold reaches the limit early in the register's order: the first rows of
    // the table say so at once.
    std::vector<qint64> keys = readKeys(c, s.probe);
    // With limit 50, a probe that returns 50 ids already holds the first 50 matches in id order.
    // Fewer ids may mean the examined-rows bound cut it short, so the index statement decides.
    if (keys.size() >= limit) return keys;
    // Otherwise the column's index, which holds every value with its row's key, is read: a
    // fraction of reading the rows.
    return readKeys(c, s.byIndex);
}

QString tableCountStatement() {
    return kTableCount;
}

Listing listAllPlan() {
    Listing l;
    l.countSql = kTableCount;
    return l;
}

// A known total is returned as is. A listing without a count statement gives -1, and so does a
// count that does not parse as an integer. Any other count is clipped by fromCount.
qint64 countNow(TDataModule1& dm, const Listing& listing) {
    if (listing.total >= 0) return listing.total;
    if (listing.countSql.isEmpty()) return -1;
    bool ok = false;
    const qint64 n = dm.ZConnection1.scalar(listing.countSql).toLongLong(&ok);
    return ok ? listing.fromCount(n) : -1;
}

RegisterSettings readRegisterSettings(TDataModule1& dm) {
    RegisterSettings s;
    s.kayitLimiti = data::readSetting(dm, data::setting::kayit_limiti);
    s.kayitLimitiSiralama = data::readSetting(dm, data::setting::kayit_limiti_siralama);
    s.ilKodu = data::readSetting(dm, data::setting::TANIM_IL_KODU);
    s.ilceKodu = data::readSetting(dm, data::setting::TANIM_ILCE_KODU);
    return s;
}

void reopen(db::DbQuery& query, const QString& sql) {
    query.close();
    query.setSql(sql);
    query.open();
}

Listing listAll(TDataModule1& dm) {
    reopenKeyed(dm.ZQuery_Yesil_Kart, listAllStatement(),
                keysBy(QStringLiteral("SELECT id FROM yesil_kart ORDER BY id")));
    // The whole-table count is passed along, and it is used only when rows are still unread.
    return opened(dm, kTableCount);
}

Listing listWithLimit(TDataModule1& dm, const QString& limitText, const QString& orderText) {
    limitedListingStatement(limitText, orderText); // checks the limit before anything is stored
    data::writeSetting(dm, data::setting::kayit_limiti, limitText);
    data::writeSetting(dm, data::setting::kayit_limiti_siralama, orderText);
    return listLimited(dm, limitText, orderText);
}

Listing listLimited(TDataModule1& dm, const QString& limitText, const QString& orderText) {
    const QString sql = limitedListingStatement(limitText, orderText); // checks the limit
    const quint64 limit = parseRecordLimit(limitText);
    // The listing's order: the server lists the table in its key's order when told no other.
    const QString keys = QStringLiteral("SELECT id FROM yesil_kart ORDER BY id%1 limit %2")
                             .arg(orderText == kOrderAzalan ? QStringLiteral(" desc") : QString())
                             .arg(limit);
    reopenKeyed(dm.ZQuery_Yesil_Kart, sql, keysBy(keys));
    // The count covers the whole table, so the cap clips it to the limit. A limit above INT64_MAX
    // is held at INT64_MAX, so the signed cap stays non-negative.
    return opened(dm, kTableCount, qint64(std::min<quint64>(limit, quint64(INT64_MAX))));
}

SearchPlan planSearch(const QString& caption, MatchMode mode, const QString& value,
                      const QString& limitText) {
    const auto sql = searchStatement(caption, mode, value, limitText); // checks the limit
    if (!sql)
        throw db::DbError(db::DbErrorKind::InvalidValue,
                          QStringLiteral("Bilinmeyen arama alanı: \"%1\".").arg(caption));
    SearchPlan plan;
    plan.sql = *sql;
    // The column is taken from the entry whose caption matches. An unknown caption has already
    // thrown above.
    for (const auto& f : searchFields())
        if (f.caption == caption) plan.column = f.column;
    plan.mode = mode;
    plan.value = value;
    plan.limitText = limitText;
    return plan;
}

std::vector<qint64> planKeys(db::DbConnection& c, const SearchPlan& plan) {
    return searchKeys(c, plan.column, plan.mode, plan.value, plan.limitText);
}

Listing showSearch(TDataModule1& dm, const SearchPlan& plan, std::vector<qint64> keys) {
    // The whole-table choice ignores the keys passed in and reads every id itself.
    if (plan.wholeTable()) {
        reopenKeyed(dm.ZQuery_Yesil_Kart, plan.sql,
                    keysBy(QStringLiteral("SELECT id FROM yesil_kart ORDER BY id")));
        return opened(dm, kTableCount); // the whole table counts cheaply
    }
    // A search's rows are capped by its limit; their keys are read whole, so the count is exact.
    reopenByKeys(dm.ZQuery_Yesil_Kart, plan.sql, std::move(keys));
    return opened(dm);
}

Listing search(TDataModule1& dm, const QString& caption, MatchMode mode, const QString& value,
               const QString& limitText) {
    const SearchPlan plan = planSearch(caption, mode, value, limitText);
    // The whole-table search skips key reading. Otherwise the keys are read on the data module's
    // own connection before the reopen.
    if (plan.wholeTable()) return showSearch(dm, plan);
    return showSearch(dm, plan, planKeys(dm.ZConnection1, plan));
}

bool loadHistory(TDataModule1& dm) {
    if (!dm.ZQuery_Yesil_Kart.isOpen()) return false;
    // The identity number comes from the register query's current row, so the history follows
    // whichever row is current.
    const QString tc = dm.ZQuery_Yesil_Kart.fieldByName(QStringLiteral("sbTCKimlikNo"))->asString();
    reopen(dm.ZQuery_Yesil_Kart_Basvurular, historyStatement(tc));
    return true;
}

} // namespace ktn::reg
