#pragma once
// The login dialog's questions on an empty server (login/FirstRun.h holds the rules).
#include "db/DbError.h"

#include <QString>

class QWidget;
class TDataModule1;

namespace ktn::login {

// Called with the error of a login. When it says the database or its tables are missing, asks
// whether to create them, creates them, and asks for the first administrator (login name, name,
// password twice); returns true then (whatever was answered), with the new administrator's login
// name in addedLogin when one was added. Returns false, asking nothing, for any other error.
bool offerFirstRun(QWidget* parent, TDataModule1& dm, const db::DbError& error, QString* addedLogin);

} // namespace ktn::login
