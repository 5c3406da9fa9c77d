/*
 * Maps roles to the rights they may use and keeps the run's session, whose role decides every
 * check. rolesOf is the one table behind roleMay, may, requireRight and the refusal texts.
 * setCurrentSession stores the session and installs a write guard that makes register saves call
 * requireRight(SaveRecord). Role text from the accessright column is read leniently, command
 * arguments strictly, and the last functions read and set that column through scalar queries.
 */
#include "Rights.h"

#include "data/WriteGuard.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/SqlText.h"

#include <QLocale>

namespace ktn::login {

namespace {

// A function-local static: created on first use and shared by every caller in the process.
Session& session() {
    static Session s;
    return s;
}

// The roles a right is open to, strongest first.
QList<Role> rolesOf(Right right) {
    switch (right) {
    case Right::SearchView:
    case Right::Print:
        return {Role::Yonetici, Role::Kullanici, Role::SaltOkunur};
    case Right::SaveRecord:
    case Right::Lookup:
    case Right::Import:
    case Right::Export:
    case Right::Backup:
        return {Role::Yonetici, Role::Kullanici};
    case Right::ManageUsers:
    case Right::ConnectionSettings:
    case Right::ReportDesign:
    case Right::UpdateInstall:
    case Right::Restore:
    case Right::AccessLog:
        return {Role::Yonetici};
    }
    // Reached only for a value outside the enum; the empty list lets no role use the right.
    return {};
}

} // namespace

QString roleName(Role role) {
    switch (role) {
    case Role::Yonetici:
        return kRoleYonetici;
    case Role::Kullanici:
        return kRoleKullanici;
    case Role::SaltOkunur:
        return kRoleSaltOkunur;
    }
    // An out-of-range value falls back to the weakest role.
    return kRoleSaltOkunur;
}

QStringList roleNames() {
    return {kRoleYonetici, kRoleKullanici, kRoleSaltOkunur};
}

Role roleOfStored(const QString& accessright, bool* unset) {
    // Blanks around the text are ignored; empty or blank text counts as unset.
    const QString t = accessright.trimmed();
    if (unset) *unset = t.isEmpty();
    // Unset counts as Yonetici, which usersWithoutRoleText warns administrators about.
    if (t.isEmpty()) return Role::Yonetici;
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    for (Role r : {Role::Yonetici, Role::Kullanici, Role::SaltOkunur})
        if (tr.toLower(t) == tr.toLower(roleName(r))) return r;
    // Any other non-empty text gets SaltOkunur, the weakest role.
    return Role::SaltOkunur;
}

bool parseRoleArgument(const QString& text, Role* role) {
    // The ASCII spellings are tried first, in any letter case.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yonetici")) {
        *role = Role::Yonetici;
    } else if (t == QLatin1String("kullanici")) {
        *role = Role::Kullanici;
    } else if (t == QLatin1String("salt-okunur")) {
        *role = Role::SaltOkunur;
    } else {
        bool unset = false;
        const Role r = roleOfStored(text, &unset);
        // The fallback accepts only an actual role name. roleOfStored maps blank text to Yonetici
        // and unknown text to SaltOkunur, so both are refused here.
        if (unset || roleName(r).compare(text.trimmed(), Qt::CaseInsensitive) != 0) return false;
        *role = r;
    }
    return true;
}

bool roleMay(Role role, Right right) {
    return rolesOf(right).contains(role);
}

QString rightName(Right right) {
    switch (right) {
    case Right::SearchView:
        return QStringLiteral("Kayıt arama");
    case Right::Print:
        return QStringLiteral("Yazdırma");
    case Right::SaveRecord:
        return QStringLiteral("Kayıt değişikliği");
    case Right::Lookup:
        return QStringLiteral("Kimlik paylaşım sorgusu");
    case Right::Import:
        return QStringLiteral("Listeden kayıt alma");
    case Right::Export:
        return QStringLiteral("Dışa aktarma");
    case Right::Backup:
        return QStringLiteral("Yedekleme");
    case Right::ManageUsers:
        return QStringLiteral("Kullanıcı ve diğer tanımlar");
    case Right::ConnectionSettings:
        return QStringLiteral("Bağlantı ayarlarının değiştirilmesi");
    case Right::ReportDesign:
        return QStringLiteral("Rapor tasarımı");
    case Right::UpdateInstall:
        return QStringLiteral("Güncellemenin yüklenmesi");
    case Right::Restore:
        return QStringLiteral("Yedekten geri dönme");
    case Right::AccessLog:
        return QStringLiteral("Erişim kayıtları");
    }
    return {};
}

QString reasonText(Right right) {
    QStringList roles;
    // Roles are listed strongest first, as rolesOf returns them, and joined with " ve ".
    for (Role r : rolesOf(right))
        roles << QStringLiteral("\"%1\"").arg(roleName(r));
    return QStringLiteral("%1 yalnızca %2 rolündeki kullanıcılara açıktır.")
        .arg(rightName(right), roles.join(QStringLiteral(" ve ")));
}

QString refusalText(Right right, Role role) {
    return reasonText(right) + QStringLiteral(" Rolünüz: \"%1\"; işlem yapılmadı.").arg(roleName(role));
}

const Session& currentSession() {
    return session();
}

void setCurrentSession(const Session& s) {
    // The guard reads the session at each save, so a later setCurrentSession changes what it
    // allows.
    session() = s;
    // Register saves through the data module follow the session's role.
    data::setRegisterWriteGuard([] { requireRight(Right::SaveRecord); });
}

bool may(Right right) {
    return roleMay(session().role, right);
}

void requireRight(Right right) {
    // The refusal is a ReadOnly DbError, so callers that already handle database errors show its
    // text.
    if (!may(right)) throw db::DbError(db::DbErrorKind::ReadOnly, refusalText(right, session().role));
}

bool roleOfUser(db::DbConnection& connection, const QString& loginName, Role* role) {
    const QString where = QStringLiteral(" from opduser where loginname = ") + db::quoted(loginName);
    // Unlike verifiedRole, several rows are allowed; the one with the lowest id gives the role.
    if (connection.scalar(QStringLiteral("select count(*)") + where) == QLatin1String("0")) return false;
    *role = roleOfStored(connection.scalar(QStringLiteral("select accessright") + where +
                                           QStringLiteral(" order by id limit 1")));
    return true;
}

bool setUserRole(db::DbConnection& connection, const QString& loginName, Role role) {
    const QString where = QStringLiteral(" where loginname = ") + db::quoted(loginName);
    if (connection.scalar(QStringLiteral("select count(*) from opduser") + where) == QLatin1String("0"))
        return false;
    // Updates every row of the name.
    connection.execute(QStringLiteral("update opduser set accessright = ") + db::quoted(roleName(role)) +
                       where);
    return true;
}

int usersWithoutRole(db::DbConnection& connection) {
    // Counts rows whose accessright is only blanks, the values roleOfStored reads as unset and
    // therefore as Yonetici.
    return connection.scalar(QStringLiteral("select count(*) from opduser where trim(accessright) = ''"))
        .toInt();
}

QString usersWithoutRoleText(int count) {
    // A count of zero or below gives empty text, so checkLogin's roleNotice stays empty.
    if (count <= 0) return {};
    return QStringLiteral(
               "%1 kullanıcının rolü henüz belirlenmemiş; bu kullanıcılar rolleri belirlenene kadar "
               "\"Yönetici\" sayılır. Rolleri \"Kullanıcı ve Diğer Tanımlar\" penceresinin "
               "accessright sütunundan belirleyin.")
        .arg(count);
}

} // namespace ktn::login
