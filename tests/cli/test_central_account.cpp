// The workstations' database account that tools/central-account.sh creates on a central server:
// under it the register's daily work runs (reading and writing settings, importing a list,
// searching, a lookup saved from the identity service, the change history, an export, the
// statistics), and what lies beyond it is refused (dropping or creating tables, changing the
// history or its triggers, reading another database). Run again, the script takes back rights the
// account gained meanwhile; with --require-ssl the account works only over verified TLS.
#include "ProgramRun.h"
#include "SimulatorSettings.h"
#include "TestDatabase.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

namespace {
const QString kLooked = QStringLiteral("12345678028");
const QByteArray kPassword = "Gunluk'Hesap\\1";

// The script, with the test server's root client as the administrator's SQL command.
struct Script {
    int code;
    QString out;
    QString err;
};
Script centralAccount(const QStringList& args, const QByteArray& password) {
    QProcess p;
    const QString client = QStringLiteral(KTN_SOURCE_DIR "/tools/localdb.sh --dir %1 sql")
                               .arg(qEnvironmentVariable("KTN_TEST_DB_DIR"));
    p.start(QStringLiteral(KTN_SOURCE_DIR "/tools/central-account.sh"),
            QStringList{QStringLiteral("--client"), client} + args);
    p.write(password + "\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) qFatal("central-account.sh did not finish");
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

class TestCentralAccount : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    db::DbConnection m_root;
    kps::sim::KpsSimulator m_sim;
    QString m_account;
    QString m_otherDb;

    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }
    QStringList scriptArgs() const {
        return {QStringLiteral("--database"), m_db->name(),
                QStringLiteral("--user"),     m_account,
                QStringLiteral("--host"),     QStringLiteral("127.0.0.1")};
    }
    db::ConnectionParams accountParams() const {
        db::ConnectionParams p = m_db->params();
        p.user = m_account;
        p.password = QString::fromUtf8(kPassword);
        return p;
    }

    using Run = ProgramRun;
    // The simulator answers in this process: the tool is waited for with the event loop running.
    Run yesilkart(const QStringList& args) {
        return runProgram(QStringLiteral(YESILKART_EXE),
                          QStringList{QStringLiteral("--settings"), settingsPath()} + args, {}, true);
    }
    QString count(const QString& sql) { return m_root.scalar(sql); }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_account = QStringLiteral("gunluk_%1").arg(QCoreApplication::applicationPid());
        m_otherDb = m_db->name().left(50) + QStringLiteral("_baska");
        m_root.setParams(TestDatabase::serverParams());
        m_root.connect();
        m_root.execute(QStringLiteral("DROP USER IF EXISTS %1@'127.0.0.1'").arg(db::quoted(m_account)));
        m_root.execute(QStringLiteral("CREATE DATABASE %1").arg(db::quotedIdentifier(m_otherDb)));
        m_root.execute(QStringLiteral("CREATE TABLE %1.gizli (id INT PRIMARY KEY, deger VARCHAR(20))")
                           .arg(db::quotedIdentifier(m_otherDb)));
        m_root.execute(QStringLiteral("INSERT INTO %1.gizli VALUES (1, 'baska kurum')")
                           .arg(db::quotedIdentifier(m_otherDb)));

        const Script s = centralAccount(scriptArgs(), kPassword);
        QVERIFY2(s.code == 0, qPrintable(s.err));
        QVERIFY(!s.out.contains(QString::fromUtf8(kPassword))); // a given password is not echoed

        // The workstation's settings file: the account instead of root, and the service.
        m_db->writeSettingsFile(m_dir.path());
        ini::ProfileFile file(settingsPath());
        file.writeString(settings::kSection, settings::key::USERNAME, m_account);
        file.writeString(settings::kSection, settings::key::PASSWORD, QString::fromUtf8(kPassword));
        m_sim.people().loadBuiltIn();
        QVERIFY(m_sim.listen());
        pointSettingsAtSimulator(settingsPath(), m_sim);
        m_root.execute(QStringLiteral("USE %1").arg(db::quotedIdentifier(m_db->name())));
    }
    void cleanupTestCase() {
        m_root.execute(QStringLiteral("DROP USER IF EXISTS %1@'127.0.0.1'").arg(db::quoted(m_account)));
        m_root.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db::quotedIdentifier(m_otherDb)));
        m_db.reset();
    }

    void dailyWork() {
        Run r = yesilkart({"setting", "set", "TANIM_IL_BILGISI", "KASTAMONU"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = yesilkart({"setting", "get", "TANIM_IL_BILGISI"});
        QCOMPARE(r.out.trimmed(), QStringLiteral("KASTAMONU"));

        const QString list = m_dir.filePath(QStringLiteral("liste.csv"));
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("TC;Doktor\n10000000146;Dr. Ayşe\n" + kLooked.toLatin1() + ";Dr. Can\n");
        f.close();
        r = yesilkart({"--user", "memur", "import", list});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString()); // no notice of a missing history either
        QCOMPARE(count("SELECT COUNT(*) FROM yesil_kart"), QStringLiteral("2"));

        r = yesilkart({"--user", "memur", "lookup", kLooked});
        QCOMPARE(r.out.trimmed(), kps::kMsgBasarili);
        QCOMPARE(
            count(QStringLiteral("SELECT adi_soyadi FROM yesil_kart WHERE sbTCKimlikNo = '%1'").arg(kLooked)),
            QStringLiteral("AYŞEGÜL KARAAĞAÇ"));

        r = yesilkart({"search", "Adı Soyadı", "baslayan", "AYŞEGÜL"});
        QVERIFY2(r.code == 0 && r.out.contains(kLooked), qPrintable(r.out + r.err));

        // The triggers wrote the history with the rights of their definer; the account reads it.
        r = yesilkart({"history", kLooked});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(r.out));
        QVERIFY(lines.first().contains(QStringLiteral("\tmemur\t")));
        QVERIFY(r.out.contains(QStringLiteral("AYŞEGÜL KARAAĞAÇ")));

        r = yesilkart({"export", m_dir.filePath(QStringLiteral("kayit.csv"))});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = yesilkart({"stats", "--from", "2020-01-01", "--to", "2020-02-29", "--csv"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = yesilkart({"duplicates"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    void refused_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("drop table") << "DROP TABLE yesil_kart";
        QTest::newRow("create table") << "CREATE TABLE yeni (id INT PRIMARY KEY)";
        QTest::newRow("alter table") << "ALTER TABLE yesil_kart ADD COLUMN x INT";
        QTest::newRow("change history") << "UPDATE degisiklik_gecmisi SET kullanici = 'x'";
        QTest::newRow("delete history") << "DELETE FROM degisiklik_gecmisi";
        QTest::newRow("drop trigger") << "DROP TRIGGER yesil_kart_gecmis_ekleme";
        QTest::newRow("other database") << "SELECT deger FROM %OTHER%.gizli";
        QTest::newRow("use other database") << "USE %OTHER%";
        QTest::newRow("drop database") << "DROP DATABASE %THIS%";
        QTest::newRow("grant") << "GRANT ALL ON *.* TO CURRENT_USER";
    }
    void refused() {
        QFETCH(QString, sql);
        sql.replace(QStringLiteral("%OTHER%"), db::quotedIdentifier(m_otherDb));
        sql.replace(QStringLiteral("%THIS%"), db::quotedIdentifier(m_db->name()));
        const QString historyBefore = count(QStringLiteral("SELECT COUNT(*) FROM degisiklik_gecmisi"));
        db::DbConnection c;
        c.setParams(accountParams());
        c.connect();
        try {
            c.execute(sql);
            QFAIL("the statement was allowed");
        } catch (const db::DbError& e) {
            // Access denied (1044, 1045 for a grant, 1227) or command denied (1142, 1370).
            QVERIFY2(QList<unsigned>({1044u, 1045u, 1142u, 1227u, 1370u}).contains(e.serverCode()),
                     qPrintable(QStringLiteral("%1: %2").arg(e.serverCode()).arg(e.message())));
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                      "DATABASE() AND table_name IN ('yesil_kart', 'degisiklik_gecmisi')")),
                 QStringLiteral("2"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM degisiklik_gecmisi")), historyBefore);
        // Other databases are not even listed.
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = %1")
                         .arg(db::quoted(m_otherDb))),
            QStringLiteral("0"));
    }

    // `db init` under the account stops with a message that names the right it lacks.
    void dbInitNamesTheMissingRight() {
        const Run r = yesilkart({"db", "init"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("yetkisi yok")), qPrintable(r.err));
    }

    // Rights the account gained since are taken back by the next run; the password stays.
    void runAgainResetsRights() {
        m_root.execute(QStringLiteral("GRANT DROP, CREATE ON %1.* TO %2@'127.0.0.1'")
                           .arg(db::quotedIdentifier(m_db->name()), db::quoted(m_account)));
        const Script s = centralAccount(scriptArgs(), kPassword);
        QVERIFY2(s.code == 0, qPrintable(s.err));
        db::DbConnection c;
        c.setParams(accountParams());
        c.connect();
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 c.execute(QStringLiteral("CREATE TABLE yeni (id INT PRIMARY KEY)")));
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")), QStringLiteral("2"));
    }

    // Names reach the script's statements: anything but plain characters is refused before any SQL.
    void unsafeNames_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("database") << QStringList{"--database", "x`; DROP DATABASE mysql; -- "};
        QTest::newRow("user") << QStringList{"--user", "a'@'%' IDENTIFIED BY 'x"};
        QTest::newRow("host") << QStringList{"--host", "%' OR '1"};
        QTest::newRow("role") << QStringList{"--role", "root"};
    }
    void unsafeNames() {
        QFETCH(QStringList, args);
        const QString usersBefore = count(QStringLiteral("SELECT COUNT(*) FROM mysql.user"));
        const Script s = centralAccount(scriptArgs() + args, kPassword);
        QCOMPARE(s.code, 2);
        QVERIFY(!s.err.isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM mysql.user")), usersBefore);
    }

    // --require-ssl: the same account is refused without TLS and works with the server's
    // certificate verified (DB_TLS=Y, DB_TLS_CA).
    void requireSsl() {
        QProcess tls;
        tls.start(QStringLiteral(KTN_SOURCE_DIR "/tools/localdb.sh"),
                  {QStringLiteral("--dir"), qEnvironmentVariable("KTN_TEST_DB_DIR"), QStringLiteral("tls")});
        tls.waitForFinished(30000);
        const QString ca =
            QString::fromLocal8Bit(tls.readAllStandardOutput()).trimmed() + QStringLiteral("/ca.pem");
        if (tls.exitCode() != 0 || !QFile::exists(ca))
            QSKIP("the test server offers no TLS (openssl missing)");
        const Script s = centralAccount(scriptArgs() << QStringLiteral("--require-ssl"), kPassword);
        QVERIFY2(s.code == 0, qPrintable(s.err));
        Run r = yesilkart({"setting", "get", "TANIM_IL_BILGISI"});
        QCOMPARE(r.code, 1);
        ini::ProfileFile file(settingsPath());
        file.writeString(settings::kSection, settings::key::DB_TLS, QStringLiteral("Y"));
        file.writeString(settings::kSection, settings::key::DB_TLS_CA, ca);
        r = yesilkart({"setting", "get", "TANIM_IL_BILGISI"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("KASTAMONU"));
    }
};

QTEST_GUILESS_MAIN(TestCentralAccount)
#include "test_central_account.moc"
