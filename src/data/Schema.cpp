#include "Schema.h"

#include "ChangeHistory.h"
#include "ProgramSettings.h"
#include "db/DbField.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "login/PasswordHash.h"

#include <QFile>

#include <mysqld_error.h>

namespace ktn::data {

QStringList schemaStatements() {
    QFile f(QStringLiteral(":/data/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    QString current;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--"))) continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            out << current.trimmed().chopped(1);
            current.clear();
        }
    }
    return out;
}

static QStringList existingTables(db::DbConnection& c) {
    QStringList tables;
    const QString list =
        c.scalar(QStringLiteral("select group_concat(lower(table_name)) from information_schema.tables where "
                                "table_schema = database()"));
    if (!list.isEmpty()) tables = list.split(QLatin1Char(','));
    return tables;
}

// One row per login name: databases made before the index was unique get it now, unless names
// are already there twice, which only the administrator can sort out.
static void addUniqueLoginIndex(db::DbConnection& c, InitReport& report) {
    const QString unique = c.scalar(QStringLiteral(
        "select count(*) from information_schema.statistics where table_schema = database() and "
        "table_name = 'opduser' and column_name = 'loginname' and non_unique = 0 and seq_in_index = 1"));
    if (unique != QLatin1String("0")) return;
    const QString duplicates = c.scalar(QStringLiteral(
        "select group_concat(loginname order by loginname separator '\\n') from (select min(loginname) as "
        "loginname from opduser group by loginname having count(*) > 1) d"));
    if (!duplicates.isEmpty()) {
        report.duplicateLogins = duplicates.split(QLatin1Char('\n'));
        return;
    }
    c.execute(QStringLiteral("ALTER TABLE opduser ADD UNIQUE KEY ux_opduser_loginname (loginname)"));
    const QString plain = c.scalar(QStringLiteral(
        "select count(*) from information_schema.statistics where table_schema = database() and "
        "table_name = 'opduser' and index_name = 'ix_opduser_loginname'"));
    if (plain != QLatin1String("0"))
        c.execute(QStringLiteral("ALTER TABLE opduser DROP INDEX ix_opduser_loginname"));
    report.uniqueLoginAdded = true;
}

// A password among the settings (the seeded one, or one from before hashing) is kept as its hash.
static void hashSecretSettings(db::DbConnection& c) {
    db::DbQuery q(QStringLiteral("secrets"), &c);
    q.setSql(QStringLiteral("select id, sys_name, sys_value from sys_var"));
    q.open();
    std::vector<std::pair<QString, QString>> plain; // id, hash
    for (q.first(); !q.eof(); q.next()) {
        const QString value = q.field(2)->asString();
        if (isSecretSetting(q.field(1)->asString()) && !value.isEmpty() && !login::isPasswordHash(value))
            plain.emplace_back(q.field(0)->asString(), login::hashPassword(value));
    }
    q.close();
    for (const auto& [id, hash] : plain)
        c.execute(
            QStringLiteral("update sys_var set sys_value = %1 where id = %2").arg(db::quoted(hash), id));
}

