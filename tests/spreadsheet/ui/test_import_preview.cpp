// The preview of "Excelden TCKimlik Listesi Al", offscreen against a real database: what it
// shows of a list with every kind of fault, each of its three choices and the rows each writes,
// and a list of a hundred thousand rows handed to the view a part at a time.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "register/TcKimlikNo.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"
#include "spreadsheet/ui/ImportPreview.h"
#include "spreadsheet/ui/SpreadsheetCommands.h"
#include "ui/MessageBoxes.h"
#include "ui/SheetWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using ktn::spreadsheet::ui::ImportPreview;
using ktn::ui::Prompts;

namespace {

// Builds an 11-digit number that passes the check: the first nine digits zero-padded, then the two
// check digits computed from them.
QString valid(qint64 first9) {
    const reg::CheckDigits c = reg::tcKimlikCheckDigits(first9);
    return QStringLiteral("%1%2%3").arg(first9, 9, 10, QLatin1Char('0')).arg(c.c10).arg(c.c11);
}

// kKayitli is inserted by init before every test, so it is always already in the register.
const QString kKayitli = valid(100000001);
const QString kYeni1 = valid(200000002);
const QString kYeni2 = valid(300000003);

// Rows 2..7: clean, bad check digit, repeated, registered, clean, no doctor.
QByteArray list() {
    // The file has a heading line and six data lines. 12345678951 is the bad check digit case,
    // kYeni1 appears twice, and the last line has an empty doctor.
    return ("TC;Hekim\n" + kYeni1 + ";Dr. A\n12345678951;Dr. B\n" + kYeni1 + ";Dr. C\n" + kKayitli +
            ";Dr. D\n" + kYeni2 + ";Dr. E\n" + valid(400000004) + ";\n")
        .toUtf8();
}

// Sheet windows are top-level widgets that outlive a test, so they are deleted here after each
// one.
void closeSheetWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<ui::SheetWindow*>(w)) delete w;
}

} // namespace

class TestImportPreview : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    std::unique_ptr<QWidget> m_window;

    // An empty table makes GROUP_CONCAT yield an empty value, and this returns an empty list
    // instead of a one-item list holding "".
    QStringList numbers() {
        const QString all =
            m_dm->ZConnection1.scalar("SELECT GROUP_CONCAT(sbTCKimlikNo ORDER BY id) FROM yesil_kart");
        return all.isEmpty() ? QStringList() : all.split(u',');
    }
    // Queues the path as the answer to the import's file prompt, then returns the preview that
    // runImport opens.
    ImportPreview* preview(const QString& path) {
        Prompts::nextAnswer(path);
        return spreadsheet::ui::runImport(m_window.get(), *m_dm);
    }

