#include "DuplicateNumbers.h"

#include "data/DataModule.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <algorithm>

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

namespace {

QString quotedNumbers(const std::vector<DuplicateNumber>& numbers, size_t from, size_t to) {
    QStringList list;
    for (size_t i = from; i < to; ++i)
        list << db::quoted(numbers[i].number);
    return list.join(QLatin1Char(','));
}

} // namespace

QString duplicateRecordsStatement(const std::vector<DuplicateNumber>& numbers) {
    if (numbers.empty()) return QStringLiteral("SELECT * FROM yesil_kart WHERE 1 = 0");
    return QStringLiteral("SELECT * FROM yesil_kart WHERE sbTCKimlikNo IN (") +
           quotedNumbers(numbers, 0, numbers.size()) + QStringLiteral(") ORDER BY sbTCKimlikNo, id");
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

// The numbers first (grouped over the index), then the records' keys from the same index, a
// thousand numbers to a statement, then the rows a page at a time as the register's listing reads
// them. One statement joining the grouped numbers to the table makes the server group through a
// temporary table, which on a large register (two million numbers) spills to disk and takes
// minutes; this way no statement reads more than the index and the rows shown.
Listing listDuplicates(TDataModule1& dm) {
    db::DbConnection& c = dm.ZConnection1;
    const std::vector<DuplicateNumber> numbers = duplicateNumbers(c);
    std::vector<qint64> keys;
    constexpr size_t kChunk = 1000;
    for (size_t from = 0; from < numbers.size(); from += kChunk) {
        const std::vector<qint64> some =
            readKeys(c, QStringLiteral("SELECT id FROM yesil_kart WHERE sbTCKimlikNo IN (") +
                            quotedNumbers(numbers, from, std::min(numbers.size(), from + kChunk)) +
                            QStringLiteral(") ORDER BY sbTCKimlikNo, id"));
        keys.insert(keys.end(), some.begin(), some.end());
    }
    Listing l;
    l.total = qint64(keys.size());
    reopenByKeys(dm.ZQuery_Yesil_Kart, duplicateRecordsStatement(numbers), std::move(keys));
    return l;
}

} // namespace ktn::reg
