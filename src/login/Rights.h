#pragma once
// Who may do what. Every user of opduser has a role, kept as its Turkish word in the column
// accessright:
//
//   "Yönetici"     everything;
//   "Kullanıcı"    the daily work: the register, lookups, imports, exports, printing, backups;
//   "Salt Okunur"  search, view and print only.
//
// Only an administrator manages users and definitions, saves or repairs the connection settings,
// designs reports, installs an update, restores a backup and reads the access log. A row whose
// accessright is empty (a database from before roles) counts as "Yönetici" until an
// administrator sets it; any other unknown text counts as "Salt Okunur".
//
// The run's session says whose rights apply: the login dialog sets it, the command-line tool sets
// it from --user when that names a program user (otherwise the tool acts as an administrator: it
// holds the database password). Windows disable what the session may not do, with the reason as
// the tooltip; core code refuses it with requireRight().
#include <QString>
#include <QStringList>

class TDataModule1;

namespace ktn::db {
class DbConnection;
}

namespace ktn::login {

enum class Role { Yonetici, Kullanici, SaltOkunur };

enum class Right {
    SearchView,         // search and view records
    Print,              // print a person's documents and the listings
    SaveRecord,         // change, add or delete a register record
    Lookup,             // query the central identity service
    Import,             // import an identity-number list
    Export,             // export the register to a file
    Backup,             // take a backup
    ManageUsers,        // the users and definitions window, users and settings on the command line
    ConnectionSettings, // save or repair the connection settings, create the database's tables
    ReportDesign,       // the report designer
    UpdateInstall,      // install a downloaded update
    Restore,            // restore a backup
    AccessLog,          // read the access log
};

inline const QString kRoleYonetici = QStringLiteral("Yönetici");
inline const QString kRoleKullanici = QStringLiteral("Kullanıcı");
inline const QString kRoleSaltOkunur = QStringLiteral("Salt Okunur");

// The Turkish word stored in accessright and shown in the windows.
QString roleName(Role role);
// The three words, in order, for a choice.
QStringList roleNames();
// The role of an accessright value: empty is "Yönetici" (unset is then true), the three words
// (letter case and blanks around ignored), anything else "Salt Okunur".
Role roleOfStored(const QString& accessright, bool* unset = nullptr);
// The command line's spelling: "yonetici", "kullanici", "salt-okunur" (also the Turkish words);
// false when it is none of them.
bool parseRoleArgument(const QString& text, Role* role);

bool roleMay(Role role, Right right);
// What the right is called in a message ("Rapor tasarımı").
QString rightName(Right right);
// Why a command is not open to the role: the tooltip of a disabled command.
QString reasonText(Right right);
// The message when a command is reached without the right.
QString refusalText(Right right, Role role);

struct Session {
    QString loginName; // empty: nobody has logged in (the tool acting as an administrator)
    Role role = Role::Yonetici;
};
const Session& currentSession();
void setCurrentSession(const Session& session);

// Whether the run's session may.
bool may(Right right);
// Throws db::DbError (kind ReadOnly) with refusalText when the session may not.
void requireRight(Right right);

// The role of a user (the first row of the login name); false when there is none.
bool roleOfUser(db::DbConnection& connection, const QString& loginName, Role* role);
// Sets the role of every row of the login name; false (nothing changed) when there is none.
bool setUserRole(db::DbConnection& connection, const QString& loginName, Role role);
// How many users have no role yet (empty accessright).
int usersWithoutRole(db::DbConnection& connection);
// The administrator's notice at login: "N kullanıcının rolü henüz belirlenmemiş ...", empty for 0.
QString usersWithoutRoleText(int count);

} // namespace ktn::login
