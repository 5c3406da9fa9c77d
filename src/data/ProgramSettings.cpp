#include "ProgramSettings.h"

#include "DataModule.h"
#include "db/DbField.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "login/PasswordHash.h"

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

bool isSecretSetting(const QString& key) {
    return key.trimmed().compare(setting::TANIM_RAPOR_TASARIM_SIFRESI, Qt::CaseInsensitive) == 0;
}

void hashSecretsOnSave(TDataModule1& dm) {
    dm.ZQuery_sys_var.beforePost = [](db::DbQuery& q) {
        const db::DbField* name = q.findField(QStringLiteral("sys_name"));
        db::DbField* value = q.findField(QStringLiteral("sys_value"));
        if (!name || !value || !isSecretSetting(name->asString())) return;
        const QString text = value->asString();
        if (!text.isEmpty() && !login::isPasswordHash(text)) value->setAsString(login::hashPassword(text));
    };
}

bool secretSettingMatches(TDataModule1& dm, const QString& key, const QString& typed) {
    const QString stored = readSetting(dm, key);
    if (stored.isEmpty() || !login::passwordMatches(stored, typed)) return false;
    if (!login::isPasswordHash(stored)) {
        // The password matched; its row is hashed now. Should that write fail, the row stays as it
        // was and the next check tries again: the password is not refused for it.
        try {
            writeSetting(dm, key, typed);
        } catch (const db::DbError&) {
        }
    }
    return true;
}

} // namespace ktn::data
