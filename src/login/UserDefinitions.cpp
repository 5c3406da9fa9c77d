#include "UserDefinitions.h"

#include "base/ConnectionSetup.h"
#include "data/DataModule.h"

namespace ktn::login {

static void reload(TDataModule1& dm, db::DbQuery& q, const QString& sql) {
    base::ensureConnected(dm);
    q.close();
    q.setSql(sql);
    q.open();
}

void loadAllUsers(TDataModule1& dm) {
    reload(dm, dm.ZQuery_Users, kAllUsersSql);
}

void loadDefinitions(TDataModule1& dm) {
    reload(dm, dm.ZQuery_sys_var, kDefinitionsSql);
}

} // namespace ktn::login
