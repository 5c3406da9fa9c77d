#pragma once
// "Excelden TCKimlik Listesi Al": identity numbers with the family doctor's name, read from the
// first sheet of a workbook (row 1 is a heading; from row 2 column A is the number and column B
// the doctor, until the first row whose column A is empty), each row a new register record. The
// main window and `yesilkart import` run the same function.
//
// The file is read once, into the rows its check shows (ImportCheck.h); the import writes those
// rows, all of them or all but the ones the preview leaves out. Each row becomes a new record
// through data::RegisterWriter (the save rules run on it) in groups of a few hundred rows (500),
// one statement and one transaction each, marked in aktarim_grubu. When the server refuses a
// group its rows are saved one by one up to the refused one, so every row before it stays saved
// and the message names it. When the connection breaks after a group was sent, the group is not
// sent again: the server is asked for the group's mark; a group found there counts as added and
// the import goes on, otherwise the import stops and the message names the group's first row and
// what to check.
#include "ImportCheck.h"

#include <QSet>
#include <QString>

class TDataModule1;

namespace ktn::db {
class DbConnection;
}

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
inline const QString kMsgBilinmiyor = QStringLiteral(
    "Aktarım %1. satırda durdu: %1.–%2. satırların grubu sunucuya gönderildikten sonra bağlantı koptu "
    "(%3).\n%4\nBu gruptan önceki %5 kayıt eklendi; %2. satırdan sonrakiler eklenmedi.");
inline const QString kGrupBulunamadi = QStringLiteral(
    "Grup sunucuda bulunamadı; eklenmemiş görünüyor, ancak sunucu işi bağlantı koptuktan sonra "
    "tamamlamış olabilir. Yeniden aktarmadan önce kayıtta %1. satırdaki TC Kimlik No'yu (%2) arayın; "
    "listeyi yeniden yükleyip \"Yalnızca Yeni ve Geçerli Olanları Aktar\" seçerseniz kayıtta olan "
    "numaralar atlanır.");
inline const QString kGrupSorulamadi = QStringLiteral(
    "Grubun kaydedilip kaydedilmediği sunucuya sorulamadı (%3). Yeniden aktarmadan önce kayıtta %1. "
    "satırdaki TC Kimlik No'yu (%2) arayın; listeyi yeniden yükleyip \"Yalnızca Yeni ve Geçerli "
    "Olanları Aktar\" seçerseniz kayıtta olan numaralar atlanır.");
inline const QString kGrupTablosuYok =
    QStringLiteral("aktarım grupları tablosu (aktarim_grubu) yok; 'yesilkart db init' ile eklenir");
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
    int skipped = 0;    // rows read but left out (skipRows)
    int failedRow = 0;  // the sheet row that could not be saved or read (0: none)
    int unknown = 0;    // records of a group whose outcome is not known (not counted in added)
    int unknownRow = 0; // that group's first sheet row
    QString error;      // empty when nothing failed; else the text to show
    bool ok() const { return error.isEmpty(); }
};

// Writes the rows of a list as read (list.rows; list.error, when the file broke off, is reported
// after them), leaving out those whose sheet row is in skipRows (the preview's "only the new and
// valid ones"). The register query (which must have its statement) is reopened before and after,
// and stands on the last added record. fileName goes into the groups' marks.
ImportResult importRows(TDataModule1& dm, const ImportCheck& list, const QString& fileName,
                        ImportProgress* progress = nullptr, int groupRows = 500,
                        const QSet<int>& skipRows = {});
// The same without the register query.
ImportResult writeRows(db::DbConnection& connection, const ImportCheck& list, const QString& fileName,
                       ImportProgress* progress = nullptr, int groupRows = 500,
                       const QSet<int>& skipRows = {}, quint64* lastId = nullptr);

// Reads the file once and writes every row (importRows).
ImportResult importIdentityList(TDataModule1& dm, const QString& path, ImportProgress* progress = nullptr,
                                int groupRows = 500);

} // namespace ktn::spreadsheet
