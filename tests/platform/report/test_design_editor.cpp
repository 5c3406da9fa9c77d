// The designer's changes without its window: objects and bands added and taken out, saved as a
// change of only those elements in the template's own layout; undo and redo; whether there is
// something to save.
#include "TestFiles.h"
#include "report/DesignEditor.h"
#include "report/Report.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using namespace ktn::report;

namespace {

QString dataFile(const char* name) {
    return QStringLiteral(KTN_TEST_DATA_DIR "/../platform/report/data/") + QLatin1String(name);
}

int bandIndex(const ReportPage& p, const QString& name) {
    for (int i = 0; i < int(p.bands.size()); ++i)
        if (p.bands[size_t(i)].name == name) return i;
    return -1;
}

QByteArray jpeg(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return bytes;
}

} // namespace

class TestDesignEditor : public QObject {
    Q_OBJECT
private slots:
    // Each change writes only its element, in the file's indentation, and undone the file is what
    // it was byte for byte: an object added after the band's last object and into a band written
    // on one line, an object taken out with its line, a band added with an object and a band taken
    // out with its objects.
    void addedAndRemovedElementsTouchOnlyThemselves() {
        const QByteArray bytes = ktn::test::readFile(dataFile("foreign-fr6.fr3"));
        ReportDesign d = readFr3(bytes);
        DesignEditor ed(d);
        const int labels = bandIndex(d.pages[0], QStringLiteral("Etiket"));
        const int footer = bandIndex(d.pages[0], QStringLiteral("Alt"));

        auto memo = ed.addObject(0, labels, NewObject::Text, {10.4, 80});
        QCOMPARE(memo->name, QStringLiteral("Memo1"));
        QByteArray out = writeFr3(d);
        const QByteArray memoLine =
            "\n      <TfrxMemoView Name=\"Memo1\" Left=\"10\" Top=\"80\" Width=\"94.49\" "
            "Height=\"18.9\" ParentFont=\"True\" Text=\"Metin\"/>";
        const QByteArray pictureEnd = "0049454E44AE426082\"/>";
        QByteArray want = bytes;
        want.insert(want.indexOf(pictureEnd) + pictureEnd.size(), memoLine);
        QCOMPARE(out, want);
        QVERIFY(ed.undo());
        QCOMPARE(writeFr3(d), bytes);

        // Inline children stay inline.
        auto line = ed.addObject(0, footer, NewObject::Line, {210, 2});
        want = bytes;
        want.replace("</TfrxSysMemoView></TfrxPageFooter>",
                     "</TfrxSysMemoView><TfrxLineView Name=\"Line1\" Left=\"210\" Top=\"2\" Width=\"151.18\" "
                     "Height=\"0\"/></TfrxPageFooter>");
        QCOMPARE(writeFr3(d), want);
        QVERIFY(ed.undo());

        QVERIFY(ed.removeObject(findObject(d, QStringLiteral("Barkod"))));
        out = writeFr3(d);
        const qsizetype from = bytes.indexOf("\n      <TfrxBarcodeView");
        want = bytes;
        want.remove(from, bytes.indexOf("/>", from) + 2 - from);
        QCOMPARE(out, want);
        QCOMPARE(readFr3(out).pages[0].bands[size_t(labels)].objects.size(), size_t(3));

        const int added = ed.addBand(0, BandKind::MasterData, QStringLiteral("frxDBDatasetYesilKart"));
        auto field = ed.addObject(0, added, NewObject::Field, {0, 0}, QStringLiteral("adi_soyadi"));
        QCOMPARE(field->text, QStringLiteral("[frxDBDatasetYesilKart.\"adi_soyadi\"]"));
        QVERIFY(ed.removeBand(0, labels));
        out = writeFr3(d);
        // Everything before the first band and after the page footer is untouched.
        const QByteArray head = bytes.left(bytes.indexOf("    <TfrxMasterData Name=\"Etiket\""));
        QVERIFY(out.startsWith(head + "    <TfrxPageFooter Name=\"Alt\""));
        QVERIFY(
            out.endsWith("</TfrxPageFooter>\n    <TfrxMasterData Name=\"MasterData1\" Left=\"0\" Top=\"239\" "
                         "Width=\"1084.72\" Height=\"22.68\" DataSetName=\"frxDBDatasetYesilKart\">\n"
                         "      <TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"151.18\" "
                         "Height=\"18.9\" ParentFont=\"True\" "
                         "Text=\"[frxDBDatasetYesilKart.&#34;adi_soyadi&#34;]\"/>\n"
                         "    </TfrxMasterData>\n  </TfrxReportPage>\n</TfrxReport>\n"));
        const ReportDesign again = readFr3(out);
        QCOMPARE(again.pages[0].bands.size(), size_t(2));
        QCOMPARE(findObject(again, QStringLiteral("Memo1"))->text, field->text);
        QVERIFY(!findObject(again, QStringLiteral("Ad")));

        while (ed.undo()) {
        }
        QCOMPARE(writeFr3(d), bytes);
        QVERIFY(!ed.isModified());
        QVERIFY(line);
    }

