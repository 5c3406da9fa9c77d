// The yesilkart tool's database commands, run as a person would run them.
#include "TestDatabase.h"
#include "db/SqlText.h"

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

    Run yesilkart(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{QStringLiteral("--settings"), m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} + args);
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

    void errorsAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{"fly"} << 2;
        QTest::newRow("db without init") << QStringList{"db"} << 2;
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
