// yesilkart history TCKN and the global --user, run as a person would run them: a change made
// by the tool is recorded as the given user (or the system user), the history prints one line
// per row, a number without history says so, and a database without the history table is named.
#include "TestDatabase.h"
#include "db/SqlText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Outcome of one run of the tool: its exit status and all of its standard output and standard
// error, decoded as UTF-8.
struct Run {
    int code;
    QString out;
    QString err;
};

class TestCliHistory : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;

    // Runs the built executable with --settings pointing at the settings file written in
    // initTestCase, followed by args. USER is replaced in the child's environment, so a change
    // made without --user is recorded under systemUser. The default "sistemci" is the name
    // historyOfImportedRows expects on its second line. The wait is capped at 60 seconds.
    Run yesilkart(const QStringList& args, const QString& systemUser = QStringLiteral("sistemci")) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("USER"), systemUser);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{QStringLiteral("--settings"),
                            m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} +
                    args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Writes the given bytes to a file with this name in the temporary directory and returns its
    // path, ready to pass to the import command.
    QString csv(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private Q_SLOTS:
    // The settings file is written once, before every test. Each run of the tool reads it, so all
    // tests share one database.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
    }
    // Releases the test database after the last test, while m_dir still exists.
    void cleanupTestCase() { m_db.reset(); }

    // The same number is imported twice: first with --user mehmet, then without --user, so the
    // second change falls to the USER value "sistemci". History must print exactly two rows,
    // oldest first.
    void historyOfImportedRows() {
        Run r = yesilkart({"--user", "mehmet", "import", csv("a.csv", "TC;Doktor\n10000000146;Dr. Ayşe\n")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        r = yesilkart({"import", csv("b.csv", "TC;Doktor\n10000000146;Dr. Can\n")});
        QCOMPARE(r.code, 0);

        r = yesilkart({"history", "10000000146"});
        QCOMPARE(r.code, 0);
        // SkipEmptyParts drops the empty piece after the final newline, so the count equals the
        // number of rows.
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QStringList first = lines[0].split(QLatin1Char('\t'));
        // Each row has eight tab-separated fields. The first is a timestamp such as "05.03.2024
        // 14:07:09".
        QCOMPARE(first.size(), 8);
        QVERIFY(QDateTime::fromString(first[0], QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid());
        // Field 3 is compared with itself, so any value passes there. The others must be the user,
        // the number, "Ekleme" and three empty fields.
        QCOMPARE(first.mid(1), (QStringList{"mehmet", "10000000146", first[3], "Ekleme", "", "", ""}));
        QCOMPARE(lines[1].split(QLatin1Char('\t')).at(1), QStringLiteral("sistemci"));
    }

    // A number that was never imported: exit 0 and the single fixed sentence on standard output.
    void noHistory() {
        const Run r = yesilkart({"history", "99999999999"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Kayıt geçmişi yok.\n"));
    }

    // Each row is a usage error.
    void wrongCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no number") << QStringList{"history"};
        QTest::newRow("two numbers") << QStringList{"history", "1", "2"};
        QTest::newRow("--user without a name") << QStringList{"--user"};
    }
    // A usage error must exit with 2 and print the usage text, which contains "kullanım:", on
    // standard error.
    void wrongCommandLine() {
        QFETCH(QStringList, args);
        const Run r = yesilkart(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("kullanım:")), qPrintable(r.err));
    }

    // An older database: the tool names the missing table and the command that creates it.
    void missingTable() {
        // Connects to the database directly, not through the tool, so the table and its three
        // triggers can be dropped beneath it. QtTest runs slots in declaration order, so this
        // comes after the other tests.
        ktn::db::DbConnection c;
        c.setParams(m_db->params());
        c.connect();
        c.execute(QStringLiteral("DROP TABLE degisiklik_gecmisi"));
        for (const char* t :
             {"yesil_kart_gecmis_ekleme", "yesil_kart_gecmis_degisiklik", "yesil_kart_gecmis_silme"})
            c.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(t)));
        // The import still succeeds, but standard error must name the missing table and the
        // command that recreates it.
        Run r = yesilkart({"import", csv("c.csv", "TC;Doktor\n20000000138;Dr. Ece\n")});
        QCOMPARE(r.code, 0); // saved without history
        QVERIFY2(r.err.contains(QStringLiteral("degisiklik_gecmisi")) &&
                     r.err.contains(QStringLiteral("yesilkart db init")),
                 qPrintable(r.err));
        r = yesilkart({"history", "20000000138"});
        // With the table gone, history fails with exit 1.
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.count(QStringLiteral("degisiklik_gecmisi")), 1); // said once
        // "db init" recreates the table. The row imported above was saved without history, so
        // history now reports none.
        r = yesilkart({"db", "init"});
        QCOMPARE(r.code, 0);
        r = yesilkart({"history", "20000000138"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Kayıt geçmişi yok.\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_cli_history.moc"
