// yesilkart user add LOGIN [NAME] [--rol ROL]: adds a user of the program (by default a
// "Kullanıcı"); yesilkart user passwd LOGIN: gives a user a new password; yesilkart user rol LOGIN
// ROL: changes a user's role (ROL: yonetici, kullanici, salt-okunur). The password is read from
// the first line of standard input (never from the command line, where other users could see it)
// and stored as its hash. Managing users is an administrator's work.
#include "CliContext.h"

#include "data/DataModule.h"
#include "login/LoginCheck.h"
#include "login/Rights.h"

#include <QFile>

namespace ktn::cli {
namespace {

QString readPassword() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw UsageError{QStringLiteral("user: standart girdi okunamadı")};
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    if (password.isEmpty()) throw UsageError{QStringLiteral("user: şifre (girdinin ilk satırı) boş")};
    return password;
}

const QString kUsage = QStringLiteral(
    "user: 'add KULLANICI [AD] [--rol yonetici|kullanici|salt-okunur]', 'passwd KULLANICI' ya da "
    "'rol KULLANICI ROL' bekleniyor");

login::Role roleArgument(const QString& text) {
    login::Role role;
    if (!login::parseRoleArgument(text, &role))
        throw UsageError{QStringLiteral("user: rol 'yonetici', 'kullanici' ya da 'salt-okunur' olmalı: ") +
                         text};
    return role;
}

int userCommand(CliContext& ctx, const QStringList& given) {
    QStringList args = given;
    login::Role role = login::Role::Kullanici;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rol")); at >= 0) {
        if (at + 1 >= args.size()) throw UsageError{kUsage};
        role = roleArgument(args[at + 1]);
        args.remove(at, 2);
    }
    const bool rol = args.size() == 3 && args[0] == QLatin1String("rol") && given.size() == 3;
    const bool passwd = args.size() == 2 && args[0] == QLatin1String("passwd") && given.size() == 2;
    const bool add = args.size() >= 2 && args.size() <= 3 && args[0] == QLatin1String("add");
    if (!rol && !passwd && !add) throw UsageError{kUsage};
    const login::Role newRole = rol ? roleArgument(args[2]) : role;
    TDataModule1& dm = ctx.dataModule();
    login::requireRight(login::Right::ManageUsers);
    if (rol) {
        if (!login::setUserRole(dm.ZConnection1, args[1], newRole)) {
            ctx.err() << login::kUnknownUserText << " " << args[1] << "\n";
            return 1;
        }
        ctx.out() << "Rol değiştirildi: " << args[1] << " " << login::roleName(newRole) << "\n";
        return 0;
    }
    if (passwd) {
        const QString password = readPassword();
        if (!login::setPassword(dm, args[1], password)) {
            ctx.err() << login::kUnknownUserText << " " << args[1] << "\n";
            return 1;
        }
        ctx.out() << "Şifre değiştirildi: " << args[1] << "\n";
        return 0;
    }
    const QString password = readPassword();
    const QString login = args[1];
    const QString name = args.size() == 3 ? args[2] : login;
    if (!login::addUser(dm, login, name, password, role)) {
        ctx.err() << login::kDuplicateLoginText << "\n";
        return 1;
    }
    ctx.out() << "Kullanıcı eklendi: " << login << " (" << login::roleName(role) << ")\n";
    return 0;
}

RegisterCommand
    user_({QStringLiteral("user"),
           QStringLiteral(
               "user add KULLANICI [AD] [--rol yonetici|kullanici|salt-okunur] | user passwd KULLANICI | "
               "user rol KULLANICI ROL   (şifre standart girdiden okunur)"),
           userCommand});

} // namespace
} // namespace ktn::cli
