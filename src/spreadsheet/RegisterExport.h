#pragma once
// "Programdan Excele Adres Listesi Ver" and "Telefon Rehberini Excele Kaydet": every field of
// every record of the register query's current result, written to a new workbook: the field
// names in row 1 in their declared order (96 columns), then one row per record in the result's
// order, each value the field's text (dates dd.MM.yyyy, empty fields empty), every cell text.
//
// The register query's current record does not move and its controls see nothing of the copy:
// its statement is read again on a session of its own, row by row straight into the file, so a
// register of any size is written in the same small memory. The file takes its name only when
// the copy is finished: a reading that breaks off is an error that says after how many records,
// and the path keeps the file it held, or none. Cancelling keeps the records copied so far. A
// row being edited is saved first, as leaving it would.
#include <QString>

#include <stdexcept>

class TDataModule1;

namespace ktn::spreadsheet {

inline const QString kErrExcelAcilamadi = QStringLiteral("Excel açılamadı. Sistem Mesajı: %1");
inline const QString kErrListeKapali = QStringLiteral("Kayıt listesi açık değil; önce kayıtları listeleyin.");
inline const QString kMsgAktarimYarim =
    QStringLiteral("%1\nAktarım %2 kayıttan sonra kesildi; dosya yazılmadı.");
inline const QString kMsgDisaAktarimIptal =
    QStringLiteral("Aktarım iptal edildi. Dosyaya ilk %1 kayıt yazıldı; liste eksik.");
// Said after the export, with where the file is; the window offers to save it elsewhere.
inline const QString kMsgDisaAktarimTamam = QStringLiteral("%1 kayıt Excel dosyasına yazıldı.");
inline const QString kMsgDosyaYeri = QStringLiteral("Dosya: %1");
inline const QString kFarkliKaydet = QStringLiteral("Farklı Kaydet");

class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    // After each record written; false stops the copy (the file keeps the rows written).
    virtual bool recordWritten(int records) = 0;
};

struct ExportResult {
    int records = 0;
    bool cancelled = false;
    int cellsCut = 0; // cells longer than a spreadsheet cell holds
};

// Writes the workbook (.xlsx, or .csv by the file's extension). Throws ExportError: the file
// cannot be made (kErrExcelAcilamadi with the system's reason), the register query is closed,
// or a failure part way (kMsgAktarimYarim: nothing is written).
ExportResult exportRegister(TDataModule1& dm, const QString& path, ExportProgress* progress = nullptr);

// The 96 field names of the sheet's first row, in their order.
QStringList exportColumns();

} // namespace ktn::spreadsheet
