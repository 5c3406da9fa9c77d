/*
 * Reads an identity-number list from a spreadsheet and marks what is wrong in each row before
 * anything is written. checkImportFile takes the row limit from the register, readImportFile reads
 * the rows through ListRows and notes their own cell problems, then checkRows adds the register's
 * rules: check digits, repeats inside the file, and numbers the register already holds, asked in
 * batches. Both passes and the lookup compare numbers through key(), so case and trailing blanks
 * never split one number in two. faultText, totalsText and rowsToSkip turn the finished check into
 * texts and the set of rows the import leaves out.
 */
#include "ImportCheck.h"

#include "ListRows.h"

#include "codec/TurkishCodec.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "register/TcKimlikNo.h"
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

namespace ktn::spreadsheet {

namespace {

// Numbers as the register's collation compares them: letter case and trailing blanks ignored.
QString key(const QString& number) {
    // Only trailing spaces are cut, not tabs or leading blanks. For example "12345678901  "
    // becomes "12345678901" and "Ab " becomes "ab". Both the file's numbers and the register's
    // answers pass through here, so they compare equal.
    qsizetype end = number.size();
    while (end > 0 && number.at(end - 1) == QLatin1Char(' '))
        --end;
    return number.left(end).toLower();
}

// The numbers of the list that the register already holds, asked a batch at a time.
QSet<QString> knownNumbers(db::DbConnection& c, const QStringList& numbers, int batch) {
    QSet<QString> known;
    db::DbQuery q(QStringLiteral("kayitli"), &c);
    // With 2,500 numbers and a batch of 1,000, this sends three queries of 1,000, 1,000 and 500
    // literals. A batch below 1 would never advance; checkRows clamps it to at least 1.
    for (qsizetype from = 0; from < numbers.size(); from += batch) {
        QStringList literals;
        for (qsizetype i = from; i < qMin(numbers.size(), from + batch); ++i)
            literals << db::quoted(numbers[i]);
        // The one query object is closed and reused for each batch.
        q.close();
        q.setSql(QStringLiteral("SELECT DISTINCT sbTCKimlikNo FROM yesil_kart WHERE sbTCKimlikNo IN (%1)")
                     .arg(literals.join(QLatin1Char(','))));
        q.open();
        // The register's values are keyed too, so "ABC " in the register matches "abc" in the
        // file.
        for (q.first(); !q.eof(); q.next())
            known.insert(key(q.field(0)->asString()));
    }
    return known;
}

} // namespace

QSet<int> ImportCheck::rowsToSkip() const {
    QSet<int> out;
    // A row whose only fault is BosHekim is not skipped, because BosHekim is not in
    // kBlockingFaults.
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
    if (row.faults & UzunDeger) parts << QStringLiteral("Alana sığmayacak kadar uzun");
    if (row.faults & Latin5Disi) parts << QStringLiteral("Kayda yazılamayan harf var");
    if (row.faults & DegerYok) parts << QStringLiteral("Formül değeri yok");
    // The parts keep a fixed order. For example faults 2|8 with firstRow 3 give "Dosyada tekrar
    // (ilk: 3. satır), Aile hekimi boş".
    QString text = parts.isEmpty() ? kUygun : parts.join(QStringLiteral(", "));
    // Notes are added even to a clean row, as "Uygun (…)".
    if (!row.notes.isEmpty()) text += QStringLiteral(" (") + row.notes.join(QStringLiteral("; ")) + u')';
    return text;
}

QString totalsText(const ImportCheck& check) {
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    auto n = [&](qint64 v) { return tr.toString(v); };
    QString text = QStringLiteral("Toplam %1 satır: %2 uygun; %3 geçersiz TC Kimlik No, %4 dosyada tekrar, "
                                  "%5 kayıtta var, %6 aile hekimi boş")
                       .arg(n(qint64(check.rows.size())), n(check.cleanRows), n(check.invalidNumbers),
                            n(check.repeatedInFile), n(check.alreadyInRegister), n(check.emptyDoctors));
    // Rows with other faults are mentioned only when there are any.
    if (check.otherFaults) text += QStringLiteral(", %1 başka hatalı").arg(n(check.otherFaults));
    return text + u'.';
}

int listRowLimit(db::DbConnection& c) {
    db::DbQuery q(QStringLiteral("satirSiniri"), &c);
    q.setSql(QStringLiteral("SELECT sys_value FROM sys_var WHERE sys_name = %1")
                 .arg(db::quoted(kListRowLimitKey)));
    q.open();
    bool ok = false;
    // An empty result, a value that is not a number, 0, or a negative value all fall back to
    // kDefaultListRowLimit. For example " 5000 " gives 5000.
    const int limit = q.eof() ? 0 : q.field(0)->asString().trimmed().toInt(&ok);
    return ok && limit > 0 ? limit : kDefaultListRowLimit;
}

namespace {

// The faults and notes a row's own cells give, apart from the rules of the register.
void noteCells(CheckedRow& r, const sheet::SheetRow& row) {
    for (const sheet::CellNote& n : row.notes) {
        // Notes on any column numbered above 2 are dropped, because only columns A and B are kept.
        if (n.column > 2) continue;
        // Only these two kinds set DegerYok, but every kept note is still added as text.
        if (n.kind == sheet::CellNoteKind::NoStoredValue || n.kind == sheet::CellNoteKind::ZeroFormula)
            r.faults |= DegerYok;
        r.notes << sheet::cellNoteText(n);
    }
    // Number and doctor are walked in step with their widths: i=0 is column A, checked against 40;
    // i=1 is column B, checked against 50.
    const QString* values[] = {&r.number, &r.doctor};
    const int widths[] = {kNumberWidth, kDoctorWidth};
    for (int i = 0; i < 2; ++i) {
        const QString letter = sheet::columnLetters(i + 1);
        // For example, a 45-letter number gives "A sütunu 45 harf; kayıtta 40 harfe kısalır".
        if (values[i]->size() > widths[i]) {
            r.faults |= UzunDeger;
            r.notes << QStringLiteral("%1 sütunu %2 harf; kayıtta %3 harfe kısalır")
                           .arg(letter)
                           .arg(values[i]->size())
                           .arg(widths[i]);
        }
        // The whole value is tested first. Only when it fails is each character tested, and each
        // offending character is listed once, in order of first appearance.
        if (!codec::fitsLatin5(*values[i])) {
            QString outside;
            for (QChar ch : *values[i])
                if (!codec::fitsLatin5(QStringView(&ch, 1)) && !outside.contains(ch)) outside += ch;
            r.faults |= Latin5Disi;
            r.notes << QStringLiteral("%1 sütununda kayda yazılamayan harf: %2 (\"?\" olur)")
                           .arg(letter, outside);
        }
        // This only adds a note and sets no fault, so it never keeps a row out.
        if (sheet::startsLikeFormula(*values[i])) {
            const QChar first = values[i]->front();
            // A tab or a carriage return is named in words because it would not show; any other
            // first character is shown in quotes.
            const QString sign = first == u'\t'   ? QStringLiteral("sekme")
                                 : first == u'\r' ? QStringLiteral("satır başı")
                                                  : QStringLiteral("\"%1\"").arg(first);
            r.notes << QStringLiteral("%1 sütunu formül gibi başlıyor (%2); metin olarak alınır")
                           .arg(letter, sign);
        }
    }
}

} // namespace

ImportCheck readImportFile(const QString& path, int limit) {
    ImportCheck check;
    std::unique_ptr<sheet::SheetReader> reader;
    try {
        // When the file cannot be opened, the result has no rows, only error, and an empty
        // readError. writeRows reads that combination as "file not opened".
        reader = sheet::SheetReader::open(path);
    } catch (const sheet::SheetError& e) {
        check.error = e.message();
        return check;
    }
    // ListRows applies the row limit while the rows are read.
    ListRows rows(*reader, limit);
    try {
        sheet::SheetRow row;
        while (rows.next(row)) {
            // Columns A and B are taken as the first two cells. Faults and firstRow start at zero.
            check.rows.push_back({row.number, row.cells.value(0), row.cells.value(1), 0, 0, {}});
            noteCells(check.rows.back(), row);
        }
    } catch (const sheet::SheetError& e) {
        check.failedRow = rows.failedRow();
        // A list over the limit ends up like an unopened file: no rows, an error, and an empty
        // readError.
        if (rows.overLimit()) {
            // Refused whole, before anything is written.
            check.rows.clear();
            check.error = e.message();
            return check;
        }
        // On any other break the rows read so far are kept and readError is set. For example a
        // break on row 120 after 118 rows gives "Dosya 120. satırda okunamadı: …\nÖnceki 118 satır
        // denetlendi."
        check.readError = e.message();
        check.error = kMsgOkumaHatasi.arg(check.failedRow).arg(e.message()).arg(check.rows.size());
    }
    return check;
}

ImportCheck checkImportFile(db::DbConnection& c, const QString& path, int lookupBatch) {
    // The limit is read from the register first. No lookups are made when no rows were read.
    ImportCheck check = readImportFile(path, listRowLimit(c));
    if (!check.rows.empty()) checkRows(c, check, lookupBatch);
    return check;
}

void checkRows(db::DbConnection& c, ImportCheck& check, int lookupBatch) {
    QHash<QString, int> firstRowOf;
    QStringList distinct;
    // First pass: only the first row with a key goes into distinct, so each number is looked up
    // once. If rows 2 and 5 share a number, row 5 gets DosyadaTekrar with firstRow 2, and row 2
    // stays free of it.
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
    // Invalid numbers are looked up too.
    const QSet<QString> known = knownNumbers(c, distinct, qMax(1, lookupBatch));
    // Second pass: KayittaVar is set on every row with a known key, repeats included. Each fault
    // is counted on its own, so one row can add to several totals. cleanRows leaves out only
    // blocking faults.
    for (CheckedRow& r : check.rows) {
        if (known.contains(key(r.number))) r.faults |= KayittaVar;
        if (r.faults & GecersizNumara) ++check.invalidNumbers;
        if (r.faults & DosyadaTekrar) ++check.repeatedInFile;
        if (r.faults & KayittaVar) ++check.alreadyInRegister;
        if (r.faults & BosHekim) ++check.emptyDoctors;
        if (r.faults & (UzunDeger | Latin5Disi | DegerYok)) ++check.otherFaults;
        if (!(r.faults & kBlockingFaults)) ++check.cleanRows;
    }
}

} // namespace ktn::spreadsheet
