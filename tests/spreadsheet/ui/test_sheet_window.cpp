// The spreadsheet commands of the main window and the sheet window, offscreen against a real
// database: the import with its dialog and final message, a cancelled dialog, the export shown in
// the sheet window, a workbook that cannot be made, and the sheet window's rows read as needed,
// "Farklı Kaydet" and "Hesap Tablosunda Aç".
#include "TestDatabase.h"
#include "TestFiles.h"
#include "app/ui/TfrmAnaForm.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"
#include "sheet/SheetReader.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"
#include "spreadsheet/ui/ImportPreview.h"
#include "ui/MessageBoxes.h"
#include "ui/SheetWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace ktn;
using ktn::ui::Prompts;
using ktn::ui::SheetWindow;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(KTN_TEST_DATA_DIR "/sheet/") + name;
}

QList<SheetWindow*> sheetWindows() {
    QList<SheetWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<SheetWindow*>(w); s && s->isVisible()) out << s;
    return out;
}

// Caption and text of each prompt shown; a file choice by its caption alone.
QStringList shownTexts() {
    QStringList out;
    for (const auto& s : Prompts::takeShown()) {
        const bool file = s.kind == Prompts::Kind::OpenFile || s.kind == Prompts::Kind::SaveFile;
        out << s.caption + QStringLiteral(" | ") + (file ? QString() : s.text);
    }
    return out;
}

// The main window as the clerk has it: on screen, so the register window lists when it opens.
void showMain(TfrmAnaForm& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

} // namespace

