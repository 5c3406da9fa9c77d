/*
 * Checks logins against the opduser table and manages its users through the data module's
 * ZQuery_Users. login reads the connection settings, configures the connection and runs
 * checkLogin. checkLogin looks the name up, verifies the password, sets the session, attaches
 * change history and upgrades a plain-text password to a hash. addUser and setPassword reuse the
 * same lookup query and write through it, so each call leaves ZQuery_Users on the rows of the last
 * name looked up. verifiedRole asks the same questions through scalar queries without touching the
 * session or the rows.
 */
#include "LoginCheck.h"

#include "PasswordHash.h"
#include "base/ConnectionSetup.h"
#include "base/ProgramState.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

namespace ktn::login {

namespace {
// Names longer than this are cut before both lookup and insert, so the lookup finds what the
// insert would store.
constexpr int kLoginNameLength = 250; // opduser.loginname
// MySQL's server code for a duplicate entry in a unique index.
constexpr unsigned kDuplicateKey = 1062;
} // namespace

QString userLookupStatement(const QString& loginName) {
    return QStringLiteral("Select * from opduser where loginname=") + db::quoted(loginName);
}

// Every other field keeps its default: role Yonetici and empty texts.
static LoginResult outcomeOnly(LoginOutcome outcome) {
    LoginResult r;
    r.outcome = outcome;
    return r;
}

static void openLookup(TDataModule1& dm, const QString& loginName) {
    base::ensureConnected(dm);
    auto& q = dm.ZQuery_Users;
    // Closing before setSql lets the query reopen with the new statement; the caller then reads
    // the rows of this name.
    q.close();
    q.setSql(userLookupStatement(loginName));
    q.open();
}

LoginResult checkLogin(TDataModule1& dm, const QString& loginName, const QString& password) {
    openLookup(dm, loginName);
    auto& q = dm.ZQuery_Users;
    if (q.isEmpty()) return outcomeOnly(LoginOutcome::UnknownUser);
    // Two rows of one name: neither is taken by chance.
    if (q.recordCount() > 1) return outcomeOnly(LoginOutcome::Ambiguous);
    // After first() the single row is current; the fields below read it and edit() below updates
    // it.
    q.first();
    const QString stored = q.fieldByName(QStringLiteral("password"))->asString();
    if (!passwordMatches(stored, password)) return outcomeOnly(LoginOutcome::WrongPassword);

    LoginResult result = outcomeOnly(LoginOutcome::Accepted);
    // The name as the row stores it, not the typed text, goes into the session and the change
    // history.
    const QString storedLogin = q.fieldByName(QStringLiteral("loginname"))->asString();
    result.role = roleOfStored(q.fieldByName(QStringLiteral("accessright"))->asString());
    setCurrentSession({storedLogin, result.role});
    // From here on the register's changes are recorded as this user's.
    result.historyNotice = data::attachChangeHistory(*q.connection(), storedLogin);
    // Only administrators get the count of users without a role.
    if (result.role == Role::Yonetici)
        result.roleNotice = usersWithoutRoleText(usersWithoutRole(*q.connection()));
    // Only a plain-text password that matched exactly reaches the rehash; a stored hash is left as
    // it is.
    if (!isPasswordHash(stored)) {
        try {
            q.edit();
            q.fieldByName(QStringLiteral("password"))->setAsString(hashPassword(password));
            q.post();
        } catch (const db::DbError& e) {
            // cancel drops the pending edit, so the row keeps its plain text while the login is
            // still accepted.
            q.cancel();
            result.rehashError = e.message();
        }
    }
    return result;
}

bool verifiedRole(db::DbConnection& connection, const QString& loginName, const QString& password,
                  Role* role) {
    const QString where = QStringLiteral(" from opduser where loginname = ") + db::quoted(loginName);
    // Any count other than exactly one, whether none or several, refuses.
    if (connection.scalar(QStringLiteral("select count(*)") + where) != QLatin1String("1")) return false;
    if (!passwordMatches(connection.scalar(QStringLiteral("select password") + where), password))
        return false;
    *role = roleOfStored(connection.scalar(QStringLiteral("select accessright") + where));
    return true;
}

QString loginSettingsPath(const QString& exeYolu) {
    return settings::settingsPathIn(exeYolu);
}

void configureFromSettings(TDataModule1& dm, const QString& exeYolu) {
    auto& values = base::connectionValues();
    // The values are stored program-wide first, and the connection is configured from that same
    // copy.
    values = settings::readConnectionSettings(ini::ProfileFile(loginSettingsPath(exeYolu)));
    base::configureConnection(dm, values);
}

LoginResult login(TDataModule1& dm, const QString& exeYolu, const QString& loginName,
                  const QString& password) {
    configureFromSettings(dm, exeYolu);
    try {
        return checkLogin(dm, loginName, password);
    } catch (const db::DbError& e) {
        // A connection made from the defaults of a missing or broken settings file: say which
        // file and what is wrong with it before the database layer's text.
        const QString problem = settings::settingsFileProblem(loginSettingsPath(exeYolu));
        // Server errors carry the server's own reason and are rethrown unchanged, as is any error
        // when the settings file shows no problem.
        if (problem.isEmpty() || e.kind() == db::DbErrorKind::Server) throw;
        // The kind and server code are kept; only the text gains the file's problem on a line
        // before it.
        throw db::DbError(e.kind(), problem + QLatin1Char('\n') + e.message(), e.serverCode());
    }
}

AutoLogin readAutoLogin(const QString& exeYolu) {
    const ini::ProfileFile file(loginSettingsPath(exeYolu));
    AutoLogin a;
    // Only exactly "Y" turns it on; otherwise user and password stay empty.
    a.on = file.readString(settings::kSection, settings::key::AUTO_LOGIN, QString()) == QLatin1String("Y");
    if (a.on) {
        a.user = file.readString(settings::kSection, settings::key::AUTO_LOGIN_USER, QString());
        a.password = file.readString(settings::kSection, settings::key::AUTO_LOGIN_PASSWORD, QString());
    }
    return a;
}

bool addUser(TDataModule1& dm, const QString& loginNameIn, const QString& name, const QString& password,
             Role role) {
    // The name as the column will keep it.
    const QString loginName = loginNameIn.left(kLoginNameLength);
    openLookup(dm, loginName);
    auto& q = dm.ZQuery_Users;
    // An existing row for the cut name means nothing is added.
    if (!q.isEmpty()) return false;
    try {
        q.append();
        q.fieldByName(QStringLiteral("loginname"))->setAsString(loginName);
        q.fieldByName(QStringLiteral("name"))->setAsString(name);
        q.fieldByName(QStringLiteral("password"))->setAsString(hashPassword(password));
        q.fieldByName(QStringLiteral("accessright"))->setAsString(roleName(role));
        q.post();
    } catch (const db::DbError& e) {
        q.cancel();
        if (e.serverCode() == kDuplicateKey) return false; // added by another at the same moment
        throw;
    } catch (...) {
        q.cancel();
        throw;
    }
    return true;
}

bool setPassword(TDataModule1& dm, const QString& loginName, const QString& password) {
    openLookup(dm, loginName);
    auto& q = dm.ZQuery_Users;
    if (q.isEmpty()) return false;
    // Every row of the name gets a new hash, including the duplicate rows that checkLogin refuses
    // as Ambiguous.
    for (q.first(); !q.eof(); q.next()) {
        try {
            q.edit();
            q.fieldByName(QStringLiteral("password"))->setAsString(hashPassword(password));
            q.post();
        } catch (...) {
            // A failure cancels only the current row's edit; rows already posted keep the new
            // hash.
            q.cancel();
            throw;
        }
    }
    return true;
}

} // namespace ktn::login