// Identity numbers are looked up and grouped on every record change, a search over a large
// register reads the searched column's index rather than every row (see reg::searchKeys), and the
// statistics (the form's counts and the monthly series) count between two dates of one of three
// date columns with conditions on the decision, the delivery and the cancellation: an index per
// date column holding those columns too answers each count from the index alone, without reading
// the register's wide rows. A register made before these indexes existed gets the missing ones
// (by their first column), in one statement, without touching a column.
static void addRegisterIndexes(db::DbConnection& c, InitReport& report) {
    static const std::pair<QString, QString> indexes[] = {
        {QStringLiteral("sbTCKimlikNo"), QStringLiteral("ix_yesil_kart_tckimlikno")},
        {QStringLiteral("adi_soyadi"), QStringLiteral("ix_yesil_kart_adi_soyadi")},
        {QStringLiteral("sbAd"), QStringLiteral("ix_yesil_kart_sbad")},
        {QStringLiteral("sbSoyad"), QStringLiteral("ix_yesil_kart_sbsoyad")},
        {QStringLiteral("ysDefterSiraNo"), QStringLiteral("ix_yesil_kart_ysdeftersirano")},
        {QStringLiteral("ysDosyaNo"), QStringLiteral("ix_yesil_kart_ysdosyano")},
        {QStringLiteral("ysKararNo"), QStringLiteral("ix_yesil_kart_yskararno")},
        {QStringLiteral("ysKarneNo"), QStringLiteral("ix_yesil_kart_yskarneno")},
        {QStringLiteral("sbDogumYer"), QStringLiteral("ix_yesil_kart_sbdogumyer")},
        {QStringLiteral("ysTarih"), QStringLiteral("ix_yesil_kart_ystarih")},
        {QStringLiteral("ysVerilisTarihi"), QStringLiteral("ix_yesil_kart_ysverilistarihi")},
        {QStringLiteral("ysIptalTarihi"), QStringLiteral("ix_yesil_kart_ysiptaltarihi")}};
    // The statistics' indexes hold the columns their conditions name after the date.
    static const QString statisticsColumns = QStringLiteral(", ysKarar, ysVerilmeDurumu, ysIptalNedeni");
    auto keyColumns = [](const QString& column) {
        if (column == QLatin1String("ysTarih") || column == QLatin1String("ysVerilisTarihi"))
            return column + statisticsColumns;
        if (column == QLatin1String("ysIptalTarihi")) return column + QStringLiteral(", ysIptalNedeni");
        return column;
    };
    const QString indexed = c.scalar(QStringLiteral(
        "select group_concat(lower(column_name)) from information_schema.statistics where table_schema = "
        "database() and table_name = 'yesil_kart' and seq_in_index = 1"));
    const QStringList have = indexed.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList adds, added;
    for (const auto& [column, name] : indexes) {
        if (have.contains(column.toLower())) continue;
        adds << QStringLiteral("ADD KEY %1 (%2)").arg(name, keyColumns(column));
        added << column;
    }
    if (adds.isEmpty()) return;
    c.execute(QStringLiteral("ALTER TABLE yesil_kart ") + adds.join(QStringLiteral(", ")));
    report.tcKimlikIndexAdded = added.removeAll(QStringLiteral("sbTCKimlikNo")) > 0;
    report.searchIndexesAdded = added;
}

InitReport initDatabase(const db::ConnectionParams& params) {
    InitReport report;
    {
        db::DbConnection server;
        server.setParams(params);
        server.setDatabase(QString());
        server.connect();
        const QString exists = server.scalar(
            QStringLiteral("select count(*) from information_schema.schemata where schema_name = ") +
            db::quoted(params.database));
        if (exists == QLatin1String("0")) {
            server.execute(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin5 COLLATE latin5_turkish_ci")
                               .arg(db::quotedIdentifier(params.database)));
            report.databaseCreated = true;
        }
    }
    db::DbConnection c;
    c.setParams(params);
    c.connect();
    const QStringList before = existingTables(c);
    const QString countSql = QStringLiteral("select count(*) from sys_var");
    const int settingsBefore = before.contains(QLatin1String("sys_var")) ? c.scalar(countSql).toInt() : 0;
    for (const QString& statement : schemaStatements())
        c.execute(statement);
    for (const QString& t : existingTables(c))
        if (!before.contains(t)) report.tablesCreated << t;
    report.settingsAdded = c.scalar(countSql).toInt() - settingsBefore;
    addUniqueLoginIndex(c, report);
    addRegisterIndexes(c, report);
    hashSecretSettings(c);
    // Last, so that a server that refuses triggers to this account has everything else.
    try {
        report.triggersCreated = createMissingHistoryTriggers(c);
    } catch (const db::DbError& e) {
        if (e.serverCode() != ER_BINLOG_CREATE_ROUTINE_NEED_SUPER) throw;
        report.triggersRefused = e.message();
    }
    return report;
}

} // namespace ktn::data