    // A band written as an empty element is opened to take its first object; a new band's first
    // object goes where the file's other objects are.
    void objectIntoAnEmptyBand() {
        const QByteArray bytes = "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"Page1\">"
                                 "<TfrxPageHeader Name=\"PH\" Height=\"20\"/></TfrxReportPage></TfrxReport>";
        ReportDesign d = readFr3(bytes);
        DesignEditor ed(d);
        ed.addObject(0, 0, NewObject::Frame, {1, 2});
        QCOMPARE(writeFr3(d),
                 QByteArray("<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage Name=\"Page1\">"
                            "<TfrxPageHeader Name=\"PH\" Height=\"20\"><TfrxShapeView Name=\"Shape1\" "
                            "Left=\"1\" Top=\"2\" Width=\"151.18\" Height=\"37.8\"/></TfrxPageHeader>"
                            "</TfrxReportPage></TfrxReport>"));
    }

    // Undo and redo step by step; typing into one object is one step; the question before closing
    // follows whether the design differs from what was saved, also when undone back to it.
    void undoRedoAndModified() {
        ReportDesign d = readFr3(ktn::test::readFile(dataFile("foreign-fr6.fr3")));
        DesignEditor ed(d);
        QVERIFY(!ed.isModified() && !ed.canUndo() && !ed.canRedo());
        auto ad = findObject(d, QStringLiteral("Ad"));
        const QString before = ad->text;
        QVERIFY(!ed.setText(ad, before)); // no change, no step
        QVERIFY(!ed.isModified());
        for (const char* typed : {"A", "AB", "ABC"})
            QVERIFY(ed.setText(ad, QString::fromLatin1(typed), QStringLiteral("text")));
        ed.endMerge();
        QVERIFY(ed.setGeometry(ad, QRectF(5, 6, 70, 20)));
        QVERIFY(ed.isModified());

        QVERIFY(ed.undo());
        ad = findObject(d, QStringLiteral("Ad"));
        QCOMPARE(ad->left, 3.77953);
        QCOMPARE(ad->text, QStringLiteral("ABC"));
        QVERIFY(ed.undo());
        QCOMPARE(findObject(d, QStringLiteral("Ad"))->text, before);
        QVERIFY(!ed.isModified() && !ed.canUndo());
        QVERIFY(ed.redo());
        QVERIFY(ed.isModified());
        QCOMPARE(findObject(d, QStringLiteral("Ad"))->text, QStringLiteral("ABC"));

        ed.markSaved();
        QVERIFY(!ed.isModified());
        ed.addBand(0, BandKind::PageHeader);
        QVERIFY(ed.isModified());
        QVERIFY(ed.undo());
        QVERIFY(!ed.isModified());
        QVERIFY(ed.redo());
        // A new step after an undo drops what could be redone.
        QVERIFY(ed.undo());
        ed.setFont(findObject(d, QStringLiteral("Ad")), FontSpec{QStringLiteral("DejaVu Sans"), 12, 1});
        QVERIFY(!ed.canRedo());
        QVERIFY(!findObject(d, QStringLiteral("Ad"))->parentFont);

        // Revert: the state last saved, and revert itself undoes.
        ed.revert();
        QCOMPARE(findObject(d, QStringLiteral("Ad"))->font.name, QStringLiteral("Arial"));
        QVERIFY(!ed.isModified());
        QVERIFY(ed.undo());
        QCOMPARE(findObject(d, QStringLiteral("Ad"))->font.name, QStringLiteral("DejaVu Sans"));
    }

    // Pictures: a JPEG file becomes a PNG stream (the label says what it holds) and prints; a file
    // that is no picture is refused and adds nothing. Names stay unique; a band taken out is no
    // longer another's child.
    void picturesNamesAndChildBands() {
        ReportDesign d = readFr3(ktn::test::readFile(dataFile("foreign-fr6.fr3")));
        DesignEditor ed(d);
        auto pic = ed.addObject(0, 0, NewObject::Picture, {0, 0}, {}, jpeg({8, 6}));
        QCOMPARE(pic->name, QStringLiteral("Picture1"));
        QVERIFY(pic->pictureData.startsWith("\x89PNG"));
        const ReportDesign again = readFr3(writeFr3(d));
        QCOMPARE(findObject(again, QStringLiteral("Picture1"))->picture.size(), QSize(8, 6));
        QVERIFY(QString::fromLatin1(writeFr3(d))
                    .contains(QLatin1String("Picture.PropData=\"0954506E67496D616765")));
        const size_t count = allObjects(d).size();
        QVERIFY_THROWS_EXCEPTION(ReportError,
                                 ed.addObject(0, 0, NewObject::Picture, {0, 0}, {}, "not a picture"));
        QCOMPARE(allObjects(d).size(), count);

        auto bc = ed.addObject(0, 0, NewObject::BarCode, {0, 0});
        QCOMPARE(bc->name, QStringLiteral("BarCode1"));
        QCOMPARE(ed.addObject(0, 0, NewObject::BarCode, {0, 0})->name, QStringLiteral("BarCode2"));
        QVERIFY(!ed.addObject(0, 9, NewObject::Text, {0, 0}));

        const int child = ed.addBand(0, BandKind::Child);
        d.pages[0].bands[0].childName = d.pages[0].bands[size_t(child)].name;
        QVERIFY(ed.removeBand(0, child));
        QVERIFY(d.pages[0].bands[0].childName.isEmpty());
    }
};

QTEST_MAIN(TestDesignEditor)
#include "test_design_editor.moc"
