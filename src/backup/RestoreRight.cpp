/*
 * Checks an administrator's login before a restore. It reads the connection settings from the
 * settings file and connects with a ten-second timeout. It looks up the name and password, then
 * tests the role against the Restore right. It returns empty text to allow the restore, and
 * Turkish refusal text otherwise.
 */
#include "RestoreRight.h"

#include "db/DbConnection.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "login/LoginCheck.h"
#include "login/Rights.h"
#include "settings/SettingsFile.h"

namespace ktn::backup {

QString restoreRefusal(const QString& settingsPath, const QString& loginName, const QString& password) {
    if (loginName.isEmpty())
        return QStringLiteral("Yedekten dönmek için bir yönetici girişi gerekir; işlem yapılmadı.");
    login::Role role = login::Role::SaltOkunur;
    try {
        db::DbConnection c;
        c.setParams(
            settings::connectionParams(settings::readConnectionSettings(ini::ProfileFile(settingsPath))));
        c.setConnectTimeout(10);
        c.connect();
        const bool known = login::verifiedRole(c, loginName, password, &role);
        c.disconnect();
        if (!known) return QStringLiteral("Kullanıcı adı ya da şifre yanlış; yedekten dönülmedi.");
    } catch (const db::DbError& e) {
        return QStringLiteral("Yönetici girişi denetlenemedi; yedekten dönülmedi: ") + e.message();
    }
    // A known user whose role lacks Restore gets login::refusalText's wording; only a user who
    // passes both checks reaches the empty return.
    if (!login::roleMay(role, login::Right::Restore)) return login::refusalText(login::Right::Restore, role);
    return {};
}

} // namespace ktn::backup
