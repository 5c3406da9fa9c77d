#pragma once
// "Excelden TCKimlik Listesi Al": identity numbers with the family doctor's name, read from the
// first sheet of a workbook (row 1 is a heading; from row 2 column A is the number and column B
// the doctor, until the first row whose column A is empty), each row a new register record. The
// main window and `yesilkart import` run the same function.
//
// Each record is made on the register query as a new row with the two values, and the record
// save rules run on it there, so it is saved with what a record appended in the register window
// gets. The records go to the server in groups of a few hundred rows (500), one statement each; when a
// group fails, its rows are saved one by one up to the failing one, so every row before the
// failing row stays saved and the message names that row.
#include <QSet>
#include <QString>

class TDataModule1;

namespace ktn::spreadsheet {

inline const QString kImportCaption = QStringLiteral("TcKimlik Bilgisi ve Doktor Adı Yükleme ");
// "*.xls" first, as the workstations always had it.
inline const QString kImportFilter =
    QStringLiteral("Excel 97-2003 Çalışma Kitabı (*.xls);;Excel Çalışma Kitabı (*.xlsx);;"
                   "OpenDocument Hesap Tablosu (*.ods);;CSV (*.csv);;"
                   "Tüm Hesap Tabloları (*.xls *.xlsx *.ods *.csv)");
inline const QString kMsgAktarimTamam = QStringLiteral("Aktarım işi tamamlandı: %1 kayıt eklendi.");
inline const QString kMsgAktarimIptal =
    QStringLiteral("Aktarım iptal edildi. Eklenen kayıt sayısı: %1 (son okunan satır: %2).");
inline const QString kMsgSatirHatasi =
    QStringLiteral("Aktarım %1. satırda durdu: %2\nBu satırdan önceki %3 kayıt eklendi; bu satır ve "
                   "sonrakiler eklenmedi.");

class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // After each row read from the sheet; false stops the import (rows before it stay saved).
    virtual bool rowRead(int sheetRow, int recordsSoFar) = 0;
};

struct ImportResult {
    int added = 0;        // records saved
    int lastSheetRow = 1; // the last row read into a record
    bool cancelled = false;
    int skipped = 0;   // rows read but left out (skipRows)
    int failedRow = 0; // the sheet row that could not be saved or read (0: none)
    QString error;     // empty when nothing failed; else the text to show
    bool ok() const { return error.isEmpty(); }
};

// Reads the file and saves its rows. The register query (which must have its statement) is
// reopened before and after, and stands on the last added record when it holds it. Rows whose
// sheet row number is in skipRows are read but not saved (the checked import's "only the new and
// valid ones").
ImportResult importIdentityList(TDataModule1& dm, const QString& path, ImportProgress* progress = nullptr,
                                int groupRows = 500, const QSet<int>& skipRows = {});

} // namespace ktn::spreadsheet
