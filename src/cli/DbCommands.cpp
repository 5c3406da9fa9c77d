// yesilkart db init; yesilkart db check; yesilkart setting get KEY; yesilkart setting set KEY VALUE
#include "CliContext.h"

#include "data/DataModule.h"
#include "data/DatabaseCheck.h"
#include "data/ProgramSettings.h"
#include "data/Schema.h"
#include "db/DbQuery.h"
#include "ini/ProfileFile.h"
#include "login/FirstRun.h"
#include "login/Rights.h"
#include "settings/SettingsFile.h"

namespace ktn::cli {
namespace {

// The check and repair of the connection settings dialog's "&Düzelt": each repaired table on a
// line of its own, then "Kontrol Başarılı.".
int dbCheck(CliContext& ctx) {
    // The data module is opened before the right is checked, because the run's role comes from the
    // connection's user.
    TDataModule1& dm = ctx.dataModule();
    login::requireRight(login::Right::ConnectionSettings);
    db::DbQuery q(QStringLiteral("ZQuery1"), &dm.ZConnection1);
    data::CheckObserver observer;
    // Each repaired table is flushed at once, so the output shows it while the check is still
    // running.
    observer.repairing = [&](const QString& table) {
        ctx.out() << "Onarılan tablo: " << table << "\n";
        ctx.out().flush();
    };
    data::checkAndRepairTables(q, observer);
    ctx.out() << data::kCheckDoneText << "\n";
    return 0;
}

// Each subcommand must be the only argument; "db check extra" or a bare "db" is a usage error.
int dbCommand(CliContext& ctx, const QStringList& args) {
    const bool check = args == QStringList{QStringLiteral("check")};
    if (!check && args != QStringList{QStringLiteral("init")})
        throw UsageError{QStringLiteral("db: 'init' ya da 'check' bekleniyor")};
    // Both subcommands check the settings file before doing anything else.
    settings::checkSettingsFile(ctx.settingsPath());
    if (check) return dbCheck(ctx);
    // The init command reads the settings and connects itself instead of using dataModule(), so
    // the database named in them does not have to exist yet; initDatabase may create it.
    const auto s = settings::readConnectionSettings(ini::ProfileFile(ctx.settingsPath()));
    const db::ConnectionParams p = settings::connectionParams(s);
    data::InitReport report;
    try {
        report = data::initDatabase(p);
    } catch (const db::DbError& e) {
        // A missing right is named with the server setting it needs, as the login's first run does.
        const QString right = login::missingRightText(e, p.database);
        // Errors other than a missing right are passed on to the tool's own handling.
        if (right.isEmpty()) throw;
        ctx.err() << right << "\n";
        return 1;
    }
    if (report.databaseCreated) ctx.out() << "Veritabanı oluşturuldu: " << p.database << "\n";
    if (!report.tablesCreated.isEmpty())
        ctx.out() << "Oluşturulan tablolar: " << report.tablesCreated.join(QStringLiteral(", ")) << "\n";
    if (report.settingsAdded > 0) ctx.out() << "Eklenen program ayarları: " << report.settingsAdded << "\n";
    if (!report.triggersCreated.isEmpty())
        ctx.out() << "Değişiklik geçmişi tetikleyicileri oluşturuldu: "
                  << report.triggersCreated.join(QStringLiteral(", ")) << "\n";
    if (report.uniqueLoginAdded) ctx.out() << "Kullanıcı adları tekil yapıldı (opduser.loginname).\n";
    if (report.tcKimlikIndexAdded) ctx.out() << "TC Kimlik No dizini eklendi (yesil_kart.sbTCKimlikNo).\n";
    if (!report.searchIndexesAdded.isEmpty())
        ctx.out() << "Arama dizinleri eklendi (yesil_kart): "
                  << report.searchIndexesAdded.join(QStringLiteral(", ")) << "\n";
    // Duplicate logins are only reported; they do not change the exit code, since the rest of the
    // init has already been done.
    if (!report.duplicateLogins.isEmpty()) {
        ctx.err() << "Bu kullanıcı adlarıyla birden çok kayıt var: "
                  << report.duplicateLogins.join(QStringLiteral(", "))
                  << "\nFazla kayıtlar silindikten sonra 'yesilkart db init' yeniden çalıştırılmalı; "
                     "kullanıcı adları "
                     "o zaman tekil yapılır. Bu kullanıcılar o zamana dek giriş yapamaz.\n";
    }
    // Standard output is flushed first, so the earlier lines appear before the refusal on the
    // error stream; the run then exits with 1.
    if (!report.triggersRefused.isEmpty()) {
        ctx.out().flush();
        ctx.err() << report.triggersRefused << "\n";
        return 1;
    }
    // "No changes made" is printed only when every created or added part of the report is empty.
    // Duplicate logins are not among them.
    if (!report.databaseCreated && report.tablesCreated.isEmpty() && report.settingsAdded == 0 &&
        !report.uniqueLoginAdded && !report.tcKimlikIndexAdded && report.searchIndexesAdded.isEmpty() &&
        report.triggersCreated.isEmpty())
        ctx.out() << "Veritabanı hazır; değişiklik yapılmadı: " << p.database << "\n";
    else
        ctx.out() << "Veritabanı hazır: " << p.database << "\n";
    return 0;
}

// Reading a setting needs only a connection; writing one also needs the ManageUsers right. Any
// other form of arguments is a usage error.
int settingCommand(CliContext& ctx, const QStringList& args) {
    if (args.size() == 2 && args[0] == QLatin1String("get")) {
        ctx.out() << data::readSetting(ctx.dataModule(), args[1]) << "\n";
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("set")) {
        TDataModule1& dm = ctx.dataModule();
        login::requireRight(login::Right::ManageUsers);
        data::writeSetting(dm, args[1], args[2]);
        return 0;
    }
    throw UsageError{QStringLiteral("setting: 'get ANAHTAR' ya da 'set ANAHTAR DEĞER' bekleniyor")};
}

// Each registration runs before main and adds one first word to the tool's command list.
RegisterCommand db_({QStringLiteral("db"), QStringLiteral("db init | db check"), dbCommand});
RegisterCommand setting_({QStringLiteral("setting"),
                          QStringLiteral("setting get ANAHTAR | setting set ANAHTAR DEĞER"), settingCommand});

} // namespace
} // namespace ktn::cli
