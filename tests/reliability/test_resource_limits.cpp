// Hostile files against the readers that take them from outside: each is refused (or handled)
// with a Turkish message naming the cause, inside a memory ceiling of 256 MB beyond the test's
// own (a child process with RLIMIT_AS; see tests/reliability/limits.md for the limits and the
// figures at full size). The files are made here, small where the limit allows, large enough
// elsewhere that the readers as they were would have passed the ceiling.
#include "HostileFiles.h"
#include "MemoryCeiling.h"

#include "ini/ProfileFile.h"
#include "report/Barcode.h"
#include "report/Report.h"
#include "settings/SettingsFile.h"
#include "sheet/SheetReader.h"
#include "spreadsheet/ImportCheck.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
namespace hostile = ktn::test::hostile;

namespace {

constexpr qint64 kCeiling = qint64(256) << 20;

// Reads the list as the import does (it keeps the rows it read) and returns its message.
QString importMessage(const QString& path) {
    const spreadsheet::ImportCheck check = spreadsheet::readImportFile(path);
    return check.error.isEmpty() ? QStringLiteral("okundu: %1 satır").arg(check.rows.size()) : check.error;
}

QString reportMessage(const QByteArray& templateText, const QString& pdf, bool preview) {
    try {
        report::Report r;
        r.loadFromText(templateText);
        if (preview) return QStringLiteral("%1 sayfa").arg(r.preparePages().size());
        return QStringLiteral("%1 sayfa").arg(r.exportPdf(pdf));
    } catch (const report::ReportError& e) {
        return e.message();
    }
}

} // namespace

