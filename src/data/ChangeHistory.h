#pragma once
// The change history of the register's rows (table degisiklik_gecmisi).
//
// Three triggers on yesil_kart write it, in the statement that inserts, changes or deletes the
// row, so that whoever writes a register row (the register window, the identity lookup, the
// import, a print command, "Yeni Başvuru Aç", the command line) leaves its history in the same
// transaction, and a write that fails leaves none. Each write is one history row: "Ekleme";
// "Değişiklik" with each field whose value changed, its old and its new value; "Silme" with each
// filled field and the value it had (column alanlar, a JSON list of [field, old, new]). The
// acting user comes from the session variable @kestane_kullanici, which attachChangeHistory sets
// on every session of the connection; a session without it (a tool of the server) is recorded
// with its database account. attachChangeHistory also has the connection's saves through a
// query name the columns they set, so that the trigger compares only those.
#include "db/DbConnection.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace ktn::data {

inline constexpr const char* kChangeHistoryTable = "degisiklik_gecmisi";

// The text shown when the database has no history table (or not its triggers).
QString changeHistoryMissingText();

// The statements that create the triggers, in order (each a complete CREATE TRIGGER).
QStringList changeHistoryTriggerStatements();
// Creates the triggers that are missing and replaces those whose text differs from this
// program's (the history table must be there); returns their names.
QStringList createMissingHistoryTriggers(db::DbConnection& connection);

// Whether the connected database has the history table and its three triggers.
bool changeHistoryInstalled(db::DbConnection& connection);

// Records `user` as the one acting on every session of the connection and checks once that the
// history is installed. Returns changeHistoryMissingText() when it is not (saves then go on
// without history), otherwise an empty text. The connection must be open.
QString attachChangeHistory(db::DbConnection& connection, const QString& user);

// The user the command line acts as when none is given: the system's login name.
QString systemUserName();

// One field of a history row (an insert, and a delete, also has one entry without a field).
struct HistoryEntry {
    QString time; // dd.MM.yyyy HH:mm:ss
    QString user;
    QString tcKimlikNo;
    qint64 rowId = 0;
    QString kind;  // "Ekleme", "Değişiklik", "Silme"
    QString field; // the column's name; empty on the row of an insert or a delete
    QString oldValue;
    QString newValue;
};

// The field's label as the register shows it (the column's name when it has none).
QString historyFieldLabel(const QString& field);

// The history of one register row, oldest first.
std::vector<HistoryEntry> historyOfRow(db::DbConnection& connection, qint64 rowId);
// The history of an identity number: of every row that holds or held it, oldest first.
std::vector<HistoryEntry> historyOfNumber(db::DbConnection& connection, const QString& tcKimlikNo);

// True for the server's "no such table" error (a database without the history table).
bool isMissingTableError(const db::DbError& error);

} // namespace ktn::data
