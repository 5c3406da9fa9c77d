// The command-line mode for scheduled runs: what it accepts, what it prints and how it ends.
#include "backup/BackupCommandLine.h"
#include "backup/BackupSteps.h"
#include "ini/ProfileFile.h"

#include "TestFiles.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QtTest>

using namespace ktn::backup;

using ktn::test::readFile;
using ktn::test::writeFile;

namespace {

// Result of one run. exitCode stays -1 when the program never started, since run() then returns an
// empty Run; -2 marks an exit that was not normal, such as a crash or an unhandled signal. out
// holds the non-empty lines of standard output.
struct Run {
    int exitCode = -1;
    QStringList out;
    QString err;
};

} // namespace

// Each test function gets a fresh log, because init() deletes it first. The tests run the backup
// executable as a separate process, except restores, which call runCommandLine in this process
// with a login check that accepts the administrator.
class TestBackupCli : public QObject {
    Q_OBJECT

private:
    // Holds the database folder, the two service scripts, the settings file, the backup folder and
    // the log. All of it is removed when the test object is destroyed.
    QTemporaryDir m_tmp;
    QString m_db, m_settings, m_backups, m_log;

    // terminateWhen: the program gets SIGTERM as soon as this holds.
    Run run(const QStringList& args, const std::function<bool()>& terminateWhen = {}) {
        QProcess p;
        p.start(QStringLiteral(YEDEKLEME_EXE), args);
        // Returns exitCode -1 and no output, so every comparison in the caller fails.
        if (!p.waitForStarted()) return {};
        p.closeWriteChannel(); // nothing on standard input (a restore's password)
        if (terminateWhen) {
            // qWaitFor keeps processing events and polling the condition for up to 30 s. If the
            // condition never holds, the program is terminated anyway and the run goes on.
            if (!QTest::qWaitFor(terminateWhen, 30000)) qWarning("the moment to terminate never came");
            p.terminate();
        }
        // Output is read even if this wait times out; the exit code is then whatever QProcess
        // reports at that point.
        p.waitForFinished(60000);
        Run r;
        // A process killed by the signal counts as a crash and gives -2. A program that catches
        // SIGTERM and exits on its own keeps its real exit code.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out =
            QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // A restore in this process, the administrator's login accepted (the check against a users
    // table is tested in test_restore_right).
    Run restore(const QStringList& args) {
        QString out, err;
        QTextStream o(&out), e(&err);
        // The settings come first and the user last, so a caller's own --user or --target lands
        // between them.
        const CommandLine c =
            parseCommandLine(QStringList{QStringLiteral("--settings"), m_settings} + args +
                             QStringList{QStringLiteral("--user"), QStringLiteral("yonetici")});
        // The check hands back an empty string for the user yonetici and a non-empty one for
        // anyone else.
        const int rc = runCommandLine(c, m_tmp.path(), o, e, [](const QString&, const QString& user) {
            return user == QLatin1String("yonetici") ? QString() : QStringLiteral("ret");
        });
        // The streams buffer their text, so without these flushes out and err could still be empty
        // when they are split.
        o.flush();
        e.flush();
        return {rc, out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), err};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_db = m_tmp.filePath(QStringLiteral("data/kestane"));
        m_backups = m_tmp.filePath(QStringLiteral("yedek yeri"));
        m_log = m_tmp.filePath(QStringLiteral("servis.log"));
        // The backup folder must already exist; the "missing backup folder" row shows that a
        // backup to an absent folder fails with exit code 1.
        QDir().mkpath(m_backups);
        writeFile(m_db + QStringLiteral("/db.opt"), "default-character-set=latin5\n");
        // A nested folder and a non-ASCII file name of 100000 bytes check that subfolders and such
        // names survive the round trip.
        writeFile(m_db + QStringLiteral("/alt/yeşil_kart.ibd"), QByteArray(100000, 'y'));
        // The stop script appends "stop" to the log, then sleeps for as many seconds as its first
        // argument. SERVIS_DURDUR passes 0 here and 2 in terminatedBackupStartsTheServer.
        writeFile(m_tmp.filePath(QStringLiteral("durdur.sh")),
                  QStringLiteral("#!/bin/sh\necho stop >> '%1'\nsleep \"$1\"\n").arg(m_log).toUtf8());
        writeFile(m_tmp.filePath(QStringLiteral("başlat.sh")),
                  QStringLiteral("#!/bin/sh\necho start >> '%1'\n").arg(m_log).toUtf8());
        m_settings = m_tmp.filePath(QStringLiteral("ayarlar.ini"));
        ktn::ini::ProfileFile file(m_settings);
        const QString section = QStringLiteral("SECURITY");
        // DB_YOLU with its trailing slash, followed by DB_NAME, names the same folder as m_db.
        file.writeString(section, QStringLiteral("DB_YOLU"),
                         m_tmp.filePath(QStringLiteral("data")) + QLatin1Char('/'));
        file.writeString(section, QStringLiteral("DB_NAME"), QStringLiteral("kestane"));
        file.writeString(section, QStringLiteral("SERVIS_DURDUR"),
                         QStringLiteral("sh \"%1\" 0").arg(m_tmp.filePath(QStringLiteral("durdur.sh"))));
        file.writeString(section, QStringLiteral("SERVIS_BASLAT"),
                         QStringLiteral("sh \"%1\"").arg(m_tmp.filePath(QStringLiteral("başlat.sh"))));
        file.writeString(section, QStringLiteral("DB_SERVER"), QStringLiteral("127.0.0.1"));
        // The administrator check of the executable relies on this server and port. The
        // "administrator not verified" row expects the users table to be unreachable there.
        file.writeString(section, QStringLiteral("DB_PORT"), QStringLiteral("1"));
    }

