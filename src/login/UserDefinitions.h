#pragma once
// What the users and definitions window shows: every user of opduser, and the program
// definitions, the sys_var rows whose key contains "TANIM".
#include <QString>

class TDataModule1;

namespace ktn::login {

inline const QString kAllUsersSql = QStringLiteral("Select * from opduser");
inline const QString kDefinitionsSql =
    QStringLiteral("Select * from sys_var where sys_name like \"%TANIM%\"");

// Closes ZQuery_Users, sets its statement to kAllUsersSql and opens it (the connection first when
// it is closed); from then on a user added without a role gets "Kullanıcı". Errors throw DbError.
void loadAllUsers(TDataModule1& dm);
// The same for ZQuery_sys_var and kDefinitionsSql.
void loadDefinitions(TDataModule1& dm);

} // namespace ktn::login
