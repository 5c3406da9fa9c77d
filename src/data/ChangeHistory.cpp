#include "ChangeHistory.h"

#include "Tables.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <QDate>

#include <mysqld_error.h>

#include <cstdlib>

namespace ktn::data {
namespace {

const QString kUserVariable = QStringLiteral("kestane_kullanici");
constexpr int kUserSize = 250;

// The trigger names, one per kind of write.
const QString kInsertTrigger = QStringLiteral("yesil_kart_gecmis_ekleme");
const QString kUpdateTrigger = QStringLiteral("yesil_kart_gecmis_degisiklik");
const QString kDeleteTrigger = QStringLiteral("yesil_kart_gecmis_silme");

// The acting user: the program's, else the session's database account.
QString userExpression() {
    return QStringLiteral("COALESCE(@%1, SUBSTRING_INDEX(USER(), '@', 1))").arg(kUserVariable);
}

QString insertHistory(const QString& row, const QString& kind, const QString& field, const QString& oldValue,
                      const QString& newValue) {
    return QStringLiteral(
               "INSERT INTO `degisiklik_gecmisi` (`zaman`, `kullanici`, `sbTCKimlikNo`, `kayit_id`, "
               "`islem`, `alan`, `eski_deger`, `yeni_deger`) VALUES (NOW(), k, %1.`sbTCKimlikNo`, "
               "%1.`id`, %2, %3, %4, %5);\n")
        .arg(row, db::quoted(kind), db::quoted(field), oldValue, newValue);
}

// The register's columns a history row can name: every one but the row's key.
std::vector<const ColumnDecl*> recordedColumns() {
    std::vector<const ColumnDecl*> out;
    for (const auto& c : yesilKartTable().columns)
        if (QLatin1String(c.name) != QLatin1String("id")) out.push_back(&c);
    return out;
}

QString column(const char* prefix, const ColumnDecl* c) {
    return QLatin1String(prefix) + db::quotedIdentifier(QString::fromLatin1(c->name));
}

QString body(const QString& statements) {
    return QStringLiteral("BEGIN\nDECLARE k VARCHAR(%1) DEFAULT %2;\n%3END")
        .arg(kUserSize)
        .arg(userExpression(), statements);
}

QString header(const QString& name, const char* event) {
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON `yesil_kart` FOR EACH ROW\n")
        .arg(db::quotedIdentifier(name), QLatin1String(event));
}

QString insertTrigger() {
    return header(kInsertTrigger, "INSERT") +
           body(insertHistory(QStringLiteral("NEW"), QStringLiteral("Ekleme"), QString(),
                              QStringLiteral("NULL"), QStringLiteral("NULL")));
}

// One history row per field whose stored bytes changed: BINARY, since the table's collation
// takes "ahmet" and "AHMET" for equal, and <=>, since a date may change from or to null.
QString updateTrigger() {
    QString statements;
    for (const ColumnDecl* c : recordedColumns()) {
        const QString o = column("OLD.", c), n = column("NEW.", c);
        statements +=
            QStringLiteral("IF NOT (BINARY %1 <=> BINARY %2) THEN\n").arg(o, n) +
            insertHistory(QStringLiteral("NEW"), QStringLiteral("Değişiklik"), QLatin1String(c->name), o, n) +
            QStringLiteral("END IF;\n");
    }
    return header(kUpdateTrigger, "UPDATE") + body(statements);
}

// The deleted row, and each filled field with its value, so that what was deleted can be read.
QString deleteTrigger() {
    QString statements = insertHistory(QStringLiteral("OLD"), QStringLiteral("Silme"), QString(),
                                       QStringLiteral("NULL"), QStringLiteral("NULL"));
    for (const ColumnDecl* c : recordedColumns()) {
        const QString o = column("OLD.", c);
        const bool textual = c->type == db::FieldType::Text || c->type == db::FieldType::Memo;
        statements += QStringLiteral("IF %1 THEN\n")
                          .arg(textual ? o + QStringLiteral(" <> ''") : o + QStringLiteral(" IS NOT NULL")) +
                      insertHistory(QStringLiteral("OLD"), QStringLiteral("Silme"), QLatin1String(c->name), o,
                                    QStringLiteral("NULL")) +
                      QStringLiteral("END IF;\n");
    }
    return header(kDeleteTrigger, "DELETE") + body(statements);
}

QString display(const QString& field, const QString& value) {
    const ColumnDecl* c = yesilKartTable().find(field);
    if (c && (c->type == db::FieldType::Date) && !value.isEmpty()) {
        const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) return d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return value;
}

std::vector<HistoryEntry> readHistory(db::DbConnection& connection, const QString& where) {
    db::DbQuery q(QStringLiteral("ChangeHistory"), &connection);
    q.setSql(
        QStringLiteral("SELECT DATE_FORMAT(`zaman`, '%d.%m.%Y %H:%i:%s'), `kullanici`, `sbTCKimlikNo`, "
                       "`kayit_id`, `islem`, `alan`, `eski_deger`, `yeni_deger` FROM `degisiklik_gecmisi` "
                       "WHERE ") +
        where + QStringLiteral(" ORDER BY `id`"));
    q.open();
    std::vector<HistoryEntry> out;
    for (q.first(); !q.eof(); q.next()) {
        HistoryEntry e;
        e.time = q.field(0)->asString();
        e.user = q.field(1)->asString();
        e.tcKimlikNo = q.field(2)->asString();
        e.rowId = q.field(3)->asInteger();
        e.kind = q.field(4)->asString();
        e.field = q.field(5)->asString();
        e.oldValue = display(e.field, q.field(6)->asString());
        e.newValue = display(e.field, q.field(7)->asString());
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace

QString changeHistoryMissingText() {
    return QStringLiteral("Veritabanında değişiklik geçmişi tablosu (degisiklik_gecmisi) yok; kayıtlar "
                          "değişiklik geçmişi tutulmadan kaydedilecek. Tabloyu oluşturmak için "
                          "\"yesilkart db init\" komutunu çalıştırın.");
}

QStringList changeHistoryTriggerStatements() {
    return {insertTrigger(), updateTrigger(), deleteTrigger()};
}

QStringList createMissingHistoryTriggers(db::DbConnection& connection) {
    const QString list = connection.scalar(
        QStringLiteral("SELECT GROUP_CONCAT(LOWER(trigger_name)) FROM information_schema.triggers WHERE "
                       "trigger_schema = DATABASE() AND LOWER(event_object_table) = 'yesil_kart'"));
    const QStringList present = list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
    const QStringList names = {kInsertTrigger, kUpdateTrigger, kDeleteTrigger};
    const QStringList statements = changeHistoryTriggerStatements();
    QStringList created;
    for (int i = 0; i < names.size(); ++i) {
        if (present.contains(names[i])) continue;
        connection.execute(statements[i]);
        created << names[i];
    }
    return created;
}

bool changeHistoryInstalled(db::DbConnection& connection) {
    return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                            "table_schema = DATABASE() AND LOWER(table_name) = "
                                            "'degisiklik_gecmisi'")) != QLatin1String("0");
}

QString attachChangeHistory(db::DbConnection& connection, const QString& user) {
    connection.setSessionVariable(kUserVariable, user.left(kUserSize));
    return changeHistoryInstalled(connection) ? QString() : changeHistoryMissingText();
}

QString systemUserName() {
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("?");
}

QString historyFieldLabel(const QString& field) {
    const ColumnDecl* c = yesilKartTable().find(field);
    if (!c) return field;
    return c->label ? QString::fromUtf8(c->label) : QLatin1String(c->name);
}

std::vector<HistoryEntry> historyOfRow(db::DbConnection& connection, qint64 rowId) {
    return readHistory(connection, QStringLiteral("`kayit_id` = %1").arg(rowId));
}

std::vector<HistoryEntry> historyOfNumber(db::DbConnection& connection, const QString& tcKimlikNo) {
    const QString number = db::quoted(tcKimlikNo);
    // The rows that hold the number now, and those that held it when a history row was written.
    return readHistory(connection,
                       QStringLiteral("`kayit_id` IN (SELECT `kayit_id` FROM `degisiklik_gecmisi` WHERE "
                                      "`sbTCKimlikNo` = %1 UNION SELECT `id` FROM `yesil_kart` WHERE "
                                      "`sbTCKimlikNo` = %1)")
                           .arg(number));
}

bool isMissingTableError(const db::DbError& error) {
    return error.serverCode() == ER_NO_SUCH_TABLE;
}

} // namespace ktn::data
