// The roles on the command line: users added with a role and given another, and each guarded
// command run for a program user of each role (--user); the access log printed for the days.
#include "ProgramRun.h"
#include "TestDatabase.h"
#include "db/SqlText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using Run = ProgramRun;
} // namespace

class TestCliRights : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    ktn::db::DbConnection m_c;

    // Runs the executable through runProgram with this test's settings file. The input bytes are
    // handed to runProgram as well. The user add calls in initTestCase use the default;
    // guardedCommands passes an empty one.
    Run yesilkart(const QStringList& args, const QByteArray& input = "Gizli 1\n") {
        return runProgram(QStringLiteral(YESILKART_EXE),
                          QStringList{QStringLiteral("--settings"),
                                      m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} +
                              args,
                          input);
    }
    // Reads accessright for the login straight from opduser over the test's own connection. This
    // lets a check see what the tool stored.
    QString role(const QString& login) {
        return m_c.scalar(QStringLiteral("select accessright from opduser where loginname = ") +
                          ktn::db::quoted(login));
    }

private Q_SLOTS:
    // Adds three users through the tool, one per role. katip is given no --rol, so it gets the
    // default. "eski" is inserted directly with no role. One register row is added so that export
    // and search have data.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        m_c.setParams(m_db->params());
        m_c.connect();
        QCOMPARE(yesilkart({"user", "add", "yonetici", "Yönetici", "--rol", "yonetici"}).code, 0);
        QCOMPARE(yesilkart({"user", "add", "katip"}).code, 0); // a "Kullanıcı" by default
        QCOMPARE(yesilkart({"user", "add", "okur", "--rol", "salt-okunur"}).code, 0);
        m_c.execute(QStringLiteral("insert into opduser (loginname) values ('eski')"));
        m_c.execute(
            QStringLiteral("insert into yesil_kart (sbTCKimlikNo, adi_soyadi) values ('10000000146', 'A')"));
    }
    void cleanupTestCase() {
        m_c.disconnect();
        m_db.reset();
    }

    // Role names typed as yonetici, kullanici and salt-okunur are stored as their display texts.
    // An unknown role exits 2 and leaves the stored role alone. An unknown user exits 1.
    void rolesAreStoredAndChanged() {
        QCOMPARE(role(QStringLiteral("yonetici")), QStringLiteral("Yönetici"));
        QCOMPARE(role(QStringLiteral("katip")), QStringLiteral("Kullanıcı"));
        QCOMPARE(role(QStringLiteral("okur")), QStringLiteral("Salt Okunur"));
        Run r = yesilkart({"user", "rol", "okur", "kullanici"});
        QCOMPARE(r.code, 0);
        QCOMPARE(role(QStringLiteral("okur")), QStringLiteral("Kullanıcı"));
        // okur is set back to Salt Okunur, because guardedCommands, which runs next, expects its
        // original role.
        QCOMPARE(yesilkart({"user", "rol", "okur", "salt-okunur"}).code, 0);
        r = yesilkart({"user", "rol", "okur", "patron"});
        QCOMPARE(r.code, 2);
        QCOMPARE(role(QStringLiteral("okur")), QStringLiteral("Salt Okunur"));
        QCOMPARE(yesilkart({"user", "rol", "yok", "kullanici"}).code, 1);
        QCOMPARE(yesilkart({"user", "add", "x", "--rol", "patron"}).code, 2);
    }

    // Each guarded command for each role: allowed (0, or the command's own result) or refused
    // with the Turkish reason (1) and nothing changed. An empty role counts as "Yönetici".
    void guardedCommands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("refusedFor"); // the users refused, separated by blanks
        // Each row lists the users expected to be refused, separated by blanks. Everyone else must
        // be allowed.
        QTest::newRow("users") << QStringList{"user", "rol", "katip", "kullanici"} << "katip okur";
        QTest::newRow("settings") << QStringList{"setting", "set", "TANIM_IL_BILGISI", "X"} << "katip okur";
        QTest::newRow("table check") << QStringList{"db", "check"} << "katip okur";
        QTest::newRow("access log") << QStringList{"access", "--from", "2020-01-01", "--to", "2099-01-01"}
                                    << "katip okur";
        // @DIR@ is replaced with the temporary directory when the test runs, because the path is
        // not known when the row is built.
        QTest::newRow("export") << QStringList{"export", "@DIR@/liste.csv"} << "okur";
        QTest::newRow("search") << QStringList{"search", "Adı Soyadı", "icinde", "A"} << "";
    }
    // Runs each row's command as each of the four users. A refused run must exit 1 with the
    // role-restriction text; an allowed run must exit 0. No input is given on standard input.
    void guardedCommands() {
        QFETCH(QStringList, args);
        QFETCH(QString, refusedFor);
        args.replaceInStrings(QStringLiteral("@DIR@"), m_dir.path());
        for (const QString& user : {"yonetici", "eski", "katip", "okur"}) {
            const bool refused = refusedFor.split(' ').contains(user);
            const Run r = yesilkart(QStringList{"--user", user} + args, QByteArray());
            if (refused) {
                QCOMPARE(r.code, 1);
                QVERIFY2(r.err.contains(QStringLiteral("rolündeki kullanıcılara açıktır")),
                         qPrintable(r.err));
            } else {
                QVERIFY2(r.code == 0, qPrintable(user + ": " + r.err));
            }
        }
        // After all four users have run every row, katip's stored role is still Kullanıcı.
        QCOMPARE(role(QStringLiteral("katip")), QStringLiteral("Kullanıcı"));
    }

    // katip exports once, then today's access log is listed as CSV, filtered to katip. The header
    // line must match exactly. The newest line must show katip's "Dışa Aktarma" with the export
    // path, and its last field, satir_sayisi, must be 1, the one register row.
    void accessLogListing() {
        const QString csvFile = m_dir.filePath(QStringLiteral("a.csv"));
        QCOMPARE(yesilkart({"--user", "katip", "export", csvFile}).code, 0);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        Run r = yesilkart({"access", "--from", today, "--to", today, "--user", "katip", "--csv"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0),
                 QStringLiteral("zaman;kullanici;islem;tckimlikno;sonuc;belge;dosya;kosul;satir_sayisi"));
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines.last().contains(QStringLiteral(";katip;Dışa Aktarma;;;;") + csvFile),
                 qPrintable(lines.last()));
        QVERIFY(lines.last().endsWith(QStringLiteral(";1")));
        // --from without --to is a usage error, exit 2.
        r = yesilkart({"access", "--from", today});
        QCOMPARE(r.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestCliRights)
#include "test_cli_rights.moc"
