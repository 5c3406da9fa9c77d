// The print commands on a real database: the statistics counts, what the cancellation print
// stores, the named objects, a missing template, the designer's password, every document as a PDF
// read back by its text, and the command-line tool.
#include "FileSizeLimit.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "login/PasswordHash.h"
#include "register/RegisterListing.h"
#include "reports/PrintCommands.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using reports::ReportKind;

namespace {

// Turns a PDF into its text by running the pdftotext tool with "-" as the output, so the text
// arrives on standard output. It waits at most 60 seconds. When the tool cannot run, the result is
// empty, so every later contains check fails rather than passes.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // Justified and wrapped lines: compare words, not blanks.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Template directory in the source tree, built from the KTN_SOURCE_DIR macro at compile time.
// initTestCase points KESTANE_ROOT here; missingTemplates and commandLine point it elsewhere and
// then set it back to this value.
const QString kTemplates = QStringLiteral(KTN_SOURCE_DIR "/templates");

} // namespace

// Qt Test runs the private slots in the order they are declared, all on one database seeded once
// by initTestCase, so tests see each other's writes. The cancellation tests store counts in
// ozel_kod_1 and ozel_kod_2, and tests that add rows or change the designer password undo that at
// their end.
class TestPrintCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    // The data module whose connection and queries the print commands read and write;
    // cleanupTestCase destroys it before m_db.
    std::unique_ptr<TDataModule1> m_dm;
    // Holds the PDFs and the settings file written during the run; QTemporaryDir removes it with
    // its contents when the test object is destroyed.
    QTemporaryDir m_dir;

    void exec(const QString& s) { m_dm->ZConnection1.execute(s); }
    QString scalar(const QString& s) { return m_dm->ZConnection1.scalar(s); }
    // Inserts one register row whose name goes into both adi_soyadi and sbAd. "more" is appended
    // after a comma only when it is not empty, so person("1", "X", "") gives INSERT INTO
    // yesil_kart SET sbTCKimlikNo='1', adi_soyadi='X', sbAd='X'.
    void person(const QString& tc, const QString& name, const QString& more) {
        exec(QStringLiteral("INSERT INTO yesil_kart SET sbTCKimlikNo='%1', adi_soyadi='%2', sbAd='%2'%3")
                 .arg(tc, name, more.isEmpty() ? QString() : QStringLiteral(", ") + more));
    }
    // Runs the statistics command for the two dates, also passing them as dd.MM.yyyy texts for the
    // form. It then reads the current row of ZQuery_Sorgu field by field. The fields come in the
    // order of statisticsSql's select list, Basvuran_Sayisi first and Vefat_Eden last, which is
    // the order of the expected lists in statisticsCounts_data.
    QStringList counts(const QDate& a, const QDate& b) {
        reports::statisticsCommand(*m_dm, a, b, a.toString("dd.MM.yyyy"), b.toString("dd.MM.yyyy"));
        auto& q = m_dm->ZQuery_Sorgu;
        QStringList out;
        for (int i = 0; i < q.fieldCount(); ++i)
            out << q.field(i)->asString();
        return out;
    }
    // The default limit "1000" is the one that appears as "limit 1000" in the SQL checked by
    // cancellationOfAFileNumber.
    reports::SearchInputs inputs(const QString& caption, reg::MatchMode mode, const QString& value,
                                 const QString& limit = QStringLiteral("1000")) {
        return {caption, mode, value, limit};
    }

