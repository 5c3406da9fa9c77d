/*
 * Carries out the print commands on the data module's one report object. Each command finds its
 * template under the software root, loads it into the object that ReportHost::of keeps as a child
 * of the data module, and then fills in what the template reads. Because every load replaces the
 * previous design, texts are set only after load. The cancellation certificate also counts the
 * register listing, writes the count and its words into the current row, and checks the save's
 * outcome. The statistics form runs one statement of sub-counts built from the definitions in
 * StatisticsCounts.h.
 */
#include "PrintCommands.h"
#include "PrintAccess.h"
#include "StatisticsCounts.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "data/RegisterWriter.h"
#include "data/WriteGuard.h"
#include "db/DbField.h"
#include "register/PergelSysUtil.h"
#include "register/RegisterListing.h"
#include "register/TurkishWords.h"

#include <QDir>

namespace ktn::reports {

// A non-empty KESTANE_ROOT wins and is cleaned, so "/srv/k/" becomes "/srv/k". Otherwise the fixed
// platform path is used.
QString softwareRoot() {
    const QString env = qEnvironmentVariable("KESTANE_ROOT");
    if (!env.isEmpty()) return QDir::cleanPath(env);
#ifdef Q_OS_WIN
    return QStringLiteral("C:/KestaneYazilim");
#else
    return QStringLiteral("/opt/KestaneYazilim");
#endif
}

// With the default root on Linux, Karne gives
// "/opt/KestaneYazilim/KestaneYesilKart/Raporlar/Karne.fr3". The last four kinds live under
// KestaneKimlikSorgu instead.
QString templatePath(ReportKind kind) {
    const QString yk = softwareRoot() + QStringLiteral("/KestaneYesilKart/Raporlar/");
    const QString ks = softwareRoot() + QStringLiteral("/KestaneKimlikSorgu/Raporlar/");
    switch (kind) {
    case ReportKind::Iptal:
        return yk + QStringLiteral("YesilKartIptal.fr3");
    case ReportKind::Form:
        return yk + QStringLiteral("YesilKartForm.fr3");
    case ReportKind::Karne:
        return yk + QStringLiteral("Karne.fr3");
    case ReportKind::Tek:
        return yk + QStringLiteral("KisiAdresi.fr3");
    case ReportKind::Liste:
        return yk + QStringLiteral("KisiAdresiListe.fr3");
    case ReportKind::Telefon:
        return ks + QStringLiteral("TelefonDefteri.fr3");
    case ReportKind::Ziyaret:
        return ks + QStringLiteral("Ziyaretler.fr3");
    case ReportKind::Kurum:
        return ks + QStringLiteral("Kurumlar.fr3");
    case ReportKind::Etiket:
        return ks + QStringLiteral("AdresEtiket.fr3");
    }
    return {};
}

// The comparison is exact and case-sensitive, so "Form" or " form" gives nullopt.
std::optional<ReportKind> kindFromName(const QString& name) {
    static const QList<QPair<QString, ReportKind>> names = {
        {QStringLiteral("iptal"), ReportKind::Iptal},     {QStringLiteral("form"), ReportKind::Form},
        {QStringLiteral("karne"), ReportKind::Karne},     {QStringLiteral("tek"), ReportKind::Tek},
        {QStringLiteral("liste"), ReportKind::Liste},     {QStringLiteral("telefon"), ReportKind::Telefon},
        {QStringLiteral("ziyaret"), ReportKind::Ziyaret}, {QStringLiteral("kurum"), ReportKind::Kurum},
        {QStringLiteral("etiket"), ReportKind::Etiket}};
    for (const auto& [n, k] : names)
        if (n == name) return k;
    return std::nullopt;
}

// The host is parented to the data module, so it lives as long as the module and of() can find it
// among the module's children. The dataset names are the ones the templates refer to.
ReportHost::ReportHost(TDataModule1& dm) : QObject(&dm) {
    setObjectName(QStringLiteral("frxReportSMS"));
    frxReportSMS.loadFromText(builtinDesign());
    frxReportSMS.bindDataset(QStringLiteral("frxDBDatasetYesilKart"), &dm.ZQuery_Yesil_Kart);
    frxReportSMS.bindDataset(QStringLiteral("frxDBDatasetYesilKart_Basvurular"),
                             &dm.ZQuery_Yesil_Kart_Basvurular);
    frxReportSMS.bindDataset(QStringLiteral("frxDBDatasetYesilKart_Sorgu"), &dm.ZQuery_Sorgu);
}

// The first call creates the host, and the data module owns it through the QObject parent. Later
// calls return the same host by scanning only the module's direct children.
ReportHost& ReportHost::of(TDataModule1& dm) {
    for (QObject* child : dm.children())
        if (auto* host = dynamic_cast<ReportHost*>(child)) return *host;
    return *new ReportHost(dm);
}

namespace {

report::Report& load(TDataModule1& dm, ReportKind kind) {
    report::Report& r = ReportHost::of(dm).frxReportSMS;
    // On success the shared report now holds this kind's design, replacing whatever was loaded
    // before.
    if (r.loadFromFile(templatePath(kind))) return r;
    // A missing template is said: the design held before is another document's. The
    // certificate has a design of its own built in.
    if (kind == ReportKind::Iptal) {
        r.loadFromText(builtinDesign());
        return r;
    }
    // Every kind except Iptal fails here when its file cannot be loaded. The path is shown with
    // the platform's separators.
    throw report::ReportError(kMissingTemplate.arg(QDir::toNativeSeparators(templatePath(kind))));
}

struct Officer {
    QString name;
    QString title;
};
// Both settings are read fresh on each call, so a changed officer shows on the next print.
Officer readOfficer(TDataModule1& dm) {
    return {data::readSetting(dm, data::setting::TANIM_MEMUR_BILGISI),
            data::readSetting(dm, data::setting::TANIM_MEMUR_UNVANI)};
}

// The register listing must be whole before its rows are counted and stored.
void requireWholeListing(TDataModule1& dm) {
    // A listing whose reading was cut off would count and store too few rows.
    dm.ZQuery_Yesil_Kart.checkComplete();
}

} // namespace

void plainCommand(TDataModule1& dm, ReportKind kind) {
    // The access row comes first: if writing it throws, the template is never loaded and nothing
    // is prepared.
    logPrint(dm, kind);
    load(dm, kind);
}

QString cancelledFileStatement(const SearchInputs& in) {
    // Only rows with a non-empty cancellation reason are taken. The file-number test is whatever
    // reg::matchText builds from the mode, the value and the limit.
    return QStringLiteral("SELECT * FROM yesil_kart WHERE ysIptalNedeni <> \"\" and ysDosyaNo ") +
           reg::matchText(in.mode, in.value, in.limitText);
}

int cancellationCommand(TDataModule1& dm, const SearchInputs& in) {
    auto& q = dm.ZQuery_Yesil_Kart;
    // Only the "Dosya No" caption replaces the listing. For any other caption the certificate
    // counts whatever the query already holds.
    if (in.caption == kDosyaNo) reg::reopen(q, cancelledFileStatement(in));
    // The template is loaded before counting, so a missing template throws before anything is
    // logged or stored.
    report::Report& r = load(dm, ReportKind::Iptal);
    if (!q.isOpen()) q.open();
    requireWholeListing(dm);
    const int count = q.recordCount();
    // An empty result stops here, before the access row, the text replacement and any write.
    if (count <= 0) throw NothingToPrint(kNothingToPrint);
    // The column keeps the first 15 letters of the words; the certificate prints them whole,
    // made from the count itself.
    const QString stored = QStringLiteral("[frxDBDatasetYesilKart.\"ozel_kod_2\"]");
    const QString words = reg::RakamiYaziyaCevir(double(count));
    // The placeholder is replaced in the text of every object in the design, ignoring case,
    // wherever it stands.
    for (const auto& o : report::allObjects(r.design()))
        o->text.replace(stored, words, Qt::CaseInsensitive);
    // The log is written before the counts are stored, so a log failure leaves the row unchanged.
    logPrint(dm, ReportKind::Iptal);
    const data::RegisterPrintWrite printWrite; // the count belongs to the print
    // The counts are stored in the current row through the register's writer; the listing then
    // shows what the server holds.
    data::RegisterRecord record = data::RegisterRecord::fromQuery(q);
    // An id of 0 is a row not yet saved. It goes through the dataset's own edit and post instead
    // of the writer.
    if (record.id() == 0) {
        // A new row the person is adding is saved as the window saves it (the same rules).
        q.edit();
        q.fieldByName(QStringLiteral("ozel_kod_1"))->setAsString(QString::number(count));
        q.fieldByName(QStringLiteral("ozel_kod_2"))->setAsString(reg::RakamiYaziyaCevir(double(count)));
        try {
            q.post();
        } catch (...) {
            // On a failed post the edit is cancelled before rethrowing, so the query is not left
            // in edit mode.
            q.cancel();
            throw;
        }
        return count;
    }
    record.setText("ozel_kod_1", QString::number(count));
    record.setText("ozel_kod_2", reg::RakamiYaziyaCevir(double(count)));
    // A saved row is updated through the register's writer, using the record copied from the query
    // with its two fields changed.
    const data::WriteResult w = data::RegisterWriter(dm.ZConnection1).update(record);
    if (w.outcome != data::WriteOutcome::Failed) {
        try {
            // The row is reloaded after a success and after an unknown outcome, so the listing
            // shows what the server holds. A failed reload is ignored, because the write's outcome
            // decides what is thrown.
            q.reloadRow();
        } catch (const db::DbError&) {
        }
    }
    // An unknown outcome and a failure both throw here. The count is returned only when the write
    // did not fail.
    if (w.outcome == data::WriteOutcome::Unknown)
        throw db::DbError(db::DbErrorKind::OutcomeUnknown, kMsgSayilarBilinmiyor.arg(w.message), w.code);
    if (w.outcome == data::WriteOutcome::Failed)
        throw db::DbError(db::DbErrorKind::Server, w.message, w.code);
    return count;
}

// For kVefatEden with 2024-01-01 to 2024-01-31 this gives: ysIptalTarihi between "2024-01-01" and
// "2024-01-31" and ysIptalNedeni ="VEFAT" (the condition is appended exactly as stored).
QString statisticsCondition(const StatisticsCount& count, const QDate& d1, const QDate& d2) {
    const QString a = reg::FormatDateTime(QStringLiteral("yyyy-mm-dd"), d1);
    const QString b = reg::FormatDateTime(QStringLiteral("yyyy-mm-dd"), d2);
    return count.column.toString() + QStringLiteral(" between \"") + a + QStringLiteral("\" and \"") + b +
           QStringLiteral("\"") + count.condition.toString();
}

QString statisticsSql(const QDate& d1, const QDate& d2) {
    // Each name carries its own trailing ", " except the last, so the select list joins with no
    // extra separator logic.
    auto sub = [&](const StatisticsCount& count, const char* name) {
        return QStringLiteral("(select count(*) from yesil_kart where ") +
               statisticsCondition(count, d1, d2) + QStringLiteral(") ") + QLatin1String(name);
    };
    QString s = QStringLiteral("select ");
    s += sub(kBasvuranSayisi, "Basvuran_Sayisi, ");
    s += sub(kVerilen, "Verilen, ");
    s += sub(kTeslimAlan, "Teslim_Alan, ");
    s += sub(kTeslimAlmayan, "Teslim_Almayan, ");
    s += sub(kRedEdilen, "Red_Edilen, ");
    s += sub(kIptalEdilen, "Iptal_Edilen, ");
    // This column alone has no date range: it counts every row whose cancellation reason is empty.
    s +=
        QStringLiteral("(select count(*) from yesil_kart where  ysIptalNedeni=\"\") YesilKart_Sahibi_Tumu, ");
    s += sub(kVefatEden, "Vefat_Eden ");
    s += QStringLiteral("from bilgiler");
    return s;
}

void statisticsCommand(TDataModule1& dm, const QDate& d1, const QDate& d2, const QString& shown1,
                       const QString& shown2) {
    auto& q = dm.ZQuery_Sorgu;
    // The query is closed before its text changes and opened before the form loads, so the form's
    // dataset holds the counts when it is prepared.
    q.close();
    q.setSql(statisticsSql(d1, d2));
    q.open();
    const Officer officer = readOfficer(dm);
    report::Report& r = load(dm, ReportKind::Form);
    // Memo7, Memo8, Memo20 and Memo21 are the names the form's template uses. The dates are passed
    // exactly as the editors showed them, not reformatted.
    r.setMemoText(QStringLiteral("Memo7"), officer.name);
    r.setMemoText(QStringLiteral("Memo8"), officer.title);
    r.setMemoText(QStringLiteral("Memo20"), shown1);
    r.setMemoText(QStringLiteral("Memo21"), shown2);
}

void singlePersonCommand(TDataModule1& dm) {
    // Logging first means a failed access row stops the print before the template loads.
    logPrint(dm, ReportKind::Tek);
    const Officer officer = readOfficer(dm);
    report::Report& r = load(dm, ReportKind::Tek);
    r.setMemoText(QStringLiteral("Memo119"), officer.name);
    r.setMemoText(QStringLiteral("Memo121"), officer.title);
}

void printCommand(TDataModule1& dm) {
    // Only the spare query changes; the report object is not touched.
    reg::reopen(dm.ZQuery1, QStringLiteral("Select * from yesil_kart"));
}

bool designerPasswordMatches(TDataModule1& dm, const QString& typed) {
    return data::secretSettingMatches(dm, kDesignerPasswordKey, typed);
}

} // namespace ktn::reports
