/*
 * Supports a login against an empty server. It recognises the error that means the database or its
 * users table is missing, creates the tables, and turns a creation failure into text that names
 * the missing right. It also checks the first administrator's entries and adds that user with the
 * Yonetici role.
 */
#include "FirstRun.h"

#include "LoginCheck.h"
#include "data/DataModule.h"
#include "data/Schema.h"

#include <mysqld_error.h>

namespace ktn::login {

bool isEmptyDatabaseError(const db::DbError& error) {
    // Both server codes lead to the same offer: a missing database and a database without the
    // queried table.
    return error.serverCode() == ER_BAD_DB_ERROR || error.serverCode() == ER_NO_SUCH_TABLE;
}

void createTables(const db::ConnectionParams& params) {
    data::initDatabase(params);
}

QString missingRightText(const db::DbError& error, const QString& database) {
    // Every right-specific text ends with the server's own message after a blank line.
    const QString server = QStringLiteral("\n\nSunucunun iletisi: ") + error.message();
    const unsigned code = error.serverCode();
    // The binary-log code is tested before any access-denied code.
    if (code == ER_BINLOG_CREATE_ROUTINE_NEED_SUPER)
        return QStringLiteral(
                   "Değişiklik geçmişinin tetikleyicileri oluşturulamadı: sunucuda ikili günlük "
                   "(log_bin) açık ve veritabanı hesabının SUPER yetkisi yok. Sunucunun ayarlarına "
                   "log_bin_trust_function_creators = 1 eklenmeli (ya da sunucunun yöneticisi "
                   "SET GLOBAL log_bin_trust_function_creators = 1 çalıştırmalı); sonra tablolar "
                   "yeniden oluşturulmalı.") +
               server;
    // This branch must come before the general access-denied branch below, which matches the same
    // codes and would name CREATE instead of TRIGGER. The TRIGGER test ignores letter case.
    if (error.message().contains(QLatin1String("TRIGGER"), Qt::CaseInsensitive) &&
        (code == ER_TABLEACCESS_DENIED_ERROR || code == ER_SPECIFIC_ACCESS_DENIED_ERROR ||
         code == ER_DBACCESS_DENIED_ERROR))
        return QStringLiteral(
                   "Değişiklik geçmişinin tetikleyicileri oluşturulamadı: veritabanı hesabının "
                   "\"%1\" veritabanında TRIGGER yetkisi yok. Sunucunun yöneticisi hesaba bu yetkiyi "
                   "vermeli (GRANT TRIGGER ON `%1`.* TO ...) ya da tablolar yetkili bir hesapla "
                   "\"yesilkart db init\" komutuyla oluşturulmalı. Sunucuda ikili günlük (log_bin) "
                   "açıksa log_bin_trust_function_creators = 1 ayarı da gerekir.")
                   .arg(database) +
               server;
    if (code == ER_DBACCESS_DENIED_ERROR || code == ER_TABLEACCESS_DENIED_ERROR ||
        code == ER_SPECIFIC_ACCESS_DENIED_ERROR)
        return QStringLiteral(
                   "Veritabanı tabloları oluşturulamadı: veritabanı hesabının \"%1\" veritabanında "
                   "CREATE (ve INDEX, TRIGGER) yetkisi yok. Tablolar yönetim hesabıyla oluşturulmalı "
                   "(\"yesilkart db init\").")
                   .arg(database) +
               server;
    // Empty means the failure is not a missing right; tablesCreationErrorText then uses its
    // generic text.
    return {};
}

QString tablesCreationErrorText(const db::DbError& error, const QString& database) {
    const QString right = missingRightText(error, database);
    return right.isEmpty() ? QStringLiteral("Veritabanı tabloları oluşturulamadı.\n\nSunucunun iletisi: ") +
                                 error.message()
                           : right;
}

QString firstAdministratorProblem(const FirstAdministrator& entries) {
    // The blank check comes first, so an all-blank name gets the empty-name text. For example " "
    // fails here, while " ali" passes here and fails on the next check.
    if (entries.loginName.trimmed().isEmpty()) return QStringLiteral("Kullanıcı adı boş olamaz.");
    if (entries.loginName != entries.loginName.trimmed())
        return QStringLiteral("Kullanıcı adı boşlukla başlayamaz ya da bitemez.");
    if (entries.password.isEmpty()) return QStringLiteral("Şifre boş olamaz.");
    // Only the two passwords are compared; the display name is not checked.
    if (entries.password != entries.repeated) return QStringLiteral("İki şifre birbirini tutmuyor.");
    return {};
}

bool addFirstAdministrator(TDataModule1& dm, const FirstAdministrator& entries) {
    // Opens a closed connection before the insert; addUser's false for an existing name is passed
    // back unchanged.
    if (!dm.ZConnection1.isConnected()) dm.ZConnection1.connect();
    return addUser(dm, entries.loginName, entries.name, entries.password, Role::Yonetici);
}

} // namespace ktn::login