class TestResourceLimits : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (!test::memoryCeilingAvailable()) qWarning("AddressSanitizer: the memory ceiling is not set");
    }

    void sheets_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cause"); // what the message names after the file
        const auto make = [this](const char* name, bool made) {
            if (!made) qFatal("%s could not be made", name);
            return path(name);
        };
        // 350 MB of rows behind headers that say 1 KB: the merged-cell pass stops at the limit
        // of the sheet's XML; the old limit of 1 GB let it parse past 2 GB.
        QTest::newRow("zip bomb, lying headers")
            << make("bomba.xlsx", hostile::xlsxBomb(path("bomba.xlsx"), 6'000'000))
            << "xl/worksheets/sheet1.xml";
        // 20 million empty shared strings: 480 MB of strings before.
        QTest::newRow("empty shared strings")
            << make("bos-metinler.xlsx",
                    hostile::xlsxEmptySharedStrings(path("bos-metinler.xlsx"), 20'000'000))
            << "metinler 192 MB";
        // One text of 200 MB, under the sheet's limit: the XML parser would hold it whole (and
        // twice that as characters); the reader stops feeding it after 4 MB without a token.
        QTest::newRow("one endless text")
            << make("uzun-metin.xlsx", hostile::xlsxLongText(path("uzun-metin.xlsx"), 200'000'000))
            << "4 MB'tan uzun XML öğesi";
        // One cell of more than a million characters.
        QTest::newRow("one huge cell")
            << make("dev-hucre.xlsx", hostile::xlsxHugeCells(path("dev-hucre.xlsx"), 1, 1'000'001))
            << "hücre";
        // 6,000 cells of 32,000 characters in column A, which the import keeps: 384 MB before
        // (the sheet of the field: 900 cells of a million characters, 1.78 GB).
        QTest::newRow("many large cells")
            << make("buyuk-hucreler.xlsx", hostile::xlsxHugeCells(path("buyuk-hucreler.xlsx"), 6000, 32'000))
            << "metinler 192 MB";
        // 16 MB of separators: one row of 16 million empty cells, 384 MB before.
        QTest::newRow("csv of separators")
            << make("ayirici.csv", hostile::csvOfSeparators(path("ayirici.csv"), 16 << 20))
            << "16384 sütundan fazla";
    }
    void sheets() {
        QFETCH(QString, file);
        QFETCH(QString, cause);
        const test::ChildOutcome outcome =
            test::runWithinMemory(kCeiling, [&] { return importMessage(file); });
        const QString expected =
            sheet::kErrTooLarge.arg(QFileInfo(file).fileName()).section(u'(', 0, 0) + u'(';
        QVERIFY2(outcome.finished && !outcome.outOfMemory, qPrintable(outcome.describe()));
        // (A file refused after its first rows is named with the row the import stopped at.)
        QVERIFY2(outcome.text.contains(expected) && outcome.text.contains(cause), qPrintable(outcome.text));
    }

    // An .xls whose sector chain runs in a circle is refused as damaged once the chain is longer
    // than the file has sectors, not when it has filled the allocation table's size.
    void xlsLoopingChain() {
        const QString file = path("dongu.xls");
        QVERIFY(hostile::xlsLoopingChain(file));
        const test::ChildOutcome outcome =
            test::runWithinMemory(kCeiling, [&] { return importMessage(file); });
        QVERIFY2(outcome.finished && !outcome.outOfMemory, qPrintable(outcome.describe()));
        QVERIFY2(outcome.text.contains(QStringLiteral("zincir")), qPrintable(outcome.text));
    }

    // A settings file (or a version file) is read up to 1 MB whatever size the system gives it:
    // /dev/full and /dev/zero never end.
    void settingsFileOfNoEnd_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("/dev/full") << "/dev/full";
        QTest::newRow("/dev/zero") << "/dev/zero";
        QTest::newRow("2 MB on disk") << path("buyuk.ini");
    }
    void settingsFileOfNoEnd() {
        QFETCH(QString, file);
        if (!file.startsWith(u"/dev/")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[SECURITY]\r\nDB_SERVER=vt\r\n" + QByteArray(2 << 20, ';'));
        }
        const test::ChildOutcome outcome = test::runWithinMemory(kCeiling, [&] {
            const QString problem = settings::settingsFileProblem(file);
            const QString server = ini::ProfileFile(file).readString(
                settings::kSection, settings::key::DB_SERVER, QStringLiteral("-"));
            return problem + u'|' + server;
        });
        QVERIFY2(outcome.finished && !outcome.outOfMemory, qPrintable(outcome.describe()));
        QCOMPARE(outcome.text,
                 QStringLiteral("Ayarlar dosyası çok büyük (en çok 1024 KB olabilir); bir ayarlar "
                                "dosyası değil: %1|-")
                     .arg(file));
        if (!file.startsWith(u"/dev/")) {
            // Nor is it rewritten with one key.
            ini::ProfileFile big(file);
            QVERIFY_THROWS_EXCEPTION(ini::ProfileWriteError,
                                     big.writeString(settings::kSection, settings::key::DB_NAME, "x"));
            QVERIFY(QFileInfo(file).size() > ini::ProfileFile::kMaxFileBytes);
        }
    }

    // Templates that would take gigabytes as pages: refused by the number of objects a prepared
    // report may hold, for the preview (which keeps every page) and the PDF alike.
    void reportOfTooManyObjects_data() {
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("preview");
        QTest::newRow("19,999 objects on the data band, preview") << 19'999 << 100 << true;
        QTest::newRow("19,999 objects on the data band, PDF") << 19'999 << 100 << false;
        QTest::newRow("2,000 objects over 100,000 rows, preview") << 2000 << 100'000 << true;
    }
    void reportOfTooManyObjects() {
        QFETCH(int, objects);
        QFETCH(int, rows);
        QFETCH(bool, preview);
        const QByteArray text = hostile::templateWithBand(objects, rows);
        const QString pdf = path("cok-nesne.pdf");
        QFile::remove(pdf);
        const test::ChildOutcome outcome =
            test::runWithinMemory(kCeiling, [&] { return reportMessage(text, pdf, preview); });
        QVERIFY2(outcome.finished && !outcome.outOfMemory, qPrintable(outcome.describe()));
        QVERIFY2(outcome.text.startsWith(QStringLiteral("Rapor 1.000.000 nesneyi geçiyor")),
                 qPrintable(outcome.text));
        QVERIFY(!QFile::exists(pdf));
        // A band that stays inside the limit prints.
        QCOMPARE(reportMessage(hostile::templateWithBand(50, 200), pdf, false), QStringLiteral("4 sayfa"));
        QFile::remove(pdf);
    }

    // Templates that drew for hours or took gigabytes as a page bitmap are refused as they are
    // read, naming the value.
    void templatesRefused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("fonts of 1,500 pt")
            << hostile::templateWithBand(200, 100, QByteArray(200, 'W'), {},
                                         "Font.Name=\"DejaVu Sans\" Font.Size=\"1500\"")
            << "Rapor şablonu okunamadı: Font.Size değeri çok büyük (1500); yazı en "
               "çok 300 punto olabilir.";
        QTest::newRow("font 2000 px high")
            << hostile::templateWithBand(1, 1, "x", {}, "Font.Height=\"-2000\"")
            << "Rapor şablonu okunamadı: Font.Height değeri çok büyük (-2000); yazı "
               "en çok 300 punto olabilir.";
        QTest::newRow("page of 5000 mm")
            << hostile::templateWithBand(1, 1).replace("PaperWidth=\"210\" PaperHeight=\"297\"",
                                                       "PaperWidth=\"5000\" PaperHeight=\"5000\"")
            << "Rapor şablonu okunamadı: kağıt boyutu geçersiz (5000 × 5000 mm).";
    }
    void templatesRefused() {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QCOMPARE(reportMessage(text, path("red.pdf"), true), message);
        // The largest the designer offers is read.
        QCOMPARE(reportMessage(hostile::templateWithBand(1, 1, "x", {}, "Font.Size=\"200\""), path("red.pdf"),
                               true),
                 QStringLiteral("1 sayfa"));
    }

    // A picture of 5600 × 40 pixels stretched over an object on every row: drawn for the preview
    // and into the PDF within the ceiling.
    void widePicture() {
        const QByteArray text =
            hostile::templateWithBand(0, 200, {}, hostile::pictureObject({5600, 40}, {700, 18}));
        const QString pdf = path("resim.pdf");
        const test::ChildOutcome outcome = test::runWithinMemory(kCeiling, [&] {
            report::Report r;
            r.loadFromText(text);
            const std::vector<report::PreparedPage> pages = r.preparePages();
            for (const report::PreparedPage& page : pages) {
                QImage img(page.sizePx().toSize() * 2, QImage::Format_RGB32);
                QPainter p(&img);
                report::Report::renderPage(p, page, 2.0);
            }
            return QStringLiteral("%1 sayfa, PDF %2 sayfa").arg(pages.size()).arg(r.exportPdf(pdf));
        });
        QVERIFY2(outcome.finished && !outcome.outOfMemory, qPrintable(outcome.describe()));
        QCOMPARE(outcome.text, QStringLiteral("4 sayfa, PDF 4 sayfa"));
    }

    // A bar code of 100,000 digits: no kind holds it, so it prints as text; Code 128's check
    // symbol of a long text (its weighted sum passes what an int holds) stays inside the table.
    void barcodeOfHundredThousandDigits() {
        const QString digits(100'000, u'7');
        QVERIFY(!report::encodeBarcode(QStringLiteral("bcCode128"), digits));
        const QString pdf = path("barkod.pdf");
        QCOMPARE(reportMessage(
                     hostile::templateWithBand(
                         0, 1, {},
                         "<TfrxBarCodeView Name=\"Kod\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"20\" "
                         "BarType=\"bcCode128\" Text=\"" +
                             digits.toLatin1() + "\"/>"),
                     pdf, false),
                 QStringLiteral("1 sayfa"));
        QVERIFY(QFileInfo(pdf).size() > 0);

        const std::optional<QString> modules = report::code128Modules(digits);
        QVERIFY(modules);
        QCOMPARE(modules->size(), 11 * (1 + 50'000 + 1) + 13);
        // Start C (105), then 77 at weights 1..50,000: the check symbol is their sum modulo 103.
        qint64 sum = 105;
        for (qint64 i = 1; i <= 50'000; ++i)
            sum += 77 * i;
        const QString check = modules->mid(11 * (1 + 50'000), 11);
        const QString expected =
            *report::code128Modules(QStringLiteral("%1").arg(sum % 103, 2, 10, QLatin1Char('0')));
        // The one-symbol text's own data symbol stands at the same place of its modules.
        QCOMPARE(check, expected.mid(11, 11));
    }
};

QTEST_MAIN(TestResourceLimits)
#include "test_resource_limits.moc"
