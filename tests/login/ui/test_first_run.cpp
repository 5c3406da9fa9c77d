// The first run on an empty server, from the login dialog: a missing database or one without
// tables is offered to be created, then the first administrator is asked for (wrong entries asked
// again) and stored hashed, and that administrator logs in. An account without the TRIGGER right
// is told which right and which server setting it needs.
#include "TestDatabase.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "login/FirstRun.h"
#include "login/ui/TKullaniciGirisiFormu.h"
#include "settings/SettingsFile.h"
#include "ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace ktn;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

// Each test gets a new table-less database, a temporary folder holding the settings file, and a
// data module, all made in init. The root connection m_root is opened once in initTestCase and
// outlives them all.
class TestFirstRun : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TDataModule1> m_dm;
    QString m_startDir;
    // Connects with TestDatabase::serverParams rather than the program's settings, so it can
    // inspect and drop databases the dialog under test is using or has just created.
    db::DbConnection m_root;

    // Returns the COUNT(*) scalar as text, so callers either compare it with "0" or convert it
    // with toInt.
    QString tableCount(const QString& database) {
        return m_root.scalar(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = %1")
                .arg(db::quoted(database)));
    }
    // Rewrites DB_NAME in the settings file of the current test folder, pointing the dialog's next
    // connection at another database name.
    void setDatabase(const QString& name) {
        ini::ProfileFile(m_folder->filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")))
            .writeString(settings::kSection, settings::key::DB_NAME, name);
    }
    // Sets the texts directly without clearing first, then clicks cxButton3 ("&Tamam"), so one
    // call runs the dialog's whole login handling.
    static void logIn(TKullaniciGirisiFormu& d, const QString& name, const QString& password) {
        d.Edit3->setText(name);
        d.cxMaskEdit1->setText(password);
        QTest::mouseClick(d.cxButton3, Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        m_startDir = QDir::currentPath();
        // From here on, prompts take their answers from the queue filled by nextAnswer and are
        // recorded for shownTexts and takeShown.
        Prompts::setScripted(true);
        m_root.setParams(TestDatabase::serverParams());
        m_root.connect();
    }
    void init() {
        m_db = std::make_unique<TestDatabase>(false); // a database without tables
        m_folder = std::make_unique<QTemporaryDir>();
        m_db->writeSettingsFile(m_folder->path());
        // The settings file sits under Ayarlar/ in the temporary folder, so the current folder
        // must be switched there before the data module and the dialog are made.
        QVERIFY(QDir::setCurrent(m_folder->path()));
        m_dm = std::make_unique<TDataModule1>();
        // Starting true means the accepted login at the end of emptyServer proves the dialog
        // cleared LoginRefused.
        LoginRefused = true;
        Prompts::clear();
    }
    void cleanup() {
        // The current folder is restored before the temporary folder is deleted, and objects are
        // destroyed in the reverse of their creation.
        QDir::setCurrent(m_startDir);
        m_dm.reset();
        m_folder.reset();
        m_db.reset();
    }

    void emptyServer_data() {
        QTest::addColumn<bool>("databaseMissing");
        QTest::newRow("database without tables") << false;
        QTest::newRow("no database") << true;
    }
    void emptyServer() {
        QFETCH(bool, databaseMissing);
        QString database = m_db->name();
        if (databaseMissing) {
            // Keeping 58 characters and adding the 5 of "_yeni" gives a name of at most 63
            // characters, inside MySQL's 64-character identifier limit.
            database = m_db->name().left(58) + QStringLiteral("_yeni");
            // Dropping it first guarantees the database is really absent, even if an earlier run
            // left it behind.
            m_root.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db::quotedIdentifier(database)));
            setDatabase(database);
        }
        TKullaniciGirisiFormu d;
        d.show();
        // The true answers the create question. The eight texts that follow are two rounds of
        // login name, name, password and repeated password; the first round's mismatch forces the
        // second.
        Prompts::nextAnswer(true);
        // Two passwords that differ: told, and asked again with the entries kept.
        for (const char* a : {"yonetici", "Ayşe Yılmaz", "Gizli 1", "Gizli 2", "yonetici", "Ayşe Yılmaz",
                              "Gizli 1", "Gizli 1"})
            Prompts::nextAnswer(QString::fromUtf8(a));
        // A single click runs the whole first run: the question, both rounds of input boxes, the
        // error and the success message.
        logIn(d, QStringLiteral("kimse"), QStringLiteral("x"));
        // No answers left over proves the second round of four boxes was actually asked for.
        QCOMPARE(Prompts::pendingAnswers(), 0);
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{login::kNoTablesQuestion});
        QCOMPARE(Prompts::shownTexts(Kind::Error),
                 QStringList{QStringLiteral("İki şifre birbirini tutmuyor.")});
        const QStringList messages = Prompts::shownTexts(Kind::Message);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("yönetici eklendi")));
        QVERIFY(tableCount(database).toInt() >= 6); // the five tables and the history
        const QString stored = m_root.scalar(
            QStringLiteral("SELECT CONCAT(name, '|', password) FROM %1.opduser WHERE loginname = 'yonetici'")
                .arg(db::quotedIdentifier(database)));
        QVERIFY(stored.startsWith(QStringLiteral("Ayşe Yılmaz|")));
        QVERIFY(!stored.contains(QStringLiteral("Gizli"))); // hashed
        // The first administrator carries the administrator's role, not an empty one.
        QCOMPARE(
            m_root.scalar(QStringLiteral("SELECT accessright FROM %1.opduser WHERE loginname = 'yonetici'")
                              .arg(db::quotedIdentifier(database))),
            QStringLiteral("Yönetici"));
        // After storing the administrator, the dialog stays open with the new login name filled in
        // and the password box emptied.
        QCOMPARE(d.Edit3->text(), QStringLiteral("yonetici"));
        QCOMPARE(d.cxMaskEdit1->text(), QString());
        QVERIFY(d.isVisible());

        // The new administrator logs in.
        Prompts::takeShown();
        // Logs in with the password of the second round, the only one stored.
        logIn(d, QStringLiteral("yonetici"), QStringLiteral("Gizli 1"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(LoginRefused, false);
        // Only the database made by this row is dropped here; the table-less one belongs to m_db
        // and goes in cleanup.
        if (databaseMissing)
            m_root.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db::quotedIdentifier(database)));
    }

    // "Hayır" creates nothing; cancelling the administrator leaves the tables and says how to add one.
    void declined() {
        TKullaniciGirisiFormu d;
        d.show();
        // False is the "Hayır" answer to the create question.
        Prompts::nextAnswer(false);
        logIn(d, QStringLiteral("kimse"), QStringLiteral("x"));
        QCOMPARE(tableCount(m_db->name()), QStringLiteral("0"));
        // Exactly one prompt, the question, so no input box was opened after the refusal.
        QCOMPARE(Prompts::takeShown().size(), 1);

        Prompts::nextAnswer(true);
        // An invalid QVariant is the scripted answer for a cancelled input box. The tables are
        // already made by then and stay.
        Prompts::nextAnswer(QVariant()); // the login name box cancelled
        logIn(d, QStringLiteral("kimse"), QStringLiteral("x"));
        QVERIFY(tableCount(m_db->name()).toInt() >= 6);
        QVERIFY(Prompts::shownTexts(Kind::Message).value(0).contains(QStringLiteral("yesilkart user add")));
        QCOMPARE(
            m_root.scalar(
                QStringLiteral("SELECT COUNT(*) FROM %1.opduser").arg(db::quotedIdentifier(m_db->name()))),
            QStringLiteral("0"));
        // With the tables there, a login is an ordinary one again.
        Prompts::takeShown();
        // The third click finds the tables, so no question is asked and the unknown user gets the
        // ordinary message.
        logIn(d, QStringLiteral("kimse"), QStringLiteral("x"));
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList());
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{QStringLiteral("Böyle bir Kullanıcı yok!")});
    }

    void administratorEntries_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("problem");
        // An empty display name is accepted; the expected problem text is then empty.
        QTest::newRow("fine") << QStringList{"yonetici", "", "a", "a"} << "";
        // A login name of spaces only counts as empty, not as padded.
        QTest::newRow("no login name") << QStringList{"  ", "Ad", "a", "a"} << "Kullanıcı adı boş olamaz.";
        QTest::newRow("padded login name")
            << QStringList{" yonetici", "Ad", "a", "a"} << "Kullanıcı adı boşlukla başlayamaz ya da bitemez.";
        QTest::newRow("no password") << QStringList{"yonetici", "Ad", "", ""} << "Şifre boş olamaz.";
        QTest::newRow("passwords differ")
            << QStringList{"yonetici", "Ad", "a", "A"} << "İki şifre birbirini tutmuyor.";
    }
    void administratorEntries() {
        QFETCH(QStringList, entries);
        QFETCH(QString, problem);
        // The four entries go in the order the dialog asks for them: login name, name, password,
        // repeated password.
        QCOMPARE(login::firstAdministratorProblem({entries[0], entries[1], entries[2], entries[3]}), problem);
    }

    // An account that may create tables but not triggers: the tables are made, and the message
    // names the TRIGGER right and the server setting for binary logging.
    void withoutTriggerRight() {
        // The process id in the account name keeps test runs that share a server from using the
        // same account.
        const QString account = QStringLiteral("ilk_%1").arg(QCoreApplication::applicationPid());
        const QString who = db::quoted(account) + QStringLiteral("@'127.0.0.1'");
        m_root.execute(QStringLiteral("DROP USER IF EXISTS %1").arg(who));
        m_root.execute(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'parola'").arg(who));
        // Every right needed to make tables is granted, but not TRIGGER.
        m_root.execute(
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, INDEX, ALTER ON %1.* TO %2")
                .arg(db::quotedIdentifier(m_db->name()), who));
        // The program now connects as the limited account instead of the one writeSettingsFile
        // wrote.
        ini::ProfileFile file(m_folder->filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")));
        file.writeString(settings::kSection, settings::key::USERNAME, account);
        file.writeString(settings::kSection, settings::key::PASSWORD, QStringLiteral("parola"));
        TKullaniciGirisiFormu d;
        d.show();
        Prompts::nextAnswer(true);
        logIn(d, QStringLiteral("kimse"), QStringLiteral("x"));
        // The account is dropped before the checks, because a failing QCOMPARE returns from the
        // test and would leave it on the server.
        m_root.execute(QStringLiteral("DROP USER IF EXISTS %1").arg(who));
        const QStringList errors = Prompts::shownTexts(Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("TRIGGER yetkisi")) &&
                     errors[0].contains(QStringLiteral("log_bin_trust_function_creators")),
                 qPrintable(errors[0]));
        QCOMPARE(Prompts::shownTexts(Kind::Input), QStringList()); // no administrator asked for
    }
};

QTEST_MAIN(TestFirstRun)
#include "test_first_run.moc"
