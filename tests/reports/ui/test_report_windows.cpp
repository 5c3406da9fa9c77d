// The print buttons of the register window and the main window, the preview (pages, zoom, find,
// PDF, print) and the designer behind its password, on a real database and offscreen.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "app/ui/TfrmAnaForm.h"
#include "data/DataModule.h"
#include "register/ui/TIlFormuFrm.h"
#include "reports/PrintCommands.h"
#include "ui/DbEditors.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportDesigner.h"
#include "ui/ReportPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace ktn;
using ui::Prompts;

namespace {

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

QString allText(const std::vector<report::PreparedPage>& pages) {
    QStringList out;
    for (const auto& p : pages)
        for (const auto& i : p.items)
            out << i.text;
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestReportWindows : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    // What the last preview showed.
    int m_previews = 0;
    QString m_previewText;
    int m_previewPages = 0;

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("KESTANE_ROOT", KTN_SOURCE_DIR "/templates");
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_dm = m_db->connectedDataModule();
        QStringList rows;
        for (int i = 0; i < 120; ++i)
            rows << QStringLiteral("('1%1', 'KİŞİ %2', '%3', 'VEFAT', '2009-03-05', '2009-03-01')")
                        .arg(i, 10, 10, QLatin1Char('0'))
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(i < 3 ? "12" : "40");
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, ysDosyaNo, "
                           "ysIptalNedeni, ysIptalTarihi, ysTarih) VALUES ") +
            rows.join(','));
        Prompts::setScripted(true);
        ui::ReportPreview::setRunHook([this](ui::ReportPreview& p) {
            ++m_previews;
            m_previewPages = p.pageCount();
            m_previewText = allText(p.pages());
        });
    }
    void cleanupTestCase() {
        ui::ReportPreview::setRunHook({});
        ui::ReportDesigner::setRunHook({});
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        Prompts::clear();
        m_previews = 0;
        m_previewText.clear();
    }

    // Every print button of the register window opens its document in the preview; the buttons
    // that share a command show the same document.
    void registerButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cxButton6 card") << "cxButton6"
                                        << "YEŞİL KART";
        QTest::newRow("cxButton10 card") << "cxButton10"
                                         << "YEŞİL KART";
        QTest::newRow("cxButton7 single") << "cxButton7"
                                          << "KİŞİ KİMLİK VE ADRES BİLGİLERİ";
        QTest::newRow("cxButton13 single") << "cxButton13"
                                           << "KİŞİ KİMLİK VE ADRES BİLGİLERİ";
        QTest::newRow("cxButton8 list") << "cxButton8"
                                        << "KİŞİ ADRES LİSTESİ";
        QTest::newRow("cxButton12 list") << "cxButton12"
                                         << "KİŞİ ADRES LİSTESİ";
        QTest::newRow("cxButton15 statistics") << "cxButton15"
                                               << "YEŞİL KART İSTATİSTİK FORMU";
        QTest::newRow("cxButton14 cancellation") << "cxButton14"
                                                 << "(ÜÇ) adet Yeşil Kart";
    }
    void registerButtons() {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.C_KolonAra()->setCurrentText(QStringLiteral("Dosya No"));
        w.E_Ara()->setText(QStringLiteral("12"));
        w.R_Aynen()->setChecked(true);
        w.cxDateEdit1()->setDate(QDate(2009, 3, 1));
        w.cxDateEdit2()->setDate(QDate(2009, 3, 31));
        w.findChild<QPushButton*>(button)->click();
        QCOMPARE(Prompts::takeShown().size(), 0);
        QCOMPARE(m_previews, 1);
        QVERIFY2(m_previewText.contains(expected), qPrintable(m_previewText.left(2000)));
        QVERIFY(!m_previewText.contains(QLatin1String("[frxDB")));
        if (button == QLatin1String("cxButton15")) {
            QVERIFY(m_previewText.contains(QStringLiteral("01.03.2009")));
            QVERIFY(m_previewText.contains(QStringLiteral("120"))); // the applications of March
        }
        // 30 rows a page in landscape; the total comes after the last row, on a page of its own.
        if (button == QLatin1String("cxButton8")) QCOMPARE(m_previewPages, 5);
        // The cancellation listed the three cancelled records of file 12.
        if (button == QLatin1String("cxButton14"))
            QCOMPARE(m_dm->ZQuery_Yesil_Kart.recordCount(), 3);
        else
            reg::reopen(m_dm->ZQuery_Yesil_Kart, QStringLiteral("select * from yesil_kart order by id"));
    }

    // The statistics form takes the dates as typed over the ones shown (selected, or deleted
    // first); a date that is not whole stops it with a message naming the box.
    void typedFormDates_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("clearFirst");
        QTest::addColumn<QString>("shown"); // the start date in the form, empty: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("typed over the selection") << "01.03.2009" << false << "01.03.2009"
                                                  << "";
        QTest::newRow("deleted, then typed") << "01.03.2009" << true << "01.03.2009"
                                             << "";
        QTest::newRow("short day and month") << "1.3.2009" << true << "01.03.2009"
                                             << "";
        QTest::newRow("no such day") << "31.02.2009" << false << ""
                                     << "Başlangıç Tarihi '31.02.2009' geçerli bir tarih değil";
        QTest::newRow("emptied") << "" << true << ""
                                 << "Başlangıç Tarihi boş";
    }
    void typedFormDates() {
        QFETCH(QString, start);
        QFETCH(bool, clearFirst);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto type = [&](QLineEdit* box, const QString& text) {
            box->setFocus();
            if (clearFirst) {
                box->end(false);
                for (int i = box->text().size(); i > 0; --i)
                    QTest::keyClick(box, Qt::Key_Backspace);
                QCOMPARE(box->text(), QString());
            } else {
                box->selectAll();
            }
            QTest::keyClicks(box, text);
        };
        type(w.cxDateEdit2(), QStringLiteral("31.03.2009"));
        type(w.cxDateEdit1(), start);
        // Leaving the box shows the date in full.
        w.findChild<QPushButton*>("cxButton15")->setFocus();
        if (!shown.isEmpty()) QCOMPARE(w.cxDateEdit1()->text(), shown);
        w.findChild<QPushButton*>("cxButton15")->click();
        const auto messages = Prompts::takeShown();
        if (shown.isEmpty()) {
            QCOMPARE(m_previews, 0);
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].kind, Prompts::Kind::Error);
            QVERIFY2(messages[0].text.startsWith(error), qPrintable(messages[0].text));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cxDateEdit1()));
            return;
        }
        QCOMPARE(messages.size(), 0);
        QCOMPARE(m_previews, 1);
        QVERIFY(m_previewText.contains(shown));
        QVERIFY(m_previewText.contains(QStringLiteral("31.03.2009")));
        QVERIFY(m_previewText.contains(QStringLiteral("120"))); // the applications of March
    }

    void cancellationWithNothingToPrint() {
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.C_KolonAra()->setCurrentText(QStringLiteral("Dosya No"));
        w.E_Ara()->setText(QStringLiteral("yok"));
        w.findChild<QPushButton*>("cxButton14")->click();
        QCOMPARE(m_previews, 0);
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::Message);
        QCOMPARE(shown[0].text, QStringLiteral("Yazdırılacak kayıt yok."));
        reg::reopen(m_dm->ZQuery_Yesil_Kart, QStringLiteral("select * from yesil_kart order by id"));
    }

    // The preview of the 120-row list: pages, zoom, find, PDF and print.
    void previewCommands() {
        reg::reopen(m_dm->ZQuery_Yesil_Kart, QStringLiteral("select * from yesil_kart order by id"));
        auto& r = reports::ReportHost::of(*m_dm).frxReportSMS;
        reports::plainCommand(*m_dm, reports::ReportKind::Liste);
        ui::ReportPreview p(r.preparePages());
        QCOMPARE(p.pageCount(), 5);
        p.findChild<QPushButton*>("btnSonSayfa")->click();
        QCOMPARE(p.currentPage(), 4);
        p.findChild<QPushButton*>("btnOncekiSayfa")->click();
        QCOMPARE(p.pageBox()->value(), 4);
        p.pageBox()->setValue(1);
        QCOMPARE(p.currentPage(), 0);
        QVERIFY(!p.findChild<QPushButton*>("btnOncekiSayfa")->isEnabled());

        const QSize at100 = p.pageView()->size();
        p.findChild<QPushButton*>("btnYakinlas")->click();
        QCOMPARE(p.zoom(), 1.25);
        QVERIFY(p.pageView()->width() > at100.width());
        p.zoomBox()->setCurrentIndex(1);
        emit p.zoomBox()->activated(1);
        QCOMPARE(p.zoom(), 0.5);

        // Find, in Turkish letter case: the row of KİŞİ 110 is on the fourth page; the next
        // search goes on from there and comes round; an unknown text gives a message.
        p.findEdit()->setText(QStringLiteral("kişi 110"));
        p.findButton()->click();
        QCOMPARE(p.currentPage(), 3);
        p.findEdit()->setText(QStringLiteral("Sayfa 2 / 5"));
        p.findButton()->click();
        QCOMPARE(p.currentPage(), 1);
        p.findEdit()->setText(QStringLiteral("bulunmayan metin"));
        p.findButton()->click();
        QCOMPARE(Prompts::takeShown().value(0).text, QStringLiteral("\"bulunmayan metin\" bulunamadı."));

        // PDF: the file name comes from the save dialog.
        const QString pdf = m_dir.filePath("onizleme");
        Prompts::nextAnswer(pdf);
        p.pdfButton()->click();
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.value(0).kind, Prompts::Kind::SaveFile);
        QCOMPARE(shown.value(1).kind, Prompts::Kind::Message);
        const QString text = pdfText(pdf + ".pdf");
        QVERIFY(text.contains(QStringLiteral("KİŞİ 119")) && text.contains(QStringLiteral("Sayfa 5 / 5")));
        // Cancelling the save dialog writes nothing.
        p.pdfButton()->click();
        QCOMPARE(Prompts::takeShown().size(), 1);

        // Print: every page to the printer as it is set up (here a PDF printer).
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath("yazici.pdf"));
        p.printTo(printer);
        const QString printed = pdfText(m_dir.filePath("yazici.pdf"));
        QVERIFY2(printed.contains(QStringLiteral("KİŞİ 119")) &&
                     printed.contains(QStringLiteral("Sayfa 5 / 5")),
                 qPrintable(printed.left(400)));

        // The print dialog's page range and "current page" are honoured.
        auto printed2 = [&](QPrinter::PrintRange range, int from, int to) {
            QPrinter ranged(QPrinter::HighResolution);
            ranged.setOutputFormat(QPrinter::PdfFormat);
            const QString out = m_dir.filePath(QStringLiteral("aralik-%1-%2.pdf").arg(from).arg(to));
            ranged.setOutputFileName(out);
            ranged.setPrintRange(range);
            ranged.setFromTo(from, to);
            p.printTo(ranged);
            return pdfText(out);
        };
        const QString range = printed2(QPrinter::PageRange, 2, 3);
        QVERIFY2(range.contains(QStringLiteral("Sayfa 2 / 5")) &&
                     range.contains(QStringLiteral("Sayfa 3 / 5")) &&
                     !range.contains(QStringLiteral("Sayfa 1 / 5")) &&
                     !range.contains(QStringLiteral("Sayfa 4 / 5")),
                 qPrintable(range.left(400)));
        p.setPage(3);
        const QString current = printed2(QPrinter::CurrentPage, 0, 0);
        QVERIFY2(current.contains(QStringLiteral("Sayfa 4 / 5")) &&
                     !current.contains(QStringLiteral("Sayfa 3 / 5")) &&
                     !current.contains(QStringLiteral("Sayfa 5 / 5")),
                 qPrintable(current.left(400)));
        QVERIFY(printed2(QPrinter::PageRange, 5, 9).contains(QStringLiteral("Sayfa 5 / 5"))); // past the end
        p.setPage(0);

        // The rendered page is not blank.
        const QImage img = p.pageView()->render();
        QVERIFY(!img.isNull());
        int dark = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2)
                dark += qGray(img.pixel(x, y)) < 128;
        QVERIFY(dark > 200);
    }

    // A report of more than 500 pages is prepared only after a yes, with its progress and İptal.
    void longPreviewAsksFirst() {
        report::Report r;
        r.loadFromText(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.0\">"
            "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\">"
            "<TfrxMasterData Name=\"MasterData1\" Top=\"0\" Width=\"700\" Height=\"2000\" RowCount=\"501\">"
            "<TfrxMemoView Name=\"Memo1\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"20\" Text=\"Satır "
            "[Line#]\"/>"
            "</TfrxMasterData></TfrxReportPage></TfrxReport>");
        const QString question = ui::kAskManyPages.arg(QStringLiteral("501"));
        QCOMPARE(question, QStringLiteral("Liste 501 sayfa tutacak. Yine de hazırlansın mı?"));
        Prompts::nextAnswer(false);
        ui::ReportPreview::showReport(nullptr, r);
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Question), QStringList{question});
        QCOMPARE(m_previews, 0);
        Prompts::clear();

        // İptal while the pages are made: no preview.
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) d->cancel();
        });
        cancel.start(0);
        Prompts::nextAnswer(true);
        ui::ReportPreview::showReport(nullptr, r);
        cancel.stop();
        QCOMPARE(m_previews, 0);

        Prompts::nextAnswer(true);
        ui::ReportPreview::showReport(nullptr, r);
        QCOMPARE(m_previews, 1);
        QCOMPARE(m_previewPages, 501);
        QVERIFY(r.preparedPages().empty()); // the pages were the preview's and went with it
    }

    // "Rapor Tasarımı": the password from the setting, typed in a masked box; a wrong one does
    // nothing. Right after start the designer shows the built-in certificate, after a print the
    // template that print loaded.
    void designerBehindThePassword() {
        auto restore = qScopeGuard([this] { DataModule1 = m_dm.get(); });
        TDataModule1 dm2; // a fresh program: the built-in design
        dm2.ZConnection1.setParams(m_db->params());
        dm2.ZConnection1.connect();
        QStringList opened;
        ui::ReportDesigner::setRunHook([&](ui::ReportDesigner& d) {
            opened << (d.report().fileName().isEmpty() ? QStringLiteral("yerleşik") : d.report().fileName());
        });
        TfrmAnaForm w;
        for (const char* typed : {"45204520 ", "", "4520"}) {
            Prompts::nextAnswer(QString::fromLatin1(typed));
            w.dxBarLargeButton20->trigger();
        }
        w.dxBarLargeButton20->trigger(); // cancelled
        QVERIFY(opened.isEmpty());
        const auto asked = Prompts::takeShown();
        QCOMPARE(asked.size(), 4 + 3);
        QCOMPARE(asked[0].kind, Prompts::Kind::Input);
        QCOMPARE(asked[0].caption, QStringLiteral("Şifre Girişi"));
        QCOMPARE(asked[0].text, QStringLiteral("Şifrenizi Giriniz"));
        // Each wrong password is said; cancelling says nothing.
        QCOMPARE(asked[1].kind, Prompts::Kind::Error);
        QCOMPARE(asked[1].text, TfrmAnaForm::kMsgSifreYanlis);
        QCOMPARE(asked[6].kind, Prompts::Kind::Input);

        Prompts::nextAnswer(QStringLiteral("45204520"));
        w.dxBarLargeButton20->trigger();
        QCOMPARE(opened, QStringList{QStringLiteral("yerleşik")});
        reports::plainCommand(dm2, reports::ReportKind::Karne);
        Prompts::nextAnswer(QStringLiteral("45204520"));
        w.dxBarLargeButton20->trigger();
        QCOMPARE(opened.last(), reports::templatePath(reports::ReportKind::Karne));
        ui::ReportDesigner::setRunHook({});
    }

    // The main window's template commands and "Yazdır".
    void mainWindowCommands() {
        TfrmAnaForm w;
        QVERIFY(!w.dxBarLargeButton19->isEnabled()); // disabled as it always was; its command works
        w.dxBarLargeButton19Click();
        for (QAction* a : {w.dxBarLargeButton17, w.dxBarLargeButton18, w.dxBarButton14})
            a->trigger();
        QCOMPARE(m_previews, 4);
        // The labels. (The first row was saved by the cancellation print, and the save rules made
        // its name from the empty first and last names.)
        QVERIFY(m_previewText.contains(QStringLiteral("KİŞİ 001")));
        Prompts::takeShown();
        w.dxBarButtonPrint->trigger();
        QCOMPARE(m_dm->ZQuery1.sql(), QStringLiteral("Select * from yesil_kart"));
        QVERIFY(m_dm->ZQuery1.isOpen());
        // Without the register window "Yazdır" says where documents are printed from; with it,
        // it prints the window's list.
        QCOMPARE(m_previews, 4);
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Message), QStringList{TfrmAnaForm::kMsgYazdirPencereYok});
        Prompts::clear();
        {
            TIlFormuFrm reg(*m_dm, nullptr, settingsPath());
            reg.setAttribute(Qt::WA_DeleteOnClose, false);
            w.dxBarButtonPrint->trigger();
            QCOMPARE(m_previews, 5);
            QVERIFY(m_previewText.contains(QStringLiteral("KİŞİ ADRES LİSTESİ")));
            QCOMPARE(Prompts::takeShown().size(), 0);
        }
    }

    // The designer: an object moved with the mouse, resized, retyped and given another font;
    // saved, the template reads again with the changes and prints them.
    void designerChangesSurviveAReload() {
        report::Report r;
        QVERIFY(r.loadFromFile(reports::templatePath(reports::ReportKind::Tek)));
        ui::ReportDesigner d(r);
        d.resize(1400, 900);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(d.selectObject(QStringLiteral("Memo2")));
        const auto o = d.selected();
        const double left = o->left, top = o->top;
        const QPoint from = d.canvas()->objectRect(*o).center().toPoint();
        QTest::mousePress(d.canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(d.canvas(), from + QPoint(40, 20));
        QTest::mouseRelease(d.canvas(), Qt::LeftButton, {}, from + QPoint(40, 20));
        const double s = d.canvas()->logicalDpiX() / 96.0;
        QCOMPARE(o->left, std::round(left + 40 / s));
        QCOMPARE(o->top, std::round(top + 20 / s));
        QCOMPARE(d.leftBox()->value(), std::round(o->left / report::kPxPerMm * 100) / 100);

        d.widthBox()->setValue(120);
        d.textEdit()->setPlainText(QStringLiteral("YENİ BAŞLIK [Date]"));
        d.fontBox()->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
        d.fontSizeBox()->setValue(18);
        d.italicBox()->setChecked(true);
        QCOMPARE(o->width, 120 * report::kPxPerMm);

        const QString path = m_dir.filePath("KisiAdresi-yeni.fr3");
        Prompts::nextAnswer(path);
        d.saveButton()->click();
        QCOMPARE(Prompts::takeShown().value(0).kind, Prompts::Kind::SaveFile);
        QCOMPARE(r.fileName(), path);

        report::Report again;
        QVERIFY(again.loadFromFile(path));
        const auto m = again.findObject(QStringLiteral("Memo2"));
        QCOMPARE(m->left, o->left);
        QCOMPARE(m->top, o->top);
        QVERIFY(qAbs(m->width - 120 * report::kPxPerMm) < 1e-6);
        QCOMPARE(m->text, QStringLiteral("YENİ BAŞLIK [Date]"));
        QCOMPARE(m->font.name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(m->font.sizePt, 18.0);
        QCOMPARE(m->font.style, 3);
        // Untouched objects keep their fonts (Arial, not a stand-in).
        QCOMPARE(again.findObject(QStringLiteral("Memo3"))->font.name, QStringLiteral("Arial"));
        again.setNow(QDateTime(QDate(2026, 1, 2), QTime(9, 0)));
        QVERIFY(allText(again.preparePages()).contains(QStringLiteral("YENİ BAŞLIK 02.01.2026")));
        // The designer reads its own file again unchanged.
        QCOMPARE(report::writeFr3(again.design()), report::writeFr3(r.design()));
    }

    // The designer adds, takes out, undoes and redoes through its buttons; "Kapat" asks before it
    // drops changes (staying, dropping them back to the file as read, saving them); what the
    // template cannot print is shown in the designer and in the preview.
    void designerEditsAndTheQuestionBeforeClosing() {
        const QString source = reports::templatePath(reports::ReportKind::Tek);
        const QByteArray bytes = ktn::test::readFile(source);
        report::Report r;
        QVERIFY(r.loadFromFile(source));
        auto button = [](ui::ReportDesigner& d, const char* name) {
            return d.findChild<QPushButton*>(QLatin1String(name));
        };
        {
            ui::ReportDesigner d(r);
            d.show();
            QVERIFY(d.warningsLabel()->isHidden());
            QVERIFY(!d.undoButton()->isEnabled());
            QVERIFY(d.selectObject(QStringLiteral("Memo2")));
            const auto band = d.currentBand();
            const size_t objects = r.design().pages[0].bands[size_t(band.second)].objects.size();
            button(d, "btnMetin")->click();
            const auto memo = d.selected();
            QVERIFY(memo && memo->text == QStringLiteral("Metin"));
            Prompts::nextAnswer(QStringLiteral("adi_soyadi"));
            button(d, "btnAlan")->click();
            QVERIFY(d.selected()->text.contains(QStringLiteral("adi_soyadi")));
            QCOMPARE(r.design().pages[0].bands[size_t(band.second)].objects.size(), objects + 2);
            QCOMPARE(d.tree()->findItems(memo->name, Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
            // An expression the engine cannot evaluate is named as it is typed in.
            d.textEdit()->setPlainText(QStringLiteral("[Gizli(1)]"));
            d.deleteButton()->click();
            QVERIFY(!d.selected());
            QCOMPARE(r.design().pages[0].bands[size_t(band.second)].objects.size(), objects + 1);
            d.undoButton()->click();
            QCOMPARE(r.design().pages[0].bands[size_t(band.second)].objects.size(), objects + 2);
            QVERIFY(d.warningsLabel()->isVisible());
            QVERIFY(d.warningsLabel()->text().contains(QStringLiteral("[Gizli(1)]")));
            d.redoButton()->click();
            QVERIFY(d.warningsLabel()->isHidden());
            QVERIFY(d.addBand(report::BandKind::PageFooter));
            QVERIFY(d.selectBand(d.currentBand().first, d.currentBand().second));
            d.deleteButton()->click(); // the band just added
            QCOMPARE(r.design().pages[0].bands.size(), report::readFr3(bytes).pages[0].bands.size());

            // Vazgeç: the designer stays open with the changes.
            Prompts::takeShown();
            Prompts::nextAnswer(2);
            d.closeButton()->click();
            QVERIFY(d.isVisible());
            QCOMPARE(Prompts::shownTexts(Prompts::Kind::Choice), QStringList{ui::ReportDesigner::kAskSave});
            // Hayır: the report object holds the design as it was read.
            Prompts::nextAnswer(1);
            d.closeButton()->click();
            QVERIFY(!d.isVisible());
            QCOMPARE(report::writeFr3(r.design()), bytes);
        }
        {
            // Evet: saved where the person says; without a change "Kapat" asks nothing.
            ui::ReportDesigner d(r);
            d.show();
            QVERIFY(d.selectObject(QStringLiteral("Memo2")));
            button(d, "btnCizgi")->click();
            const QString line = d.selected()->name;
            const QString path = m_dir.filePath("cizgili.fr3");
            Prompts::takeShown();
            Prompts::nextAnswer(0);
            Prompts::nextAnswer(path);
            d.reject(); // Escape
            QVERIFY(!d.isVisible());
            QVERIFY(report::readFr3(ktn::test::readFile(path)).pages[0].bands.size() > 0);
            QVERIFY(report::findObject(report::readFr3(ktn::test::readFile(path)), line));
            d.show();
            Prompts::takeShown();
            d.closeButton()->click();
            QVERIFY(Prompts::takeShown().isEmpty());
        }
        // The preview of a template with an expression it cannot evaluate names it.
        QStringList warnings;
        ui::ReportPreview::setRunHook([&](ui::ReportPreview& p) {
            if (!p.warningsLabel()->isHidden()) warnings << p.warningsLabel()->text();
        });
        auto restore = qScopeGuard([this] {
            ui::ReportPreview::setRunHook([this](ui::ReportPreview& p) {
                ++m_previews;
                m_previewPages = p.pageCount();
                m_previewText = allText(p.pages());
            });
        });
        report::findObject(r.design(), QStringLiteral("Memo2"))->text = QStringLiteral("[Gizli(2)]");
        ui::ReportPreview::showReport(nullptr, r);
        QCOMPARE(warnings, QStringList{QStringLiteral("Şablonda hesaplanamayan ifadeler: [Gizli(2)]")});
    }
};

QTEST_MAIN(TestReportWindows)
#include "test_report_windows.moc"
