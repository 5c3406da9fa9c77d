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

QList<Message> runAdminStatement(db::DbQuery& q, const QString& sql) {
    q.close();
    q.setSql(sql);
    q.open();
    QList<Message> rows;
    db::DbField* type = q.fieldByName(QStringLiteral("msg_type"));
    db::DbField* text = q.findField(QStringLiteral("msg_text"));
    for (q.first(); !q.eof(); q.next()) rows.append({type->asString(), text ? text->asString() : QString()});
    q.close();
    return rows;
}

} // namespace

QStringList checkAndRepairTables(db::DbQuery& q, const CheckObserver& observer) {
    QStringList tables;
    q.close();
    q.setSql(QStringLiteral("show tables"));
    q.open();
    for (q.first(); !q.eof(); q.next()) tables.append(q.field(0)->asString());
    q.close();

    if (observer.started) observer.started(int(tables.size()));
    QStringList repaired;
    for (int i = 0; i < tables.size(); ++i) {
        const QString& table = tables[i];
        if (observer.checking) observer.checking(i + 1, table);
        const QList<Message> check = runAdminStatement(q, checkTableStatement(table));
        const bool damaged =
            std::any_of(check.begin(), check.end(), [](const Message& m) { return m.type == QLatin1String("error"); });
        if (!damaged) continue;
        if (observer.repairing) observer.repairing(table);
        repaired.append(table);
        const QList<Message> repair = runAdminStatement(q, repairTableStatement(table));
        // A repair that did not end in "OK" must not be followed by "Kontrol Başarılı.".
        const bool ok = std::any_of(repair.begin(), repair.end(), [](const Message& m) {
            return m.type == QLatin1String("status") && m.text == QLatin1String("OK");
        });
        const auto failed =
            std::find_if(repair.begin(), repair.end(), [](const Message& m) { return m.type == QLatin1String("error"); });
        if (!ok && failed != repair.end())
            throw db::DbError(db::DbErrorKind::Server,
                              QStringLiteral("%1 tablosu onarılamadı: %2").arg(table, failed->text));
    }
    return repaired;
}

} // namespace ktn::data
