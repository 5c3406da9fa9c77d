#include "UserDefinitions.h"

#include "Rights.h"
#include "base/ConnectionSetup.h"
#include "data/DataModule.h"
#include "db/DbField.h"

namespace ktn::login {

static void reload(TDataModule1& dm, db::DbQuery& q, const QString& sql) {
    base::ensureConnected(dm);
    q.close();
    q.setSql(sql);
    q.open();
}

void loadAllUsers(TDataModule1& dm) {
    // A user added in the grid without a role is a "Kullanıcı", not an administrator (an empty
    // role is read as "Yönetici" for the rows of a database from before roles).
    dm.ZQuery_Users.beforePost = [](db::DbQuery& q) {
        if (q.state() != db::DbQuery::State::Insert) return;
        db::DbField* role = q.fieldByName(QStringLiteral("accessright"));
        if (role->asString().trimmed().isEmpty()) role->setAsString(roleName(Role::Kullanici));
    };
    reload(dm, dm.ZQuery_Users, kAllUsersSql);
}

void loadDefinitions(TDataModule1& dm) {
    reload(dm, dm.ZQuery_sys_var, kDefinitionsSql);
}

} // namespace ktn::login
