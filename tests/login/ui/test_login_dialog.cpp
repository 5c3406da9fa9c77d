// The login dialog on the offscreen platform against a real database: the three outcomes of
// "&Tamam", "&İptal" and the close box, Enter moving the focus, and the automatic login.
#include "TestDatabase.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"
#include "login/ui/TKullaniciGirisiFormu.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ktn;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

// Each test gets a fresh database holding the user "ayse", a temporary current folder with the
// settings file, and a data module.
class TestLoginDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_folder; // the program's current folder, with Ayarlar/KTN-WIN32.INI
    std::unique_ptr<TDataModule1> m_dm;
    QString m_startDir;

    // Uses its own connection to the test database and stores hashPassword's result, so the dialog
    // has to check the typed password against a hash.
    void addUser(const QString& login, const QString& password) {
        db::DbConnection c;
        c.setParams(m_db->params());
        c.connect();
        // A user with a role: an administrator hears of users without one (test_rights).
        c.execute(QStringLiteral(
                      "insert into opduser (loginname, password, accessright) values (%1, %2, 'Yönetici')")
                      .arg(db::quoted(login), db::quoted(login::hashPassword(password))));
    }
    // The raw CRLF-terminated lines go at the end of the file, after everything writeSettingsFile
    // wrote.
    void appendToSettings(const QByteArray& lines) {
        QFile f(m_folder->filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")));
        QVERIFY(f.open(QIODevice::Append));
        f.write(lines);
    }
    // Types into the two boxes and presses "&Tamam".
    static void logIn(TKullaniciGirisiFormu& d, const QString& name, const QString& password) {
        // The boxes are cleared first, so repeated logins on the same dialog don't add to earlier
        // text. keyClicks then types key by key, like a user.
        d.Edit3->clear();
        d.cxMaskEdit1->clear();
        QTest::keyClicks(d.Edit3, name);
        QTest::keyClicks(d.cxMaskEdit1, password);
        QTest::mouseClick(d.cxButton3, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        m_startDir = QDir::currentPath();
        Prompts::setScripted(true);
    }
    void init();
    void cleanup();

    void captionsAndMask();
    void accepted();
    void wrongPasswordRefuses();
    void unknownUserMayTryAgain();
    void givingUp_data();
    void givingUp();
    void unreachableServerKeepsTheDialog();
    void enterMovesTheFocus();
    void automaticLogin_data();
    void automaticLogin();
};

void TestLoginDialog::init() {
    m_db = std::make_unique<TestDatabase>();
    m_folder = std::make_unique<QTemporaryDir>();
    m_db->writeSettingsFile(m_folder->path());
    QVERIFY(QDir::setCurrent(m_folder->path()));
    m_dm = std::make_unique<TDataModule1>();
    // Starting false lets the tests that expect true prove the dialog set it.
    LoginRefused = false;
    Prompts::clear();
    // The password is "Gizli 1" with a capital G and a space, which wrongPasswordRefuses depends
    // on.
    addUser(QStringLiteral("ayse"), QStringLiteral("Gizli 1"));
}

void TestLoginDialog::cleanup() {
    QDir::setCurrent(m_startDir);
    m_dm.reset();
    m_folder.reset();
    m_db.reset();
}

void TestLoginDialog::captionsAndMask() {
    TKullaniciGirisiFormu d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Bağlantı Ayarları"));
    QCOMPARE(d.cxButton3->text(), QStringLiteral("&Tamam"));
    QCOMPARE(d.cxButton2->text(), QStringLiteral("&İptal"));
    QCOMPARE(d.cxButton1->text(), QStringLiteral("&Ayarlar"));
    QCOMPARE(d.cxMaskEdit1->echoMode(), QLineEdit::Password);
    QCOMPARE(d.width(), 402);
    // With no AUTO_LOGIN key in the settings, the automatic-login timer stays stopped.
    QVERIFY(!d.Timer1.isActive());
}

void TestLoginDialog::accepted() {
    TKullaniciGirisiFormu d;
    d.show();
    logIn(d, QStringLiteral("ayse"), QStringLiteral("Gizli 1"));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    QVERIFY(!LoginRefused);
    QVERIFY(Prompts::takeShown().isEmpty());
    // The connection is left on the database of the settings file.
    QCOMPARE(m_dm->ZConnection1.params().database, m_db->name());
}

void TestLoginDialog::wrongPasswordRefuses() {
    TKullaniciGirisiFormu d;
    d.show();
    // The password differs only in the case of its first letter, so the comparison is
    // case-sensitive. A wrong password rejects and closes the dialog.
    logIn(d, QStringLiteral("ayse"), QStringLiteral("gizli 1"));
    const QList<Prompts::Shown> shown = Prompts::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, Kind::Message);
    QCOMPARE(shown[0].text, QStringLiteral("Yanlış şifre girdiniz, kapatılacak!!!"));
    QCOMPARE(shown[0].buttons, QStringList{QStringLiteral("Tamam")});
    QVERIFY(LoginRefused);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestLoginDialog::unknownUserMayTryAgain() {
    TKullaniciGirisiFormu d;
    d.show();
    // An unknown user, unlike a wrong password, only shows a message each time: three tries leave
    // the dialog open and LoginRefused false.
    for (int i = 0; i < 3; ++i)
        logIn(d, QStringLiteral("mehmet"), QStringLiteral("Gizli 1"));
    QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList(3, QStringLiteral("Böyle bir Kullanıcı yok!")));
    QVERIFY(d.isVisible());
    QVERIFY(!LoginRefused);

    logIn(d, QStringLiteral("ayse"), QStringLiteral("Gizli 1"));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

void TestLoginDialog::givingUp_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("İptal") << "cancel";
    QTest::newRow("close box") << "close";
}

