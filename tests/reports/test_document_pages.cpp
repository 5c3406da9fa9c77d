// The nine documents of templates/ as they come out of the PDF:
// - with every text column of the register at the longest value its declaration holds, each value
//   a document prints is there whole inside its box (read back by pdftotext with word positions);
// - from a fixed demo register, each page as a picture (pdftoppm at 50 dpi) against the kept one
//   in tests/reports/golden, within a small tolerance. KTN_UPDATE_GOLDEN=1 writes the pictures
//   anew (tools/update-golden.sh).
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "register/RegisterListing.h"
#include "reports/PrintCommands.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using reports::ReportKind;

namespace {

const QString kTemplates = QStringLiteral(KTN_SOURCE_DIR "/templates");
const QString kGolden = QStringLiteral(KTN_SOURCE_DIR "/tests/reports/golden");

const QList<QPair<const char*, ReportKind>> kDocuments = {
    {"iptal", ReportKind::Iptal},     {"form", ReportKind::Form},   {"karne", ReportKind::Karne},
    {"tek", ReportKind::Tek},         {"liste", ReportKind::Liste}, {"telefon", ReportKind::Telefon},
    {"ziyaret", ReportKind::Ziyaret}, {"kurum", ReportKind::Kurum}, {"etiket", ReportKind::Etiket}};

// The widest letters of the alphabet in words of eight, cut at the length.
QString longest(int length) {
    // The repeating unit is nine characters, eight letters and a space, so a long value has word
    // breaks where a document may wrap it. Length 10 gives the eight letters, the space and one
    // more letter.
    static const QString words = QStringLiteral("MĞWÖŞÜÇM ");
    // Length 0 skips the loop and returns an empty string, so the index on the blank check below
    // is never reached.
    QString s;
    while (s.size() < length)
        s += words;
    s.truncate(length);
    // A cut that lands on the blank would end the value with nothing printed; the blank is swapped
    // for a letter. Length 9 gives the eight letters followed by W.
    if (s.endsWith(QLatin1Char(' '))) s[length - 1] = QChar(u'W');
    return s;
}

// One word that pdftotext -bbox reports. The box runs from xMin,yMin to xMax,yMax, so yMin is its
// top edge.
struct Word {
    QRectF box; // points
    QString text;
};

// The words of each page of a PDF with their boxes.
std::vector<std::vector<Word>> pdfWords(const QString& pdf) {
    // The exit code is not read. If pdftotext gives no output, the result has no pages, and the
    // page count comparison in longestValuesAreWhole fails.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<std::vector<Word>> pages;
    // The alternation matches either a page's opening tag or a word with its four coordinates and
    // text. globalMatch yields them in document order, so each word is appended to the page opened
    // last before it.
    static const QRegularExpression re(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            pages.emplace_back();
            continue;
        }
        QString t = m.captured(5);
        // pdftotext escapes these characters in the word text. &amp; is replaced last, so a
        // printed "&lt;" arrives as "&amp;lt;" and becomes "&lt;" again, not "<".
        t.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QPointF a(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF b(m.captured(3).toDouble(), m.captured(4).toDouble());
        pages.back().push_back({QRectF(a, b), t});
    }
    return pages;
}

// Every whitespace character is removed, so "A B\nC" becomes "ABC". The printed value and the
// pdftotext words then compare equal however lines and words were broken.
QString withoutBlanks(QString s) {
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

// One database and data module serve every slot and data row. PDFs and page pictures go to m_dir,
// and each file name carries the document's row tag or kind number.
class TestDocumentPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    QTemporaryDir m_dir;

    void exec(const QString& s) { m_dm->ZConnection1.execute(s); }

    // Loads the document's template as its command does, over the whole register.
    report::Report& load(ReportKind kind) {
        // Every command starts from the whole register ordered by id, so the rows a document
        // prints and their order do not depend on the previous row.
        reg::reopen(m_dm->ZQuery_Yesil_Kart, QStringLiteral("select * from yesil_kart order by id"));
        if (kind == ReportKind::Iptal)
            reports::cancellationCommand(*m_dm, {QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde,
                                                 QString(), QStringLiteral("1000")});
        else if (kind == ReportKind::Tek)
            reports::singlePersonCommand(*m_dm);
        else if (kind == ReportKind::Form)
            reports::statisticsCommand(*m_dm, QDate(2026, 1, 1), QDate(2026, 12, 31),
                                       QStringLiteral("01.01.2026"), QStringLiteral("31.12.2026"));
        else
            reports::plainCommand(*m_dm, kind);
        // Every branch above ends on this one report object. Fixing its clock keeps printed dates
        // and times the same from run to run, and the golden pictures rely on that.
        auto& r = reports::ReportHost::of(*m_dm).frxReportSMS;
        r.setNow(QDateTime(QDate(2026, 12, 13), QTime(10, 30)));
        return r;
    }

    // The officer's name and title are stored as program settings, not register rows, so they
    // survive the DELETEs that empty yesil_kart.
    void officer(const QString& name, const QString& title) {
        data::writeSetting(*m_dm, data::setting::TANIM_MEMUR_BILGISI, name);
        data::writeSetting(*m_dm, data::setting::TANIM_MEMUR_UNVANI, title);
    }

private Q_SLOTS:
    void initTestCase() {
        // Set first, before the database and data module are created, so the report commands read
        // the templates from the source tree.
        qputenv("KESTANE_ROOT", kTemplates.toUtf8());
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connectedDataModule();
    }
    void cleanupTestCase() {
        // The data module, whose connection goes to the test database, is released before the
        // database itself.
        m_dm.reset();
        m_db.reset();
    }

    // One row per document, tagged with its short name, so a failure names the document.
    void longestValuesAreWhole_data() {
        QTest::addColumn<int>("kind");
        for (const auto& [name, kind] : kDocuments)
            QTest::newRow(name) << int(kind);
    }
    // Two rows with every text column at its declared length (dates as dates), the officer's name
    // and title at 60 letters; each field an object prints, and the officer's lines, must lie
    // whole in the object's box: nothing cut at an edge, no line pushed out below it.
    void longestValuesAreWhole() {
        QFETCH(int, kind);
        // Slots run in declaration order, so this row starts from whatever the previous row or
        // slot left; the register is emptied each time.
        exec(QStringLiteral("DELETE FROM yesil_kart"));
        // MySQL cuts GROUP_CONCAT output at group_concat_max_len (1024 by default), which would
        // truncate the list of more than ninety columns.
        exec(QStringLiteral("SET SESSION group_concat_max_len = 100000"));
        // Each column arrives as "name:type:length", with length 0 when the type has no character
        // maximum. id is left out so the inserts do not set it.
        const QString declared = m_dm->ZConnection1.scalar(QStringLiteral(
            "SELECT GROUP_CONCAT(CONCAT_WS(':', column_name, data_type, IFNULL(character_maximum_length, 0)) "
            "SEPARATOR ';') FROM information_schema.columns "
            "WHERE table_schema = DATABASE() AND table_name = 'yesil_kart' AND column_name <> 'id'"));
        QStringList sets;
        // For example "sbAd:varchar:30" becomes `sbAd` set to 30 letters. Columns that are neither
        // date nor varchar are not set and take their defaults.
        for (const QString& column : declared.split(QLatin1Char(';'))) {
            const QStringList c = column.split(QLatin1Char(':'));
            if (c[1] == QLatin1String("date"))
                sets << QStringLiteral("`%1` = '2026-12-31'").arg(c[0]);
            else if (c[1] == QLatin1String("varchar"))
                sets << QStringLiteral("`%1` = '%2'").arg(c[0], longest(c[2].toInt()));
        }
        // Guards against a schema query that returned few or no columns, which would leave the
        // document with nothing long to print.
        QVERIFY(sets.size() > 90);
        // Two identical rows, so every document that repeats a band shows the longest values on
        // more than one band or page.
        for (int i = 0; i < 2; ++i)
            exec(QStringLiteral("INSERT INTO yesil_kart SET ") + sets.join(QStringLiteral(", ")));
        officer(longest(60), longest(60));

        report::Report& r = load(ReportKind(kind));
        // The laid-out pages are written to the PDF and also walked below, giving each printed
        // object's rectangle and the text filled into it.
        const auto pages = r.preparePages();
        r.clearPrepared();
        const QString pdf = m_dir.filePath(QStringLiteral("longest-%1.pdf").arg(kind));
        report::Report::writePdf(pdf, pages);
        // KTN_DOCUMENT_PDFS=folder keeps the documents to look at.
        if (const QString keep = qEnvironmentVariable("KTN_DOCUMENT_PDFS"); !keep.isEmpty())
            QFile::copy(pdf, keep + QStringLiteral("/longest-") +
                                 QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".pdf"));
        const auto words = pdfWords(pdf);
        QCOMPARE(words.size(), pages.size());
        int checked = 0;
        for (size_t p = 0; p < pages.size(); ++p) {
            for (const report::PreparedItem& item : pages[p].items) {
                const auto& o = *item.object;
                // Only memos that print a data field, or one of the four named memos (the
                // officer's lines), are checked. Fixed labels are skipped.
                const bool field =
                    o.text.contains(QLatin1String("[frxDB")) || o.text.contains(QLatin1String("[Date]"));
                const bool named = o.name == QLatin1String("Memo119") || o.name == QLatin1String("Memo121") ||
                                   o.name == QLatin1String("Memo7") || o.name == QLatin1String("Memo8");
                if (o.kind != report::ObjectKind::Memo || (!field && !named)) continue;
                const QString want = withoutBlanks(item.text);
                // A field that prints only blanks has no words to find, so it is neither checked
                // nor counted.
                if (want.isEmpty()) continue;
                // The item's rectangle is scaled by 0.75 into the points pdftotext reports; an
                // item 100 wide becomes 75 points wide.
                const QRectF box(item.rect.topLeft() * 0.75, item.rect.size() * 0.75);
                QString inside;
                for (const Word& w : words[p]) {
                    // Only words that reach more than a point inside the box count as its own, so
                    // a neighbour touching the edge is not taken. Each such word must then fit
                    // inside the box grown by a point, which catches a word cut at an edge.
                    if (!w.box.intersects(box.adjusted(1, 1, -1, -1))) continue;
                    QVERIFY2(
                        box.adjusted(-1, -1, 1, 1).contains(w.box),
                        qPrintable(
                            QStringLiteral("%1: \"%2\" crosses the edge of its box").arg(o.name, w.text)));
                    inside += w.text;
                }
                // The counted words are joined without blanks in pdftotext's order. A line pushed
                // out below the box is missing from them, and the comparison fails.
                QVERIFY2(inside == want, qPrintable(QStringLiteral("%1 on page %2:\n want %3\n have %4")
                                                        .arg(o.name)
                                                        .arg(p + 1)
                                                        .arg(want, inside)));
                ++checked;
            }
        }
        // At least two memos must have been checked, so a document whose objects stopped matching
        // the filters above cannot pass by checking nothing.
        QVERIFY(checked >= 2);
    }

