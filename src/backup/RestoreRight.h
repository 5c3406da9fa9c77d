#pragma once
// A restore replaces the whole database: only an administrator of the register may start it. The
// utility logs on to no server for its work, so before a restore it asks for an administrator's
// login name and password (the window in two boxes, the command line with --user and the password
// on standard input) and checks them against the users table of the database the settings file
// names, before the server is stopped.
#include <QString>

namespace ktn::backup {

inline const QString kRestoreLoginCaption = QStringLiteral("Yönetici Girişi");
inline const QString kRestoreLoginName = QStringLiteral("Yedekten dönmek için yönetici kullanıcı adı:");
inline const QString kRestoreLoginPassword = QStringLiteral("Şifre:");

// Empty when the login name and password are those of one user whose role is "Yönetici";
// otherwise why the restore may not start (Turkish). The connection is made from the settings
// file and closed again.
QString restoreRefusal(const QString& settingsPath, const QString& loginName, const QString& password);

} // namespace ktn::backup
