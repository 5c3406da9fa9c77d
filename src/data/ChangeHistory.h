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

// What a save of a register row fails with while the triggers are there but the history table is
// not (the server's error 1146 carries it); at most 128 characters, without quotes or backslashes
// (the server shows a trigger's text with the escapes of its literals undone, and the text is
// compared to find triggers of another text).
inline const QString kNoTableSignalText =
    QStringLiteral("Değişiklik geçmişi tablosu (degisiklik_gecmisi) yok; kayıt kaydedilmedi. Tabloyu "
                   "yesilkart db init komutu oluşturur.");

// The texts said at login and by the command line: a database without the history table and its
// triggers (an older one: saves go on without history); a history table dropped while the
// triggers stayed (saves of register rows fail); triggers missing or of another text, e.g. after
// an init that stopped half-way (those writes go without history).
QString changeHistoryMissingText();
QString changeHistoryTableDroppedText();
QString changeHistoryTriggersMissingText(const QStringList& triggers);
// "db init" on a server with binary logging, for an account without SUPER while
// log_bin_trust_function_creators is 0 (the server's error 1419).
QString triggerNeedsSuperText(const QString& serverMessage);

// The statements that create the triggers, in order (each a complete CREATE TRIGGER).
QStringList changeHistoryTriggerStatements();
// Creates the triggers that are missing and replaces those whose text differs from this
// program's (the history table must be there), each replacement in one step; returns their
// names. Throws DbError; on a server that refuses triggers for want of SUPER under binary
// logging its text is triggerNeedsSuperText().
QStringList createMissingHistoryTriggers(db::DbConnection& connection);

struct HistoryState {
    bool table = false;          // degisiklik_gecmisi is there
    bool triggersVisible = true; // false: the account may not see triggers (no TRIGGER right)
    QStringList triggersAmiss;   // the program's triggers missing or of another text
};
// The history table and the three triggers with their current text (information_schema).
HistoryState changeHistoryState(db::DbConnection& connection);
// Whether the connected database has the history table and its three triggers of this text.
bool changeHistoryInstalled(db::DbConnection& connection);

// Records `user` as the one acting on every session of the connection and checks once that the
// history is installed (the table and the three triggers of this program's text, where the
// account may see triggers). Returns the text that says what is amiss (above), otherwise an
// empty text. The connection must be open.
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