    void goldenPages_data() {
        QTest::addColumn<int>("kind");
        for (const auto& [name, kind] : kDocuments)
            QTest::newRow(name) << int(kind);
    }
    // A change in layout shows up here: every page as a 50 dpi picture against the kept one.
    void goldenPages() {
        QFETCH(int, kind);
        // The row tag, such as "karne", names the PDF and its page pictures, for example
        // karne-1.png.
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // The static flag fills the register only for the first row that runs. All nine documents
        // are then drawn from the same forty people, even when a single row is run alone.
        static bool filled = false;
        if (!filled) {
            filled = true;
            // longestValuesAreWhole runs before this slot and leaves its two long rows behind, so
            // they are cleared here.
            exec(QStringLiteral("DELETE FROM yesil_kart"));
            officer(QStringLiteral("Hatice DEMİR"), QStringLiteral("Sağlık Memuru"));
            const QStringList names = {"ALİ", "AYŞE", "MEHMET", "FATMA", "HASAN", "ZEYNEP", "MUSTAFA"};
            const QStringList surnames = {"YILMAZ", "KAYA", "DEMİR", "ŞAHİN", "ÇELİK", "ÖZTÜRK"};
            const QStringList districts = {"MERKEZ", "TOSYA", "İNEBOLU", "DADAY", "ARAÇ"};
            // Names, surnames and districts cycle by i modulo their list sizes. For i = 8 that
            // gives AYŞE, DEMİR and DADAY.
            for (int i = 0; i < 40; ++i) {
                const QString ad = names[i % names.size()], soyad = surnames[i % surnames.size()];
                const QString ilce = districts[i % districts.size()];
                // A 1 followed by ten zero-padded digits: i = 1 gives 10007919, then "0010007919",
                // then "10010007919", eleven characters.
                const QString tc = QStringLiteral("1%1").arg(10000000 + i * 7919, 10, 10, QLatin1Char('0'));
                // The first arg fills %1 to %7 in order; each later arg fills the lowest
                // placeholder left, %8 to %17. For i = 0 the birth date is "10.01.1950", the month
                // %15 is "01" and the check day %17 is "01".
                exec(QStringLiteral(
                         "INSERT INTO yesil_kart SET sbTCKimlikNo='%1', adi_soyadi='%2 %3', sbAd='%2', "
                         "sbSoyad='%3', sbBabaAd='%4', sbAnaAd='%5', sbDogumYer='%6', sbDogumTarih='%7', "
                         "sbCinsiyet='%8', sbIlAd='KASTAMONU', sbIlceAd='%6', sbCiltKod='%9', "
                         "sbAileSiraNo='%10', sbBireySiraNo='%11', sbadrKoyAdresi_Il='KASTAMONU', "
                         "sbadrKoyAdresi_Ilce='%6', sbadrKoyAdresi_Mahalle='CUMHURİYET MAH.', "
                         "ysIkametAdresi='CUMHURİYET MAH. %12. SOK. NO:%13 %6 / KASTAMONU', "
                         "cep_tel_1='0532 555 %14', kurumu='%6 DEVLET HASTANESİ', is_tel_1='0366 212 %14', "
                         "is_adresi='HASTANE CAD. NO:%13 %6', email_adresi='kisi%13@ornek.gov.tr', "
                         "ysTarih='2026-%15-10', ysVerilisTarihi='2026-%15-20', ysKarar='VERİLEN', "
                         "ysVerilmeDurumu='TESLİM ALAN', ysKarneSeri='A', ysKarneNo='%16', ysDosyaNo='12', "
                         "ysYoklamaTarihi='2026-11-%17', ysYoklamaDurumu='VAR', ysAciklama='EVDE', "
                         "ysKanGrubu='A RH+'")
                         .arg(tc, ad, soyad, names[(i + 3) % names.size()], names[(i + 1) % names.size()],
                              ilce, QStringLiteral("%1.0%2.19%3").arg(10 + i % 18).arg(1 + i % 9).arg(50 + i))
                         .arg(i % 2 ? QStringLiteral("KADIN") : QStringLiteral("ERKEK"))
                         .arg(100 + i)
                         .arg(20 + i)
                         .arg(1 + i % 9)
                         .arg(1 + i % 30)
                         .arg(i + 1)
                         .arg(1000 + i)
                         .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                         .arg(5000 + i)
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            }
            // ZEYNEP falls at i = 5, 12, 19, 26 and 33, so five rows carry a cancellation and
            // documents that print one have rows to show.
            exec(QStringLiteral("UPDATE yesil_kart SET ysIptalNedeni='TAŞINMA', ysIptalTarihi='2026-06-01' "
                                "WHERE sbAd='ZEYNEP'"));
        }
        report::Report& r = load(ReportKind(kind));
        const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
        // exportPdf returns the number of pages written, and the page pictures below are counted
        // against it.
        const int pages = r.exportPdf(pdf);
        const QString prefix = m_dir.filePath(name);
        // pdftoppm writes one PNG per page, named from the prefix and the page number. A non-zero
        // exit code fails the row before any picture is read.
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"),
                                                                QStringLiteral("-png"), pdf, prefix}),
                 0);
        const bool update = qEnvironmentVariableIntValue("KTN_UPDATE_GOLDEN") == 1;
        // Update mode first removes this document's old pictures, so a document that now has fewer
        // pages leaves no stale page behind.
        if (update) {
            QDir(kGolden).mkpath(QStringLiteral("."));
            for (const QString& old : QDir(kGolden).entryList({name + QStringLiteral("-*.png")}))
                QFile::remove(kGolden + QLatin1Char('/') + old);
        }
        const QStringList kept =
            QDir(kGolden).entryList({name + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
        // In check mode the kept pictures must match the page count exactly. In update mode the
        // list is read but not used.
        if (!update) QCOMPARE(kept.size(), pages);
        for (int page = 1; page <= pages; ++page) {
            // pdftoppm numbers the pages with as many digits as the last one has.
            const QString file = QStringLiteral("%1-%2.png")
                                     .arg(name)
                                     .arg(page, QString::number(pages).size(), 10, QLatin1Char('0'));
            // Grey levels are enough to see a layout, and keep the pictures small.
            const QImage made = QImage(m_dir.filePath(file)).convertToFormat(QImage::Format_Grayscale8);
            QVERIFY2(!made.isNull(), qPrintable(file));
            if (update) {
                // Pictures are saved already in grey, so the next check loads them in the same
                // format it converts the new ones to.
                QVERIFY(made.save(kGolden + QLatin1Char('/') + file));
                continue;
            }
            const QImage want =
                QImage(kGolden + QLatin1Char('/') + file).convertToFormat(QImage::Format_Grayscale8);
            QVERIFY2(!want.isNull(), qPrintable(file));
            // Equal sizes are required before the scan-line loop, which walks both pictures by the
            // size of the new one.
            QCOMPARE(made.size(), want.size());
            // A pixel differs when its grey moved by more than a quarter; a few may (a glyph's
            // edge), a moved or missing text or line makes hundreds.
            qint64 differing = 0;
            for (int y = 0; y < made.height(); ++y) {
                const uchar* a = made.constScanLine(y);
                const uchar* b = want.constScanLine(y);
                for (int x = 0; x < made.width(); ++x)
                    differing += std::abs(int(a[x]) - int(b[x])) > 64;
            }
            // A 400×600 picture may have at most 240 differing pixels.
            const qint64 allowed = qint64(made.width()) * made.height() / 1000; // 0.1 %
            QVERIFY2(differing <= allowed, qPrintable(QStringLiteral("%1: %2 pixels differ (at most %3)")
                                                          .arg(file)
                                                          .arg(differing)
                                                          .arg(allowed)));
        }
    }
};

// Qt Test runs the private slots in declaration order: every row of longestValuesAreWhole, then
// every row of goldenPages.
QTEST_MAIN(TestDocumentPages)
#include "test_document_pages.moc"
