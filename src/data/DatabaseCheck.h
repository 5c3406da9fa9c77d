#pragma once
// The check and repair of every table of a database, run by the connection settings dialog's
// "&Düzelt" and by `yesilkart db check`.
#include <QString>
#include <QStringList>

#include <functional>

namespace ktn::db {
class DbQuery;
}

namespace ktn::data {

inline const QString kCheckQuestion = QStringLiteral("Veritabanı kontrol edilsin mi ?");
inline const QString kCheckDoneText = QStringLiteral("Kontrol Başarılı.");

struct CheckObserver {
    // After "show tables": the number of tables that will be checked.
    std::function<void(int total)> started;
    // Before table number i (from 1) is checked; the window repaints here.
    std::function<void(int i, const QString& table)> checking;
    // A damaged table, before it is repaired.
    std::function<void(const QString& table)> repairing;
};

// "check table `name`" / "repair table `name`": the name as a quoted identifier, so that a
// blank, a reserved word or a backtick in it cannot change the statement.
QString checkTableStatement(const QString& table);
QString repairTableStatement(const QString& table);

// Runs "show tables" through the query (its connection must be open) and checks each table in the
// server's order; a table is damaged when a row of its check has msg_type "error", and is then
// repaired. Returns the repaired tables in order. A statement that fails throws DbError and stops
// the check there; so does a table the server could not check ("Operation failed") and a repair
// that did not end with "OK" (its message keeps the server's reasons of the check and the
// repair). The query is left closed.
QStringList checkAndRepairTables(db::DbQuery& query, const CheckObserver& observer = {});

} // namespace ktn::data
