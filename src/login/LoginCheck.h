#pragma once
// The login check against the users table opduser, shared by the login dialog and the tools.
#include "Rights.h"

#include <QString>

class TDataModule1;

namespace ktn::login {

inline const QString kWrongPasswordText = QStringLiteral("Yanlış şifre girdiniz, kapatılacak!!!");
inline const QString kUnknownUserText = QStringLiteral("Böyle bir Kullanıcı yok!");
inline const QString kAmbiguousUserText = QStringLiteral(
    "Bu kullanıcı adıyla birden çok kayıt var; giriş yapılamaz. Sistem yöneticisine başvurun.");
inline const QString kDuplicateLoginText = QStringLiteral("Bu kullanıcı adı zaten var.");

// "Select * from opduser where loginname=\"NAME\"", the name escaped inside the literal so that
// the lookup finds exactly the rows whose loginname equals the typed text.
QString userLookupStatement(const QString& loginName);

enum class LoginOutcome {
    Accepted,      // the password matched
    WrongPassword, // the user exists, the password did not match: the program ends
    UnknownUser,   // no such login name: the user may try again
    Ambiguous,     // the name is there more than once (a database from before it was unique)
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::UnknownUser;
    // Set when the password matched a plain-text row but storing its hash failed; the login
    // stands, and the window shows this text.
    QString rehashError;
    // Set when the database keeps no change history (the table is missing): the window says so.
    QString historyNotice;
    // The user's role (accessright; empty counts as "Yönetici"), kept as the run's session.
    Role role = Role::Yonetici;
    // For an administrator: how many users have no role yet (usersWithoutRoleText), else empty.
    QString roleNotice;
};

// Looks the login name up through ZQuery_Users (opening the connection first when it is closed)
// and compares the first row's password with the typed one. A plain-text password that matches
// is replaced by its hash. Database failures throw DbError; ZQuery_Users stays on the lookup's
// rows. An accepted login becomes the run's session (Rights.h).
LoginResult checkLogin(TDataModule1& dm, const QString& loginName, const QString& password);

// The role of the login name and password when they would log in (exactly one row, the password
// matching), without logging in or changing anything; false otherwise. The check at login asks it
// before it offers an update, whose installation is an administrator's; the backup utility asks
// it before a restore.
bool verifiedRole(db::DbConnection& connection, const QString& loginName, const QString& password,
                  Role* role);

// The login action as the dialog runs it: reads the connection keys from the file
// EXE_YOLU + "Ayarlar\KTN-WIN32.INI", configures the connection with them, then checks.
LoginResult login(TDataModule1& dm, const QString& exeYolu, const QString& loginName,
                  const QString& password);

// The settings file the login reads: exeYolu + "Ayarlar\KTN-WIN32.INI", joined as plain text.
QString loginSettingsPath(const QString& exeYolu);
// Reads the connection keys from the login's settings file, keeps them program-wide and
// configures the data module's connection with them (left closed).
void configureFromSettings(TDataModule1& dm, const QString& exeYolu);

// The automatic login of the workstation: on exactly when AUTO_LOGIN is "Y".
struct AutoLogin {
    bool on = false;
    QString user;
    QString password;
};
AutoLogin readAutoLogin(const QString& exeYolu);

// Adds a user with the hash of the password; false (nothing changed) when the login name exists,
// compared as it is stored (the column's length), also when another process adds it at the
// same moment (the unique index).
bool addUser(TDataModule1& dm, const QString& loginName, const QString& name, const QString& password,
             Role role = Role::Kullanici);
// Stores the hash of a new password in every row of the login name; false (nothing changed)
// when there is no such user.
bool setPassword(TDataModule1& dm, const QString& loginName, const QString& password);

} // namespace ktn::login
