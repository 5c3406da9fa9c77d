#include "ChangeHistory.h"

#include "Tables.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <mysqld_error.h>

#include <algorithm>

namespace ktn::data {
namespace {

const QString kUserVariable = QStringLiteral("kestane_kullanici");
// The columns a save through the program's query set (see updateTrigger).
const QString kColumnsVariable = QStringLiteral("kestane_alanlar");
constexpr size_t kHalf = 48;
constexpr size_t kGroup = 8;
constexpr int kUserSize = 250;

// The trigger names, one per kind of write.
const QString kInsertTrigger = QStringLiteral("yesil_kart_gecmis_ekleme");
const QString kUpdateTrigger = QStringLiteral("yesil_kart_gecmis_degisiklik");
const QString kDeleteTrigger = QStringLiteral("yesil_kart_gecmis_silme");

// The acting user: the program's, else the session's database account.
QString userExpression() {
    return QStringLiteral("COALESCE(@%1, SUBSTRING_INDEX(USER(), '@', 1))").arg(kUserVariable);
}

// The history row of one write: `changes` is an SQL expression for its fields (NULL for none).
QString insertHistory(const QString& row, const QString& kind, const QString& changes) {
    return QStringLiteral(
               "INSERT INTO `degisiklik_gecmisi` (`zaman`, `kullanici`, `sbTCKimlikNo`, `kayit_id`, "
               "`islem`, `alanlar`) VALUES (NOW(), %1, %2.`sbTCKimlikNo`, %2.`id`, %3, %4);\n")
        .arg(userExpression(), row, db::quoted(kind), changes);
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

// Adds the field [name, old, new] to the list being built in v.
QString appendField(const ColumnDecl* c, const QString& oldValue, const QString& newValue) {
    return QStringLiteral("SET v = CONCAT_WS(',', v, JSON_ARRAY(%1, %2, %3));\n")
        .arg(db::quoted(QString::fromLatin1(c->name)), oldValue, newValue);
}

// A history that cannot be written stops the write of the row: a register row is never saved
// without its history. The one failure a database can be brought into by hand, a history table
// dropped while the triggers stayed (error 1146, "table doesn't exist"), gets a text that says
// what to do; every other failure of the history write fails the row's write with the server's
// own text. (A text of at most 128 characters, as the server's SIGNAL takes.)
const QString kNoTableHandler =
    QStringLiteral("DECLARE EXIT HANDLER FOR 1146 SIGNAL SQLSTATE '42S02' SET MYSQL_ERRNO = 1146, "
                   "MESSAGE_TEXT = %1;\n")
        .arg(db::quoted(kNoTableSignalText));

QString header(const QString& name, const char* event) {
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON `yesil_kart` FOR EACH ROW\n")
        .arg(db::quotedIdentifier(name), QLatin1String(event));
}

QString insertTrigger() {
    return header(kInsertTrigger, "INSERT") + QStringLiteral("BEGIN\n") + kNoTableHandler +
           insertHistory(QStringLiteral("NEW"), QStringLiteral("Ekleme"), QStringLiteral("NULL")) +
           QStringLiteral("END");
}

// One history row for the change, listing each field whose stored bytes changed: BINARY, since
// the table's collation takes "ahmet" and "AHMET" for equal, and <=>, since a date may change
// from or to null. Reading both values of every column is most of the trigger's cost, so a save
// through the program's query says which columns it set (updateNote below: the row's key, then
// the columns' bits in two 48-bit halves as hexadecimal) and only those are compared, in groups
// of eight; any other UPDATE compares every column.
QString updateTrigger() {
    const auto columns = recordedColumns();
    QString statements =
        QStringLiteral("IF @%1 LIKE CONCAT(OLD.`id`, ':%') THEN\n"
                       "SET a = CONV(SUBSTRING(@%1, CHAR_LENGTH(OLD.`id`) + 2, 12), 16, 10);\n"
                       "SET b = CONV(SUBSTRING(@%1, CHAR_LENGTH(OLD.`id`) + 14, 12), 16, 10);\n"
                       "END IF;\n"
                       "SET @%1 = NULL;\n")
            .arg(kColumnsVariable);
    // A group's changed fields are added in one statement (IF() looks at a column's values only
    // when its bit is set).
    for (size_t first = 0; first < columns.size(); first += kGroup) {
        const char* half = first < kHalf ? "a" : "b";
        qint64 groupBits = 0;
        QStringList fields;
        for (size_t i = first; i < std::min(columns.size(), first + kGroup); ++i) {
            const qint64 bit = qint64(1) << (i % kHalf);
            groupBits |= bit;
            const QString o = column("OLD.", columns[i]), n = column("NEW.", columns[i]);
            fields << QStringLiteral(
                          "IF(%1 & %2 AND NOT (BINARY %3 <=> BINARY %4), JSON_ARRAY(%5, %3, %4), NULL)")
                          .arg(QLatin1String(half))
                          .arg(bit)
                          .arg(o, n, db::quoted(QString::fromLatin1(columns[i]->name)));
        }
        statements += QStringLiteral("IF %1 & %2 THEN\nSET v = NULLIF(CONCAT_WS(',', v, %3), '');\nEND IF;\n")
                          .arg(QLatin1String(half))
                          .arg(groupBits)
                          .arg(fields.join(QStringLiteral(",\n")));
    }
    statements += QStringLiteral("IF v IS NOT NULL THEN\n") +
                  insertHistory(QStringLiteral("NEW"), QStringLiteral("Değişiklik"),
                                QStringLiteral("CONCAT('[', v, ']')")) +
                  QStringLiteral("END IF;\n");
    return header(kUpdateTrigger, "UPDATE") +
           QStringLiteral("BEGIN\nDECLARE a BIGINT DEFAULT -1;\nDECLARE b BIGINT DEFAULT -1;\n"
                          "DECLARE v MEDIUMTEXT DEFAULT NULL;\n%1%2END")
               .arg(kNoTableHandler, statements);
}

// The deleted row with each filled field and its value, so that what was deleted can be read.
QString deleteTrigger() {
    QString statements;
    for (const ColumnDecl* c : recordedColumns()) {
        const QString o = column("OLD.", c);
        const bool textual = c->type == db::FieldType::Text || c->type == db::FieldType::Memo;
        statements += QStringLiteral("IF %1 THEN\n")
                          .arg(textual ? o + QStringLiteral(" <> ''") : o + QStringLiteral(" IS NOT NULL")) +
                      appendField(c, o, QStringLiteral("NULL")) + QStringLiteral("END IF;\n");
    }
    statements += insertHistory(QStringLiteral("OLD"), QStringLiteral("Silme"),
                                QStringLiteral("IF(v IS NULL, NULL, CONCAT('[', v, ']'))"));
    return header(kDeleteTrigger, "DELETE") +
           QStringLiteral("BEGIN\nDECLARE v MEDIUMTEXT DEFAULT NULL;\n%1%2END")
               .arg(kNoTableHandler, statements);
}

QString display(const QString& field, const QString& value) {
    const ColumnDecl* c = yesilKartTable().find(field);
    if (c && (c->type == db::FieldType::Date) && !value.isEmpty()) {
        const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) return d.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return value;
}

QString jsonText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
    return {};
}

// One entry per field of a history row; an insert and a delete also get one entry of their own
// (without a field), first.
std::vector<HistoryEntry> readHistory(db::DbConnection& connection, const QString& where) {
    db::DbQuery q(QStringLiteral("ChangeHistory"), &connection);
    q.setSql(QStringLiteral("SELECT DATE_FORMAT(`zaman`, '%d.%m.%Y %H:%i:%s'), `kullanici`, `sbTCKimlikNo`, "
                            "`kayit_id`, `islem`, `alanlar` FROM `degisiklik_gecmisi` WHERE ") +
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
        const QJsonArray fields = QJsonDocument::fromJson(q.field(5)->asString().toUtf8()).array();
        if (fields.isEmpty() || e.kind != QStringLiteral("Değişiklik")) out.push_back(e);
        for (const QJsonValue& f : fields) {
            const QJsonArray triple = f.toArray();
            HistoryEntry fe = e;
            fe.field = triple.at(0).toString();
            fe.oldValue = display(fe.field, jsonText(triple.at(1)));
            fe.newValue = display(fe.field, jsonText(triple.at(2)));
            out.push_back(std::move(fe));
        }
    }
    return out;
}

} // namespace

QString changeHistoryMissingText() {
    return QStringLiteral("Veritabanında değişiklik geçmişi tablosu (degisiklik_gecmisi) yok; kayıtlar "
                          "değişiklik geçmişi tutulmadan kaydedilecek. Tabloyu oluşturmak için "
                          "\"yesilkart db init\" komutunu çalıştırın.");
}

QString changeHistoryTableDroppedText() {
    return QStringLiteral("Veritabanında değişiklik geçmişi tablosu (degisiklik_gecmisi) yok; geçmiş "
                          "yazılamadığı için kayıtlardaki ekleme, değişiklik ve silmeler kaydedilmeyecek. "
                          "Tabloyu oluşturmak için \"yesilkart db init\" komutunu çalıştırın.");
}

QString changeHistoryTriggersMissingText(const QStringList& triggers) {
    return QStringLiteral("Değişiklik geçmişini yazan tetikleyiciler eksik ya da eski: %1. Kayıtlardaki "
                          "değişiklikler bunlar kurulana dek geçmişe yazılmaz. Kurmak için \"yesilkart "
                          "db init\" komutunu tetikleyici oluşturma yetkisi olan bir hesapla çalıştırın.")
        .arg(triggers.join(QStringLiteral(", ")));
}

QString triggerNeedsSuperText(const QString& serverMessage) {
    return QStringLiteral("Değişiklik geçmişi tetikleyicileri oluşturulamadı: sunucuda ikili günlük "
                          "(binary log) açık ve bu hesabın SUPER yetkisi yok. Hesaba SUPER yetkisi "
                          "verin ya da sunucuda log_bin_trust_function_creators = 1 ayarlayın, sonra "
                          "\"yesilkart db init\" komutunu yeniden çalıştırın. Tetikleyiciler kurulana "
                          "dek kayıtlar değişiklik geçmişine yazılmaz. (Sunucunun iletisi: %1)")
        .arg(serverMessage);
}

QStringList changeHistoryTriggerStatements() {
    return {insertTrigger(), updateTrigger(), deleteTrigger()};
}

namespace {

const QStringList& triggerNames() {
    static const QStringList names = {kInsertTrigger, kUpdateTrigger, kDeleteTrigger};
    return names;
}

// The body of a CREATE TRIGGER statement, as information_schema shows it (action_statement).
QString triggerBody(const QString& statement) {
    const QString bodyStart = QStringLiteral("FOR EACH ROW\n");
    return statement.mid(statement.indexOf(bodyStart) + bodyStart.size()).trimmed();
}

// The text of each of the program's triggers on the register table, by lower-case name (absent:
// the trigger is not there, or the account may not see it).
QHash<QString, QString> presentTriggers(db::DbConnection& connection) {
    QHash<QString, QString> out;
    for (const QString& name : triggerNames()) {
        const QString text = connection.scalar(
            QStringLiteral(
                "SELECT action_statement FROM information_schema.triggers WHERE trigger_schema = "
                "DATABASE() AND LOWER(event_object_table) = 'yesil_kart' AND LOWER(trigger_name) = %1")
                .arg(db::quoted(name.toLower())));
        if (!text.isEmpty()) out.insert(name.toLower(), text.trimmed());
    }
    return out;
}

// Whether the session's account may see the register's triggers (the TRIGGER right on the table,
// its database or every database); without it information_schema lists none.
bool maySeeTriggers(db::DbConnection& connection) {
    const QString grantee = QStringLiteral("CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''', "
                                           "SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')");
    return connection.scalar(
               QStringLiteral("SELECT (SELECT COUNT(*) FROM information_schema.user_privileges WHERE "
                              "grantee = %1 AND privilege_type = 'TRIGGER') + (SELECT COUNT(*) FROM "
                              "information_schema.schema_privileges WHERE grantee = %1 AND "
                              "privilege_type = 'TRIGGER' AND DATABASE() LIKE table_schema) + (SELECT "
                              "COUNT(*) FROM information_schema.table_privileges WHERE grantee = %1 AND "
                              "privilege_type = 'TRIGGER' AND table_schema = DATABASE() AND "
                              "LOWER(table_name) = 'yesil_kart')")
                   .arg(grantee)) != QLatin1String("0");
}

// Whether the server replaces a trigger in one statement (CREATE OR REPLACE TRIGGER: MariaDB).
bool replacesTriggersAtOnce(db::DbConnection& connection) {
    return connection.scalar(QStringLiteral("SELECT VERSION()"))
        .contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
}

} // namespace

QStringList createMissingHistoryTriggers(db::DbConnection& connection) {
    const QStringList& names = triggerNames();
    const QStringList statements = changeHistoryTriggerStatements();
    const QHash<QString, QString> present = presentTriggers(connection);
    QStringList created;
    try {
        for (int i = 0; i < names.size(); ++i) {
            const auto it = present.constFind(names[i].toLower());
            if (it != present.cend() && *it == triggerBody(statements[i])) continue;
            if (it == present.cend()) {
                connection.execute(statements[i]);
            } else if (replacesTriggersAtOnce(connection)) {
                // A trigger of an older program: replaced in one statement, so that no other
                // session writes a row between the old trigger and the new one.
                QString replace = statements[i];
                replace.replace(0, QStringLiteral("CREATE TRIGGER").size(),
                                QStringLiteral("CREATE OR REPLACE TRIGGER"));
                connection.execute(replace);
            } else {
                // A server without CREATE OR REPLACE TRIGGER: the tables are locked for the drop
                // and the create, so that no row is written between the two.
                connection.execute(
                    QStringLiteral("LOCK TABLES `yesil_kart` WRITE, `degisiklik_gecmisi` WRITE"));
                try {
                    connection.execute(
                        QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(db::quotedIdentifier(names[i])));
                    connection.execute(statements[i]);
                } catch (...) {
                    connection.execute(QStringLiteral("UNLOCK TABLES"));
                    throw;
                }
                connection.execute(QStringLiteral("UNLOCK TABLES"));
            }
            created << names[i];
        }
    } catch (const db::DbError& e) {
        if (e.serverCode() != ER_BINLOG_CREATE_ROUTINE_NEED_SUPER) throw;
        throw db::DbError(e.kind(), triggerNeedsSuperText(e.message()), e.serverCode());
    }
    return created;
}

HistoryState changeHistoryState(db::DbConnection& connection) {
    HistoryState state;
    state.table = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                   "table_schema = DATABASE() AND LOWER(table_name) = "
                                                   "'degisiklik_gecmisi'")) != QLatin1String("0");
    const QHash<QString, QString> present = presentTriggers(connection);
    if (present.isEmpty() && !maySeeTriggers(connection)) {
        state.triggersVisible = false;
        return state;
    }
    const QStringList statements = changeHistoryTriggerStatements();
    for (int i = 0; i < triggerNames().size(); ++i) {
        const auto it = present.constFind(triggerNames()[i].toLower());
        if (it == present.cend() || *it != triggerBody(statements[i]))
            state.triggersAmiss << triggerNames()[i];
    }
    return state;
}

