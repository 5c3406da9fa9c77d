// The yesilkart tool's database commands, run as a person would run them.
#include "../settings/DamagedTable.h"
#include "ProgramRun.h"
#include "TestDatabase.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using Run = ProgramRun;

class TestCliDb : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Runs the tool against the settings file that writeSettingsFile puts under m_dir, feeding
    // input to its standard input; m_dir is shared by all the tests, so each test rewrites that
    // file for its own database before running the tool.
    Run yesilkart(const QStringList& args, const QByteArray& input = {}) {
        return runProgram(QStringLiteral(YESILKART_EXE),
                          QStringList{QStringLiteral("--settings"),
                                      m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} +
                              args,
                          input);
    }

private Q_SLOTS:
    void initAndSettings() {
        TestDatabase db(false); // an empty database
        db.writeSettingsFile(m_dir.path());
        // The first init on an empty database reports the tables it made; the second must find
        // everything in place and report no change, so init can be run again without harm.
        Run r = yesilkart({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("Oluşturulan tablolar")));
        r = yesilkart({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("değişiklik yapılmadı")));

        // Quotes and Turkish letters in the value must survive the round trip exactly, checked
        // byte for byte below with the trailing newline the tool adds.
        QCOMPARE(yesilkart({QStringLiteral("setting"), QStringLiteral("set"),
                            QStringLiteral("TANIM_IL_BILGISI"), QStringLiteral("KASTAMONU \"Merkez\" ğşı")})
                     .code,
                 0);
        r = yesilkart({QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("TANIM_IL_BILGISI")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("KASTAMONU \"Merkez\" ğşı\n"));
        // a key without a row: read as empty, written with the required-field error
        r = yesilkart({QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("yok")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("\n"));
        r = yesilkart(
            {QStringLiteral("setting"), QStringLiteral("set"), QStringLiteral("yok"), QStringLiteral("1")});
        // Setting a key that has no row fails with exit code 1 and an error naming sys_name.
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
            // The connection lives only inside this block, so it is gone before the tool runs its
            // check on the damaged table.
            c.connect();
            makeDamagedTable(c, db.name(), QStringLiteral("bozuk"));
        }
        Run r = yesilkart({QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.code, 0);
        // The first check repairs the table and names it; the second finds nothing to repair and
        // only reports success.
        QCOMPARE(r.out, QStringLiteral("Onarılan tablo: bozuk\nKontrol Başarılı.\n"));
        r = yesilkart({QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.out, QStringLiteral("Kontrol Başarılı.\n"));
    }

    void userPasswd() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        // The new user's password is read as one line from standard input.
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
        // The stored value is an argon2id hash, and the plain password text must not appear in it.
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!stored.contains(QStringLiteral("ikinci")));
        r = yesilkart({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("yok")}, "x\n");
        // An unknown login name exits with 1 and the "no such user" message.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("Böyle bir Kullanıcı yok!")));
        // An empty password line is a usage error (exit 2) and leaves the stored hash untouched,
        // checked on the next line.
        QCOMPARE(
            yesilkart({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("veli")}, "\n").code,
            2);
        QCOMPARE(c.scalar(QStringLiteral("select password from opduser where loginname = \"veli\"")), stored);
    }

    // The tool connects as the program does: with DB_TLS it refuses a server it cannot verify.
    void tlsFromTheSettingsFile() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        // The test server's tls folder holds the CA that signed the server's certificate (ca.pem)
        // and a second CA (other-ca.pem) that the server's certificate must fail to verify
        // against.
        const QString tls = QString::fromLocal8Bit(qgetenv("KTN_TEST_DB_DIR")) + QStringLiteral("/tls/");
        ktn::ini::ProfileFile f(m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
        f.writeString(ktn::settings::kSection, ktn::settings::key::DB_TLS, QStringLiteral("Y"));
        f.writeString(ktn::settings::kSection, ktn::settings::key::DB_TLS_CA, tls + QStringLiteral("ca.pem"));
        QCOMPARE(yesilkart({QStringLiteral("db"), QStringLiteral("check")}).code, 0);
        f.writeString(ktn::settings::kSection, ktn::settings::key::DB_TLS_CA,
                      tls + QStringLiteral("other-ca.pem"));
        const Run r = yesilkart({QStringLiteral("db"), QStringLiteral("check")});
        QCOMPARE(r.code, 1);
        // With the wrong CA the check exits with 1 and its error mentions TLS.
        QVERIFY2(r.err.contains(QStringLiteral("TLS")), qPrintable(r.err));
    }

    void errorsAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Each row is a wrong use of the command line and must end with exit code 2.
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

    // The settings file is named with what is wrong with it; a byte-order mark and CR-only line
    // ends are read as the profile rules allow.
    void settingsFileProblems_data() {
        // "none" leaves nothing at the path, "folder" puts a directory there, and "file" writes
        // the row's content as the settings file.
        QTest::addColumn<QString>("kind"); // what lies at the path
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // PATH stands for the settings path and is replaced by the real path before the message is
        // looked for.
        QTest::newRow("missing") << "none" << QByteArray() << 1 << "Ayarlar dosyası bulunamadı: PATH";
        QTest::newRow("folder") << "folder" << QByteArray() << 1
                                << "Ayarlar dosyası bir klasör, dosya değil: PATH";
        QTest::newRow("empty") << "file" << QByteArray() << 1 << "bölümü ya da bağlantı bilgisi yok: PATH";
        QTest::newRow("no section") << "file" << QByteArray("[BASKA]\r\nDB_TYPE=mysql-5\r\n") << 1
                                    << "[SECURITY] bölümü ya da bağlantı bilgisi yok: PATH";
        // The length is given because the bytes contain a zero, and a QByteArray built from a char
        // pointer alone would stop there; the content is not text and has no [SECURITY] section.
        QTest::newRow("binary") << "file"
                                << QByteArray("\x7f"
                                              "ELF\x02\x01\x01\0\0\0\xff\xfe",
                                              12)
                                << 1 << "[SECURITY] bölümü ya da bağlantı bilgisi yok: PATH";
        // SETTINGS marks where the test database's real settings go, here after a UTF-8 byte-order
        // mark.
        QTest::newRow("byte-order mark") << "file"
                                         << QByteArray("\xEF\xBB\xBF"
                                                       "SETTINGS")
                                         << 0 << "";
        QTest::newRow("CR-only line ends") << "file" << QByteArray("SETTINGS-CR") << 0 << "";
    }
    void settingsFileProblems() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QString, says);
        TestDatabase db;
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/ayarlar.ini");
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("file")) {
            // Everything from the marker to the end is replaced: for the byte-order-mark row the
            // marker starts at index 3, so the 8 bytes after the mark become the real file; for
            // "SETTINGS-CR" all 11 bytes are replaced.
            if (content.contains("SETTINGS")) {
                // the test database's own settings, in the form at hand
                db.writeSettingsFile(dir.path());
                QFile own(dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
                QVERIFY(own.open(QIODevice::ReadOnly));
                QByteArray text = own.readAll();
                // Turns each CR LF pair into a lone CR, so the file has CR-only line ends.
                if (content.endsWith("-CR")) text.replace("\r\n", "\r");
                content.replace(content.indexOf("SETTINGS"), content.size() - content.indexOf("SETTINGS"),
                                text);
            }
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Started directly rather than through yesilkart because the settings path here lies in
        // this test's own folder.
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE), {QStringLiteral("--settings"), path, QStringLiteral("setting"),
                                                QStringLiteral("get"), QStringLiteral("kayit_limiti")});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), code);
        // For rows that succeed says is empty, and any error text contains it, so only the exit
        // code and the checks below count there.
        QVERIFY2(err.contains(QString(says).replace(QStringLiteral("PATH"), path)), qPrintable(err));
        // No row may produce the unknown-protocol message, whether the file is damaged or carries
        // a byte-order mark or CR-only line ends.
        QVERIFY2(!err.contains(QStringLiteral("Bilinmeyen veritabanı protokolü")), qPrintable(err));
        // A successful run prints the value of kayit_limiti, which must not be empty.
        if (code == 0) QVERIFY(!QString::fromUtf8(p.readAllStandardOutput()).trimmed().isEmpty());
    }

    // "db init" on a server with binary logging, for an account without SUPER: everything but
    // the triggers is made, and the message names the right and the setting; until they are
    // there every run of the tool says so; with the setting on, a second init makes them.
    void initUnderBinaryLogging() {
        // The test starts a server of its own in serverDir, with binary logging on, so the shared
        // test server is not changed by the global setting below.
        QTemporaryDir serverDir, folder;
        auto localdb = [&](const QStringList& args) {
            QProcess p;
            // Output and errors are merged so a failing localdb.sh call leaves all its output in
            // the warning.
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(KTN_SOURCE_DIR "/tools/localdb.sh"),
                    QStringList{QStringLiteral("--dir"), serverDir.path()} + args);
            p.waitForFinished(180000);
            const QByteArray out = p.readAll();
            if (p.exitCode() != 0) qWarning("localdb.sh: %s", out.constData());
            return p.exitCode() == 0;
        };
        QVERIFY(localdb({QStringLiteral("start"), QStringLiteral("--log-bin")}));
        // The guard stops the server however the test ends, including when a QVERIFY returns
        // early.
        auto stop = qScopeGuard([&] { localdb({QStringLiteral("stop")}); });
        // katip gets every right on yk_binlog alone, and so no SUPER right, with an empty password
        // that matches the empty PASSWORD line below.
        QVERIFY(localdb({QStringLiteral("sql"), QStringLiteral("-e"),
                         QStringLiteral("CREATE USER katip@'127.0.0.1' IDENTIFIED BY ''; GRANT ALL ON "
                                        "yk_binlog.* TO katip@'127.0.0.1';")}));
        QFile port(serverDir.filePath(QStringLiteral("port")));
        QVERIFY(port.open(QIODevice::ReadOnly));
        QDir(folder.path()).mkpath(QStringLiteral("Ayarlar"));
        const QString settings = folder.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI"));
        QFile f(settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The port is the one localdb.sh wrote into serverDir for the server it started.
        f.write("[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=" + port.readAll().trimmed() +
                "\r\nDB_NAME=yk_binlog\r\nUSERNAME=katip\r\nPASSWORD=\r\nDB_TYPE=mysql-5\r\n");
        f.close();
        // Like yesilkart, but with this test's own settings file and no input.
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral(YESILKART_EXE),
                    QStringList{QStringLiteral("--settings"), settings} + args);
            p.waitForFinished(60000);
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };

        // Init exits with 1 although the tables were made; the error names the SUPER right, the
        // setting that would do instead, and binary logging.
        Run r = run({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("Oluşturulan tablolar")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("SUPER")) &&
                     r.err.contains(QStringLiteral("log_bin_trust_function_creators = 1")) &&
                     r.err.contains(QStringLiteral("binary log")),
                 qPrintable(r.err));
        // While the triggers are missing, other commands still succeed but warn about them and
        // name the insert trigger.
        r = run({QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("TANIM_IL_BILGISI")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("tetikleyiciler eksik")) &&
                     r.err.contains(QStringLiteral("yesil_kart_gecmis_ekleme")),
                 qPrintable(r.err));

        QVERIFY(localdb({QStringLiteral("sql"), QStringLiteral("-e"),
                         QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 1")}));
        // Once log_bin_trust_function_creators is on, a second init makes the triggers, and later
        // runs print no warning.
        r = run({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("tetikleyicileri oluşturuldu")), qPrintable(r.out));
        r = run({QStringLiteral("setting"), QStringLiteral("get"), QStringLiteral("TANIM_IL_BILGISI")});
        QCOMPARE(r.err, QString());
    }

    // One row per login name, also when eight processes add the same one at once; a name longer
    // than the column is compared as it is stored.
    void oneLoginPerName() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        std::vector<std::unique_ptr<QProcess>> racers;
        // All eight processes are started before any is waited for, so their inserts of the same
        // name can overlap.
        for (int i = 0; i < 8; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(YESILKART_EXE),
                     {QStringLiteral("--settings"), m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"),
                      QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("racer")});
            // Closing the write channel ends the password input, so each process can go on.
            p->write("parola\n");
            p->closeWriteChannel();
            racers.push_back(std::move(p));
        }
        int added = 0;
        for (auto& p : racers) {
            QVERIFY(p->waitForFinished(60000));
            const QString err = QString::fromUtf8(p->readAllStandardError());
            // Exactly one process may succeed; every other one must fail with exactly the "name
            // already exists" message.
            if (p->exitCode() == 0)
                ++added;
            else
                QCOMPARE(err, QStringLiteral("Bu kullanıcı adı zaten var.\n"));
        }
        QCOMPARE(added, 1);
        ktn::db::DbConnection c;
        c.setParams(db.params());
        c.connect();
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from opduser where loginname = 'racer'")),
                 QStringLiteral("1"));

        // Both names are 251 characters long and differ only in the last one; the second being
        // refused with exit 1 shows that the names are compared as the shorter column stores them,
        // and only one row starting with "uuu" remains.
        const QString longName = QString(250, QLatin1Char('u'));
        for (const QString& extra : {QStringLiteral("1"), QStringLiteral("2")}) {
            QProcess p;
            p.start(QStringLiteral(YESILKART_EXE),
                    {QStringLiteral("--settings"), m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"),
                     QStringLiteral("user"), QStringLiteral("add"), longName + extra});
            p.write("parola\n");
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), extra == QLatin1String("1") ? 0 : 1);
        }
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from opduser where loginname like 'uuu%'")),
                 QStringLiteral("1"));
    }

    // An older database gets the unique index from db init, unless a name is there twice: then
    // the names are given and the index waits for the administrator.
    void initMakesLoginNamesUnique() {
        TestDatabase db;
        db.writeSettingsFile(m_dir.path());
        ktn::db::DbConnection c;
        c.setParams(db.params());
        c.connect();
        // Swapping the unique index for a plain one makes the table look like an older database,
        // so the duplicate "ayse" rows can be inserted.
        c.execute(QStringLiteral("ALTER TABLE opduser DROP INDEX ux_opduser_loginname, "
                                 "ADD KEY ix_opduser_loginname (loginname)"));
        c.execute(QStringLiteral("INSERT INTO opduser (loginname) VALUES ('ayse'), ('ayse'), ('ali')"));
        // Init still succeeds but lists each duplicated name in its error output and leaves the
        // unique index unmade.
        Run r = yesilkart({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("birden çok kayıt var: ayse\n")), qPrintable(r.err));
        // Counts the index entries on loginname that enforce uniqueness: 0 before the index is
        // made, 1 after.
        const QString uniqueIndexes = QStringLiteral(
            "select count(*) from information_schema.statistics where table_schema = database() and "
            "table_name = 'opduser' and column_name = 'loginname' and non_unique = 0");
        QCOMPARE(c.scalar(uniqueIndexes), QStringLiteral("0"));

        // Removes the newer of the two "ayse" rows, the one with the higher id, leaving each name
        // once.
        c.execute(QStringLiteral("DELETE FROM opduser WHERE loginname = 'ayse' ORDER BY id DESC LIMIT 1"));
        // With no duplicates left, init makes the unique index, says so, and writes nothing to the
        // error output.
        r = yesilkart({QStringLiteral("db"), QStringLiteral("init")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Kullanıcı adları tekil yapıldı")), qPrintable(r.out));
        QCOMPARE(c.scalar(uniqueIndexes), QStringLiteral("1"));
        QVERIFY(r.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliDb)
#include "test_cli_db.moc"
