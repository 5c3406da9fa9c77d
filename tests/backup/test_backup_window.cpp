// The utility's window: its captions, the settings it shows, and a backup, a cancel and a restore
// driven through its buttons with scripted answers to its messages and questions.
#include "backup/ui/BackupPrompts.h"
#include "backup/ui/TfmMain.h"
#include "backup/ui/TfrmProgress.h"
#include "ini/ProfileFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include "TestFiles.h"

#include <QtTest>

using namespace ktn::backup;
using namespace ktn::backup::ui;
namespace zip = ktn::zip;

using ktn::test::readFile;
using ktn::test::writeFile;

namespace {

// Records what the window shows and answers its questions from fields the test fills beforehand; a
// file choice returns a default-constructed QString.
class ScriptedPrompts : public BackupPrompts {
public:
    // Text of each message in the order shown; kinds and cursorBusy get an entry in the same call,
    // so index i of all three lists describes the same message.
    QStringList messages;
    QList<Kind> kinds;
    QString folder;
    QList<zip::OverwriteAnswer> answers;
    // Titles of folder questions and file names of overwrite questions, mixed in the order they
    // were asked.
    QStringList asked;
    QList<bool> cursorBusy; // the window's cursor when each message came

    // Reads the parent's cursor when the message arrives, which lets a test see whether the window
    // still showed its wait cursor.
    void showMessage(QWidget* parent, const QString& text, Kind kind) override {
        messages.append(text);
        kinds.append(kind);
        cursorBusy.append(parent->cursor().shape() == Qt::WaitCursor);
    }
    // The starting folder argument is ignored; every call returns the same folder field.
    QString chooseFolder(QWidget*, const QString& title, const QString&) override {
        asked.append(title);
        return folder;
    }
    QString chooseFile(QWidget*, const QString&) override { return {}; }
    // Answers are taken from the front, and once the list is empty every further question gets No;
    // with {No, YesToAll} the first question gets No and the second YesToAll.
    zip::OverwriteAnswer askOverwrite(QWidget*, const QFileInfo& existing, const zip::MemberInfo&) override {
        asked.append(existing.fileName());
        return answers.isEmpty() ? zip::OverwriteAnswer::No : answers.takeFirst();
    }
};

} // namespace