private Q_SLOTS:
    void initTestCase() {
        // With prompts scripted, every dialog takes its answer from the queue and is recorded
        // instead of being shown.
        Prompts::setScripted(true);
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase() {
        m_window.reset();
        m_dm.reset();
        m_db.reset();
        Prompts::setScripted(false);
    }
    // The query is closed before the table is emptied, and kKayitli is inserted again, so each
    // test starts with exactly one record.
    void init() {
        Prompts::clear();
        m_dm->ZQuery_Yesil_Kart.close();
        m_dm->ZConnection1.execute("DELETE FROM yesil_kart");
        m_dm->ZConnection1.execute("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES (" + db::quoted(kKayitli) +
                                   ")");
    }
    void cleanup() {
        closeSheetWindows();
        // Every queued answer must have been used by the end of each test.
        QCOMPARE(Prompts::pendingAnswers(), 0);
    }

    void showsTheFaultsAndTotals() {
        const QString path = m_dir.filePath("liste.csv");
        test::writeFile(path, list());
        ImportPreview* p = preview(path);
        QVERIFY(p);
        QVERIFY(p->isVisible());
        QCOMPARE(p->windowTitle(), QStringLiteral("Aktarım Önizlemesi - liste.csv"));
        QCOMPARE(p->lblToplam()->text(), QStringLiteral("Toplam 6 satır: 3 uygun; 1 geçersiz TC Kimlik No, 1 "
                                                        "dosyada tekrar, 1 kayıtta var, 1 aile hekimi boş."));
        QStringList shown;
        auto* m = p->grdSatirlar()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            shown << m->index(r, 0).data().toString() + u' ' + m->index(r, 3).data().toString();
        QCOMPARE(shown, (QStringList{"2 Uygun", "3 Geçersiz TC Kimlik No", "4 Dosyada tekrar (ilk: 2. satır)",
                                     "5 Kayıtta var", "6 Uygun", "7 Aile hekimi boş"}));
        // Showing only rows with a problem leaves rows 3, 4, 5 and 7.
        p->chkSorunlu()->setChecked(true);
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(p->btnHepsiniAktar()->text(), QStringLiteral("Hepsini Aktar"));
        QCOMPARE(p->btnYalnizcaYeni()->text(), QStringLiteral("Yalnızca Yeni ve Geçerli Olanları Aktar"));
        QCOMPARE(p->btnVazgec()->text(), QStringLiteral("Vazgeç"));
        QCOMPARE(numbers(), QStringList{kKayitli}); // nothing written while it shows
        p->btnVazgec()->click();
    }

    // Each choice, with the rows it writes and what it says after.
    void threeChoices_data() {
        // choice selects the action: 0 Hepsini Aktar, 1 Yalnızca Yeni, 2 Vazgeç, 3 the Escape key.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("said");
        // The message says how many were added; an empty doctor alone keeps no one out.
        auto done = [](int n) { return QStringList{spreadsheet::kMsgAktarimTamam.arg(n)}; };
        QTest::newRow("Vazgeç") << 2 << QStringList{} << QStringList{};
        QTest::newRow("Escape") << 3 << QStringList{} << QStringList{};
        // Only the new, valid numbers are written, each once, and row 7 goes in without a doctor.
        QTest::newRow("Yalnızca Yeni") << 1 << QStringList{kYeni1, kYeni2, valid(400000004) + "|"} << done(3);
        // All six file rows are written, including the invalid, repeated and already registered
        // numbers.
        QTest::newRow("Hepsini Aktar")
            << 0 << QStringList{kYeni1, "12345678951", kYeni1, kKayitli, kYeni2, valid(400000004) + "|"}
            << done(6);
    }
    void threeChoices() {
        QFETCH(int, choice);
        QFETCH(QStringList, written);
        QFETCH(QStringList, said);
        const QString path = m_dir.filePath("liste.csv");
        test::writeFile(path, list());
        ImportPreview* p = preview(path);
        QVERIFY(p);
        // alive becomes null once the preview is deleted.
        QPointer<ImportPreview> alive(p);
        // The file prompt is cleared from the record, so only messages shown after the choice are
        // compared.
        Prompts::takeShown();
        if (choice == 0) p->btnHepsiniAktar()->click();
        if (choice == 1) p->btnYalnizcaYeni()->click();
        if (choice == 2) p->btnVazgec()->click();
        if (choice == 3) QTest::keyClick(p, Qt::Key_Escape);
        QTRY_VERIFY(!alive); // the preview goes in every case
        // kKayitli has the lowest id and is dropped, so only the rows the choice wrote remain. A
        // re-added kKayitli still appears later in the list.
        QStringList got = numbers().mid(1);
        // A number whose last record has no doctor is marked with "|".
        for (QString& n : got)
            if (m_dm->ZConnection1
                    .scalar("SELECT sbBagliDoktorAdi FROM yesil_kart WHERE sbTCKimlikNo = " + db::quoted(n) +
                            " ORDER BY id DESC LIMIT 1")
                    .isEmpty())
                n += u'|';
        QCOMPARE(got, written);
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Message), said);
    }

    // A hundred thousand rows: the check runs over all of them, the view gets a thousand.
    // The export says how many records went where, and "Farklı Kaydet" puts a copy where the
    // clerk chooses; "Tamam" leaves it in its place.
    void exportSaysWhereTheFileIs() {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        // The open query holds the single record left by init, so the message reports 1.
        q.open();
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(QStringLiteral("adresler.xlsx"));
        // 1 is the index of the second button on the choice prompt. The path that follows answers
        // the save dialog.
        Prompts::nextAnswer(1); // "Farklı Kaydet"
        Prompts::nextAnswer(copy);
        spreadsheet::ui::runExport(m_window.get(), *m_dm);
        const QList<Prompts::Shown> shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].kind, Prompts::Kind::Choice);
        QCOMPARE(shown[0].buttons, (QStringList{QStringLiteral("Tamam"), spreadsheet::kFarkliKaydet}));
        const QStringList lines = shown[0].text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), spreadsheet::kMsgDisaAktarimTamam.arg(1));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("Dosya: ")), qPrintable(shown[0].text));
        // Seven characters are skipped, the length of "Dosya: ", leaving the path of the written
        // file.
        const QString written = lines.value(1).mid(7);
        QVERIFY2(QFileInfo(written).isFile(), qPrintable(written));
        QCOMPARE(shown[1].kind, Prompts::Kind::SaveFile);
        QCOMPARE(shown[2].text, ktn::ui::SheetWindow::kMsgKaydedildi.arg(QDir::toNativeSeparators(copy)));
        QVERIFY(QFileInfo(copy).size() > 0);

        Prompts::nextAnswer(0); // "Tamam"
        spreadsheet::ui::runExport(m_window.get(), *m_dm);
        // Choosing Tamam shows only the choice prompt, with no save dialog and no message.
        QCOMPARE(Prompts::takeShown().size(), 1);
        q.close();
    }

    void largeListIsFetchedAsNeeded() {
        QByteArray csv = "TC;Hekim\n";
        csv.reserve(2'500'000);
        for (int i = 0; i < 100'000; ++i)
            csv += valid(600000000 + i).toLatin1() + ";Dr. X\n";
        const QString path = m_dir.filePath("buyuk.csv");
        test::writeFile(path, csv);
        ImportPreview* p = preview(path);
        QVERIFY(p);
        QCOMPARE(p->lblToplam()->text(),
                 QStringLiteral("Toplam 100.000 satır: 100.000 uygun; 0 geçersiz TC Kimlik "
                                "No, 0 dosyada tekrar, 0 kayıtta var, 0 aile hekimi boş."));
        auto* m = p->grdSatirlar()->model();
        // Although all rows are checked, the view starts with 1000 rows and reports that it can
        // fetch more.
        QCOMPARE(m->rowCount(), 1000);
        QVERIFY(m->canFetchMore({}));
        p->grdSatirlar()->scrollToBottom();
        // Scrolling to the bottom fetches further rows, but never the whole list.
        QTRY_VERIFY(m->rowCount() > 1000);
        QVERIFY(m->rowCount() < 100'000);
        p->btnVazgec()->click();
        // Giving up leaves the table as init made it.
        QCOMPARE(numbers(), QStringList{kKayitli});
    }
};

QTEST_MAIN(TestImportPreview)
#include "test_import_preview.moc"
