// The connection settings dialog on a real database: opening with and without a settings file,
// saving (all keys or none), the connection test with its time limit, the repair button's rule
// and the check that repairs the damaged table.
#include "../DamagedTable.h"
#include "TestDatabase.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"
#include "settings/ui/TVeriBaglantiFormu.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ktn;
using Prompts = ktn::ui::Prompts;

// QtTest calls init before each test, and it deletes Ayarlar so every test starts without a
// settings file. m_dir is both the settings root and, for the whole run, the current directory.
// Prompts are scripted, so message boxes are recorded as Shown entries instead of waiting for a
// click.
class TestConnectionDialog : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The working directory in place before the run, restored once all tests are done.
    QString m_oldCwd;

    // Once the current directory is m_dir, this is the same file the dialog reaches through its
    // relative path.
    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }
    QByteArray settingsBytes() const {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeSettings(const QByteArray& bytes) {
        // init removed Ayarlar, so it has to be created again before the file can be opened.
        QDir(m_dir.path()).mkpath(QStringLiteral("Ayarlar"));
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Reduces the recorded prompts to their texts, in the order they were shown.
    static QStringList texts(const QList<Prompts::Shown>& shown) {
        QStringList out;
        for (const auto& s : shown)
            out << s.text;
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        // Prompts are switched to scripted mode before any dialog is made.
        Prompts::setScripted(true);
        m_oldCwd = QDir::currentPath();
        // The dialog reads and writes ".\Ayarlar\KTN-WIN32.INI" of the current directory.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    void init() {
        Prompts::clear();
        // Removing the folder, not just the file, also covers the test that expects the folder to
        // be missing.
        QDir(m_dir.path() + QStringLiteral("/Ayarlar")).removeRecursively();
    }

    // The folder is there, the file is not: every default, and "&Tamam" stops before the first key.
    void openingWithoutSettingsFile() {
        // Only the folder is created. The dialog must run on defaults with no file present.
        QDir(m_dir.path()).mkpath(QStringLiteral("Ayarlar"));
        TVeriBaglantiFormu d;
        // The dialog is shown before any checks, because isVisible on a child widget is false
        // while its window is hidden.
        d.show();
        QCOMPARE(d.Edit2->text(), QStringLiteral("localhost"));
        QCOMPARE(d.Edit1->text(), QStringLiteral("GelData"));
        QCOMPARE(d.Edit3->text(), QStringLiteral("sa"));
        QCOMPARE(d.Edit4->text(), QString());
        QCOMPARE(d.Edit5->text(), QStringLiteral("localhost"));
        QVERIFY(!d.UseProviderCheck->isChecked());
        QVERIFY(!d.autologincheck->isChecked());
        // The default protocol "MySQL" matches no entry, so nothing is selected.
        QCOMPARE(d.typeedit->currentIndex(), -1);
        QCOMPARE(d.networkType(), 0);
        // The button shows because the default host is "localhost".
        QVERIFY(d.fixButton->isVisible());
        QVERIFY(!d.pg->isVisible());
        // Passwords are masked in both pages.
        QCOMPARE(d.Edit4->echoMode(), QLineEdit::Password);
        QCOMPARE(d.autologinpasswordedit->echoMode(), QLineEdit::Password);
        QCOMPARE(d.typeedit->count(), 12);
        QCOMPARE(d.typeedit->itemText(3), QStringLiteral("mysql-5"));

        // With no protocol selected, "&Tamam" fails on index -1 and shows that message as a
        // prompt.
        d.cxButton3->click();
        QCOMPARE(texts(Prompts::takeShown()), QStringList{QStringLiteral("List index out of bounds (-1)")});
        QVERIFY(d.isVisible());                  // the dialog stays open
        QVERIFY(!QFile::exists(settingsPath())); // and nothing was written
    }

    void saveThenReopen() {
        // KPS_URL and EXE_YOLU are not on the dialog. KPS_URL must still be there after the save.
        writeSettings("[SECURITY]\r\nEXE_YOLU=\r\nKPS_URL=http://127.0.0.1:1/\r\n");
        {
            TVeriBaglantiFormu d;
            d.show();
            d.Edit2->setText(QStringLiteral("vt.kuzeyova.local"));
            d.Edit1->setText(QStringLiteral("YesilKart"));
            d.Edit3->setText(QStringLiteral("kayit"));
            d.Edit4->setText(QStringLiteral("ş1fre"));
            // The protocol is typed in capitals, and the file must hold the list's "mysql-5".
            d.typeedit->setEditText(QStringLiteral("MySQL-5"));
            d.autologincheck->setChecked(true);
            d.autologinuseredit->setText(QStringLiteral("ayşe"));
            d.autologinpasswordedit->setText(QStringLiteral("parola"));
            // The second network option stands for network type 1.
            d.networkOptions[1]->setChecked(true);
            d.PortEdit->setValue(3307);
            d.TlsCheck->setChecked(true);
            d.TlsCaEdit->setText(QStringLiteral("Ayarlar/kurum-ca.pem"));
            d.cxButton3->click();
            // A save that succeeds shows no prompt and accepts the dialog.
            QCOMPARE(Prompts::takeShown().size(), 0);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        const ini::ProfileFile f(settings::kRelativeSettingsPath);
        QCOMPARE(f.readString(settings::kSection, settings::key::DB_TYPE, {}), QStringLiteral("mysql-5"));
        QCOMPARE(f.readString(settings::kSection, settings::key::KPS_URL, {}),
                 QStringLiteral("http://127.0.0.1:1/"));
        QCOMPARE(f.readString(settings::kSection, settings::key::DB_PORT, {}), QStringLiteral("3307"));
        QCOMPARE(f.readString(settings::kSection, settings::key::DB_TLS, {}), QStringLiteral("Y"));
        QCOMPARE(f.readString(settings::kSection, settings::key::DB_TLS_CA, {}),
                 QStringLiteral("Ayarlar/kurum-ca.pem"));
        TVeriBaglantiFormu again;
        again.show();
        QCOMPARE(again.Edit2->text(), QStringLiteral("vt.kuzeyova.local"));
        QCOMPARE(again.Edit4->text(), QStringLiteral("ş1fre"));
        QCOMPARE(again.typeedit->currentText(), QStringLiteral("mysql-5"));
        QVERIFY(again.autologincheck->isChecked());
        QCOMPARE(again.autologinpasswordedit->text(), QStringLiteral("parola"));
        QCOMPARE(again.networkType(), 1);
        QCOMPARE(again.PortEdit->value(), 3307);
        QVERIFY(again.TlsCheck->isChecked());
        QCOMPARE(again.TlsCaEdit->text(), QStringLiteral("Ayarlar/kurum-ca.pem"));
        // The default port leaves the key empty, so that the client's default applies.
        again.PortEdit->setValue(0);
        again.TlsCheck->setChecked(false);
        again.cxButton3->click();
        const ini::ProfileFile g(settings::kRelativeSettingsPath);
        // "yok" is passed as the fallback, so an empty result shows that the key was written empty
        // rather than left out.
        QCOMPARE(g.readString(settings::kSection, settings::key::DB_PORT, QStringLiteral("yok")), QString());
        // Unchecking TLS writes "N" rather than removing the key.
        QCOMPARE(g.readString(settings::kSection, settings::key::DB_TLS, {}), QStringLiteral("N"));
    }

    void networkTypeNotANumber() {
        writeSettings("[SECURITY]\r\nDB_SERVER=sunucu\r\nVT_NETWORK_TYPE=bir\r\nDB_TYPE=mysql-5\r\n");
        TVeriBaglantiFormu d;
        // The switch is set before show, when the file is read.
        d.allowFixDb = true;
        d.show();
        const QStringList shown = texts(Prompts::takeShown());
        QCOMPARE(shown.size(), 1);
        // The single prompt quotes the value that could not be read.
        QVERIFY(shown.first().contains(QStringLiteral("'bir'")));
        QCOMPARE(d.Edit2->text(), QStringLiteral("sunucu"));
        // The other keys are still read, and the network type falls back to 0.
        QCOMPARE(d.typeedit->currentIndex(), 3);
        QCOMPARE(d.networkType(), 0);
    }

    // The button follows the host text as it stood before each change.
    void repairButtonFollowsHost_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("afterFirstKey");
        QTest::addColumn<bool>("afterSecondKey");
        // The button follows the text as it stood before each key. After 'x' that text is
        // "localhost", so the button shows. After Backspace it is "localhostx", so the button
        // hides.
        QTest::newRow("localhost") << QByteArray("localhost") << false << true << false;
        QTest::newRow("capital LOCALHOST") << QByteArray("LOCALHOST") << false << false << false;
        QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1") << false << true << false;
        // The switch keeps the button visible whatever the host.
        QTest::newRow("other host, switch given") << QByteArray("sunucu") << true << true << true;
    }
    void repairButtonFollowsHost() {
        QFETCH(QByteArray, host);
        QFETCH(bool, allow);
        QFETCH(bool, afterFirstKey);
        QFETCH(bool, afterSecondKey);
        writeSettings("[SECURITY]\r\nDB_SERVER=" + host + "\r\n");
        TVeriBaglantiFormu d;
        d.allowFixDb = allow;
        d.show();
        // Right after show the button is visible for every row, including LOCALHOST and a remote
        // host without the switch.
        QVERIFY(d.fixButton->isVisible());
        d.Edit2->setFocus();
        // The cursor moves to the end without selecting, so the key press appends 'x' instead of
        // replacing the text.
        d.Edit2->end(false);
        QTest::keyClick(d.Edit2, Qt::Key_X);
        QCOMPARE(d.fixButton->isVisible(), afterFirstKey);
        QTest::keyClick(d.Edit2, Qt::Key_Backspace);
        QCOMPARE(d.fixButton->isVisible(), afterSecondKey);
    }

    void connectionTest() {
        TestDatabase tdb;
        // The dialog reads the test database's real parameters from this file.
        tdb.writeSettingsFile(m_dir.path());
        TVeriBaglantiFormu d;
        d.show();
        d.cxButton1->click();
        QCOMPARE(texts(Prompts::takeShown()), QStringList{QStringLiteral("Bağlantı Başarılı")});
        // The test connection is closed again after it succeeds.
        QVERIFY(!d.ZConnection1.isConnected());

        // The typed values are used, not the file's.
        d.Edit1->setText(QStringLiteral("olmayan_veritabani_xyz"));
        d.cxButton1->click();
        QStringList shown = texts(Prompts::takeShown());
        QCOMPARE(shown.size(), 1);
        // The failure text starts with a fixed heading and a carriage return, followed by the
        // details.
        QVERIFY2(shown.first().startsWith(QStringLiteral("Bağlantı Hatası !!!\r")),
                 qPrintable(shown.first()));
        QVERIFY(shown.first().contains(QStringLiteral("olmayan_veritabani_xyz")));

        // A wrong port can be mended in the dialog; the error names it.
        d.Edit1->setText(tdb.name());
        const int port = d.PortEdit->value();
        // Port 1 is expected to refuse. The error ends by naming the server, the port and whether
        // TLS was used.
        d.PortEdit->setValue(1);
        d.cxButton1->click();
        shown = texts(Prompts::takeShown());
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().endsWith(
                     QStringLiteral("Sunucu: 127.0.0.1, port: 1, şifreli bağlantı (TLS): kapalı")),
                 qPrintable(shown.first()));
        d.PortEdit->setValue(port);
        d.cxButton1->click();
        QCOMPARE(texts(Prompts::takeShown()), QStringList{QStringLiteral("Bağlantı Başarılı")});

        // A protocol that is not in the list is reported by name.
        d.typeedit->setEditText(QStringLiteral("mysql-8"));
        d.cxButton1->click();
        shown = texts(Prompts::takeShown());
        QVERIFY(shown.first().contains(QStringLiteral("mysql-8")));
    }

    // A host that takes the connection and never answers is given up within the time limit.
    void silentServerAnswersInTime() {
        // The server accepts the TCP connection but never sends anything, so the client is left
        // waiting for an answer.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        writeSettings(QStringLiteral("[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%1\r\nDB_TYPE=mysql-5\r\n")
                          .arg(silent.serverPort())
                          .toLatin1());
        TVeriBaglantiFormu d;
        d.show();
        QElapsedTimer t;
        t.start();
        d.cxButton1->click();
        // The whole click, the time limit included, must finish within twelve seconds.
        QVERIFY2(t.elapsed() < 12'000, qPrintable(QString::number(t.elapsed())));
        const QStringList shown = texts(Prompts::takeShown());
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().startsWith(QStringLiteral("Bağlantı Hatası !!!")));
    }

    void checkRepairsTheDamagedTable() {
        TestDatabase tdb;
        tdb.writeSettingsFile(m_dir.path());
        {
            db::DbConnection c;
            c.setParams(tdb.params());
            c.connect();
            makeDamagedTable(c, tdb.name(), QStringLiteral("bozuk_tablo"));
        }
        TVeriBaglantiFormu d;
        d.show();

        // With the answer No, only the question is shown and the SOAP field stays unchanged.
        Prompts::nextAnswer(false); // "Veritabanı kontrol edilsin mi ?" — No
        d.fixButton->click();
        QCOMPARE(texts(Prompts::takeShown()), QStringList{QStringLiteral("Veritabanı kontrol edilsin mi ?")});
        QCOMPARE(d.Edit5->text(), QStringLiteral("localhost"));

        int repaints = 0;
        QObject::connect(d.Edit5, &QLineEdit::textChanged, &d, [&] { ++repaints; });
        Prompts::nextAnswer(true);
        d.fixButton->click();
        QCOMPARE(texts(Prompts::takeShown()), (QStringList{QStringLiteral("Veritabanı kontrol edilsin mi ?"),
                                                           QStringLiteral("Kontrol Başarılı.")}));
        // The field receives " - " followed by each repaired table's name.
        QCOMPARE(d.Edit5->text(), QStringLiteral(" - bozuk_tablo"));
        QVERIFY(!d.pg->isVisible());
        // The bar ends hidden and full. A maximum above 1 shows that several tables were counted.
        QCOMPARE(d.pg->value(), d.pg->maximum());
        QVERIFY(d.pg->maximum() > 1);

        // Saved afterwards, the list of repaired tables becomes SOAP.
        d.cxButton3->click();
        // Saving writes the field's text, the repair list, as the SOAP key.
        QVERIFY(settingsBytes().contains("\r\nSOAP= - bozuk_tablo\r\n"));
    }

    void checkWithoutConnection() {
        // Nothing is expected to listen on port 1, so the check cannot connect.
        writeSettings("[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=1\r\nDB_TYPE=mysql-5\r\n");
        TVeriBaglantiFormu d;
        d.show();
        Prompts::nextAnswer(true);
        d.fixButton->click();
        const QStringList shown = texts(Prompts::takeShown());
        QCOMPARE(shown.size(), 2);
        // After the question comes a single message, and it must not be the success text.
        QVERIFY(shown[1] != QStringLiteral("Kontrol Başarılı."));
        QVERIFY(!d.pg->isVisible());
    }
};

// QTEST_MAIN is used here because the dialog's widgets need a full widget application.
QTEST_MAIN(TestConnectionDialog)
#include "test_connection_dialog.moc"
