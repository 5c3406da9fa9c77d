#pragma once
// What the register window does to the shared queries when it lists, searches and changes page;
// the command-line tool runs the same functions.
#include "RecordSearch.h"

#include <QString>

#include <vector>

class TDataModule1;

namespace ktn::db {
class DbConnection;
class DbQuery;
} // namespace ktn::db

namespace ktn::reg {

// Values the register window reads from the settings table when it is created.
struct RegisterSettings {
    QString kayitLimiti;         // kayit_limiti (empty when the key has no row)
    QString kayitLimitiSiralama; // kayit_limiti_siralama
    QString ilKodu;              // TANIM_IL_KODU
    QString ilceKodu;            // TANIM_ILCE_KODU
};
RegisterSettings readRegisterSettings(TDataModule1& dm);

// Close, replace the SQL text, open.
void reopen(db::DbQuery& query, const QString& sql);

// What a listing knows of its number of rows right after it opened.
struct Listing {
    qint64 total = -1; // the number, when every row is already read
    QString countSql;  // otherwise a cheap count over the same rows, to run beside the reading
    qint64 cap = -1;   // the count is at most this (the record limit); -1: no cap
    qint64 fromCount(qint64 counted) const { return cap >= 0 && counted > cap ? cap : counted; }
};
// The count over the whole table.
QString tableCountStatement();
// What the first listing of the window will count, known before it opens.
Listing listAllPlan();
// Runs the listing's count now (tools and tests); -1 when there is nothing cheap to count.
qint64 countNow(TDataModule1& dm, const Listing& listing);

// The keys a statement of one column returns (the register's ids), read whole.
std::vector<qint64> readKeys(db::DbConnection& c, const QString& sql);
// Reopens the query on the statement's rows given by their keys (read beforehand, in the
// listing's order); the rows are then read a page at a time by key.
void reopenByKeys(db::DbQuery& query, const QString& sql, std::vector<qint64> keys);

// The register query's listings below read the rows' keys and the rows a page at a time
// (DbQuery's keyed reading), in the order of the table's key.
// The first listing of the window: every row.
Listing listAll(TDataModule1& dm);
// "&Göster": checks the limit first (a bad one throws and changes nothing), stores the limit and
// the order under kayit_limiti and kayit_limiti_siralama, then lists at most limit rows in the
// chosen order.
Listing listWithLimit(TDataModule1& dm, const QString& limitText, const QString& orderText);
// The same listing without storing anything (the command line's export).
Listing listLimited(TDataModule1& dm, const QString& limitText, const QString& orderText);
// How a column search finds its rows' keys, in the register's order up to the limit: first
// among the first rows of the table (a value many rows hold reaches the limit there), else from
// the column's index (index: its name; empty when the column has none).
struct SearchKeyStatements {
    QString probe;
    QString byIndex;
};
SearchKeyStatements searchKeyStatements(const QString& column, MatchMode mode, const QString& value,
                                        const QString& limitText, const QString& index);
// The name of an index whose first column is the register's column; empty when there is none.
QString searchIndex(db::DbConnection& c, const QString& column);
// The keys of the rows a column search finds, in the register's order, at most limit of them:
// the rows "SELECT * FROM yesil_kart WHERE <column> <matchText>" lists. A bad limit throws.
std::vector<qint64> searchKeys(db::DbConnection& c, const QString& column, MatchMode mode,
                               const QString& value, const QString& limitText);
// A search checked and ready to run: the statement its listing shows, and what finds its keys.
struct SearchPlan {
    QString sql;
    QString column; // empty for "Tüm Kayıtlar" (the whole table, not searched)
    MatchMode mode = MatchMode::Icinde;
    QString value;
    QString limitText;
    bool wholeTable() const { return column.isEmpty(); }
};
// Checks the caption and the limit as search() does (each throws) and changes nothing.
SearchPlan planSearch(const QString& caption, MatchMode mode, const QString& value, const QString& limitText);
// The keys of a column search (searchKeys), on any connection (a session of a worker thread).
std::vector<qint64> planKeys(db::DbConnection& c, const SearchPlan& plan);
// Reopens the register query on a search: the whole table, or the keys planKeys found (read
// beforehand, on another session perhaps), whose rows are then read a page at a time.
Listing showSearch(TDataModule1& dm, const SearchPlan& plan, std::vector<qint64> keys = {});
// "Ara": reopens the register query with the search statement. An unknown caption throws. A
// search's rows are capped by its limit and come soon; they are not counted apart.
Listing search(TDataModule1& dm, const QString& caption, MatchMode mode, const QString& value,
               const QString& limitText);
// The page change: the history of the current register row's person, when the register query is
// open. Returns false when it is closed and nothing was done.
bool loadHistory(TDataModule1& dm);

} // namespace ktn::reg
