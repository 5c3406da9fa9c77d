#pragma once
// The print commands of the register and the main window, without their windows: each loads its
// template into the report object, puts in what the template expects, and leaves the report ready
// to prepare. The window then opens the preview; the command-line tool writes a PDF.
//
// Templates lie at fixed places under the software root (KESTANE_ROOT, else /opt/KestaneYazilim):
//   KestaneYesilKart/Raporlar/   YesilKartIptal, YesilKartForm, Karne, KisiAdresi, KisiAdresiListe
//   KestaneKimlikSorgu/Raporlar/ TelefonDefteri, Ziyaretler, Kurumlar, AdresEtiket
// A missing template is not an error: the report keeps the design it held.
#include "data/ProgramSettings.h"
#include "register/RecordSearch.h"
#include "report/Report.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <optional>

class TDataModule1;

namespace ktn::reports {

enum class ReportKind { Iptal, Form, Karne, Tek, Liste, Telefon, Ziyaret, Kurum, Etiket };

// The software root: KESTANE_ROOT, else /opt/KestaneYazilim (C:\KestaneYazilim on Windows).
QString softwareRoot();
QString templatePath(ReportKind kind);
// "iptal", "form", "karne", "tek", "liste", "telefon", "ziyaret", "kurum", "etiket".
std::optional<ReportKind> kindFromName(const QString& name);

// frxReportSMS: the one report object of the data module, with the three datasets bound. Until
// the first template is loaded it holds the built-in cancellation certificate.
class ReportHost : public QObject {
public:
    static ReportHost& of(TDataModule1& dm);
    report::Report frxReportSMS;

private:
    explicit ReportHost(TDataModule1& dm);
};
// The built-in design (the cancellation certificate) as template text.
QByteArray builtinDesign();

// The cancellation print on an empty result: nothing stored, no preview, this message.
inline const QString kNothingToPrint = QStringLiteral("Yazdırılacak kayıt yok.");
inline const QString kMissingTemplate = QStringLiteral(
    "Rapor şablonu bulunamadı: %1\nBelge yazdırılamadı; şablonun yerinde olduğunu denetleyin.");
using report::NothingToPrint;

// Load the template of a plain command (card, list, phone book, visits, institutions, labels).
void plainCommand(TDataModule1& dm, ReportKind kind);

// What the register window's search inputs say.
struct SearchInputs {
    QString caption; // C_KolonAra
    reg::MatchMode mode = reg::MatchMode::Icinde;
    QString value;     // E_Ara
    QString limitText; // cxSpinEdit1
};
inline const QString kDosyaNo = QStringLiteral("Dosya No");
// The counts' save broke off after it was sent; the certificate is not shown.
inline const QString kMsgSayilarBilinmiyor = QStringLiteral(
    "%1\nSayıların (Özel Kod 1 ve 2) kaydedilip kaydedilmediği bilinmiyor; belge gösterilmedi. Kaydı "
    "denetleyip komutu yeniden verin.");
// The statement for the cancelled records of a file number, with the search's match text.
QString cancelledFileStatement(const SearchInputs& in);
// "İ&ptal Yazdır": for "Dosya No" lists the cancelled records of the file number; stores the number
// of rows and its words in ozel_kod_1 and ozel_kod_2 of the current row and saves it (throws
// DbError when that save failed, of kind OutcomeUnknown with kMsgSayilarBilinmiyor when its outcome
// is not known). An empty
// result throws NothingToPrint before anything is stored. Returns the count.
int cancellationCommand(TDataModule1& dm, const SearchInputs& in);

// The statistics statement for the two dates (each "yyyy-mm-dd"; both included).
QString statisticsSql(const QDate& d1, const QDate& d2);
// "&Sorgula": opens the statistics query, loads the form and fills its four named objects with the
// officer's name and title and the dates as the editors show them.
void statisticsCommand(TDataModule1& dm, const QDate& d1, const QDate& d2, const QString& shown1,
                       const QString& shown2);
// "&Tek Yazdır", "Tek &Adres Yazdır": the single-person sheet with the officer's name and title.
void singlePersonCommand(TDataModule1& dm);
// "Yazdır" of the main window: reopens the spare query with every register row. It prints nothing.
void printCommand(TDataModule1& dm);

// The setting that holds the report designer's password.
inline const QString kDesignerPasswordKey = data::setting::TANIM_RAPOR_TASARIM_SIFRESI;
// True when the typed text equals the stored password exactly; an empty stored value opens nothing.
bool designerPasswordMatches(TDataModule1& dm, const QString& typed);

} // namespace ktn::reports
