// The utility's window: its captions, the settings it shows, and a backup, a cancel and a restore
// driven through its buttons with scripted answers to its messages and questions.
#include "backup/ui/BackupPrompts.h"
#include "backup/ui/TfmMain.h"
#include "backup/ui/TfrmProgress.h"
#include "ini/ProfileFile.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "TestFiles.h"

using namespace ktn::backup;
using namespace ktn::backup::ui;
namespace zip = ktn::zip;

using ktn::test::readFile;
using ktn::test::writeFile;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

namespace {
// Caption that every box shown during a backup must carry.
const QString kTitle = QStringLiteral("Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0");
}

class TestBackupWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_program, m_db, m_settings;
    // Filled by the observer set in initTestCase, only for Message and Error boxes, so questions
    // and login boxes leave no entry.
    QList<bool> m_cursorBusy; // the window's cursor when each message came

    // The administrator's login a restore asks for, answered and accepted (the check against a
    // users table is tested in test_restore_right).
    static void loginAsAdministrator(TfmMain& window) {
        window.setRestoreCheck([](const QString& login, const QString& password) {
            return login == QLatin1String("yonetici") && password == QLatin1String("Gizli 1")
                       ? QString()
                       : QStringLiteral("ret");
        });
        Prompts::nextAnswer(QStringLiteral("yonetici"));
        Prompts::nextAnswer(QStringLiteral("Gizli 1"));
    }