// All test functions share one temporary tree built in initTestCase, so a test that changes its
// files puts them back before returning.
class TestBackupWindow : public QObject {
    Q_OBJECT

private:
    // Removed together with everything under it when the test object is destroyed.
    QTemporaryDir m_tmp;
    // m_program ends with a slash and m_db does not; m_settings lies in the Ayarlar folder under
    // m_program.
    QString m_program, m_db, m_settings;

private slots:
    // Runs once before all tests: a program folder with Yedekler and Ayarlar, a database folder of
    // three files (one in the subfolder alt, one of 400000 bytes) and a settings file that points
    // at that folder.
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_program = m_tmp.filePath(QStringLiteral("program")) + QLatin1Char('/');
        m_db = m_tmp.filePath(QStringLiteral("data/kestane"));
        QDir().mkpath(m_program + QStringLiteral("Yedekler"));
        QDir().mkpath(m_program + QStringLiteral("Ayarlar"));
        writeFile(m_db + QStringLiteral("/db.opt"), "default-character-set=latin5\n");
        writeFile(m_db + QStringLiteral("/b.ibd"), QByteArray(400000, 'b'));
        writeFile(m_db + QStringLiteral("/alt/a.frm"), QByteArray(5000, 'a'));
        m_settings = m_program + QStringLiteral("Ayarlar/KTN-WIN32.INI");
        ktn::ini::ProfileFile file(m_settings);
        // the data folder written the Windows way
        QString folder = m_tmp.filePath(QStringLiteral("data")) + QLatin1Char('/');
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_YOLU"),
                         folder.replace(QLatin1Char('/'), QLatin1Char('\\')));
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_NAME"), QStringLiteral("kestane"));
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_SERVER"),
                         QStringLiteral("127.0.0.1"));
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_PORT"), QStringLiteral("1"));
    }

    // Checks the fixed texts first, then the paths read from the settings file, then the details
    // derived from an archive name and the folder chosen through Button2.
    void captionsAndSettings() {
        ScriptedPrompts prompts;
        TfmMain window(m_settings, m_program, &prompts);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0"));
        QCOMPARE(window.tabs()->count(), 3);
        QCOMPARE(window.tabs()->tabText(0), QStringLiteral("Yedek Al"));
        QCOMPARE(window.tabs()->tabText(1), QStringLiteral("Yedek Dön"));
        QCOMPARE(window.tabs()->tabText(2), QStringLiteral("Medyaya Kaydet"));
        for (const char* text :
             {"Yedekleleme yerini seçiniz", "Yedekten Geriye Dönülecek Yedek Dosyasını Seçiniz",
              "Hedef Klasörü Seçiniz", "Dosyanın Oluşturulma Tarihi :", "Dosyanın Oluşturulma Saati :",
              "Dosyanın Açıklaması :", "Bu Bölüm henüz tasarım aşamasındadır"}) {
            // Each expected text must equal some QLabel's text exactly; QVERIFY2 prints the text
            // that was not found.
            bool found = false;
            for (QLabel* label : window.findChildren<QLabel*>())
                found = found || label->text() == QString::fromUtf8(text);
            QVERIFY2(found, text);
        }
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("Button3"))->text(),
                 QStringLiteral("MySQL &Başlat"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("Button4"))->text(),
                 QStringLiteral("MySQL &Kapat"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("bnStart"))->text(),
                 QStringLiteral("Yedek Al"));
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->text(),
                 QStringLiteral("Yedek Dön"));
        QCOMPARE(window.cboverwrite()->text(), QStringLiteral("Varolan Dosyaların Üzerine Yaz"));
        // Starts checked; restoreAsksBeforeOverwriting clears it to get the overwrite questions.
        QVERIFY(window.cboverwrite()->isChecked());
        // Until an archive is set the date field shows the placeholder eBilgi.
        QCOMPARE(window.dateValue()->text(), QStringLiteral("eBilgi"));
        QCOMPARE(window.progressWindow()->windowTitle(), QStringLiteral("İşlem Adımları Uygulanıyor..."));
        QCOMPARE(window.progressWindow()->btCancel()->text(), QStringLiteral("&İptal"));
        // The listing stays hidden until a backup fills it.
        QVERIFY(window.ListView()->isHidden());

        // edPath is DB_YOLU with forward slashes joined with DB_NAME; Edit2 defaults to the
        // program folder's Yedekler with a trailing slash.
        QCOMPARE(window.edPath()->text(), m_db);
        QCOMPARE(window.Edit2()->text(), m_program + QStringLiteral("Yedekler/"));

        // Date and time come from the fourteen digits of the file name read as day, month, year,
        // hour, minute, second: 31122009235907 gives 31.12.2009 and 23:59:07, even with a Windows
        // path to a file that does not exist.
        window.setArchiveFile(QStringLiteral("C:\\Yedekler\\31122009235907.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("31.12.2009"));
        QCOMPARE(window.timeValue()->text(), QStringLiteral("23:59:07"));
        QCOMPARE(window.descriptionValue()->text(), QStringLiteral(".Zip uzantılı yedek dosyası."));

        // The chosen folder comes back without a trailing slash and Edit2 shows it with one; the
        // question is asked once and its title recorded.
        prompts.folder = m_tmp.filePath(QStringLiteral("usb"));
        window.Button2Click();
        QCOMPARE(window.Edit2()->text(), m_tmp.filePath(QStringLiteral("usb/")));
        QCOMPARE(prompts.asked, QStringList{QStringLiteral("Yedeklenecek Klasörü Seçiniz ...")});
    }

    // "Yedek Al": the step messages in order, the listing, and the normal cursor for the last message.
    void backupFromTheWindow() {
        ScriptedPrompts prompts;
        TfmMain window(m_settings, m_program, &prompts);
        // Fixing the clock fixes the archive name: 5 March 2010 08:07:09 gives 05032010080709.zip.
        window.setClock([] { return QDateTime(QDate(2010, 3, 5), QTime(8, 7, 9)); });
        // Shown so that isVisible on the listing can become true.
        window.show();
        window.bnStartClick();
        QCOMPARE(prompts.messages.size(), 3);
        QCOMPARE(prompts.messages.at(0), kStep1);
        QCOMPARE(prompts.messages.at(1), kStep2);
        QCOMPARE(prompts.messages.at(2),
                 QStringLiteral("Adım 3: Yedekleme işlem süreçleri  başarıyla tamamlandı.\n"
                                "05.03.2010 08:07:09 tarihinde  05032010080709.zip dosyası "
                                "olarak yedeklenmiştir."));
        // The wait cursor is on during the two step messages and already back to normal for the
        // completion message.
        QCOMPARE(prompts.cursorBusy, (QList<bool>{true, true, false}));
        QVERIFY(QFile::exists(m_program + QStringLiteral("Yedekler/05032010080709.zip")));
        QVERIFY(window.ListView()->isVisible());
        // One row per archived file; alt/a.frm comes first, with its name in column 0 and its
        // folder, alt/, in column 5.
        QCOMPARE(window.ListView()->topLevelItemCount(), 3);
        QCOMPARE(window.ListView()->topLevelItem(0)->text(0), QStringLiteral("a.frm"));
        QCOMPARE(window.ListView()->topLevelItem(0)->text(5), QStringLiteral("alt/"));
        QVERIFY(window.progressWindow()->isHidden());
        // The progress window is hidden again but its overall gauge keeps its final value.
        QCOMPARE(window.progressWindow()->gOverall()->value(), 100);
        QVERIFY(!window.isWorking());
    }

    // "&İptal" pressed while the archive is written; the next backup runs to its end.
    void cancelFromTheProgressWindow() {
        ScriptedPrompts prompts;
        TfmMain window(m_settings, m_program, &prompts);
        window.setClock([] { return QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)); });
        window.show();
        // A zero-delay timer fires only when an event loop runs, so the click lands while
        // bnStartClick processes events during the backup, not before it starts.
        QTimer::singleShot(0, window.progressWindow()->btCancel(), &QPushButton::click);
        window.bnStartClick();
        // After the cancel only the first step message and the cancel message appear, and no
        // archive of that name is left.
        QCOMPARE(prompts.messages, (QStringList{kStep1, kBackupCancelled}));
        QVERIFY(!QFile::exists(m_program + QStringLiteral("Yedekler/02012011030405.zip")));
        QVERIFY(window.ListView()->isHidden());
        QVERIFY(window.progressWindow()->isHidden());
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);

        prompts.messages.clear();
        // The same clock gives the same name; this time the run completes with three messages and
        // the archive exists.
        window.bnStartClick();
        QCOMPARE(prompts.messages.size(), 3);
        QVERIFY(QFile::exists(m_program + QStringLiteral("Yedekler/02012011030405.zip")));
    }

    // "Yedek Dön" with the check box cleared: one question per existing file until "yes to all".
    void restoreAsksBeforeOverwriting() {
        ScriptedPrompts prompts;
        TfmMain window(m_settings, m_program, &prompts);
        window.setClock([] { return QDateTime(QDate(2012, 2, 3), QTime(4, 5, 6)); });
        // A fresh archive of the original three files is made first; its messages and cursor
        // records are then dropped.
        window.bnStartClick();
        prompts.messages.clear();
        prompts.cursorBusy.clear();

        // Every file is changed on disk; a.frm at the top level has no entry in the archive, so it
        // is never asked about and survives the restore.
        writeFile(m_db + QStringLiteral("/a.frm"), "kökte yeni bir dosya"); // not in the archive
        writeFile(m_db + QStringLiteral("/alt/a.frm"), "değişti");
        writeFile(m_db + QStringLiteral("/b.ibd"), "değişti");
        writeFile(m_db + QStringLiteral("/db.opt"), "değişti");
        window.setArchiveFile(m_program + QStringLiteral("Yedekler/03022012040506.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("03.02.2012"));
        window.cboverwrite()->setChecked(false);
        // Questions come for alt/a.frm, then b.ibd: alt/a.frm gets No and keeps its change, b.ibd
        // gets YesToAll, and db.opt is then restored without a question.
        prompts.answers = {zip::OverwriteAnswer::No, zip::OverwriteAnswer::YesToAll};
        window.BitBtn1Click();
        QCOMPARE(prompts.asked, (QStringList{QStringLiteral("a.frm"), QStringLiteral("b.ibd")}));
        QCOMPARE(prompts.messages, QStringList{kRestoreDone});
        // The single completion message comes with the normal cursor.
        QCOMPARE(prompts.cursorBusy, QList<bool>{false});
        QCOMPARE(readFile(m_db + QStringLiteral("/alt/a.frm")), QByteArray("değişti"));
        QCOMPARE(readFile(m_db + QStringLiteral("/b.ibd")), QByteArray(400000, 'b'));
        QCOMPARE(readFile(m_db + QStringLiteral("/db.opt")), QByteArray("default-character-set=latin5\n"));
        QCOMPARE(readFile(m_db + QStringLiteral("/a.frm")), QByteArray("kökte yeni bir dosya"));
        // Puts the tree back as initTestCase left it for the tests that follow.
        QFile::remove(m_db + QStringLiteral("/a.frm"));
        writeFile(m_db + QStringLiteral("/alt/a.frm"), QByteArray(5000, 'a'));
    }

    // The archive's details follow the field: typed, emptied.
    void archiveDetailsFollowTheField() {
        ScriptedPrompts prompts;
        TfmMain window(m_settings, m_program, &prompts);
        window.setArchiveFile(m_program + QStringLiteral("Yedekler/03022012040506.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("03.02.2012"));
        window.Edit1()->clear();
        QCOMPARE(window.dateValue()->text(), QStringLiteral("eBilgi"));
        QTest::keyClicks(window.Edit1(), QStringLiteral("/yedek/13122026101112.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("13.12.2026"));
    }

    void restoreErrorIsShown() {
        ScriptedPrompts prompts;
        TfmMain window(m_settings, m_program, &prompts);
        // With no archive, one Error message is recorded and the restore button is left enabled
        // for another try.
        window.BitBtn1Click(); // no archive chosen
        QCOMPARE(prompts.kinds, QList<BackupPrompts::Kind>{BackupPrompts::Kind::Error});
        QCOMPARE(prompts.messages, QStringList{QStringLiteral("Geri dönülecek yedek dosyası seçilmedi.")});
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isEnabled());
    }

    // gaugeValue rounds halves up and clamps to 0..100: 49.4 gives 49, 49.5 gives 50, -3 gives 0,
    // 100.7 gives 100.
    void gaugeValues_data() {
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("value");
        QTest::newRow("round down") << 49.4 << 49;
        QTest::newRow("round up") << 49.5 << 50;
        QTest::newRow("below") << -3.0 << 0;
        QTest::newRow("above") << 100.7 << 100;
    }
    void gaugeValues() {
        QFETCH(double, percent);
        QFETCH(int, value);
        QCOMPARE(TfrmProgress::gaugeValue(percent), value);
    }
};

QTEST_MAIN(TestBackupWindow)
#include "test_backup_window.moc"
