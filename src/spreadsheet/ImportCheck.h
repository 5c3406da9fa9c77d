#pragma once
// The check of an identity-number list before "Excelden TCKimlik Listesi Al" writes it: the rows
// the import would read (see ListImport.h), each with what is wrong in it, and the totals.
//
//   - a number that fails the check-digit rule;
//   - a number already on an earlier row of the file (the first row with it stays clean, so
//     that importing only the clean rows still brings that person in once);
//   - a number already in the register, found by lookups of a thousand numbers at a time over
//     the index of yesil_kart.sbTCKimlikNo (the register is never read into the program);
//   - an empty doctor name (column B): a notice shown with the row, not a fault that leaves it out.
//   - a value longer than its register field (40 letters for the number, 50 for the doctor),
//     which the register would cut;
//   - letters the register's character set (latin5) cannot hold, which it would store as "?";
//   - a formula in column A or B whose value the file does not hold.
// Besides the faults each row carries the reader's notes on columns A and B (a value hidden
// under a merged range, a logical value, NUL characters taken out) and a note on a value that
// begins like a spreadsheet formula ("=", "+", "-", "@", a tab): it is stored as the text it is,
// and exports write it so that no spreadsheet evaluates it. A list longer than the row
// limit (definition TANIM_LISTE_SATIR_SINIRI, 200,000 without one) is refused whole.
//
// Nothing is written. The main window's preview and `yesilkart import --check` / `--only-new`
// run the same function.
#include "ListRows.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace ktn::db {
class DbConnection;
}

namespace ktn::spreadsheet {

enum ImportFault : unsigned {
    GecersizNumara = 1, // fails the check-digit rule
    DosyadaTekrar = 2,  // on an earlier row of the file too
    KayittaVar = 4,     // already in the register
    BosHekim = 8,       // no doctor name: a notice only
    UzunDeger = 16,     // longer than the register field
    Latin5Disi = 32,    // letters outside latin5
    DegerYok = 64,      // a formula without its value
};
inline constexpr int kNumberWidth = 40; // yesil_kart.sbTCKimlikNo
inline constexpr int kDoctorWidth = 50; // yesil_kart.sbBagliDoktorAdi
// The faults that keep a row out of "Yalnızca Yeni ve Geçerli Olanları Aktar".
inline constexpr unsigned kBlockingFaults =
    GecersizNumara | DosyadaTekrar | KayittaVar | UzunDeger | Latin5Disi | DegerYok;

struct CheckedRow {
    int sheetRow = 0;
    QString number;
    QString doctor;
    unsigned faults = 0;
    int firstRow = 0;  // for DosyadaTekrar: the first row with the number
    QStringList notes; // what the reader noted on columns A and B, as texts
};

struct ImportCheck {
    std::vector<CheckedRow> rows;
    int invalidNumbers = 0;
    int repeatedInFile = 0;
    int alreadyInRegister = 0;
    int emptyDoctors = 0;
    int otherFaults = 0; // rows too long, outside latin5 or without a formula's value
    int cleanRows = 0;   // rows without a blocking fault (an empty doctor is only a notice)
    // The file could not be opened or broke off (rows read before it are in rows); the text to show.
    QString error;
    int failedRow = 0;
    QString readError; // the reader's own text of that failure

    bool ok() const { return error.isEmpty(); }
    bool allClean() const { return ok() && cleanRows == int(rows.size()); }
    // The sheet rows "Yalnızca Yeni ve Geçerli Olanları Aktar" leaves out: every row with a
    // blocking fault.
    QSet<int> rowsToSkip() const;
};

inline const QString kMsgOkumaHatasi =
    QStringLiteral("Dosya %1. satırda okunamadı: %2\nÖnceki %3 satır denetlendi.");
inline const QString kUygun = QStringLiteral("Uygun");
// "Geçersiz TC Kimlik No, Kayıtta var" and so on; kUygun for none.
QString faultText(const CheckedRow& row);
// "Toplam 5 satır: 1 uygun; 1 geçersiz TC Kimlik No, 2 dosyada tekrar, 1 kayıtta var, 1 aile hekimi boş."
// with numbers in the Turkish way.
QString totalsText(const ImportCheck& check);

// The list row limit: the definition TANIM_LISTE_SATIR_SINIRI when it holds a positive number,
// else kDefaultListRowLimit.
int listRowLimit(db::DbConnection& c);
// Reads the file's rows as the import reads them, without checking them (error and failedRow
// when it cannot be read or breaks off; a list over rowLimit rows is refused whole).
ImportCheck readImportFile(const QString& path, int rowLimit = kDefaultListRowLimit);
// Checks rows read by readImportFile; throws db::DbError when the register cannot be asked.
void checkRows(db::DbConnection& c, ImportCheck& check, int lookupBatch = 1000);

// Reads the file's rows as the import does and checks them. Throws db::DbError when the
// register cannot be asked.
ImportCheck checkImportFile(db::DbConnection& c, const QString& path, int lookupBatch = 1000);

} // namespace ktn::spreadsheet