bool changeHistoryInstalled(db::DbConnection& connection) {
    const HistoryState state = changeHistoryState(connection);
    return state.table && state.triggersAmiss.isEmpty();
}

QString updateNote(const QStringList& columns, const QString& key) {
    static const auto indexes = [] {
        QHash<QString, size_t> out;
        const auto recorded = recordedColumns();
        for (size_t i = 0; i < recorded.size(); ++i)
            out.insert(QString::fromLatin1(recorded[i]->name).toLower(), i);
        return out;
    }();
    quint64 halves[2] = {0, 0};
    for (const QString& c : columns) {
        const auto it = indexes.constFind(c.toLower());
        if (it != indexes.cend()) halves[*it / kHalf] |= quint64(1) << (*it % kHalf);
    }
    return key + QLatin1Char(':') + QStringLiteral("%1").arg(halves[0], 12, 16, QLatin1Char('0')) +
           QStringLiteral("%1").arg(halves[1], 12, 16, QLatin1Char('0'));
}

QString attachChangeHistory(db::DbConnection& connection, const QString& user) {
    connection.setSessionVariable(kUserVariable, user.left(kUserSize));
    const HistoryState state = changeHistoryState(connection);
    // The note is read by this program's update trigger; a trigger of another text may not know it.
    connection.setUpdateNote(QStringLiteral("yesil_kart"), state.table && state.triggersAmiss.isEmpty()
                                                               ? db::UpdateNote{kColumnsVariable, updateNote}
                                                               : db::UpdateNote{});
    // An older database, without the table and its triggers.
    if (!state.table && state.triggersAmiss.size() == triggerNames().size())
        return changeHistoryMissingText();
    // A trigger missing or of another text (an init that stopped half-way): those writes go
    // without history.
    if (!state.triggersAmiss.isEmpty()) return changeHistoryTriggersMissingText(state.triggersAmiss);
    // The triggers stayed, the table went: every write of a register row fails until it is back.
    if (!state.table) return changeHistoryTableDroppedText();
    return {};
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
