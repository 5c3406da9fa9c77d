// The login check against opduser on a real database: hashed and plain-text rows, unknown users,
// login names with quotes, and the settings file the login reads.
#include "TestDatabase.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ktn;
using login::LoginOutcome;

// Lets LoginOutcome serve as a QTest data column read with QFETCH.
Q_DECLARE_METATYPE(login::LoginOutcome)

class TestLoginCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    // Reconnected in every init to that test's new database.
    db::DbConnection m_admin; // a second session to look at the table as it is on the server

    // Inserts through the admin session, with both values quoted by db::quoted, so the row is on
    // the server before checkLogin queries it.
    void addRow(const QString& login, const QString& password) {
        m_admin.execute(QStringLiteral("insert into opduser (loginname, password) values (%1, %2)")
                            .arg(db::quoted(login), db::quoted(password)));
    }
    // Read through the admin session, so it shows what checkLogin wrote back to the server.
    QString storedPassword(const QString& login) {
        return m_admin.scalar(QStringLiteral("select password from opduser where loginname=%1 order by id")
                                  .arg(db::quoted(login)));
    }

private slots:
    void init();
    void cleanup();

    void outcome_data();
    void outcome();
    void unknownUserMayTryAgain();
    void quotesInLoginName_data();
    void quotesInLoginName();
    void legacyPasswordIsRehashedOnce();
    void twoRowsOfOneNameNeverLogIn();
    void loginReadsTheSettingsFile();
    void addUserStoresAHash();
};

// Each test function gets a fresh database. The data module is only given parameters here, not
// connected. m_admin is disconnected before taking the new parameters.
void TestLoginCheck::init() {
    m_db = std::make_unique<TestDatabase>();
    m_dm = std::make_unique<TDataModule1>();
    m_dm->ZConnection1.setParams(m_db->params());
    m_admin.disconnect();
    m_admin.setParams(m_db->params());
    m_admin.connect();
}

// Both sessions are closed or destroyed before their database is.
void TestLoginCheck::cleanup() {
    m_admin.disconnect();
    m_dm.reset();
    m_db.reset();
}

// Each of the six cases runs twice, with a hashed and with a plain-text stored password, with the
// same expectation. A plain row must therefore compare exactly like a hash: no case folding, no
// trimming on either side, and an empty password matches only empty input.
void TestLoginCheck::outcome_data() {
    QTest::addColumn<bool>("hashed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<LoginOutcome>("expected");
    const auto ok = LoginOutcome::Accepted;
    const auto wrong = LoginOutcome::WrongPassword;
    for (bool hashed : {true, false}) {
        const char* kind = hashed ? "hash: " : "plain: ";
        // The "hash: " or "plain: " prefix keeps the twelve row names distinct.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow((QByteArray(kind) + name).constData()) << hashed;
        };
        row("exact") << "Gizli Şifre1"
                     << "Gizli Şifre1" << ok;
        row("letter case differs") << "Gizli Şifre1"
                                   << "gizli şifre1" << wrong;
        row("trailing blank typed") << "Gizli Şifre1"
                                    << "Gizli Şifre1 " << wrong;
        row("leading blank stored") << " abc"
                                    << "abc" << wrong;
        row("empty stored, empty typed") << ""
                                         << "" << ok;
        row("empty stored, text typed") << ""
                                        << "x" << wrong;
    }
}

void TestLoginCheck::outcome() {
    QFETCH(bool, hashed);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(LoginOutcome, expected);
    addRow(QStringLiteral("ayse"), hashed ? login::hashPassword(stored) : stored);
    // Kept to prove that a refused login leaves the stored text untouched.
    const QString before = storedPassword(QStringLiteral("ayse"));

    const auto result = login::checkLogin(*m_dm, QStringLiteral("ayse"), typed);

    QCOMPARE(result.outcome, expected);
    // Empty in every case, including a plain row that is rewritten on success.
    QVERIFY(result.rehashError.isEmpty());
    const QString after = storedPassword(QStringLiteral("ayse"));
    // After any accepted login the table holds a hash of the typed password, whether the row
    // started hashed or plain.
    if (expected == LoginOutcome::Accepted) {
        QVERIFY(login::isPasswordHash(after));
        QVERIFY(login::passwordMatches(after, typed));
    } else {
        QCOMPARE(after, before); // a refused login changes nothing
    }
}

// Ten unknown-user attempts and one empty name and password do not lock out a known user
// afterwards.
void TestLoginCheck::unknownUserMayTryAgain() {
    addRow(QStringLiteral("ayse"), login::hashPassword(QStringLiteral("1")));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("mehmet"), QStringLiteral("1")).outcome,
                 LoginOutcome::UnknownUser);
    QCOMPARE(login::checkLogin(*m_dm, QString(), QString()).outcome, LoginOutcome::UnknownUser);
    QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("ayse"), QStringLiteral("1")).outcome,
             LoginOutcome::Accepted);
}

// Names with quotes or a backslash must match only as literal text. Input that would end a
// double-quoted literal finds no user, although three users exist.
void TestLoginCheck::quotesInLoginName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<LoginOutcome>("expected");
    QTest::newRow("the name itself") << "ali\"veli" << LoginOutcome::Accepted;
    QTest::newRow("closing the literal") << "x\" or \"1\"=\"1" << LoginOutcome::UnknownUser;
    QTest::newRow("single quote") << "o'neil" << LoginOutcome::Accepted;
    QTest::newRow("backslash and quote") << "\\\" or 1=1 -- " << LoginOutcome::UnknownUser;
}

