// Preparing pages from a real query: a list of 1,000 rows with its title, headers and footers on
// every page and the number of pages right on each, checked in the prepared pages and in the PDF
// text; the query keeps its current row and stays open.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/DataModule.h"
#include "report/Report.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn::report;

namespace {

// A4, 10 mm margins: 277 mm (1046.9 px) of height; the page footer takes 30 px.
QByteArray fixture(const char* name) {
    return ktn::test::readFile(QStringLiteral(KTN_TEST_DATA_DIR "/../platform/report/data/") +
                               QLatin1String(name));
}

QString itemText(const PreparedPage& p, const QString& name) {
    for (const auto& i : p.items)
        if (i.object->name == name) return i.text;
    return {};
}

QStringList texts(const PreparedPage& p, const QString& name) {
    QStringList out;
    for (const auto& i : p.items)
        if (i.object->name == name) out << i.text;
    return out;
}

} // namespace

class TestReportPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        QStringList values;
        for (int i = 0; i < 1000; ++i)
            values << QStringLiteral("('KİŞİ %1')").arg(i, 4, 10, QLatin1Char('0'));
        m_dm->ZConnection1.execute(QStringLiteral("INSERT INTO yesil_kart (adi_soyadi) VALUES ") +
                                   values.join(','));
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }

    // A stretched band grows to its wrapped text, its smMaxHeight cells reach its bottom, rows do
    // not overlap, and a row that opens a page (after the page header) is stretched as well.
    void stretchedRows() {
        Report r;
        r.loadFromText(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.0\">"
            "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
            "<TfrxPageHeader Name=\"PageHeader1\" Top=\"0\" Width=\"700\" Height=\"40\">"
            "<TfrxMemoView Name=\"Baslik\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"20\" Text=\"Başlık\"/>"
            "</TfrxPageHeader>"
            "<TfrxMasterData Name=\"MasterData1\" Top=\"60\" Width=\"700\" Height=\"20\" RowCount=\"80\" "
            "Stretched=\"True\">"
            "<TfrxMemoView Name=\"Uzun\" Left=\"0\" Top=\"0\" Width=\"120\" Height=\"20\" "
            "StretchMode=\"smMaxHeight\" Text=\"[Line#] YEŞİLKARTSAHİBİNİNUZUNADRESİ MAHALLESİ SOKAĞI\"/>"
            "<TfrxMemoView Name=\"Kisa\" Left=\"120\" Top=\"0\" Width=\"120\" Height=\"20\" "
            "StretchMode=\"smMaxHeight\" Text=\"[Line#]\"/>"
            "<TfrxMemoView Name=\"Sabit\" Left=\"240\" Top=\"0\" Width=\"120\" Height=\"20\" "
            "Text=\"[Line#]\"/>"
            "</TfrxMasterData></TfrxReportPage></TfrxReport>");
        const auto pages = r.preparePages();
        QVERIFY(pages.size() >= 3);
        int rows = 0;
        for (const PreparedPage& page : pages) {
            double bottom = 0;
            QRectF header;
            for (const auto& i : page.items) {
                if (i.object->name == u"Baslik") header = i.rect;
                if (i.object->name == u"Uzun") {
                    QVERIFY2(i.rect.height() > 40, qPrintable(QString::number(i.rect.height())));
                    QVERIFY(i.rect.top() >= bottom - 0.01 && i.rect.top() >= header.bottom());
                    bottom = i.rect.bottom();
                    ++rows;
                }
                if (i.object->name == u"Kisa")
                    QCOMPARE(i.rect.height(), page.items[&i - &page.items[0] - 1].rect.height());
                if (i.object->name == u"Sabit") QCOMPARE(i.rect.height(), 20.0);
            }
            QVERIFY(bottom <= page.sizePx().height());
        }
        QCOMPARE(rows, 80);
    }

    void thousandRowsOnPages() {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.close();
        q.setSql(QStringLiteral("select * from yesil_kart order by id"));
        q.open();
        q.setRecNo(5);
        Report r;
        r.loadFromText(fixture("list.fr3"));
        r.bindDataset(QStringLiteral("frxDBDatasetYesilKart"), &q);
        const std::vector<PreparedPage> pages = r.preparePages();

        // Page 1: title 60 + header 30, then 46 rows of 20 px above the footer; later pages 49.
        QCOMPARE(int(pages.size()), 21);
        QStringList rows;
        const double bottom = (297 - 10) * kPxPerMm;
        for (int i = 0; i < int(pages.size()); ++i) {
            const PreparedPage& p = pages[i];
            QCOMPARE(texts(p, "Kolon").size(), 1);
            QCOMPARE(itemText(p, "Sayfa"), QStringLiteral("Sayfa %1 / 21").arg(i + 1));
            QCOMPARE(texts(p, "Baslik").size(), i == 0 ? 1 : 0);
            for (const auto& item : p.items) {
                if (item.object->name == QLatin1String("Sayfa")) continue;
                QVERIFY2(item.rect.bottom() <= bottom - 30 + 0.01, qPrintable(item.object->name));
            }
            rows += texts(p, "Ad");
            QCOMPARE(texts(p, "Ad").size(), i == 0 ? 46 : i < 20 ? 49 : 23);
        }
        QCOMPARE(rows.size(), 1000);
        QCOMPARE(rows.first(), QStringLiteral("KİŞİ 0000"));
        QCOMPARE(rows.last(), QStringLiteral("KİŞİ 0999"));
        QCOMPARE(texts(pages.back(), "Sira").last(), QStringLiteral("1000."));
        QCOMPARE(itemText(pages.back(), "Son"), QStringLiteral("Listenin sonu"));
        QCOMPARE(itemText(pages.back(), "Ozet"), QStringLiteral("Düzenleyen: [Baska.\"x\"]"));
        // The query was read by position: still open, still on its row.
        QVERIFY(q.isOpen());
        QCOMPARE(q.recNo(), 5);

        // The same report as a PDF, read back by its text.
        const QString pdf = m_dir.filePath("liste.pdf");
        QCOMPARE(r.exportPdf(pdf), 21);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(60000));
        const QStringList pdfPages =
            QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pdfPages.size(), 21);
        for (int i = 0; i < 21; ++i) {
            QVERIFY(pdfPages[i].contains(QStringLiteral("Sayfa %1 / 21").arg(i + 1)));
            QVERIFY(pdfPages[i].contains(QStringLiteral("Adı Soyadı")));
        }
        QVERIFY(pdfPages[0].contains(QStringLiteral("ADRES LİSTESİ")));
        QVERIFY(pdfPages[0].contains(QStringLiteral("KİŞİ 0045")) &&
                !pdfPages[0].contains(QStringLiteral("KİŞİ 0046")));
        QVERIFY(pdfPages[20].contains(QStringLiteral("KİŞİ 0999")) &&
                pdfPages[20].contains(QStringLiteral("Listenin sonu")));
    }

    // Objects outside a data band read the current row; a closed query is opened and left open; an
    // empty dataset prints no rows, headers or footers of its band.
    void currentRowAndEmptyData() {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.close();
        q.setSql(QStringLiteral("select * from yesil_kart where adi_soyadi like \"KİŞİ 000%\" order by id"));
        Report r;
        r.loadFromText(fixture("current-row.fr3"));
        r.bindDataset(QStringLiteral("frxDBDatasetYesilKart"), &q);
        r.bindDataset(QStringLiteral("frxDBDatasetYesilKart_Basvurular"),
                      &m_dm->ZQuery_Yesil_Kart_Basvurular);
        m_dm->ZQuery_Yesil_Kart_Basvurular.close();
        m_dm->ZQuery_Yesil_Kart_Basvurular.setSql(QStringLiteral("select * from yesil_kart_basvurular"));
        QVERIFY(!q.isOpen());
        const auto pages = r.preparePages();
        QVERIFY(q.isOpen());
        QVERIFY(m_dm->ZQuery_Yesil_Kart_Basvurular.isOpen());
        QCOMPARE(pages.size(), size_t(1));
        QCOMPARE(itemText(pages[0], "Bu"), QStringLiteral("KİŞİ 0000"));
        QVERIFY(texts(pages[0], "Bas").isEmpty());
        QVERIFY(texts(pages[0], "Satir").isEmpty());
        QCOMPARE(texts(pages[0], "Uc"), (QStringList{"1", "2", "3"}));
        q.setRecNo(4);
        QCOMPARE(itemText(r.preparePages()[0], "Bu"), QStringLiteral("KİŞİ 0003"));
    }

    // A band taller than the page is printed cut once, not pushed on to new pages for ever.
    void bandTallerThanThePage() {
        Report r;
        r.loadFromText(fixture("tall-band.fr3"));
        QCOMPARE(r.preparePages().size(), size_t(3));
    }

    // Labels in two columns: down the first, then the second, then a new page; a full-width band
    // goes under the longest column.
    void dataInColumns() {
        Report r;
        r.loadFromText(fixture("columns.fr3"));
        const auto pages = r.preparePages();
        // 50 mm of height: the header (20 px) and two labels (70 px) a column.
        QCOMPARE(pages.size(), size_t(2));
        QList<QPointF> at;
        for (const auto& p : pages)
            for (const auto& i : p.items)
                if (i.object->name == QLatin1String("Etiket")) at << i.rect.topLeft();
        QCOMPARE(at.size(), 5);
        const double left = 5 * kPxPerMm, column = 45 * kPxPerMm, top = 5 * kPxPerMm + 20;
        QCOMPARE(at[0], QPointF(left, top));
        QCOMPARE(at[1], QPointF(left, top + 70));
        QCOMPARE(at[2], QPointF(left + column, top));
        QCOMPARE(at[3], QPointF(left + column, top + 70));
        QCOMPARE(at[4], QPointF(left, top)); // page 2
        QCOMPARE(texts(pages[1], "Son").size(), 1);
        for (const auto& i : pages[1].items)
            if (i.object->name == QLatin1String("Son")) QCOMPARE(i.rect.topLeft(), QPointF(left, top + 70));
    }

    void pdfToAFolderThatIsNotThere() {
        Report r;
        QVERIFY_THROWS_EXCEPTION(ReportError, r.exportPdf(m_dir.filePath("yok/yok/a.pdf")));
    }
};

QTEST_MAIN(TestReportPages)
#include "test_report_pages.moc"
