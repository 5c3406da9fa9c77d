// The yesilkart tool's database commands, run as a person would run them.
#include "../settings/DamagedTable.h"
#include "TestDatabase.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

struct Run {
    int code;
    QString out;
    QString err;
};

class TestCliDb : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    Run yesilkart(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{QStringLiteral("--settings"), m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} + args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    void initAndSettings() {
        TestDatabase db(false); // an empty database
        db.writeSettingsFile(m_dir.path());
        Run r = yesilkart({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("Oluşturulan tablolar")));
        r = yesilkart({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("değişiklik yapılmadı")));

        QCOMPARE(yesilkart({QStringLiteral("setting"), QStringLiteral("set"), QStringLiteral("TANIM_IL_BILGISI"),
                            QStringLiteral("KASTAMONU \"Merkez\" ğşı")})
                     .code,
                 0);
        r = yesilkart({QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("TANIM_IL_BILGISI")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("KASTAMONU \"Merkez\" ğşı\n"));
        // a key without a row: read as empty, written with the required-field error
        r = yesilkart({QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("yok")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("\n"));
        r = yesilkart({QStringLiteral("setting"), QStringLiteral("set"), QStringLiteral("yok"), QStringLiteral("1")});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("sys_name")));
    }

    // The same check and repair as the connection settings dialog's "&Düzelt".
    void dbCheck() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        {
            ktn::db::DbConnection c;
            c.setParams(db.params());
            c.connect();
            makeDamagedTable(c, db.name(), QStringLiteral("bozuk"));
        }
        Run r = yesilkart({QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Onarılan tablo: bozuk\nKontrol Başarılı.\n"));
        r = yesilkart({QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.out, QStringLiteral("Kontrol Başarılı.\n"));
    }

    void userPasswd() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        QCOMPARE(
            yesilkart({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("veli")}, "ilk\n").code,
            0);
        Run r = yesilkart({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("veli")},
                          "ikinci parola\n");
        QCOMPARE(r.code, 0);
        ktn::db::DbConnection c;
        c.setParams(db.params());
        c.connect();
        const QString stored =
            c.scalar(QStringLiteral("select password from opduser where loginname = \"veli\""));
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!stored.contains(QStringLiteral("ikinci")));
        r = yesilkart({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("yok")}, "x\n");
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("Böyle bir Kullanıcı yok!")));
        QCOMPARE(
            yesilkart({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("veli")}, "\n").code,
            2);
        QCOMPARE(c.scalar(QStringLiteral("select password from opduser where loginname = \"veli\"")), stored);
    }

    // The tool connects as the program does: with DB_TLS it refuses a server it cannot verify.
    void tlsFromTheSettingsFile() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        const QString tls = QString::fromLocal8Bit(qgetenv("KTN_TEST_DB_DIR")) + QStringLiteral("/tls/");
        ktn::ini::ProfileFile f(m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
        f.writeString(ktn::settings::kSection, ktn::settings::key::DB_TLS, QStringLiteral("Y"));
        f.writeString(ktn::settings::kSection, ktn::settings::key::DB_TLS_CA, tls + QStringLiteral("ca.pem"));
        QCOMPARE(yesilkart({QStringLiteral("db"), QStringLiteral("check")}).code, 0);
        f.writeString(ktn::settings::kSection, ktn::settings::key::DB_TLS_CA,
                      tls + QStringLiteral("other-ca.pem"));
        const Run r = yesilkart({QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("TLS")), qPrintable(r.err));
    }

    void errorsAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"fly"} << 2;
        QTest::newRow("db without init") << QStringList{"db"} << 2;
        QTest::newRow("db check with an argument") << QStringList{"db", "check", "x"} << 2;
        QTest::newRow("user passwd without login") << QStringList{"user", "passwd"} << 2;
        QTest::newRow("setting set without value") << QStringList{"setting", "set", "k"} << 2;
    }
    void errorsAndUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QCOMPARE(yesilkart(args).code, code);
    }

    void unreachableServerAndDefaults() {
        // No settings file at all: the defaults name the protocol "MySQL", which no connection knows.
        QTemporaryDir empty;
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE), {QStringLiteral("--settings"), empty.path() + QStringLiteral("/x.ini"),
                                                QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("k")});
        p.waitForFinished(60000);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("MySQL")));
    }
};

QTEST_GUILESS_MAIN(TestCliDb)
#include "test_cli_db.moc"
