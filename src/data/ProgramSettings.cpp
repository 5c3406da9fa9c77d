#include "ProgramSettings.h"

#include "DataModule.h"
#include "db/SqlText.h"

namespace ktn::data {

QString settingStatement(const QString& key) {
    return QStringLiteral("Select * from sys_var where sys_name = ") + db::quoted(key);
}

QString definitionsStatement() {
    return QStringLiteral("Select * from sys_var where sys_name like \"%TANIM%\"");
}

static void openSetting(TDataModule1& dm, const QString& key) {
    auto& q = dm.ZQuery_sys_var;
    q.close();
    q.setSql(settingStatement(key));
    q.open();
}

QString readSetting(TDataModule1& dm, const QString& key) {
    openSetting(dm, key);
    return dm.ZQuery_sys_var.fieldByName(QStringLiteral("sys_value"))->asString();
}

void writeSetting(TDataModule1& dm, const QString& key, const QString& value) {
    openSetting(dm, key);
    auto& q = dm.ZQuery_sys_var;
    try {
        q.edit();
        q.fieldByName(QStringLiteral("sys_value"))->setAsString(value);
        q.post();
    } catch (...) {
        // Leave the shared query as it was found, not half way through an insert.
        q.cancel();
        throw;
    }
}

} // namespace ktn::data
