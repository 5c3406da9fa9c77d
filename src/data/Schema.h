#pragma once
// Creating the register's database: the schema script and its seed rows.
#include "db/DbConnection.h"

#include <QStringList>

namespace ktn::data {

// The statements of schema.sql, in order.
QStringList schemaStatements();

struct InitReport {
    bool databaseCreated = false;
    QStringList tablesCreated;
    int settingsAdded = 0;
    // The triggers that write the change history, when they were missing or out of date.
    QStringList triggersCreated;
    // Why the server refused them (binary logging, no SUPER): the rest of the init is done, and
    // the register's writes go without history until they are made.
    QString triggersRefused;
    // An older database gets the unique index on opduser.loginname; when login names are there
    // more than once it is left for the administrator, and these are the names.
    bool uniqueLoginAdded = false;
    QStringList duplicateLogins;
    // An older register gets the index on yesil_kart.sbTCKimlikNo.
    bool tcKimlikIndexAdded = false;
    // An older register gets an index on each searched column of yesil_kart: these columns.
    QStringList searchIndexesAdded;
};

// Creates the database named in params (latin5) when missing, then every missing table and the
// missing seed rows, then the history's triggers. What exists is left as it is. Throws DbError.
InitReport initDatabase(const db::ConnectionParams& params);

} // namespace ktn::data
