// yesilkart user add LOGIN [NAME]: adds a user of the program; yesilkart user passwd LOGIN: gives
// a user a new password. The password is read from the first line of standard input (never from
// the command line, where other users could see it) and stored as its hash.
#include "CliContext.h"

#include "login/LoginCheck.h"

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

int userCommand(CliContext& ctx, const QStringList& args) {
    if (args.size() == 2 && args[0] == QLatin1String("passwd")) {
        const QString password = readPassword();
        if (!login::setPassword(ctx.dataModule(), args[1], password)) {
            ctx.err() << login::kUnknownUserText << " " << args[1] << "\n";
            return 1;
        }
        ctx.out() << "Şifre değiştirildi: " << args[1] << "\n";
        return 0;
    }
    if (args.size() < 2 || args.size() > 3 || args[0] != QLatin1String("add"))
        throw UsageError{QStringLiteral("user: 'add KULLANICI [AD]' ya da 'passwd KULLANICI' bekleniyor")};
    const QString password = readPassword();
    const QString login = args[1];
    const QString name = args.size() == 3 ? args[2] : login;
    if (!login::addUser(ctx.dataModule(), login, name, password)) {
        ctx.err() << login::kDuplicateLoginText << "\n";
        return 1;
    }
    ctx.out() << "Kullanıcı eklendi: " << login << "\n";
    return 0;
}

RegisterCommand user_(
    {QStringLiteral("user"),
     QStringLiteral("user add KULLANICI [AD] | user passwd KULLANICI   (şifre standart girdiden okunur)"),
     userCommand});

} // namespace
} // namespace ktn::cli
