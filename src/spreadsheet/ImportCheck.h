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
//
// Nothing is written. The main window's preview and `yesilkart import --check` / `--only-new`
// run the same function.
#include <QSet>
#include <QString>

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
};
// The faults that keep a row out of "Yalnızca Yeni ve Geçerli Olanları Aktar".
inline constexpr unsigned kBlockingFaults = GecersizNumara | DosyadaTekrar | KayittaVar;

struct CheckedRow {
    int sheetRow = 0;
    QString number;
    QString doctor;
    unsigned faults = 0;
    int firstRow = 0; // for DosyadaTekrar: the first row with the number
};

struct ImportCheck {
    std::vector<CheckedRow> rows;
    int invalidNumbers = 0;
    int repeatedInFile = 0;
    int alreadyInRegister = 0;
    int emptyDoctors = 0;
    int cleanRows = 0; // rows without a blocking fault (an empty doctor is only a notice)
    // The file could not be opened or broke off (rows read before it are in rows); the text to show.
    QString error;
    int failedRow = 0;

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

// Reads the file's rows as the import does and checks them. Throws db::DbError when the
// register cannot be asked.
ImportCheck checkImportFile(db::DbConnection& c, const QString& path, int lookupBatch = 1000);

} // namespace ktn::spreadsheet
