// Reading and writing report templates: both decimal separators, fonts and bands, templates of
// other designers, damaged files, the missing file and the missing named object, and a design
// saved and read again.
#include "TestFiles.h"
#include "report/Report.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

using namespace ktn::report;

namespace {

QString dataFile(const char* name) {
    return QStringLiteral(KTN_TEST_DATA_DIR "/../platform/report/data/") + QLatin1String(name);
}

ReportDesign readFile(const char* name) {
    return readFr3(ktn::test::readFile(dataFile(name)));
}

const Band* bandNamed(const ReportPage& p, const QString& name) {
    for (const Band& b : p.bands)
        if (b.name == name) return &b;
    return nullptr;
}

QByteArray wrap(const QByteArray& pageAttrs, const QByteArray& inner) {
    return "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"Page1\" " + pageAttrs + ">" + inner +
           "</TfrxReportPage></TfrxReport>";
}

QByteArray pngHex(const QImage& img) {
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return (QByteArray("\x09TPngImage") + png).toHex().toUpper();
}

// A PNG header that claims a picture of w × h pixels, with no picture behind it.
QByteArray pngClaiming(quint32 w, quint32 h) {
    QByteArray ihdr("IHDR");
    auto be = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    ihdr += be(w) + be(h) + QByteArray("\x08\x06\x00\x00\x00", 5);
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size()));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc);
}

} // namespace

class TestReportTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The same design saved on a machine with decimal commas (older designer: Memo.Text, attributes
    // in another order, defaults left out, a designer section after the root, raw Windows bytes in
    // an attribute) and on one with decimal points (newer designer: Text, named sets, Datasets).
    void bothSavingMachinesGiveTheSameDesign() {
        const ReportDesign c = readFile("comma.fr3");
        const ReportDesign p = readFile("point.fr3");
        for (const ReportDesign* d : {&c, &p}) {
            QCOMPARE(d->pages.size(), size_t(1));
            const ReportPage& page = d->pages[0];
            QCOMPARE(page.paperWidth, 210.0);
            QCOMPARE(page.bottomMargin, 12.5);
            QCOMPARE(page.leftMargin, 20.0);
            QCOMPARE(page.bands.size(), size_t(3));
            const Band* data = bandNamed(page, QStringLiteral("MasterData1"));
            QVERIFY(data);
            QCOMPARE(data->kind, BandKind::MasterData);
            QCOMPARE(data->dataSetName, QStringLiteral("frxDBDatasetYesilKart"));
            QCOMPARE(bandNamed(page, QStringLiteral("PageHeader1"))->kind, BandKind::PageHeader);
            QCOMPARE(bandNamed(page, QStringLiteral("PageFooter1"))->kind, BandKind::PageFooter);
            // 190 mm of band width, the memo 10 mm from the band's edge and 50 mm wide.
            QVERIFY(qAbs(data->width / kPxPerMm - 180.0) < 0.001);
            const auto memo = findObject(*d, QStringLiteral("Memo1"));
            QVERIFY(qAbs(memo->left / kPxPerMm - 10.0) < 0.0001);
            QVERIFY(qAbs(memo->width / kPxPerMm - 50.0) < 0.0001);
            QCOMPARE(memo->frameTyp, 15);
            QCOMPARE(memo->text, QStringLiteral("[frxDBDatasetYesilKart.\"sbAd\"]"));
            // Without a font of its own the memo takes the page's: Times New Roman, 16 px = 12 pt.
            QCOMPARE(memo->font.name, QStringLiteral("Times New Roman"));
            QCOMPARE(memo->font.sizePt, 12.0);
            const auto title = findObject(*d, QStringLiteral("baslik")); // names: any letter case
            QCOMPARE(title->font.name, QStringLiteral("Arial"));
            QCOMPARE(title->font.sizePt, 9.75); // -13 px
            QCOMPARE(title->font.style, 3);     // bold, italic
            QCOMPARE(title->hAlign, HAlign::Center);
            QCOMPARE(title->text, QStringLiteral("SAYFA BAŞLIĞI"));
            QCOMPARE(d->otherElements.size(), 1); // the data page, the dataset list
        }
        QCOMPARE(c.rootAttributes.value(1).second, QStringLiteral("Sağlık Müdürlüğü"));
        QVERIFY(c.scriptText.contains(QLatin1String("ShowMessage"))); // kept, not run
    }

    void objectKinds() {
        const QImage img = [] {
            QImage i(8, 4, QImage::Format_RGB32);
            i.fill(Qt::red);
            return i;
        }();
        const QByteArray xml = wrap(
            "PaperWidth=\"148\" PaperHeight=\"105\" Orientation=\"poLandscape\"",
            "<TfrxReportTitle Name=\"T\" Height=\"200\" Width=\"500\">"
            "<TfrxLineView Name=\"L\" Left=\"0\" Top=\"10\" Width=\"100\" Height=\"0\" Frame.Typ=\"4\" "
            "Frame.Width=\"2\"/>"
            "<TfrxShapeView Name=\"S\" Width=\"50\" Height=\"50\" Shape=\"skEllipse\" Color=\"255\"/>"
            "<TfrxPictureView Name=\"P\" Width=\"80\" Height=\"40\" Picture.PropData=\"" +
                pngHex(img) +
                "\"/>"
                "<TfrxBarCodeView Name=\"B\" Width=\"150\" Height=\"40\" BarType=\"bcCode128\" "
                "Expression=\"&#60;ds.&#34;f&#34;&#62;\" Rotation=\"0\"/>"
                "<TfrxSysMemoView Name=\"M\" Width=\"100\" Height=\"20\" Text=\"[Page#]\" Rotation=\"90\" "
                "WordWrap=\"False\" VAlign=\"vaBottom\" DisplayFormat.Kind=\"fkNumeric\" "
                "DisplayFormat.FormatStr=\"%2.2n\"/>"
                "<TfrxRichView Name=\"R\" Width=\"100\" Height=\"20\" RichEdit.PropData=\"" +
                QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Sat\\'fdr 1\\par [ds.\"f\"]}").toHex() +
                "\"/>"
                "</TfrxReportTitle><TfrxChild Name=\"Child1\" Height=\"10\"/><TfrxGroupHeader Name=\"G\" "
                "Height=\"5\"/>");
        const ReportDesign d = readFr3(xml);
        const ReportPage& page = d.pages[0];
        QVERIFY(page.landscape);
        QCOMPARE(page.paperWidth, 148.0);
        QCOMPARE(findObject(d, "L")->kind, ObjectKind::Line);
        QCOMPARE(findObject(d, "L")->frameWidth, 2.0);
        QCOMPARE(findObject(d, "S")->fill, QColor(255, 0, 0));
        QCOMPARE(findObject(d, "P")->picture.size(), QSize(8, 4));
        QCOMPARE(findObject(d, "B")->expression, QStringLiteral("<ds.\"f\">"));
        QCOMPARE(findObject(d, "M")->rotation, 90);
        QVERIFY(!findObject(d, "M")->wordWrap);
        QCOMPARE(findObject(d, "R")->text, QStringLiteral("Satır 1\n[ds.\"f\"]"));
        QCOMPARE(page.bands[1].kind, BandKind::Child);
        QCOMPARE(page.bands[2].kind, BandKind::Other);
    }

    // A damaged template is refused with a message; nothing crashes or hangs.
    void damagedTemplates_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("not xml") << QByteArray("\x00\x01garbage<<>>", 14) << "Rapor şablonu okunamadı";
        QTest::newRow("cut short") << QByteArray("<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData")
                                   << "Rapor şablonu okunamadı";
        QTest::newRow("empty") << QByteArray() << "Rapor şablonu okunamadı";
        QTest::newRow("other root") << QByteArray("<html><body/></html>") << "TfrxReport değil";
        QTest::newRow("no page") << QByteArray("<TfrxReport><TfrxDataPage/></TfrxReport>")
                                 << "rapor sayfası yok";
        QTest::newRow("paper 1e9 mm") << wrap("PaperWidth=\"1E9\"", "") << "kağıt boyutu";
        QTest::newRow("margins past the paper")
            << wrap("LeftMargin=\"150\" RightMargin=\"100\"", "") << "kenar boşlukları";
        QTest::newRow("not a number") << wrap("PaperWidth=\"abc\"", "") << "sayı değil";
        QTest::newRow("object 1e12 wide")
            << wrap("", "<TfrxMemoView Name=\"M\" Width=\"1E12\" Height=\"10\"/>") << "çok büyük";
        QTest::newRow("band of negative height")
            << wrap("", "<TfrxMasterData Name=\"D\" Height=\"-5\"/>") << "eksi";
        QTest::newRow("font 1e6 px") << wrap("", "<TfrxMemoView Name=\"M\" Font.Height=\"-1000000\"/>")
                                     << "çok büyük";
        QByteArray many;
        for (int i = 0; i < 100000; ++i)
            many += "<TfrxMemoView Name=\"M" + QByteArray::number(i) + "\"/>";
        QTest::newRow("100,000 objects")
            << wrap("", "<TfrxMasterData Name=\"D\">" + many + "</TfrxMasterData>") << "nesneden fazlası";
        QTest::newRow("picture that does not decode")
            << wrap("", "<TfrxPictureView Name=\"Resim1\" "
                        "Picture.PropData=\"0954506E67496D61676589504E470D0A1A0A0000\"/>")
            << "\"Resim1\" resmi açılamadı";
        QTest::newRow("picture of 100000 x 100000 pixels")
            << wrap("", "<TfrxPictureView Name=\"Resim2\" Picture.PropData=\"" +
                            pngClaiming(100000, 100000).toHex() + "\"/>")
            << "\"Resim2\" resmi açılamadı";
        QTest::newRow("picture data not hex")
            << wrap("", "<TfrxPictureView Name=\"Resim3\" Picture.PropData=\"ZZ\"/>") << "Resim verisi bozuk";
    }
    void damagedTemplates() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        try {
            readFr3(xml);
            QFAIL("the template was accepted");
        } catch (const ReportError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    // Loading from a file that is not there keeps the design held before, and the named objects
    // are looked up in it; a damaged file keeps it too.
    void missingFileKeepsTheDesign() {
        QTemporaryDir dir;
        Report r;
        QVERIFY(r.loadFromFile(dataFile("point.fr3")));
        QVERIFY(!r.loadFromFile(dir.filePath("yok.fr3")));
        QCOMPARE(r.fileName(), dataFile("point.fr3"));
        r.setMemoText(QStringLiteral("Memo2"), QStringLiteral("x"));
        QCOMPARE(r.findObject(QStringLiteral("Memo2"))->text, QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(ReportError, r.loadFromFile(dir.filePath("yok.fr3"), true));

        ktn::test::writeFile(dir.filePath("bozuk.fr3"), "<TfrxReport><Tfrx");
        QVERIFY_THROWS_EXCEPTION(ReportError, r.loadFromFile(dir.filePath("bozuk.fr3")));
        QVERIFY(r.findObject(QStringLiteral("Memo1")));

        try {
            r.setMemoText(QStringLiteral("Memo7"), QStringLiteral("x"));
            QFAIL("no error for a missing object");
        } catch (const ReportError& e) {
            QCOMPARE(e.message(), QStringLiteral("Rapor şablonunda \"Memo7\" nesnesi bulunamadı."));
        }
    }

    // What the designer changes survives saving and reading again; a second save writes the same
    // bytes, and what the engine does not use is kept.
    void savedDesignReadsAgainUnchanged() {
        QTemporaryDir dir;
        Report r;
        QVERIFY(r.loadFromFile(dataFile("comma.fr3")));
        auto memo = r.findObject(QStringLiteral("Memo1"));
        memo->left = 75.5;
        memo->height = 30;
        memo->text = QStringLiteral("Adı: [frxDBDatasetYesilKart.\"sbAd\"] & <b>\"Ç\"</b>\r\nikinci satır");
        memo->parentFont = false;
        memo->font = {QStringLiteral("DejaVu Serif"), 15, 1, QColor(0, 0, 128)}; // 20 px
        const QString path = dir.filePath("kayit.fr3");
        r.saveToFile(path);

        Report again;
        QVERIFY(again.loadFromFile(path));
        const auto m2 = again.findObject(QStringLiteral("Memo1"));
        QCOMPARE(m2->left, 75.5);
        QCOMPARE(m2->height, 30.0);
        QCOMPARE(m2->text, memo->text);
        QCOMPARE(m2->font, memo->font);
        QCOMPARE(again.design().pages[0].bottomMargin, 12.5);
        QCOMPARE(again.design().pages[0].font.name, QStringLiteral("Times New Roman"));
        QCOMPARE(again.design().otherElements, r.design().otherElements);
        QVERIFY(again.design().scriptText.contains(QLatin1String("ShowMessage")));
        QCOMPARE(writeFr3(again.design()), ktn::test::readFile(path));
    }

    // Aggregates in a footer over the rows of their data band, report variables, and the list of
    // what the template asks for that is not printed.
    void aggregatesVariablesAndWarnings() {
        Report r;
        r.loadFromText(
            "<TfrxReport><Variables><item Name=\" Genel\"/><item Name=\"Kat\" Value=\"2\"/></Variables>"
            "<TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"100\">"
            "<TfrxMasterData Name=\"D\" Top=\"10\" Height=\"20\" RowCount=\"3\">"
            "<TfrxMemoView Name=\"M\" Width=\"100\" Height=\"20\" Text=\"[Line# * Kat]\"/></TfrxMasterData>"
            "<TfrxFooter Name=\"F\" Top=\"40\" Height=\"20\"><TfrxMemoView Name=\"T\" Width=\"300\" "
            "Height=\"20\" Text=\"[SUM([Line#] * &#60;Kat&#62;, D)] [COUNT(D)] [MAX(Line, D)] [AVG(Line)] "
            "[Bilinmez(1)]\"/></TfrxFooter>"
            "<TfrxGroupHeader Name=\"G\" Top=\"5\" Height=\"5\"/>"
            "<TfrxChartView Name=\"Grafik\" Width=\"10\" Height=\"10\"/></TfrxReportPage></TfrxReport>");
        const auto pages = r.preparePages();
        QStringList texts;
        for (const auto& item : pages.at(0).items)
            texts << item.text;
        QCOMPARE(texts, (QStringList{"", "2", "4", "6", "12 3 3 2 [Bilinmez(1)]"}));
        QCOMPARE(designWarnings(r.design()),
                 (QStringList{"Şablonda hesaplanamayan ifadeler: [Bilinmez(1)]",
                              "Şablonda yazdırılamayan nesneler: Grafik (TfrxChartView)",
                              "Şablonda yazdırılmayan bantlar: G (TfrxGroupHeader)"}));
    }

    // A data band with Columns="3" (a label sheet): its rows go across, then down.
    void labelColumnsOfADataBand() {
        Report r;
        r.loadFromText(
            wrap("PaperWidth=\"100\" PaperHeight=\"100\" LeftMargin=\"0\" TopMargin=\"0\"",
                 "<TfrxMasterData Name=\"D\" Height=\"20\" RowCount=\"7\" Columns=\"3\" "
                 "ColumnWidth=\"100\" ColumnGap=\"10\"><TfrxMemoView Name=\"M\" Width=\"90\" Height=\"20\" "
                 "Text=\"[Line#]\"/></TfrxMasterData>"));
        const auto pages = r.preparePages();
        QStringList placed;
        for (const auto& item : pages.at(0).items)
            placed << QStringLiteral("%1@%2,%3").arg(item.text).arg(item.rect.x()).arg(item.rect.y());
        QCOMPARE(placed,
                 (QStringList{"1@0,0", "2@110,0", "3@220,0", "4@0,20", "5@110,20", "6@220,20", "7@0,40"}));
    }

    // A subreport prints inside its parent band, its data band once per row, and its page is not
    // printed as a page of its own.
    void subreportInsideItsBand() {
        Report r;
        r.loadFromText(
            "<TfrxReport><TfrxReportPage Name=\"Ana\" PaperWidth=\"100\" PaperHeight=\"100\" "
            "LeftMargin=\"0\" TopMargin=\"0\"><TfrxReportTitle Name=\"T\" Height=\"100\">"
            "<TfrxMemoView Name=\"B\" Width=\"50\" Height=\"10\" Text=\"Başlık\"/>"
            "<TfrxSubreport Name=\"S\" Left=\"5\" Top=\"20\" Width=\"80\" Height=\"30\" Page=\"Alt\"/>"
            "</TfrxReportTitle></TfrxReportPage><TfrxReportPage Name=\"Alt\" PaperWidth=\"100\" "
            "PaperHeight=\"100\"><TfrxMasterData Name=\"D\" Height=\"10\" RowCount=\"2\">"
            "<TfrxMemoView Name=\"M\" Width=\"50\" Height=\"10\" Text=\"satır [Line#]\"/>"
            "</TfrxMasterData></TfrxReportPage></TfrxReport>");
        const auto pages = r.preparePages();
        QCOMPARE(int(pages.size()), 1);
        QStringList placed;
        for (const auto& item : pages.at(0).items)
            placed << QStringLiteral("%1@%2,%3").arg(item.text).arg(item.rect.x()).arg(item.rect.y());
        QCOMPARE(placed, (QStringList{"Başlık@0,0", "satır 1@5,20", "satır 2@5,30"}));
        QVERIFY(designWarnings(r.design()).isEmpty());
    }

    // Bar codes of every kind the templates name, drawn through libzint and read back by a bar
    // code reader (zbarimg) from the page rendered as a picture; a QR code from its hex data.
    void barcodesDecodeAsWritten() {
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty()) QSKIP("zbarimg (zbar-tools) is not installed");
        const QByteArray qrHex =
            QByteArray::fromRawData(reinterpret_cast<const char*>(u"TC 12345678950"), 28).toHex();
        QByteArray objects;
        const QList<QPair<QByteArray, QByteArray>> kinds = {
            {"bcCode39", "12345678950"},
            {"bcCode128", "12345678950"},
            {"bcCodeEAN13", "869000000001"},
            {"bcCodeUPC_A", "03600029145"},
            {"bcCode_2_5_interleaved", "1234567890"},
            {"bcCodeCodabar", "A40156B"},
            {"bcCode93", "KESTANE 42"},
        };
        int top = 0;
        for (const auto& [kind, text] : kinds) {
            objects += "<TfrxBarCodeView Name=\"B" + kind + "\" Left=\"20\" Top=\"" +
                       QByteArray::number(top) + "\" Width=\"300\" Height=\"60\" BarType=\"" + kind +
                       "\" Text=\"" + text + "\"/>";
            top += 90;
        }
        objects += "<TfrxBarcode2DView Name=\"QR\" Left=\"20\" Top=\"" + QByteArray::number(top) +
                   "\" Width=\"100\" Height=\"100\" BarType=\"bcCodeQR\" HexData=\"" + qrHex + "\"/>";
        Report r;
        r.loadFromText(wrap("PaperWidth=\"210\" PaperHeight=\"297\"", objects));
        QVERIFY(designWarnings(r.design()).isEmpty());
        const auto pages = r.preparePages();
        const double scale = 3;
        QImage img((pages.at(0).sizePx() * scale).toSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            Report::renderPage(p, pages.at(0), scale);
        }
        QTemporaryDir dir;
        const QString png = dir.filePath("kodlar.png");
        QVERIFY(img.save(png));
        QProcess z;
        z.start(zbar, {QStringLiteral("-q"), png});
        QVERIFY(z.waitForFinished(60000));
        QStringList got = QString::fromUtf8(z.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        got.sort();
        // The reader reports a UPC-A as the EAN-13 it is part of.
        QCOMPARE(got, (QStringList{"CODE-128:12345678950", "CODE-39:12345678950", "CODE-93:KESTANE 42",
                                   "Codabar:A40156B", "EAN-13:0036000291452", "EAN-13:8690000000012",
                                   "I2/5:1234567890", "QR-Code:TC 12345678950"}));
    }

    // A template opened and saved without a change is the file it was, byte for byte: every
    // template of the program and templates of other designers (raw Windows bytes in an
    // attribute, CRLF and tabs, a JPEG picture, child elements, designer sections after the end,
    // attributes this engine does not know).
    void unchangedTemplatesSaveByteForByte_data() {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(KTN_TEST_DATA_DIR "/../../templates"), {QStringLiteral("*.fr3")},
                        QDir::Files, QDirIterator::Subdirectories);
        int n = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
            ++n;
        }
        QVERIFY(n >= 9);
        for (const char* f : {"foreign-fr4.fr3", "foreign-fr6.fr3", "comma.fr3", "point.fr3", "columns.fr3"})
            QTest::newRow(f) << dataFile(f);
    }
    void unchangedTemplatesSaveByteForByte() {
        QFETCH(QString, path);
        const QByteArray bytes = ktn::test::readFile(path);
        QCOMPARE(writeFr3(readFr3(bytes)), bytes);
    }

    // A change touches only the tag of the object changed, only in what changed: the rest of the
    // file, its JPEG picture and an object's child elements stay as they were.
    void aChangeTouchesOnlyWhatChanged() {
        const QByteArray bytes = ktn::test::readFile(dataFile("foreign-fr4.fr3"));
        ReportDesign d = readFr3(bytes);
        auto memo = findObject(d, QStringLiteral("Memo3"));
        memo->left = 310;
        memo->text = QStringLiteral("[frxDBDatasetYesilKart.\"ysYili\"] yılı");
        const QByteArray out = writeFr3(d);
        const QByteArray before = "<TfrxMemoView Name=\"Memo3\" Left=\"302,3624\" Width=\"120\" "
                                  "Height=\"18,89765\" ShowHint=\"False\" "
                                  "DisplayFormat.FormatStr=\"%2.2n\" DisplayFormat.Kind=\"fkNumeric\" "
                                  "Memo.Text=\"[frxDBDatasetYesilKart.&#34;ysYili&#34;]\">";
        const QByteArray after =
            "<TfrxMemoView Name=\"Memo3\" Left=\"310\" Width=\"120\" Height=\"18,89765\" "
            "ShowHint=\"False\" DisplayFormat.FormatStr=\"%2.2n\" DisplayFormat.Kind=\"fkNumeric\" "
            "Text=\"[frxDBDatasetYesilKart.&#34;ysYili&#34;] y\xC4\xB1l\xC4\xB1\">";
        QVERIFY(bytes.contains(before));
        // The file held raw Windows bytes in two attributes: a changed file is UTF-8 throughout.
        QByteArray want = bytes;
        want.replace(before, after);
        want.replace("Varsay\xFDlan", "Varsay\xC4\xB1lan");
        want.replace("\xDE\xFCk\xFCr\xFC", "\xC5\x9E\xC3\xBCk\xC3\xBCr\xC3\xBC");
        QCOMPARE(out, want);
        const ReportDesign again = readFr3(out);
        QCOMPARE(findObject(again, QStringLiteral("Memo3"))->left, 310.0);
        QCOMPARE(findObject(again, QStringLiteral("Picture1"))->picture.size(), QSize(6, 4));
    }
};

QTEST_MAIN(TestReportTemplate)
#include "test_report_template.moc"
