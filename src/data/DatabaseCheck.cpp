#include "DatabaseCheck.h"

#include "db/DbError.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <algorithm>

namespace ktn::data {

QString checkTableStatement(const QString& table) {
    return QStringLiteral("check table ") + db::quotedIdentifier(table);
}

QString repairTableStatement(const QString& table) {
    return QStringLiteral("repair table ") + db::quotedIdentifier(table);
}

namespace {

struct Message {
    QString type;
    QString text;
};

bool hasRow(const QList<Message>& rows, const QString& type, const QString& text = {}) {
    return std::any_of(rows.begin(), rows.end(), [&](const Message& m) {
        return m.type == type && (text.isEmpty() || m.text == text);
    });
}

// The server's reasons in a check's or a repair's rows: every error, warning and note ("Tablespace
// is missing for table ...", "Table ... doesn't exist in engine"), in order, once each.
QString reasonsOf(const QList<Message>& rows) {
    QStringList reasons;
    for (const Message& m : rows)
        if (m.type.compare(QLatin1String("status"), Qt::CaseInsensitive) != 0 && !m.text.isEmpty() &&
            !reasons.contains(m.text))
            reasons << m.text;
    return reasons.isEmpty() ? QStringLiteral("Operation failed") : reasons.join(QStringLiteral("; "));
}

// Runs a check or repair statement and returns its rows. The server reports a table it could not
// open, lock or read as rows ("Error" with its message, then "Operation failed") rather than as a
// failed statement; such a table stops the check with that message like a failed statement.
QList<Message> runAdminStatement(db::DbQuery& q, const QString& sql, const QString& table) {
    q.close();
    q.setSql(sql);
    q.open();
    QList<Message> rows;
    db::DbField* type = q.fieldByName(QStringLiteral("msg_type"));
    db::DbField* text = q.findField(QStringLiteral("msg_text"));
    for (q.first(); !q.eof(); q.next())
        rows.append({type->asString(), text ? text->asString() : QString()});
    q.close();
    if (hasRow(rows, QStringLiteral("status"), QStringLiteral("Operation failed"))) {
        throw db::DbError(db::DbErrorKind::Server,
                          QStringLiteral("SQL hatası: %1: %2").arg(table, reasonsOf(rows)));
    }
    return rows;
}

} // namespace

QStringList checkAndRepairTables(db::DbQuery& q, const CheckObserver& observer) {
    QStringList tables;
    q.close();
    q.setSql(QStringLiteral("show tables"));
    q.open();
    for (q.first(); !q.eof(); q.next())
        tables.append(q.field(0)->asString());
    q.close();

    if (observer.started) observer.started(int(tables.size()));
    QStringList repaired;
    for (int i = 0; i < tables.size(); ++i) {
        const QString& table = tables[i];
        if (observer.checking) observer.checking(i + 1, table);
        const QList<Message> check = runAdminStatement(q, checkTableStatement(table), table);
        if (!hasRow(check, QStringLiteral("error"))) continue;
        if (observer.repairing) observer.repairing(table);
        repaired.append(table);
        const QList<Message> repair = runAdminStatement(q, repairTableStatement(table), table);
        // Only a repair that ends with "OK" mended the table; any other (an error, or an engine
        // that cannot repair, such as InnoDB with its tablespace missing) must not be followed
        // by "Kontrol Başarılı.". The check's reasons say what is wrong.
        if (!hasRow(repair, QStringLiteral("status"), QStringLiteral("OK")))
            throw db::DbError(
                db::DbErrorKind::Server,
                QStringLiteral("%1 tablosu onarılamadı: %2").arg(table, reasonsOf(check + repair)));
    }
    return repaired;
}

} // namespace ktn::data
