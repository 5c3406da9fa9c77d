/*
 * Turns a login error that reports a missing database or missing tables into a guided setup. After
 * a yes, createTables builds the tables from the current connection's parameters. askAdministrator
 * then collects the first administrator, whom addFirstAdministrator stores. Every outcome after
 * the first check returns true.
 */
#include "FirstRunPrompt.h"

#include "data/DataModule.h"
#include "login/FirstRun.h"
#include "ui/MessageBoxes.h"

namespace ktn::login {

namespace {

// The first administrator's entries, asked again after a wrong one; nothing when cancelled.
std::optional<FirstAdministrator> askAdministrator(QWidget* parent) {
    // The login name and name carry over between rounds and are offered as defaults after a
    // rejected entry; both passwords are asked blank each time.
    FirstAdministrator a;
    const QString& caption = kFirstAdministratorCaption;
    for (;;) {
        const auto login =
            ktn::ui::askText(parent, caption, QStringLiteral("Yöneticinin kullanıcı adı:"), a.loginName);
        // Cancelling any of the four questions abandons the whole entry.
        if (!login) return std::nullopt;
        a.loginName = *login;
        const auto name =
            ktn::ui::askText(parent, caption, QStringLiteral("Yöneticinin adı soyadı:"), a.name);
        if (!name) return std::nullopt;
        a.name = *name;
        const auto password = ktn::ui::askText(parent, caption, QStringLiteral("Şifre:"), {}, true);
        if (!password) return std::nullopt;
        a.password = *password;
        const auto repeated = ktn::ui::askText(parent, caption, QStringLiteral("Şifre (tekrar):"), {}, true);
        if (!repeated) return std::nullopt;
        a.repeated = *repeated;
        const QString problem = firstAdministratorProblem(a);
        // An empty text from firstAdministratorProblem means the entries are accepted.
        if (problem.isEmpty()) return a;
        ktn::ui::showError(parent, problem, caption);
    }
}

} // namespace

bool offerFirstRun(QWidget* parent, TDataModule1& dm, const db::DbError& error, QString* addedLogin) {
    if (!isEmptyDatabaseError(error)) return false;
    // Declining returns true with nothing created.
    if (!ktn::ui::askYesNo(parent, kNoTablesQuestion)) return true;
    const db::ConnectionParams params = dm.ZConnection1.params();
    try {
        createTables(params);
    } catch (const db::DbError& e) {
        ktn::ui::showError(parent, tablesCreationErrorText(e, params.database));
        return true;
    }
    const QString later =
        QStringLiteral("Yönetici eklenmedi. Bir kullanıcı \"yesilkart user add\" komutuyla eklenebilir.");
    for (;;) {
        const auto administrator = askAdministrator(parent);
        if (!administrator) {
            ktn::ui::showMessage(parent, QStringLiteral("Tablolar oluşturuldu. ") + later);
            return true;
        }
        try {
            // A false result means the login name is taken; the questions then start over from a
            // fresh entry.
            if (!addFirstAdministrator(dm, *administrator)) {
                ktn::ui::showError(parent, QStringLiteral("Bu kullanıcı adı zaten var."),
                                   kFirstAdministratorCaption);
                continue;
            }
        } catch (const db::DbError& e) {
            // The tables exist by now, so the message points to the command line for adding a user
            // later.
            ktn::ui::showError(parent, QStringLiteral("Yönetici eklenemedi: ") + e.message() +
                                           QStringLiteral("\n") + later);
            return true;
        }
        // addedLogin may be null, and it is written only after the administrator was stored.
        if (addedLogin) *addedLogin = administrator->loginName;
        ktn::ui::showMessage(
            parent, QStringLiteral("Tablolar oluşturuldu ve yönetici eklendi. Şimdi \"%1\" kullanıcı "
                                   "adı ve şifresiyle giriş yapabilirsiniz.")
                        .arg(administrator->loginName));
        return true;
    }
}

} // namespace ktn::login
