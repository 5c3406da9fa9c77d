#include "DuplicateNumbers.h"

#include "data/DataModule.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

namespace ktn::reg {

namespace {

// Numbers held more than once; grouping walks the index, the register's rows are not read.
const QString kDuplicatedNumbers =
    QStringLiteral("SELECT sbTCKimlikNo, COUNT(*) AS adet FROM yesil_kart WHERE sbTCKimlikNo <> '' "
                   "GROUP BY sbTCKimlikNo HAVING COUNT(*) > 1");

} // namespace

qint64 otherRecordsWithNumber(db::DbConnection& c, const QString& number, qint64 exceptId) {
    if (number.trimmed().isEmpty()) return 0;
    QString sql =
        QStringLiteral("SELECT COUNT(*) FROM yesil_kart WHERE sbTCKimlikNo = ") + db::quoted(number);
    if (exceptId >= 0) sql += QStringLiteral(" AND id <> %1").arg(exceptId);
    return c.scalar(sql).toLongLong();
}

QString recordsWithNumberStatement(const QString& number) {
    return QStringLiteral("SELECT * FROM yesil_kart WHERE sbTCKimlikNo = ") + db::quoted(number) +
           QStringLiteral(" ORDER BY id");
}

QString duplicateRecordsStatement() {
    return QStringLiteral("SELECT y.* FROM (") + kDuplicatedNumbers +
           QStringLiteral(
               ") d JOIN yesil_kart y ON y.sbTCKimlikNo = d.sbTCKimlikNo ORDER BY y.sbTCKimlikNo, y.id");
}

std::vector<DuplicateNumber> duplicateNumbers(db::DbConnection& c) {
    db::DbQuery q(QStringLiteral("mukerrer"), &c);
    q.setSql(kDuplicatedNumbers + QStringLiteral(" ORDER BY sbTCKimlikNo"));
    q.open();
    std::vector<DuplicateNumber> out;
    for (q.first(); !q.eof(); q.next())
        out.push_back({q.field(0)->asString(), q.field(1)->asString().toLongLong()});
    return out;
}

Listing listNumber(TDataModule1& dm, const QString& number) {
    reopen(dm.ZQuery_Yesil_Kart, recordsWithNumberStatement(number));
    Listing l;
    l.total = dm.ZQuery_Yesil_Kart.recordCount();
    return l;
}

Listing listDuplicates(TDataModule1& dm) {
    reopen(dm.ZQuery_Yesil_Kart, duplicateRecordsStatement());
    Listing l;
    if (dm.ZQuery_Yesil_Kart.allFetched())
        l.total = dm.ZQuery_Yesil_Kart.fetchedCount();
    else
        l.countSql = QStringLiteral("SELECT COALESCE(SUM(adet), 0) FROM (") + kDuplicatedNumbers +
                     QStringLiteral(") d");
    return l;
}

} // namespace ktn::reg