private slots:
    // Runs before every test function and every data row, so records and queued answers from one
    // never reach the next.
    void init() {
        Prompts::clear();
        m_cursorBusy.clear();
    }
    // Every queued answer must have been used; a leftover one means the window skipped a box the
    // test expected.
    void cleanup() { QCOMPARE(Prompts::pendingAnswers(), 0); }
    // Prompts state is global, so scripted mode is switched off again when the tests end.
    void cleanupTestCase() { Prompts::setScripted(false); }

    void initTestCase() {
        // Scripted mode is on before any window exists, so no box waits for a person.
        Prompts::setScripted(true);
        // parent is checked because a box may come without one; such a message counts as not busy.
        Prompts::setObserver([this](const Prompts::Shown& shown, QWidget* parent) {
            if (shown.kind == Kind::Message || shown.kind == Kind::Error)
                m_cursorBusy.append(parent && parent->cursor().shape() == Qt::WaitCursor);
        });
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

    void captionsAndSettings() {
        TfmMain window(m_settings, m_program);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0"));
        QCOMPARE(window.tabs()->count(), 3);
        QCOMPARE(window.tabs()->tabText(0), QStringLiteral("Yedek Al"));
        QCOMPARE(window.tabs()->tabText(1), QStringLiteral("Yedek Dön"));
        QCOMPARE(window.tabs()->tabText(2), QStringLiteral("Medyaya Kaydet"));
        for (const char* text :
             {"Yedekleleme yerini seçiniz", "Yedekten Geriye Dönülecek Yedek Dosyasını Seçiniz",
              "Hedef Klasörü Seçiniz", "Dosyanın Oluşturulma Tarihi :", "Dosyanın Oluşturulma Saati :",
              "Dosyanın Açıklaması :", "Bu Bölüm henüz tasarım aşamasındadır"}) {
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
        QVERIFY(window.cboverwrite()->isChecked());
        QCOMPARE(window.dateValue()->text(), QStringLiteral("eBilgi"));
        QCOMPARE(window.progressWindow()->windowTitle(), QStringLiteral("İşlem Adımları Uygulanıyor..."));
        QCOMPARE(window.progressWindow()->btCancel()->text(), QStringLiteral("&İptal"));
        QVERIFY(window.ListView()->isHidden());

        QCOMPARE(window.edPath()->text(), m_db);
        QCOMPARE(window.Edit2()->text(), m_program + QStringLiteral("Yedekler/"));

        window.setArchiveFile(QStringLiteral("C:\\Yedekler\\31122009235907.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("31.12.2009"));
        QCOMPARE(window.timeValue()->text(), QStringLiteral("23:59:07"));
        QCOMPARE(window.descriptionValue()->text(), QStringLiteral(".Zip uzantılı yedek dosyası."));

        // The folder answer is queued as text; Shown.text records the folder the box started in,
        // which is Edit2's value at that moment.
        Prompts::nextAnswer(m_tmp.filePath(QStringLiteral("usb")));
        window.Button2Click();
        QCOMPARE(window.Edit2()->text(), m_tmp.filePath(QStringLiteral("usb/")));
        const QList<Prompts::Shown> asked = Prompts::takeShown();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].kind, Kind::Folder);
        QCOMPARE(asked[0].caption, QStringLiteral("Yedeklenecek Klasörü Seçiniz ..."));
        QCOMPARE(asked[0].text, m_program + QStringLiteral("Yedekler/"));

        // nothing chosen: the location stays
        window.Button2Click();
        QCOMPARE(window.Edit2()->text(), m_tmp.filePath(QStringLiteral("usb/")));
    }

    // "Yedek Al": the step messages in order, the listing, and the normal cursor for the last message.
    void backupFromTheWindow() {
        TfmMain window(m_settings, m_program);
        window.setClock([] { return QDateTime(QDate(2010, 3, 5), QTime(8, 7, 9)); });
        window.show();
        window.bnStartClick();
        // shownTexts filters the records by kind without removing them, so takeShown below still
        // sees every box.
        QCOMPARE(Prompts::shownTexts(Kind::Message),
                 (QStringList{kStep1, kStep2,
                              QStringLiteral("Adım 3: Yedekleme işlem süreçleri  başarıyla tamamlandı.\n"
                                             "05.03.2010 08:07:09 tarihinde  05032010080709.zip dosyası "
                                             "olarak yedeklenmiştir.")}));
        for (const Prompts::Shown& shown : Prompts::takeShown())
            QCOMPARE(shown.caption, kTitle);
        // Wait cursor during both step messages, normal again for the completion message.
        QCOMPARE(m_cursorBusy, (QList<bool>{true, true, false}));
        QVERIFY(QFile::exists(m_program + QStringLiteral("Yedekler/05032010080709.zip")));
        QVERIFY(window.ListView()->isVisible());
        QCOMPARE(window.ListView()->topLevelItemCount(), 3);
        QCOMPARE(window.ListView()->topLevelItem(0)->text(0), QStringLiteral("a.frm"));
        QCOMPARE(window.ListView()->topLevelItem(0)->text(5), QStringLiteral("alt/"));
        QVERIFY(window.progressWindow()->isHidden());
        QCOMPARE(window.progressWindow()->gOverall()->value(), 100);
        QVERIFY(!window.isWorking());
    }

    // "&İptal" pressed while the archive is written; the next backup runs to its end.
    void cancelFromTheProgressWindow() {
        TfmMain window(m_settings, m_program);
        window.setClock([] { return QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)); });
        window.show();
        // A zero-delay timer fires only inside an event loop, so the click reaches the cancel
        // button while bnStartClick processes events during the backup.
        QTimer::singleShot(0, window.progressWindow()->btCancel(), &QPushButton::click);
        window.bnStartClick();
        QCOMPARE(Prompts::shownTexts(Kind::Message), (QStringList{kStep1, kBackupCancelled}));
        QVERIFY(!QFile::exists(m_program + QStringLiteral("Yedekler/02012011030405.zip")));
        QVERIFY(window.ListView()->isHidden());
        QVERIFY(window.progressWindow()->isHidden());
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);

        // Drops the cancelled run's records so the count below covers only the second run, which
        // with the same clock writes the same name and ends with three boxes.
        Prompts::takeShown();
        window.bnStartClick();
        QCOMPARE(Prompts::takeShown().size(), 3);
        QVERIFY(QFile::exists(m_program + QStringLiteral("Yedekler/02012011030405.zip")));
    }

    // "Yedek Dön" with the check box cleared: one question per existing file until "yes to all".
    void restoreAsksBeforeOverwriting() {
        TfmMain window(m_settings, m_program);
        window.setClock([] { return QDateTime(QDate(2012, 2, 3), QTime(4, 5, 6)); });
        // A fresh archive of the original files, named 03022012040506.zip by the clock; its
        // records and cursor entries are then discarded.
        window.bnStartClick();
        Prompts::takeShown();
        m_cursorBusy.clear();

        // a.frm at the top level has no archive entry, so it is neither asked about nor touched.
        writeFile(m_db + QStringLiteral("/a.frm"), "kökte yeni bir dosya"); // not in the archive
        writeFile(m_db + QStringLiteral("/alt/a.frm"), "değişti");
        writeFile(m_db + QStringLiteral("/b.ibd"), "değişti");
        writeFile(m_db + QStringLiteral("/db.opt"), "değişti");
        window.setArchiveFile(m_program + QStringLiteral("Yedekler/03022012040506.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("03.02.2012"));
        window.cboverwrite()->setChecked(false);
        // "Hayır", then "Tümüne Evet"
        loginAsAdministrator(window);
        // Overwrite answers are button indexes into overwriteButtons(); with the button order
        // checked below, Hayır is 1 and Tümüne Evet is 3.
        Prompts::nextAnswer(overwriteButtons().indexOf(QStringLiteral("Hayır")));
        Prompts::nextAnswer(overwriteButtons().indexOf(QStringLiteral("Tümüne Evet")));
        window.BitBtn1Click();
        QList<Prompts::Shown> shown = Prompts::takeShown();
        // Five boxes: login name, password, two overwrite questions and the completion message;
        // db.opt gets no question once Tümüne Evet was given for b.ibd.
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown[0].kind, Kind::Input);
        QCOMPARE(shown[1].kind, Kind::Input);
        shown = shown.mid(2);
        for (int i : {0, 1}) {
            QCOMPARE(shown[i].kind, Kind::Choice);
            QCOMPARE(shown[i].buttons, (QStringList{"Evet", "Hayır", "Tümüne Hayır", "Tümüne Evet"}));
        }
        // Each question names the existing file's full path with native separators; alt/a.frm is
        // asked first, then b.ibd.
        QVERIFY2(shown[0].text.contains(QDir::toNativeSeparators(m_db + QStringLiteral("/alt/a.frm"))),
                 qPrintable(shown[0].text));
        QVERIFY2(shown[1].text.contains(QDir::toNativeSeparators(m_db + QStringLiteral("/b.ibd"))),
                 qPrintable(shown[1].text));
        QCOMPARE(shown[2].kind, Kind::Message);
        QCOMPARE(shown[2].text, kRestoreDone);
        // Input and Choice boxes leave no cursor entry, so the one entry is the completion
        // message, shown with the normal cursor.
        QCOMPARE(m_cursorBusy, QList<bool>{false});
        // alt/a.frm kept its change after Hayır; b.ibd and db.opt are back to their archived
        // contents.
        QCOMPARE(readFile(m_db + QStringLiteral("/alt/a.frm")), QByteArray("değişti"));
        QCOMPARE(readFile(m_db + QStringLiteral("/b.ibd")), QByteArray(400000, 'b'));
        QCOMPARE(readFile(m_db + QStringLiteral("/db.opt")), QByteArray("default-character-set=latin5\n"));
        QCOMPARE(readFile(m_db + QStringLiteral("/a.frm")), QByteArray("kökte yeni bir dosya"));
        // Puts the tree back as initTestCase left it.
        QFile::remove(m_db + QStringLiteral("/a.frm"));
        writeFile(m_db + QStringLiteral("/alt/a.frm"), QByteArray(5000, 'a'));
    }

    // The archive's details follow the field: typed, emptied.
    void archiveDetailsFollowTheField() {
        TfmMain window(m_settings, m_program);
        window.setArchiveFile(m_program + QStringLiteral("Yedekler/03022012040506.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("03.02.2012"));
        window.Edit1()->clear();
        QCOMPARE(window.dateValue()->text(), QStringLiteral("eBilgi"));
        // keyClicks types one character at a time, so the details are recomputed on each edit and
        // the last one decides; the typed path need not exist.
        QTest::keyClicks(window.Edit1(), QStringLiteral("/yedek/13122026101112.zip"));
        QCOMPARE(window.dateValue()->text(), QStringLiteral("13.12.2026"));
    }

    void restoreErrorIsShown() {
        TfmMain window(m_settings, m_program);
        // The login is accepted, so the error that follows is about the missing archive; three
        // boxes are expected in all.
        loginAsAdministrator(window);
        window.BitBtn1Click(); // no archive chosen
        QCOMPARE(Prompts::shownTexts(Kind::Error),
                 QStringList{QStringLiteral("Geri dönülecek yedek dosyası seçilmedi.")});
        QCOMPARE(Prompts::takeShown().size(), 3); // the two login boxes and the error
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->isEnabled());
    }

    // Without an administrator's login nothing is stopped or written: a wrong login, a cancelled
    // prompt, and the settings' database out of reach (the check of the real users table).
    void restoreNeedsAnAdministrator_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("refused login") << "refused";
        QTest::newRow("prompt cancelled") << "cancelled";
        QTest::newRow("database out of reach") << "unreachable";
    }
    // Each row makes its own archive named by its clock, changes db.opt, and expects the restore
    // to leave that change in place and the window idle.
    void restoreNeedsAnAdministrator() {
        QFETCH(QString, what);
        TfmMain window(m_settings, m_program);
        window.setClock([] { return QDateTime(QDate(2013, 3, 4), QTime(5, 6, 7)); });
        window.bnStartClick();
        Prompts::takeShown();
        writeFile(m_db + QStringLiteral("/db.opt"), "değişti");
        window.setArchiveFile(m_program + QStringLiteral("Yedekler/04032013050607.zip"));
        if (what == QLatin1String("refused")) {
            // The check's refusal text is what the error box must show.
            window.setRestoreCheck(
                [](const QString&, const QString&) { return QStringLiteral("Yetkiniz yok."); });
            Prompts::nextAnswer(QStringLiteral("katip"));
            Prompts::nextAnswer(QStringLiteral("sifre"));
        } else if (what == QLatin1String("cancelled")) {
            // A null QVariant answers the login name box as closed; only this answer is queued,
            // and cleanup requires it to be used.
            Prompts::nextAnswer(QVariant()); // the login name box closed
        } else {
            // No check is set here, so the window's own check runs against the database named in
            // the settings file, which the test expects it cannot reach.
            Prompts::nextAnswer(QStringLiteral("yonetici"));
            Prompts::nextAnswer(QStringLiteral("Gizli 1"));
        }
        window.BitBtn1Click();
        const QStringList errors = Prompts::shownTexts(Kind::Error);
        Prompts::takeShown();
        // Each row expects its own error: the refusal text, none at all, or one starting with
        // Yönetici girişi denetlenemedi.
        if (what == QLatin1String("refused")) QCOMPARE(errors, QStringList{QStringLiteral("Yetkiniz yok.")});
        if (what == QLatin1String("cancelled")) QVERIFY(errors.isEmpty());
        if (what == QLatin1String("unreachable")) {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].startsWith(QStringLiteral("Yönetici girişi denetlenemedi")),
                     qPrintable(errors[0]));
        }
        QVERIFY(!Prompts::shownTexts(Kind::Message).contains(kRestoreDone));
        QCOMPARE(readFile(m_db + QStringLiteral("/db.opt")), QByteArray("değişti"));
        QVERIFY(!window.isWorking());
        // Restores db.opt for the tests that follow.
        writeFile(m_db + QStringLiteral("/db.opt"), "default-character-set=latin5\n");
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
