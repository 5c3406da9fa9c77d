#include "ImportCheck.h"

#include "ListRows.h"

#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "register/TcKimlikNo.h"
#include "sheet/SheetReader.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

namespace ktn::spreadsheet {

namespace {

// Numbers as the register's collation compares them: letter case and trailing blanks ignored.
QString key(const QString& number) {
    qsizetype end = number.size();
    while (end > 0 && number.at(end - 1) == QLatin1Char(' '))
        --end;
    return number.left(end).toLower();
}

// The numbers of the list that the register already holds, asked a batch at a time.
QSet<QString> knownNumbers(db::DbConnection& c, const QStringList& numbers, int batch) {
    QSet<QString> known;
    db::DbQuery q(QStringLiteral("kayitli"), &c);
    for (qsizetype from = 0; from < numbers.size(); from += batch) {
        QStringList literals;
        for (qsizetype i = from; i < qMin(numbers.size(), from + batch); ++i)
            literals << db::quoted(numbers[i]);
        q.close();
        q.setSql(QStringLiteral("SELECT DISTINCT sbTCKimlikNo FROM yesil_kart WHERE sbTCKimlikNo IN (%1)")
                     .arg(literals.join(QLatin1Char(','))));
        q.open();
        for (q.first(); !q.eof(); q.next())
            known.insert(key(q.field(0)->asString()));
    }
    return known;
}

} // namespace

QSet<int> ImportCheck::rowsToSkip() const {
    QSet<int> out;
    for (const CheckedRow& r : rows)
        if (r.faults & kBlockingFaults) out.insert(r.sheetRow);
    return out;
}

QString faultText(const CheckedRow& row) {
    QStringList parts;
    if (row.faults & GecersizNumara) parts << QStringLiteral("Geçersiz TC Kimlik No");
    if (row.faults & DosyadaTekrar)
        parts << QStringLiteral("Dosyada tekrar (ilk: %1. satır)").arg(row.firstRow);
    if (row.faults & KayittaVar) parts << QStringLiteral("Kayıtta var");
    if (row.faults & BosHekim) parts << QStringLiteral("Aile hekimi boş");
    return parts.isEmpty() ? kUygun : parts.join(QStringLiteral(", "));
}

QString totalsText(const ImportCheck& check) {
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    auto n = [&](qint64 v) { return tr.toString(v); };
    return QStringLiteral("Toplam %1 satır: %2 uygun; %3 geçersiz TC Kimlik No, %4 dosyada tekrar, "
                          "%5 kayıtta var, %6 aile hekimi boş.")
        .arg(n(qint64(check.rows.size())), n(check.cleanRows), n(check.invalidNumbers),
             n(check.repeatedInFile), n(check.alreadyInRegister), n(check.emptyDoctors));
}

ImportCheck checkImportFile(db::DbConnection& c, const QString& path, int lookupBatch) {
    ImportCheck check;
    std::unique_ptr<sheet::SheetReader> reader;
    try {
        reader = sheet::SheetReader::open(path);
    } catch (const sheet::SheetError& e) {
        check.error = e.message();
        return check;
    }
    ListRows rows(*reader);
    try {
        sheet::SheetRow row;
        while (rows.next(row))
            check.rows.push_back({row.number, row.cells.value(0), row.cells.value(1), 0, 0});
    } catch (const sheet::SheetError& e) {
        check.failedRow = rows.failedRow();
        check.error = kMsgOkumaHatasi.arg(check.failedRow).arg(e.message()).arg(check.rows.size());
    }

    QHash<QString, int> firstRowOf;
    QStringList distinct;
    for (CheckedRow& r : check.rows) {
        if (!reg::TCKimlikNoGecerliMi(r.number)) r.faults |= GecersizNumara;
        if (r.doctor.trimmed().isEmpty()) r.faults |= BosHekim;
        const QString k = key(r.number);
        const auto first = firstRowOf.constFind(k);
        if (first != firstRowOf.cend()) {
            r.faults |= DosyadaTekrar;
            r.firstRow = *first;
        } else {
            firstRowOf.insert(k, r.sheetRow);
            distinct << r.number;
        }
    }
    const QSet<QString> known = knownNumbers(c, distinct, qMax(1, lookupBatch));
    for (CheckedRow& r : check.rows) {
        if (known.contains(key(r.number))) r.faults |= KayittaVar;
        if (r.faults & GecersizNumara) ++check.invalidNumbers;
        if (r.faults & DosyadaTekrar) ++check.repeatedInFile;
        if (r.faults & KayittaVar) ++check.alreadyInRegister;
        if (r.faults & BosHekim) ++check.emptyDoctors;
        if (!(r.faults & kBlockingFaults)) ++check.cleanRows;
    }
    return check;
}

} // namespace ktn::spreadsheet
