// yesilkart tckn, words and search, run as a person would run them.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/SqlText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Outcome of one run of the tool: exit status, standard output and standard error as UTF-8.
struct Run {
    int code;
    QString out;
    QString err;
};

class TestCliRegister : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;

    // Runs the built executable against this test's settings file. It waits at most 60 seconds and
    // returns whatever was printed.
    Run yesilkart(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{QStringLiteral("--settings"),
                            m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} +
                    args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    // Seeds four register rows straight into the database and stores a record limit of 2 in
    // sys_var. A search without --limit is held to that stored value, so the "stored limit 2" row
    // gets two of the three ALİ matches.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        // ktn::db::quoted wraps each value for SQL. This lets the fourth name, which contains
        // double quotes, go in unchanged.
        ktn::db::DbConnection c;
        c.setParams(m_db->params());
        c.connect();
        // rows in an order the server keeps (by key): the tool prints them as they come
        for (const auto& [tc, name] :
             std::initializer_list<std::pair<const char*, const char*>>{{"12345678950", "ALİ VELİ"},
                                                                        {"12345678951", "ALİYE KAYA"},
                                                                        {"12345678960", "VELİ ALİ"},
                                                                        {"22222222222", "AYŞE \"ÇALIŞKAN\""}})
            c.execute(
                QStringLiteral("insert into yesil_kart (sbTCKimlikNo, adi_soyadi) values (%1, %2)")
                    .arg(ktn::db::quoted(QString::fromUtf8(tc)), ktn::db::quoted(QString::fromUtf8(name))));
        c.execute(QStringLiteral("update sys_var set sys_value = \"2\" where sys_name = \"kayit_limiti\""));
    }
    void cleanupTestCase() { m_db.reset(); }

    // Each argument gets one line: the number, a tab, then gecerli or gecersiz. A leading zero is
    // accepted (01234567840). Ten characters, or a letter among the digits, give gecersiz. Invalid
    // numbers still leave the exit status at 0.
    void tckn() {
        const Run r =
            yesilkart({"tckn", "12345678950", "12345678951", "01234567840", "1234567895", "1234567895A"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("12345678950\tgecerli\n12345678951\tgecersiz\n01234567840\tgecerli\n"
                                       "1234567895\tgecersiz\n1234567895A\tgecersiz\n"));
    }

    // Numbers are spelled out in upper-case Turkish words with no spaces, one line per argument.
    // For example, 2001001 gives İKİMİLYONBİNBİR.
    void words() {
        Run r = yesilkart({"words", "0", "12", "1001", "2001001", "123456789"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("SIFIR\nONİKİ\nBİNBİR\nİKİMİLYONBİNBİR\n"
                                       "YÜZYİRMİÜÇMİLYONDÖRTYÜZELLİALTIBİNYEDİYÜZSEKSENDOKUZ\n"));
        // 18 digits exactly, beyond what a double holds
        r = yesilkart({"words", "999999999999999999", "123456789012345678"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral(
                            "DOKUZYÜZDOKSANDOKUZKATRİLYONDOKUZYÜZDOKSANDOKUZTRİLYONDOKUZYÜZDOKSANDOKUZMİLYAR"
                            "DOKUZYÜZDOKSANDOKUZMİLYONDOKUZYÜZDOKSANDOKUZBİNDOKUZYÜZDOKSANDOKUZ\n"
                            "YÜZYİRMİÜÇKATRİLYONDÖRTYÜZELLİALTITRİLYONYEDİYÜZSEKSENDOKUZMİLYAR"
                            "ONİKİMİLYONÜÇYÜZKIRKBEŞBİNALTIYÜZYETMİŞSEKİZ\n"));
        // A minus sign, nineteen digits, a plus sign and exponent notation are all refused. Each
        // gives exit 2, nothing on standard output, and the "en çok 18 basamaklı" message on
        // standard error.
        for (const char* wrong : {"-3", "1000000000000000000", "+5", "1e3"}) {
            r = yesilkart({"words", wrong});
            QCOMPARE(r.code, 2);
            QCOMPARE(r.out, QString());
            QVERIFY2(r.err.contains(QStringLiteral("en çok 18 basamaklı")), qPrintable(r.err));
        }
    }

    // Each row holds the arguments, the expected exit status and the exact standard output.
    // Matching rows come out in key order, as seeded in initTestCase.
    void search_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::newRow("contains, stored limit 2") << QStringList{"search", "Adı Soyadı", "icinde", "ALİ"} << 0
                                                  << "12345678950\tALİ VELİ\n12345678951\tALİYE KAYA\n";
        QTest::newRow("contains, --limit 10")
            << QStringList{"search", "Adı Soyadı", "icinde", "ALİ", "--limit", "10"} << 0
            << "12345678950\tALİ VELİ\n12345678951\tALİYE KAYA\n12345678960\tVELİ ALİ\n";
        // "baslayan" matches only names that start with the value, so "ALİ VELİ" is left out.
        QTest::newRow("starts with") << QStringList{"search", "Adı Soyadı", "baslayan",
                                                    "VELİ",   "--limit",    "10"}
                                     << 0 << "12345678960\tVELİ ALİ\n";
        // With "aynen", the "_" in the value is expected to match any single character, so both
        // 12345678950 and 12345678951 are found.
        QTest::newRow("exactly with _")
            << QStringList{"search", "TC Kimlik No", "aynen", "1234567895_", "--limit", "10"} << 0
            << "12345678950\tALİ VELİ\n12345678951\tALİYE KAYA\n";
        QTest::newRow("a double quote")
            << QStringList{"search", "Adı Soyadı", "icinde", "\"", "--limit", "10"} << 0
            << "22222222222\tAYŞE \"ÇALIŞKAN\"\n";
        // A limit of 0 is accepted and prints nothing, with exit 0.
        QTest::newRow("limit 0") << QStringList{"search", "Adı Soyadı", "icinde", "A", "--limit", "0"} << 0
                                 << "";
        // "Tüm Kayıtlar" is expected to return all four rows, even though the value is "x" and the
        // stored limit is 2.
        QTest::newRow("all records")
            << QStringList{"search", "Tüm Kayıtlar", "aynen", "x"} << 0
            << "12345678950\tALİ VELİ\n12345678951\tALİYE KAYA\n12345678960\tVELİ ALİ\n"
               "22222222222\tAYŞE \"ÇALIŞKAN\"\n";
        // a wrong limit is a wrong command line: exit 2, as every usage error
        QTest::newRow("limit 12a") << QStringList{"search", "Adı Soyadı", "icinde", "A", "--limit", "12a"}
                                   << 2 << "";
        QTest::newRow("limit -5") << QStringList{"search", "Adı Soyadı", "icinde", "A", "--limit", "-5"} << 2
                                  << "";
        // An unknown caption, an unknown mode or a missing value is a usage error with exit 2 and
        // nothing on standard output.
        QTest::newRow("unknown caption") << QStringList{"search", "Adres", "icinde", "A"} << 2 << "";
        QTest::newRow("unknown mode") << QStringList{"search", "Adı", "gibi", "A"} << 2 << "";
        QTest::newRow("missing value") << QStringList{"search", "Adı", "icinde"} << 2 << "";
    }
    // Beyond the status and output, the first line of standard error for the two bad limits must
    // be the exact message. It quotes the rejected value, which is the last argument.
    void search() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        const Run r = yesilkart(args);
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, out);
        if (args.contains("12a") || args.contains("-5"))
            QCOMPARE(r.err.section(u'\n', 0, 0),
                     QStringLiteral("yesilkart: search: --limit %1: Kayıt limiti bir tam sayı olmalıdır.")
                         .arg(args.last()));
    }

    // A port that is no number is named, not quietly replaced by the default one.
    void wrongPortIsNamed() {
        // Writes a fresh settings file into a separate directory, so the shared one stays
        // untouched. In that copy, the literal "DB_PORT=<port>" text is replaced with
        // "DB_PORT=abc". The port comes from the test database's parameters.
        QTemporaryDir dir;
        m_db->writeSettingsFile(dir.path());
        const QString path = dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace(QByteArray("DB_PORT=") + QByteArray::number(m_db->params().port), "DB_PORT=abc");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Starts the tool directly with the broken file. It must stop with exit 1 before
        // searching.
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                {QStringLiteral("--settings"), path, QStringLiteral("search"), QStringLiteral("Adı Soyadı"),
                 QStringLiteral("icinde"), QStringLiteral("A")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        // trimmed() drops the trailing newline, so the whole of standard error must equal this one
        // message, including the file path.
        QCOMPARE(
            QString::fromUtf8(p.readAllStandardError()).trimmed(),
            QStringLiteral("yesilkart: Ayarlar dosyasındaki DB_PORT değeri geçersiz: \"abc\" (1 ile 65535 "
                           "arasında bir sayı olmalı): %1")
                .arg(path));
    }
};

QTEST_GUILESS_MAIN(TestCliRegister)
#include "test_cli_register.moc"