void TestLoginDialog::givingUp() {
    QFETCH(QString, how);
    TKullaniciGirisiFormu d;
    d.show();
    QTest::keyClick(&d, Qt::Key_Escape); // Escape alone does not give up
    QVERIFY(d.isVisible());
    // Both "&İptal" and the close box end in the same state: hidden, with LoginRefused set.
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(d.cxButton2, Qt::LeftButton);
    else
        d.close();
    QVERIFY(!d.isVisible());
    QVERIFY(LoginRefused);
}

void TestLoginDialog::unreachableServerKeepsTheDialog() {
    // A port where no server listens.
    QFile f(m_folder->filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")));
    // Truncating replaces the whole settings file with one pointing at port 1 on loopback.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=1\r\nDB_NAME=x\r\nUSERNAME=root\r\nDB_TYPE=mysql-"
            "5\r\n");
    f.close();
    TKullaniciGirisiFormu d;
    d.show();
    logIn(d, QStringLiteral("ayse"), QStringLiteral("Gizli 1"));
    const QStringList errors = Prompts::shownTexts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    // Only the start of the message is fixed; the text after the semicolon is not compared.
    QVERIFY2(errors[0].startsWith(QStringLiteral(
                 "Veritabanı sunucusuna bağlanılamadı: 127.0.0.1:1 adresi bağlantıyı reddetti; ")),
             qPrintable(errors[0]));
    // A failed connection keeps the dialog open and leaves LoginRefused false, so the user can
    // change settings and try again.
    QVERIFY(d.isVisible());
    QVERIFY(!LoginRefused);
}

void TestLoginDialog::enterMovesTheFocus() {
    TKullaniciGirisiFormu d;
    d.show();
    // Focus moves only in an active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.Edit3->setFocus();
    QTest::keyClicks(d.Edit3, QStringLiteral("ayse"));
    QTest::keyClick(d.Edit3, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), d.cxMaskEdit1);
    QTest::keyClicks(d.cxMaskEdit1, QStringLiteral("Gizli 1"));
    // The keypad Enter, sent with KeypadModifier, is handled like Return: it moves the focus on.
    QTest::keyClick(d.cxMaskEdit1, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), d.cxButton3);
    QVERIFY(d.isVisible()); // Enter in the boxes never logs in by itself
    // The rest of the Tab order.
    QTest::keyClick(d.cxButton3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.cxButton2);
    QTest::keyClick(d.cxButton2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.cxButton1);
    QTest::keyClick(d.cxButton1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.Edit3);
    // Enter on "&Tamam" presses it.
    d.cxButton3->setFocus();
    // Return on the focused "&Tamam" presses it and logs ayse in.
    QTest::keyClick(d.cxButton3, Qt::Key_Return);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(Prompts::takeShown().isEmpty());
}

void TestLoginDialog::automaticLogin_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("logsIn");
    QTest::newRow("Y") << QByteArray("Y") << true;
    // The value is compared case-sensitively: lowercase "y" leaves automatic login off.
    QTest::newRow("small y: off") << QByteArray("y") << false;
}

void TestLoginDialog::automaticLogin() {
    QFETCH(QByteArray, value);
    QFETCH(bool, logsIn);
    appendToSettings("AUTO_LOGIN=" + value + "\r\nAUTO_LOGIN_USER=ayse\r\nAUTO_LOGIN_PASSWORD=Gizli 1\r\n");
    TKullaniciGirisiFormu d;
    d.show();
    // After show, the timer runs and the user name is filled in only when AUTO_LOGIN is exactly
    // "Y".
    QCOMPARE(d.Timer1.isActive(), logsIn);
    QCOMPARE(d.Edit3->text(), logsIn ? QStringLiteral("ayse") : QString());
    if (logsIn) {
        // The timer's one second, then the login itself.
        QSignalSpy finished(&d, &QDialog::finished);
        // Waits up to 5000 ms, which covers the one-second tick and the login itself.
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
        QVERIFY(!LoginRefused);
    } else {
        // Nothing is pending that could log in later: the timer is the only way.
        QVERIFY(d.isVisible());
        // With automatic login off, the stored password is not copied into the box either.
        QCOMPARE(d.cxMaskEdit1->text(), QString());
    }
    QVERIFY(Prompts::takeShown().isEmpty());
}

QTEST_MAIN(TestLoginDialog)
#include "test_login_dialog.moc"