    // init runs before every test function and every data row, so each log holds only that run's
    // "stop" and "start" lines.
    void init() { QFile::remove(m_log); }

    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("value"); // to, or archive|target
        // For error rows, mode and value are never compared because parse() returns before
        // reaching them.
        QTest::addColumn<bool>("error");
        using M = CommandLine::Mode;
        QTest::newRow("window") << QStringList{} << int(M::Window) << "" << false;
        QTest::newRow("window with settings")
            << QStringList{"--settings", "a.ini"} << int(M::Window) << "" << false;
        QTest::newRow("backup") << QStringList{"backup"} << int(M::Backup) << "" << false;
        QTest::newRow("backup to") << QStringList{"--settings", "a.ini", "backup", "--to", "/y"}
                                   << int(M::Backup) << "/y" << false;
        QTest::newRow("restore") << QStringList{"restore",  "a.zip", "--user",        "yonetici",
                                                "--target", "/t",    "--no-overwrite"}
                                 << int(M::Restore) << "a.zip|/t" << false;
        QTest::newRow("restore without an administrator's login")
            << QStringList{"restore", "a.zip", "--target", "/t"} << int(M::Restore) << "" << true;
        QTest::newRow("restore without archive") << QStringList{"restore"} << int(M::Restore) << "" << true;
        QTest::newRow("backup with archive")
            << QStringList{"backup", "a.zip"} << int(M::Backup) << "" << true;
        QTest::newRow("unknown command") << QStringList{"yedekle"} << int(M::Window) << "" << true;
        QTest::newRow("unknown option") << QStringList{"backup", "--hizli"} << int(M::Window) << "" << true;
        QTest::newRow("option without value")
            << QStringList{"backup", "--to"} << int(M::Window) << "" << true;
    }
    void parse() {
        QFETCH(QStringList, args);
        QFETCH(int, mode);
        QFETCH(QString, value);
        QFETCH(bool, error);
        const CommandLine c = parseCommandLine(args);
        // A non-empty error string is how parseCommandLine reports a command line it rejects.
        QCOMPARE(!c.error.isEmpty(), error);
        if (error) return;
        QCOMPARE(int(c.mode), mode);
        if (c.mode == CommandLine::Mode::Backup) QCOMPARE(c.to, value);
        if (c.mode == CommandLine::Mode::Restore) QCOMPARE(c.archive + QLatin1Char('|') + c.target, value);
    }

    // A backup, then restores with and without overwriting, as a scheduled task runs them.
    void backupAndRestore() {
        const Run backup = run({QStringLiteral("--settings"), m_settings, QStringLiteral("backup"),
                                QStringLiteral("--to"), m_backups});
        QCOMPARE(backup.exitCode, 0);
        // Exactly four lines of text are expected: the three step lines and the archive line.
        QCOMPARE(backup.out.size(), 4);
        QCOMPARE(backup.out.at(0), kStep1);
        QCOMPARE(backup.out.at(1), kStep2); // with its trailing blank
        QVERIFY(backup.out.at(2).startsWith(
            QStringLiteral("Adım 3: Yedekleme işlem süreçleri  başarıyla tamamlandı.")));
        QVERIFY(backup.out.at(3).endsWith(QStringLiteral(".zip dosyası olarak yedeklenmiştir.")));
        // The server was stopped once and started again once, in that order.
        QCOMPARE(readFile(m_log), QByteArray("stop\nstart\n"));
        const QStringList archives = QDir(m_backups).entryList(QDir::Files);
        QCOMPARE(archives.size(), 1);
        QVERIFY(backup.out.at(3).contains(archives.first()));
        const QString archive = m_backups + QLatin1Char('/') + archives.first();

        // Changing db.opt and deleting the data file makes each restore's effect visible.
        writeFile(m_db + QStringLiteral("/db.opt"), "değişti");
        QFile::remove(m_db + QStringLiteral("/alt/yeşil_kart.ibd"));
        // With --no-overwrite, the changed db.opt stays as it is while the missing file comes back
        // from the archive.
        const Run keep = restore({QStringLiteral("restore"), archive, QStringLiteral("--no-overwrite")});
        QCOMPARE(keep.exitCode, 0);
        QCOMPARE(keep.out, QStringList{kRestoreDone});
        QCOMPARE(readFile(m_db + QStringLiteral("/db.opt")), QByteArray("değişti"));
        QCOMPARE(readFile(m_db + QStringLiteral("/alt/yeşil_kart.ibd")), QByteArray(100000, 'y'));

        // A target that does not yet exist, with a space and non-ASCII letters in its name, is
        // created and filled.
        const QString elsewhere = m_tmp.filePath(QStringLiteral("başka yer"));
        const Run other =
            restore({QStringLiteral("restore"), archive, QStringLiteral("--target"), elsewhere});
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(readFile(elsewhere + QStringLiteral("/db.opt")),
                 QByteArray("default-character-set=latin5\n"));

        // Without --no-overwrite, db.opt goes back to its archived content.
        const Run overwrite = restore({QStringLiteral("restore"), archive});
        QCOMPARE(overwrite.exitCode, 0);
        QCOMPARE(readFile(m_db + QStringLiteral("/db.opt")), QByteArray("default-character-set=latin5\n"));

        const Run missing = restore({QStringLiteral("restore"), QStringLiteral("/yok/yedek.zip")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains(QStringLiteral("bulunamadı")), qPrintable(missing.err));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("missing backup folder")
            << QStringList{"backup", "--to", "/yok/yedek"} << 1 << "Yedekleme klasörü bulunamadı";
        // The users table of the settings' database cannot be reached: no restore, nothing stopped.
        QTest::newRow("administrator not verified")
            << QStringList{"restore", "/yok/yedek.zip", "--user", "yonetici"} << 1
            << "Yönetici girişi denetlenemedi";
        // A bare "restore" is a command-line error: it exits with 2 and prints the usage text.
        QTest::newRow("wrong command line") << QStringList{"restore"} << 2 << "Kullanım";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        const Run r = run(QStringList{QStringLiteral("--settings"), m_settings} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("başarıyla")));
        QVERIFY(r.out.isEmpty());
        // No "stop" in the log means the server was never stopped before the failure.
        QVERIFY(!readFile(m_log).contains("stop"));
    }

    // A settings file that cannot be read is named; nothing is backed up from made-up folders.
    void unreadableSettingsFile() {
        // This folder is expected not to exist, so the settings file cannot be read.
        const QString missing = QStringLiteral("/yok/Ayarlar/KTN-WIN32.INI");
        const Run r = run(QStringList{QStringLiteral("--settings"), missing, QStringLiteral("backup")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Ayarlar dosyası bulunamadı: ") + missing), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    // A scheduled backup ended by a signal (while the server is being stopped) stops cleanly: no
    // archive, the server started again.
    void terminatedBackupStartsTheServer() {
        // The stop command is swapped for one that sleeps 2 seconds, so the signal arrives while
        // the server is being stopped.
        ktn::ini::ProfileFile file(m_settings);
        const QString slowStop =
            QStringLiteral("sh \"%1\" 2").arg(m_tmp.filePath(QStringLiteral("durdur.sh")));
        const QString fastStop =
            file.readString(QStringLiteral("SECURITY"), QStringLiteral("SERVIS_DURDUR"), {});
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("SERVIS_DURDUR"), slowStop);
        const QString folder = m_tmp.filePath(QStringLiteral("iptal"));
        QDir().mkpath(folder);
        const Run r = run({QStringLiteral("--settings"), m_settings, QStringLiteral("backup"),
                           QStringLiteral("--to"), folder},
                          [&] { return readFile(m_log) == "stop\n"; });
        // The fast stop command is put back before any comparison. A failing QCOMPARE returns at
        // once and would otherwise leave the slow command for later tests.
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("SERVIS_DURDUR"), fastStop);
        // Exit code 1, not -2, shows that the program caught SIGTERM and ended normally.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out.last(), kBackupCancelled);
        QCOMPARE(readFile(m_log), QByteArray("stop\nstart\n"));
        // Hidden files are listed too, so a half-written hidden archive would also make this fail.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
};

// The test runs on a QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestBackupCli)
#include "test_backup_cli.moc"