class TestSheetWindow : public QObject {
    Q_OBJECT
    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    int count() {
        return m_dm->ZConnection1.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")).toInt();
    }

private Q_SLOTS:
    void initTestCase() {
        m_startDir = QDir::currentPath();
        Prompts::setScripted(true);
    }
    void init() {
        m_db = std::make_unique<TestDatabase>();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_folder->path()));
        m_db->writeSettingsFile(m_folder->path());
        // The register window reads the service account when it is made.
        ini::ProfileFile file(m_folder->filePath("Ayarlar/KTN-WIN32.INI"));
        file.writeString(settings::kSection, settings::key::BUSE, QStringLiteral("1"));
        file.writeString(settings::kSection, settings::key::BASS, QStringLiteral("x"));
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        Prompts::clear();
    }
    void cleanup() {
        for (SheetWindow* w : sheetWindows())
            delete w;
        QDir::setCurrent(m_startDir);
        m_dm.reset();
        m_folder.reset();
        m_db.reset();
        qunsetenv("TMPDIR");
    }

    void importFromTheMainWindow() {
        TfrmAnaForm w;
        showMain(w);
        Prompts::nextAnswer(fixture("list.xlsx"));
        w.dxBarLargeButton23->trigger();
        // The preview comes first; every row goes as before once the user chooses so.
        auto* preview = w.findChild<spreadsheet::ui::ImportPreview*>();
        QVERIFY(preview);
        QCOMPARE(count(), 0);
        preview->btnHepsiniAktar()->click();
        QCOMPARE(shownTexts(), (QStringList{spreadsheet::kImportCaption + " | ",
                                            QApplication::applicationDisplayName() + " | " +
                                                spreadsheet::kMsgAktarimTamam.arg(4)}));
        QCOMPARE(count(), 4);
        QCOMPARE(w.mdiArea->subWindowList().size(), 1); // the register window came to the front
        const auto sheets = sheetWindows();
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets[0]->windowTitle(), QStringLiteral("list.xlsx - Hesap Tablosu"));
        QCOMPARE(sheets[0]->model()->rowCount(), 7);
        QCOMPARE(sheets[0]->model()->index(1, 1).data().toString(), QStringLiteral("Dr. Ayşe Çığır"));
        // The register stands on the last record added.
        QCOMPARE(m_dm->ZQuery_Yesil_Kart.fieldByName("sbBagliDoktorAdi")->asString(),
                 QStringLiteral("05.03.2024"));
    }

    void cancelledDialogAndUnreadableFile() {
        TfrmAnaForm w;
        showMain(w);
        Prompts::nextAnswer(QVariant());
        w.dxBarLargeButton23->trigger();
        QCOMPARE(shownTexts(), QStringList{spreadsheet::kImportCaption + " | "});
        QCOMPARE(w.mdiArea->subWindowList().size(), 1);
        QCOMPARE(count(), 0);

        const QString bad = m_folder->filePath("bozuk.xlsx");
        test::writeFile(bad, ktn::test::readFile(fixture("list.xlsx")).left(1000));
        Prompts::nextAnswer(bad);
        w.dxBarLargeButton23->trigger();
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].kind, Prompts::Kind::Error);
        QVERIFY(shown[1].text.startsWith(sheet::kErrDamaged.arg("bozuk.xlsx").section(u'(', 0, 0)));
        QVERIFY(sheetWindows().isEmpty());
        QCOMPARE(count(), 0);
    }

    // Both export commands write the register into a new workbook shown in the sheet window,
    // which saves it elsewhere and hands it to the desktop's spreadsheet program.
    void exportFromTheMainWindow() {
        for (const char* tc : {"01234567890", "12345678901"})
            m_dm->ZConnection1.execute(
                QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, ysTarih) VALUES (%1, '2024-03-05')")
                    .arg(db::quoted(QString::fromLatin1(tc))));
        qputenv("TMPDIR", m_folder->path().toUtf8());
        TfrmAnaForm w;
        showMain(w);
        for (QAction* command : {w.dxBarLargeButton12, w.dxBarLargeButton24}) {
            command->trigger();
            // One word after it: how many records, and where the file is.
            const QStringList shown = shownTexts();
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].contains(QStringLiteral("2 kayıt Excel dosyasına yazıldı.\nDosya: ") +
                                       m_folder->path() + QStringLiteral("/KestaneYesilKart/")),
                     qPrintable(shown[0]));
            const auto sheets = sheetWindows();
            QCOMPARE(sheets.size(), 1);
            SheetWindow* s = sheets[0];
            QVERIFY(s->path().startsWith(m_folder->path() + "/KestaneYesilKart/AdresListesi-"));
            QCOMPARE(s->model()->rowCount(), 3);
            QCOMPARE(s->model()->columnCount(), 96);
            QCOMPARE(s->model()->headerData(26, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QStringLiteral("AA"));
            QCOMPARE(s->model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(),
                     QStringLiteral("3"));
            const int tc = int(spreadsheet::exportColumns().indexOf("sbTCKimlikNo"));
            QCOMPARE(s->model()->index(1, tc).data().toString(), QStringLiteral("01234567890"));
            delete s;
        }

        // "Farklı Kaydet" as CSV; "Hesap Tablosunda Aç" with the desktop refusing.
        w.dxBarLargeButton12->trigger();
        QCOMPARE(shownTexts().size(), 1); // where the file is
        SheetWindow* s = sheetWindows().value(0);
        QVERIFY(s);
        const QString target = m_folder->filePath("kopya.csv");
        Prompts::nextAnswer(target);
        s->saveAsButton()->click();
        QCOMPARE(shownTexts(), (QStringList{SheetWindow::kSaveAsCaption + " | ",
                                            QApplication::applicationDisplayName() + " | " +
                                                SheetWindow::kMsgKaydedildi.arg(target)}));
        auto copy = sheet::SheetReader::open(target);
        sheet::SheetRow row;
        int rows = 0;
        while (copy->next(row))
            ++rows;
        QCOMPARE(rows, 3);

        QList<QUrl> opened;
        SheetWindow::urlOpener() = [&opened](const QUrl& url) {
            opened << url;
            return false;
        };
        s->openButton()->click();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(s->path())});
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, SheetWindow::kErrAcilamadi.arg(s->path()));
    }

    void exportWithoutAPlaceForTheWorkbook() {
        const QString notAFolder = m_folder->filePath("dosya");
        test::writeFile(notAFolder, "x");
        qputenv("TMPDIR", notAFolder.toUtf8());
        TfrmAnaForm w;
        showMain(w);
        w.dxBarLargeButton12->trigger();
        const auto shown = Prompts::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Prompts::Kind::Error);
        QVERIFY2(shown[0].text.startsWith(spreadsheet::kErrExcelAcilamadi.arg(QString())),
                 qPrintable(shown[0].text));
        QVERIFY(sheetWindows().isEmpty());
    }

    // Rows come from the file as the view needs them; a gap stays a gap.
    void rowsReadAsNeeded() {
        QByteArray csv;
        for (int i = 1; i <= 2000; ++i)
            csv += QByteArray::number(i) + ";" + QByteArray(i == 7 ? 30 : 1, 'x') + "\n";
        csv += "\n\nson\n";
        const QString path = m_folder->filePath("uzun.csv");
        test::writeFile(path, csv);
        SheetWindow* s = SheetWindow::showFile(path);
        QVERIFY(s);
        QVERIFY(QTest::qWaitForWindowExposed(s));
        QVERIFY(s->model()->rowCount() < 2000);
        QVERIFY(s->view()->columnWidth(1) > s->view()->columnWidth(0)); // fitted to the longest text
        s->model()->fetchAll();
        QCOMPARE(s->model()->rowCount(), 2003);
        QCOMPARE(s->model()->index(2002, 0).data().toString(), QStringLiteral("son"));
        QCOMPARE(s->model()->index(2001, 0).data().toString(), QString());
        // Escape closes it.
        QPointer<SheetWindow> alive(s);
        s->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s));
        QTest::keyClick(s->view(), Qt::Key_Escape);
        QTRY_VERIFY(!alive);
    }
};

QTEST_MAIN(TestSheetWindow)
#include "test_sheet_window.moc"
