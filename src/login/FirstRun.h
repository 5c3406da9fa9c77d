#pragma once
// The first run on an empty server: a login that finds the database missing, or without its
// users table, offers to create the tables and then to add the first administrator, so that a
// directorate with a fresh server needs no SQL by hand. `yesilkart db init` and
// `yesilkart user add` remain the scripted way.
#include "db/DbConnection.h"
#include "db/DbError.h"

#include <QString>

class TDataModule1;

namespace ktn::login {

inline const QString kNoTablesQuestion = QStringLiteral("Veritabanı tabloları bulunamadı. Oluşturulsun mu?");
inline const QString kFirstAdministratorCaption = QStringLiteral("İlk Yönetici");

// True for the failure of a login against a server where the database does not exist (1049) or
// holds no users table (1146).
bool isEmptyDatabaseError(const db::DbError& error);

// Creates the database, its tables, the history triggers and the seed rows, as `yesilkart db init`
// does. Throws db::DbError; tablesCreationErrorText turns it into the text to show.
void createTables(const db::ConnectionParams& params);

// The text for a failure of creating the tables. Where the account lacks a right the text names
// it: the TRIGGER right for the history triggers, and on a server with binary logging the server
// setting log_bin_trust_function_creators; CREATE for the database and its tables.
QString tablesCreationErrorText(const db::DbError& error, const QString& database);
// The same text when the failure is a missing right; empty for any other failure.
QString missingRightText(const db::DbError& error, const QString& database);

struct FirstAdministrator {
    QString loginName;
    QString name;
    QString password;
    QString repeated;
};

// Empty when the entries can make the first administrator; otherwise what is wrong, in Turkish.
QString firstAdministratorProblem(const FirstAdministrator& entries);

// Adds the administrator with the hash of the password (login::addUser) on the data module's
// connection, opening it when closed. False when the login name is there already.
bool addFirstAdministrator(TDataModule1& dm, const FirstAdministrator& entries);

} // namespace ktn::login