void TestLoginCheck::quotesInLoginName() {
    QFETCH(QString, typed);
    QFETCH(LoginOutcome, expected);
    addRow(QStringLiteral("ali\"veli"), login::hashPassword(QStringLiteral("p")));
    addRow(QStringLiteral("o'neil"), login::hashPassword(QStringLiteral("p")));
    addRow(QStringLiteral("admin"), login::hashPassword(QStringLiteral("p")));

    QCOMPARE(login::checkLogin(*m_dm, typed, QStringLiteral("p")).outcome, expected);
    // On acceptance the user query holds exactly one row, and its name equals the typed text
    // character for character.
    if (expected == LoginOutcome::Accepted) {
        QCOMPARE(m_dm->ZQuery_Users.recordCount(), 1);
        QCOMPARE(m_dm->ZQuery_Users.fieldByName(QStringLiteral("loginname"))->asString(), typed);
    }
}

// The first successful login replaces the plain text with an argon2id hash.
void TestLoginCheck::legacyPasswordIsRehashedOnce() {
    addRow(QStringLiteral("eski"), QStringLiteral("Eski Şifre"));
    QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("eski"), QStringLiteral("Eski Şifre")).outcome,
             LoginOutcome::Accepted);
    const QString hash = storedPassword(QStringLiteral("eski"));
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));

    // The plain text no longer lies in the table, and the next login goes through the hash.
    QCOMPARE(m_admin.scalar(QStringLiteral("select count(*) from opduser where password=\"Eski Şifre\"")),
             QStringLiteral("0"));
    // A second login leaves the hash unchanged, so rehashing happens only once.
    QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("eski"), QStringLiteral("Eski Şifre")).outcome,
             LoginOutcome::Accepted);
    QCOMPARE(storedPassword(QStringLiteral("eski")), hash);
    // The hash text itself is not a password.
    QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("eski"), hash).outcome, LoginOutcome::WrongPassword);
}

// Dropping the unique index lets two rows share a name. Each password matches one of the rows, yet
// both are refused as Ambiguous.
void TestLoginCheck::twoRowsOfOneNameNeverLogIn() {
    // A database from before login names were unique.
    m_admin.execute(QStringLiteral("alter table opduser drop index ux_opduser_loginname"));
    addRow(QStringLiteral("cift"), login::hashPassword(QStringLiteral("birinci")));
    addRow(QStringLiteral("cift"), login::hashPassword(QStringLiteral("ikinci")));
    for (const QString& password : {QStringLiteral("birinci"), QStringLiteral("ikinci")})
        QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("cift"), password).outcome, LoginOutcome::Ambiguous);
}

// The data module's connection is closed and its parameters cleared, so a successful login must
// take its connection values from the settings file under the given folder.
void TestLoginCheck::loginReadsTheSettingsFile() {
    addRow(QStringLiteral("ayse"), login::hashPassword(QStringLiteral("1")));
    QTemporaryDir dir;
    m_db->writeSettingsFile(dir.path());
    m_dm->ZConnection1.disconnect();
    m_dm->ZConnection1.setParams({});

    QCOMPARE(
        login::login(*m_dm, dir.path() + QStringLiteral("/"), QStringLiteral("ayse"), QStringLiteral("1"))
            .outcome,
        LoginOutcome::Accepted);
    QCOMPARE(base::connectionValues().database, m_db->name());

    // EXE_YOLU without its trailing separator names another file: the defaults ("MySQL" as the
    // protocol) fail with the database layer's error.
    try {
        // Without the trailing separator, the folder and "Ayarlar" run together into one name. The
        // file is not found, and the defaults are tried and fail.
        login::login(*m_dm, dir.path(), QStringLiteral("ayse"), QStringLiteral("1"));
        QFAIL("the defaults should not connect");
    } catch (const db::DbError& e) {
        QVERIFY(e.message().contains(QStringLiteral("MySQL")));
        // the file is named, with what is wrong with it
        QVERIFY2(e.message().startsWith(QStringLiteral("Ayarlar dosyası bulunamadı: ") + dir.path() +
                                        QStringLiteral("Ayarlar")),
                 qPrintable(e.message()));
    }
    // After the failure the connection values hold the default user, not those of the earlier
    // successful login.
    QCOMPARE(base::connectionValues().user, QStringLiteral("sa"));
}

// A second addUser with an existing name returns false and keeps the first password, so "baska"
// stays wrong.
void TestLoginCheck::addUserStoresAHash() {
    QVERIFY(login::addUser(*m_dm, QStringLiteral("yonetici"), QStringLiteral("Yönetici"),
                           QStringLiteral("s3cr#t")));
    QVERIFY(!login::addUser(*m_dm, QStringLiteral("yonetici"), QString(), QStringLiteral("baska")));
    const QString stored = storedPassword(QStringLiteral("yonetici"));
    QVERIFY(login::isPasswordHash(stored));
    QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("yonetici"), QStringLiteral("s3cr#t")).outcome,
             LoginOutcome::Accepted);
    QCOMPARE(login::checkLogin(*m_dm, QStringLiteral("yonetici"), QStringLiteral("baska")).outcome,
             LoginOutcome::WrongPassword);
}

QTEST_GUILESS_MAIN(TestLoginCheck)
#include "test_login_check.moc"