private Q_SLOTS:
    // KESTANE_ROOT is set before the data module exists; missingTemplates shows that a data module
    // made while the variable names an empty directory has no template loaded.
    void initTestCase() {
        qputenv("KESTANE_ROOT", kTemplates.toUtf8());
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        // Applications of March 2009; a refusal; one granted and collected, one granted and not
        // collected; a cancelled row (its decision and dates must not count); a death.
        person("10000000146", "ALİ VELİ",
               "ysTarih='2009-03-01', ysVerilisTarihi='2009-03-10', ysKarar='VERİLEN', "
               "ysVerilmeDurumu='TESLİM ALAN', ysDosyaNo='12', ysKarneSeri='A', ysKarneNo='1001', "
               "ysIkametAdresi='CUMHURİYET MAH. 5. SOK. NO:3 KASTAMONU', sbCiltKod='147', "
               "sbAileSiraNo='52', sbBireySiraNo='9'");
        // Applied on the last day of March but granted on 1 April. She counts as an application
        // and as Teslim_Almayan in March, since that count filters on ystarih, but counts in
        // Verilen only in ranges that reach April.
        person("10000000220", "AYŞE KAYA",
               "ysTarih='2009-03-31', ysVerilisTarihi='2009-04-01', ysKarar='VERİLEN', "
               "ysVerilmeDurumu='TESLİM ALMAYAN'");
        // The only refusal; Red_Edilen is 1 for any range holding 15 March.
        person("10000000394", "MEHMET ÖZ", "ysTarih='2009-03-15', ysKarar='RED'");
        // Granted and collected but cancelled on 20 March for TAŞINMA. She counts as an
        // application and a cancellation, but not in Verilen or Teslim_Alan, which need an empty
        // ysIptalNedeni. She is also the first cancelled row of file 12.
        person("10000000468", "FATMA ER",
               "ysTarih='2009-03-02', ysVerilisTarihi='2009-03-02', ysKarar='VERİLEN', "
               "ysVerilmeDurumu='TESLİM ALAN', ysIptalNedeni='TAŞINMA', ysIptalTarihi='2009-03-20', "
               "ysDosyaNo='12', ysIkametAdresi='YENİ MAH. KASTAMONU'");
        // Applied in 2008, so he is never in the 2009 application counts; his death on 5 March
        // counts in Iptal_Edilen and Vefat_Eden for March.
        person("10000000532", "HASAN AK",
               "ysTarih='2008-12-30', ysIptalNedeni='VEFAT', ysIptalTarihi='2009-03-05', "
               "ysDosyaNo='12', ysIkametAdresi='YENİ MAH. KASTAMONU'");
        // A death on 2 April in file 123. It counts only in ranges reaching April, and is found by
        // "ile başlayan 12" but not by "aynen 12".
        person("10000000606", "ZEYNEP UÇ",
               "ysIptalNedeni='VEFAT', ysIptalTarihi='2009-04-02', ysDosyaNo='123'");
        // The officer's name and title that the statistics form and the single-person sheet are
        // checked to print.
        data::writeSetting(*m_dm, data::setting::TANIM_MEMUR_BILGISI, QStringLiteral("Hatice DEMİR"));
        data::writeSetting(*m_dm, data::setting::TANIM_MEMUR_UNVANI, QStringLiteral("Sağlık Memuru"));
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }

    // The exact SQL has dates as yyyy-MM-dd in double quotes and one subselect per count. It ends
    // with "from bilgiler", so the statement yields one identical row per row of bilgiler, which
    // twoInformationRowsGiveTwoStatisticsRows relies on.
    void statisticsStatement() {
        QCOMPARE(
            reports::statisticsSql(QDate(2009, 3, 5), QDate(2009, 12, 31)),
            QStringLiteral("select (select count(*) from yesil_kart where ysTarih between \"2009-03-05\" and "
                           "\"2009-12-31\") "
                           "Basvuran_Sayisi, (select count(*) from yesil_kart where ysVerilisTarihi between "
                           "\"2009-03-05\" and "
                           "\"2009-12-31\" and ysKarar =\"VERİLEN\"  and ysIptalNedeni =\"\") Verilen, "
                           "(select count(*) from "
                           "yesil_kart where ysVerilisTarihi between \"2009-03-05\" and \"2009-12-31\" and "
                           "ysVerilmeDurumu=\"TESLİM ALAN\"  and ysIptalNedeni =\"\") Teslim_Alan, (select "
                           "count(*) from "
                           "yesil_kart where ystarih between \"2009-03-05\" and \"2009-12-31\" and "
                           "ysVerilmeDurumu=\"TESLİM ALMAYAN\"  and ysIptalNedeni =\"\") Teslim_Almayan, "
                           "(select count(*) "
                           "from yesil_kart where ysTarih between \"2009-03-05\" and \"2009-12-31\" and "
                           "ysKarar =\"RED\"  and "
                           "ysIptalNedeni =\"\" ) Red_Edilen, (select count(*) from yesil_kart where "
                           "ysIptalTarihi between "
                           "\"2009-03-05\" and \"2009-12-31\" and ysIptalNedeni <>\"\" ) Iptal_Edilen, "
                           "(select count(*) from "
                           "yesil_kart where  ysIptalNedeni=\"\") YesilKart_Sahibi_Tumu, (select count(*) "
                           "from yesil_kart "
                           "where ysIptalTarihi between \"2009-03-05\" and \"2009-12-31\" and ysIptalNedeni "
                           "=\"VEFAT\" ) "
                           "Vefat_Eden from bilgiler"));
    }

    // For March the seeded rows give these counts. Applications: ALİ, AYŞE, MEHMET and FATMA, so
    // 4. Granted, not cancelled, with an issue date in March: only ALİ, so 1, and he is also the
    // one Teslim_Alan. Teslim_Almayan: AYŞE, so 1. Refusals: MEHMET, so 1. Cancellations: FATMA
    // and HASAN, so 2. Uncancelled rows of any date: 3. Deaths: HASAN, so 1.
    void statisticsCounts_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        // Basvuran, Verilen, Teslim_Alan, Teslim_Almayan, Red, Iptal, Tumu, Vefat
        QTest::newRow("march, both ends included")
            << QDate(2009, 3, 1) << QDate(2009, 3, 31) << QStringList{"4", "1", "1", "1", "1", "2", "3", "1"};
        // For 31 March alone, AYŞE applied that day, so Basvuran_Sayisi and Teslim_Almayan are 1,
        // while her grant on 1 April is outside the range. The total of uncancelled rows is 3
        // whatever the dates.
        QTest::newRow("one day") << QDate(2009, 3, 31) << QDate(2009, 3, 31)
                                 << QStringList{"1", "0", "0", "1", "0", "0", "3", "0"};
        // BETWEEN with the lower bound above the upper matches no row, so every dated count is 0.
        // Only YesilKart_Sahibi_Tumu, which has no date condition, stays at 3.
        QTest::newRow("start after end")
            << QDate(2009, 3, 31) << QDate(2009, 3, 1) << QStringList{"0", "0", "0", "0", "0", "0", "3", "0"};
        // Over 2009, AYŞE's April grant raises Verilen to 2, and ZEYNEP's April death raises
        // Iptal_Edilen to 3 and Vefat_Eden to 2. HASAN's 2008 application still leaves
        // Basvuran_Sayisi at 4.
        QTest::newRow("all of 2009") << QDate(2009, 1, 1) << QDate(2009, 12, 31)
                                     << QStringList{"4", "2", "1", "1", "1", "3", "3", "2"};
    }
    // Besides the counts, checks that the command filled the form's memos: Memo7 and Memo8 with
    // the settings written in initTestCase, and Memo20 and Memo21 with the date texts counts()
    // passed.
    void statisticsCounts() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        QCOMPARE(counts(from, to), expected);
        // The report object that belongs to this data module; every command in this file loads its
        // design into this same object.
        auto& r = reports::ReportHost::of(*m_dm).frxReportSMS;
        QCOMPARE(r.findObject("Memo7")->text, QStringLiteral("Hatice DEMİR"));
        QCOMPARE(r.findObject("Memo8")->text, QStringLiteral("Sağlık Memuru"));
        QCOMPARE(r.findObject("Memo20")->text, from.toString("dd.MM.yyyy"));
        QCOMPARE(r.findObject("Memo21")->text, to.toString("dd.MM.yyyy"));
    }

    // The form prints its counts with the thousands separator.
    void statisticsCountsGrouped() {
        // Runs the command first so the form's design is loaded. The query is then closed and
        // reopened on a literal row with the same column names, so preparePages lays out the form
        // with counts large enough to need grouping: 160013 is printed as "160.013".
        counts(QDate(2009, 3, 1), QDate(2009, 3, 31));
        auto& q = m_dm->ZQuery_Sorgu;
        q.close();
        q.setSql(QStringLiteral("select 160013 Basvuran_Sayisi, 1 Verilen, 2 Teslim_Alan, 3 Teslim_Almayan, "
                                "4 Red_Edilen, 5 Iptal_Edilen, 1234567 YesilKart_Sahibi_Tumu, 7 Vefat_Eden"));
        q.open();
        QStringList texts;
        for (const auto& p : reports::ReportHost::of(*m_dm).frxReportSMS.preparePages())
            for (const auto& i : p.items)
                texts << i.text;
        // The failure message lists every printed text joined by "|", so a failure shows what was
        // printed.
        QVERIFY2(texts.contains(QStringLiteral("160.013")), qPrintable(texts.join('|')));
        QVERIFY(texts.contains(QStringLiteral("1.234.567")));
    }

    // A second bilgiler row makes the statistics statement return two rows. The form repeats its
    // table once per row, so Memo56 appears twice across the prepared pages. The extra row is
    // deleted at the end so later tests again get one row.
    void twoInformationRowsGiveTwoStatisticsRows() {
        exec(QStringLiteral("INSERT INTO bilgiler (aciklama) VALUES ('ikinci')"));
        counts(QDate(2009, 3, 1), QDate(2009, 3, 31));
        QCOMPARE(m_dm->ZQuery_Sorgu.recordCount(), 2);
        const auto pages = reports::ReportHost::of(*m_dm).frxReportSMS.preparePages();
        int tables = 0;
        for (const auto& p : pages)
            for (const auto& i : p.items)
                tables += i.object->name == QLatin1String("Memo56") ? 1 : 0;
        QCOMPARE(tables, 2);
        exec(QStringLiteral("DELETE FROM bilgiler WHERE aciklama = 'ikinci'"));
    }

    // "Dosya No", "aynen", 12: the cancelled records of file 12 exactly, counted and the count
    // stored in words on the current row.
    void cancellationOfAFileNumber() {
        // Starts from the full list. With the "Dosya No" caption, the command replaces the list's
        // SQL with one selecting the cancelled rows that match the number, as the SQL comparison
        // below shows.
        reg::listAll(*m_dm);
        // "aynen 12" matches FATMA and HASAN. ALİ is in file 12 too but not cancelled, and
        // ZEYNEP's file is 123, so n is 2.
        const int n =
            reports::cancellationCommand(*m_dm, inputs(reports::kDosyaNo, reg::MatchMode::Aynen, "12"));
        QCOMPARE(n, 2);
        auto& q = m_dm->ZQuery_Yesil_Kart;
        QCOMPARE(
            q.sql(),
            QStringLiteral("SELECT * FROM yesil_kart WHERE ysIptalNedeni <> \"\" and ysDosyaNo LIKE \"12\" "
                           "limit 1000"));
        // After the command, the list's current row is FATMA's, and the count is written on it: 2
        // in ozel_kod_1 and its words in ozel_kod_2.
        const QString tc = q.fieldByName("sbTCKimlikNo")->asString();
        QCOMPARE(tc, QStringLiteral("10000000468"));
        QCOMPARE(
            scalar(QStringLiteral(
                       "select concat(ozel_kod_1, '|', ozel_kod_2) from yesil_kart where sbTCKimlikNo='%1'")
                       .arg(tc)),
            QStringLiteral("2|İKİ"));
        // Twice: the same counts; with a limit of 1 the count is the rows after the limit.
        QCOMPARE(reports::cancellationCommand(*m_dm, inputs(reports::kDosyaNo, reg::MatchMode::Aynen, "12")),
                 2);
        // "ile başlayan 12" matches three rows, but with a limit of 1 only one is listed. The
        // count and the stored "1|BİR" are therefore 1, and the current row is still FATMA's.
        QCOMPARE(reports::cancellationCommand(*m_dm,
                                              inputs(reports::kDosyaNo, reg::MatchMode::Baslayan, "12", "1")),
                 1);
        QCOMPARE(
            scalar(QStringLiteral(
                       "select concat(ozel_kod_1, '|', ozel_kod_2) from yesil_kart where sbTCKimlikNo='%1'")
                       .arg(tc)),
            QStringLiteral("1|BİR"));
        // "ile başlayan" also finds file 123.
        QCOMPARE(
            reports::cancellationCommand(*m_dm, inputs(reports::kDosyaNo, reg::MatchMode::Baslayan, "12")),
            3);

        // The command runs again with "aynen 12" so the stored count is back to 2 before the
        // certificate is exported; exportPdf returns the number of pages, here 1.
        const QString pdf = m_dir.filePath("iptal.pdf");
        reports::cancellationCommand(*m_dm, inputs(reports::kDosyaNo, reg::MatchMode::Aynen, "12"));
        QCOMPARE(reports::ReportHost::of(*m_dm).frxReportSMS.exportPdf(pdf), 1);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("BELGE")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("2 (İKİ) adet Yeşil Kart iptal edilmiştir")));
        QVERIFY(text.contains(QStringLiteral("YENİ MAH. KASTAMONU")));
        // Both cancelled rows of file 12 are printed, and ALİ's row, in file 12 but not cancelled,
        // is not.
        QVERIFY(text.contains(QStringLiteral("10000000468")) && text.contains(QStringLiteral("10000000532")));
        QVERIFY(!text.contains(QStringLiteral("10000000146")));
        QVERIFY(text.contains(QStringLiteral("Karne Seri / No")));
    }

    // Another search column: the list stays as it is, cancelled or not, and its rows are counted.
    void cancellationOfTheListAsItIs() {
        // A search by another caption; the command then keeps this list, its SQL and its rows, and
        // ignores the typed value and the limit "x".
        reg::search(*m_dm, QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde, QStringLiteral("A"), "1000");
        const QString sql = m_dm->ZQuery_Yesil_Kart.sql();
        const int listed = m_dm->ZQuery_Yesil_Kart.recordCount();
        // The current row is moved off the first one, so the check below shows that the count goes
        // to the current row, whichever it is.
        m_dm->ZQuery_Yesil_Kart.setRecNo(2);
        const QString tc = m_dm->ZQuery_Yesil_Kart.fieldByName("sbTCKimlikNo")->asString();
        QCOMPARE(reports::cancellationCommand(
                     *m_dm, inputs("Adı Soyadı", reg::MatchMode::Aynen, "bad limit ok", "x")),
                 listed);
        QCOMPARE(m_dm->ZQuery_Yesil_Kart.sql(), sql);
        QCOMPARE(scalar(QStringLiteral("select ozel_kod_1 from yesil_kart where sbTCKimlikNo='%1'").arg(tc)),
                 QString::number(listed));
    }

    // Nothing to print: a message, nothing stored. Typed quotes stay inside the pattern.
    void cancellationWithNothingToPrint_data() {
        // Each value finds no cancelled row when taken as the literal text of a file number, so
        // the command must throw NothingToPrint.
        QTest::addColumn<QString>("value");
        QTest::newRow("no such file") << "999";
        QTest::newRow("quote in the value") << "12\" or \"1\"=\"1";
        QTest::newRow("backslash in the value") << "12\\";
    }
    void cancellationWithNothingToPrint() {
        QFETCH(QString, value);
        // Marks every row, so that a write by the failed command would show up as a row whose
        // ozel_kod_1 is no longer 'önce'.
        exec(QStringLiteral("UPDATE yesil_kart SET ozel_kod_1 = 'önce'"));
        try {
            reports::cancellationCommand(*m_dm, inputs(reports::kDosyaNo, reg::MatchMode::Aynen, value));
            // Reached only if the command returned instead of throwing.
            QFAIL("no error");
        } catch (const reports::NothingToPrint& e) {
            QCOMPARE(e.message(), QStringLiteral("Yazdırılacak kayıt yok."));
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from yesil_kart where ozel_kod_1 <> 'önce'")),
                 QStringLiteral("0"));
    }

    // 1001 cancelled rows of file 77, without names. The default limit of 1000 lists 1000 of them,
    // and that is the count returned and stored as "1000|BİN".
    void countAfterTheLimitInWords() {
        QStringList values;
        for (int i = 0; i < 1001; ++i)
            values << QStringLiteral("('77', 'NAKİL', '2009-05-05')");
        exec(QStringLiteral("INSERT INTO yesil_kart (ysDosyaNo, ysIptalNedeni, ysIptalTarihi) VALUES ") +
             values.join(','));
        QCOMPARE(reports::cancellationCommand(*m_dm, inputs(reports::kDosyaNo, reg::MatchMode::Aynen, "77")),
                 1000);
        // The id of the list's current row, the one the count was written on; these rows have no
        // sbTCKimlikNo to find them by.
        const int id = m_dm->ZQuery_Yesil_Kart.fieldByName("id")->asString().toInt();
        QCOMPARE(
            scalar(QStringLiteral("select concat(ozel_kod_1, '|', ozel_kod_2) from yesil_kart where id=%1")
                       .arg(id)),
            QStringLiteral("1000|BİN"));
        // 999 in words is 19 letters; the 15-character column keeps the first 15.
        QCOMPARE(reports::cancellationCommand(*m_dm,
                                              inputs(reports::kDosyaNo, reg::MatchMode::Aynen, "77", "999")),
                 999);
        QCOMPARE(scalar(QStringLiteral("select ozel_kod_2 from yesil_kart where id=%1").arg(id)),
                 QStringLiteral("DOKUZYÜZDOKSAND"));
        // The certificate prints the words of the count whole.
        const QString pdf = m_dir.filePath("iptal-999.pdf");
        QVERIFY(reports::ReportHost::of(*m_dm).frxReportSMS.exportPdf(pdf) >= 1);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("999 (DOKUZYÜZDOKSANDOKUZ) adet Yeşil Kart")),
                 qPrintable(text));
        // The rows of file 77 are removed so later tests see only the rows seeded in initTestCase.
        exec(QStringLiteral("DELETE FROM yesil_kart WHERE ysDosyaNo = '77'"));
    }

    // Every document of the register as a PDF, read back by its text.
    void documents_data() {
        // The kind is kept as an int and turned back with ReportKind(kind) in documents(); the
        // same int also names each PDF, doc<kind>.pdf.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("expected");
        // The card is printed for the current row, which is ALİ's once documents() orders the list
        // by id; "A / 1001" is his ysKarneSeri and ysKarneNo.
        QTest::newRow("card") << int(ReportKind::Karne)
                              << QStringList{"YEŞİL KART", "10000000146", "ALİ", "A / 1001"};
        // "147 / 52 / 9" joins ALİ's sbCiltKod, sbAileSiraNo and sbBireySiraNo; the name and title
        // come from the settings written in initTestCase.
        QTest::newRow("single-person sheet")
            << int(ReportKind::Tek)
            << QStringList{"KİŞİ KİMLİK VE ADRES BİLGİLERİ", "Hatice DEMİR", "Sağlık Memuru",
                           "CUMHURİYET MAH. 5. SOK. NO:3 KASTAMONU", "147 / 52 / 9"};
        // The list spans the first and last persons by id and fits on one page, hence "Sayfa 1 /
        // 1".
        QTest::newRow("address list")
            << int(ReportKind::Liste)
            << QStringList{"KİŞİ ADRES LİSTESİ", "ALİ VELİ", "ZEYNEP UÇ", "Sayfa 1 / 1"};
        QTest::newRow("phone book") << int(ReportKind::Telefon) << QStringList{"TELEFON DEFTERİ", "HASAN AK"};
        QTest::newRow("visits") << int(ReportKind::Ziyaret)
                                << QStringList{"ZİYARET (YOKLAMA) LİSTESİ", "AYŞE KAYA"};
        QTest::newRow("institutions") << int(ReportKind::Kurum) << QStringList{"KURUM LİSTESİ", "MEHMET ÖZ"};
        QTest::newRow("labels") << int(ReportKind::Etiket) << QStringList{"FATMA ER", "YENİ MAH. KASTAMONU"};
        // The form is filled by counts() for March, so its date texts are 01.03.2009 and
        // 31.03.2009.
        QTest::newRow("statistics form") << int(ReportKind::Form)
                                         << QStringList{"YEŞİL KART İSTATİSTİK FORMU", "01.03.2009",
                                                        "31.03.2009", "Hatice DEMİR", "Başvuran Sayısı"};
    }
    // Each kind goes to the command that prints it: the single-person sheet and the statistics
    // form have their own commands, and the rest go through plainCommand. Afterwards the report
    // holds the template of that kind.
    void documents() {
        QFETCH(int, kind);
        QFETCH(QStringList, expected);
        // Ordering by id makes ALİ, the first seeded person, the current row for the documents
        // printed for one person.
        reg::reopen(m_dm->ZQuery_Yesil_Kart, QStringLiteral("select * from yesil_kart order by id"));
        const auto k = ReportKind(kind);
        if (k == ReportKind::Tek)
            reports::singlePersonCommand(*m_dm);
        else if (k == ReportKind::Form)
            counts(QDate(2009, 3, 1), QDate(2009, 3, 31));
        else
            reports::plainCommand(*m_dm, k);
        auto& r = reports::ReportHost::of(*m_dm).frxReportSMS;
        QCOMPARE(r.fileName(), reports::templatePath(k));
        const QString pdf = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(kind));
        QVERIFY(r.exportPdf(pdf) >= 1);
        const QString text = pdfText(pdf);
        for (const QString& e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + "\n" + text));
        QVERIFY2(!text.contains(QStringLiteral("[frxDB")), qPrintable(text)); // every field was known
    }

    // Without template files a command says which is missing and prints nothing (never the
    // design held before); the statistics query has opened all the same. The certificate has
    // its built-in design.
    void missingTemplates() {
        // A second data module on the same database, made while KESTANE_ROOT names an empty
        // directory, so m_dm's report object keeps its loaded design.
        QTemporaryDir empty;
        qputenv("KESTANE_ROOT", empty.path().toUtf8());
        TDataModule1 dm2;
        dm2.ZConnection1.setParams(m_db->params());
        dm2.ZConnection1.connect();
        auto& r = reports::ReportHost::of(dm2).frxReportSMS;
        // With no template loaded, the report object has no file name but already holds a built-in
        // certificate design whose Memo6 refers to ozel_kod_2.
        QVERIFY(r.fileName().isEmpty());
        QVERIFY(
            r.findObject("Memo6")->text.contains(QLatin1String("ozel_kod_2"))); // the built-in certificate
        try {
            reports::plainCommand(dm2, ReportKind::Karne);
            QFAIL("no error");
        } catch (const report::ReportError& e) {
            // The message names the Karne template's path, written with the platform's separators.
            QCOMPARE(e.message(), reports::kMissingTemplate.arg(
                                      QDir::toNativeSeparators(reports::templatePath(ReportKind::Karne))));
        }
        // The failed command left the held design in place.
        QVERIFY(r.findObject("Memo6")); // still the certificate
        try {
            reports::statisticsCommand(dm2, QDate(2009, 3, 1), QDate(2009, 3, 31), "a", "b");
            QFAIL("no error");
        } catch (const report::ReportError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Rapor şablonu bulunamadı: ")),
                     qPrintable(e.message()));
        }
        // The statistics query was opened before the template lookup failed.
        QVERIFY(dm2.ZQuery_Sorgu.isOpen());
        // Puts the variable back for the tests after this one.
        qputenv("KESTANE_ROOT", kTemplates.toUtf8());
    }

    // Only the exact text matches: blanks are not trimmed, a shorter prefix fails and the empty
    // text fails.
    void designerPassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("exact") << "45204520" << true;
        QTest::newRow("trailing blank") << "45204520 " << false;
        QTest::newRow("leading blank") << " 45204520" << false;
        QTest::newRow("shorter") << "4520452" << false;
        QTest::newRow("empty") << "" << false;
    }
    void designerPassword() {
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        QCOMPARE(reports::designerPasswordMatches(*m_dm, typed), opens);
    }
    // A password saved in the setting replaces the old one. After the setting is saved empty, even
    // an empty typed password does not match. The original is saved again at the end.
    void designerPasswordFromTheSetting() {
        data::writeSetting(*m_dm, reports::kDesignerPasswordKey, QStringLiteral("yeni şifre"));
        QVERIFY(reports::designerPasswordMatches(*m_dm, QStringLiteral("yeni şifre")));
        QVERIFY(!reports::designerPasswordMatches(*m_dm, QStringLiteral("45204520")));
        data::writeSetting(*m_dm, reports::kDesignerPasswordKey, QString());
        QVERIFY(!reports::designerPasswordMatches(*m_dm, QString())); // an empty setting opens nothing
        data::writeSetting(*m_dm, reports::kDesignerPasswordKey, QStringLiteral("45204520"));
    }
    // The password is kept only as its hash: db init hashed the seeded one, a saved one is hashed,
    // and a plain one from before hashing is hashed by its first successful check.
    void designerPasswordKeptHashed() {
        const QString key = reports::kDesignerPasswordKey;
        // Reads the raw stored value of the setting, whether hash or plain text.
        auto stored = [&] { return data::readSetting(*m_dm, key); };
        // Even the seeded password is stored as a hash.
        QVERIFY(login::isPasswordHash(stored()));
        data::writeSetting(*m_dm, key, QStringLiteral("yeni şifre"));
        QVERIFY(login::isPasswordHash(stored()));
        QVERIFY(!stored().contains(QStringLiteral("yeni")));
        // Writes a plain value straight into sys_var, bypassing writeSetting, which would hash it;
        // db::quoted quotes the key for the SQL text.
        m_dm->ZConnection1.execute(
            QStringLiteral("UPDATE sys_var SET sys_value = 'eski' WHERE sys_name = %1").arg(db::quoted(key)));
        // A failed check leaves the plain value as it is.
        QVERIFY(!reports::designerPasswordMatches(*m_dm, QStringLiteral("yanlış")));
        QCOMPARE(stored(), QStringLiteral("eski"));
        // The first successful check replaces the plain value with its hash, and the second check
        // shows that the hashed value still matches the same text.
        QVERIFY(reports::designerPasswordMatches(*m_dm, QStringLiteral("eski")));
        QVERIFY(login::isPasswordHash(stored()));
        QVERIFY(reports::designerPasswordMatches(*m_dm, QStringLiteral("eski")));
        // Restores the original designer password.
        data::writeSetting(*m_dm, key, QStringLiteral("45204520"));
    }

    void commandLine() {
        // Writes the settings file under m_dir; the program is pointed at its
        // Ayarlar/KTN-WIN32.INI with --settings.
        m_db->writeSettingsFile(m_dir.path());
        const QString ini = m_dir.filePath("Ayarlar/KTN-WIN32.INI");
        // Captured by reference in run(), so changing root later changes the KESTANE_ROOT of every
        // later run.
        QString root = kTemplates;
        // Runs the program's report command with the given arguments and returns its exit code,
        // with standard output and standard error joined into out. A nonzero fileSizeLimit is
        // applied in the child through a process modifier, which Qt runs after fork and before
        // exec. QT_QPA_PLATFORM is removed from the child's environment.
        auto run = [&](const QStringList& args, QString* out = nullptr, rlim_t fileSizeLimit = 0) {
            QProcess p;
            if (fileSizeLimit) p.setChildProcessModifier(ktn::test::FileSizeLimit::childLimit(fileSizeLimit));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KESTANE_ROOT", root);
            env.remove("QT_QPA_PLATFORM");
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(YESILKART_EXE), QStringList{"--settings", ini, "report"} + args);
            p.waitForFinished(120000);
            if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        QString out;
        const QString pdf = m_dir.filePath("cli-iptal.pdf");
        // The cancellation certificate of file 12 exits with 0, reports one page and carries the
        // same "2 (İKİ)" as in cancellationOfAFileNumber.
        QCOMPARE(run({"iptal", "--pdf", pdf, "Dosya No", "aynen", "12"}, &out), 0);
        QVERIFY2(out.contains("1 sayfa"), qPrintable(out));
        QVERIFY(pdfText(pdf).contains(QStringLiteral("2 (İKİ) adet")));
        const QString form = m_dir.filePath("cli-form.pdf");
        // Dates are given as yyyy-MM-dd and printed on the form as dd.MM.yyyy.
        QCOMPARE(run({"form", "--pdf", form, "--from", "2009-03-01", "--to", "2009-03-31"}, &out), 0);
        QVERIFY(pdfText(form).contains(QStringLiteral("01.03.2009")));
        // On a disk that fills up part way: a failure, said, and the old PDF as it was.
        const QByteArray before = ktn::test::readFile(form);
        // The child may write only half the size of the PDF already there, so writing fails part
        // way. The result is exit code 1, the message in the output, no page count, the old file
        // unchanged byte for byte and no *.~* file left in the directory.
        QCOMPARE(run({"form", "--pdf", form, "--from", "2009-03-01", "--to", "2009-03-31"}, &out,
                     rlim_t(before.size() / 2)),
                 1);
        QVERIFY2(out.contains(QStringLiteral("PDF dosyası yazılamadı")) && !out.contains("sayfa:"),
                 qPrintable(out));
        QCOMPARE(ktn::test::readFile(form), before);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.~*")}, QDir::Files), QStringList());
        // A file number with no cancelled rows exits with 1 and the NothingToPrint message.
        QCOMPARE(run({"iptal", "--pdf", pdf, "Dosya No", "aynen", "999"}, &out), 1);
        QVERIFY(out.contains(QStringLiteral("Yazdırılacak kayıt yok.")));
        // What a template asks for that cannot be printed is said on stderr; the PDF is made.
        const QString rel = QDir(kTemplates).relativeFilePath(reports::templatePath(ReportKind::Liste));
        QByteArray bytes = ktn::test::readFile(reports::templatePath(ReportKind::Liste));
        QVERIFY(bytes.contains("KİŞİ ADRES LİSTESİ"));
        // Appends an expression to the list's title that the program cannot compute.
        bytes.replace("KİŞİ ADRES LİSTESİ", "KİŞİ ADRES LİSTESİ [Gizli(1)]");
        QTemporaryDir other;
        QVERIFY(QDir().mkpath(QFileInfo(other.filePath(rel)).path()));
        ktn::test::writeFile(other.filePath(rel), bytes);
        root = other.path();
        const QString liste = m_dir.filePath("cli-liste.pdf");
        // The program still exits with 0 and writes a non-empty PDF; the expression is named in
        // the output, which joins stdout and stderr.
        QCOMPARE(run({"liste", "--pdf", liste}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("Şablonda hesaplanamayan ifadeler: [Gizli(1)]")),
                 qPrintable(out));
        QVERIFY(QFileInfo(liste).size() > 0);
        root = kTemplates;
        // An unknown report name and a month 13 both give exit code 2, distinct from the 1 of a
        // failed print.
        QCOMPARE(run({"fatura", "--pdf", pdf}, &out), 2);
        QCOMPARE(run({"form", "--from", "2009-13-01", "--pdf", pdf}, &out), 2);
    }
};

// QTEST_MAIN provides main, which creates the application and runs the private slots of
// TestPrintCommands in declaration order.
QTEST_MAIN(TestPrintCommands)
#include "test_print_commands.moc"
