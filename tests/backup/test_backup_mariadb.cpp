// End to end against a MariaDB server of the test's own (tools/localdb.sh in a temporary
// folder, stopped and started by the backup through the settings file's service commands):
// back up the database folder, change a row, restore, and find the old row again.
#include "backup/BackupSteps.h"
#include "ini/ProfileFile.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn::backup;

// Test fixture for one real server run: initTestCase starts the server, creates the database and
// writes the settings file, and backupChangeRestore relies on all of it. Every path it uses
// (server folder, Ayarlar, Yedekler) lies inside m_tmp.
class TestBackupMariaDb : public QObject {
    Q_OBJECT

private:
    // The temporary folder and everything in it is deleted with the test object, so
    // cleanupTestCase stops the server before that happens.
    QTemporaryDir m_tmp;
    QString m_server, m_settings;

    // KTN_SOURCE_DIR is a string macro from the build, joined to the literal at compile time.
    QString script() const { return QStringLiteral(KTN_SOURCE_DIR "/tools/localdb.sh"); }

    // Success needs all three: the script finished within 180 s, it was not killed, and it exited
    // with 0. On failure the command and the script's combined output go to the test log, and the
    // method returns false.
    bool localdb(const QString& command) {
        QProcess p;
        // Merging the channels lets the readAll below show both stdout and stderr when the script
        // fails.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(script(), {QStringLiteral("--dir"), m_server, command});
        const bool ok =
            p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) qWarning("localdb.sh %s: %s", qPrintable(command), p.readAll().constData());
        return ok;
    }

    // Runs statements with the mariadb client over the server's socket; returns the output.
    QString sql(const QString& statements) {
        QProcess p;
        // -N drops column headers and -B gives tab-separated batch output, so a one-column SELECT
        // comes back as one value per line. utf8mb4 on the client keeps the Turkish letters intact
        // even though the database itself is latin5.
        p.start(QStringLiteral("mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("--socket=%1/mysqld.sock").arg(m_server),
                 QStringLiteral("-uroot"), QStringLiteral("--default-character-set=utf8mb4"),
                 QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"), statements});
        // On a timeout or a non-zero exit this returns the marker "<hata>". No expected value in
        // these tests matches it, so the calling QCOMPARE fails and prints it.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("mariadb: %s", p.readAllStandardError().constData());
            return QStringLiteral("<hata>");
        }
        // trimmed() removes the final newline, so two rows compare as "Ayşe Çınar\nÖmer Işık".
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The port changes at every start of the server; the settings follow it.
    BackupSettings settings() {
        // The script writes the current port to <server>/port. The file's content is copied into
        // DB_PORT before the settings are read, so settings() must be called again after each
        // restart of the server.
        QFile portFile(m_server + QStringLiteral("/port"));
        portFile.open(QIODevice::ReadOnly);
        ktn::ini::ProfileFile file(m_settings);
        file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_PORT"),
                         QString::fromLatin1(portFile.readAll().trimmed()));
        // The second argument is the base folder. As the steps test shows, the backup location
        // comes out as its Yedekler/ subfolder, which initTestCase creates.
        return readBackupSettings(m_settings, m_tmp.path() + QLatin1Char('/'));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_server = m_tmp.filePath(QStringLiteral("sunucu"));
        QVERIFY(localdb(QStringLiteral("start")));
        // Statements without a SELECT print nothing, so an empty result means success and a
        // failure shows up as "<hata>".
        QCOMPARE(sql(QStringLiteral(
                     "CREATE DATABASE kestane CHARACTER SET latin5;"
                     "CREATE TABLE kestane.yesil_kart (id INT PRIMARY KEY, sbAdi VARCHAR(50) NOT NULL)"
                     " ENGINE=InnoDB;"
                     "INSERT INTO kestane.yesil_kart VALUES (1, 'Ayşe Çınar'), (2, 'Ömer Işık');")),
                 QString());

        m_settings = m_tmp.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI"));
        QDir().mkpath(m_tmp.filePath(QStringLiteral("Ayarlar")));
        QDir().mkpath(m_tmp.filePath(QStringLiteral("Yedekler")));
        ktn::ini::ProfileFile file(m_settings);
        const QString section = QStringLiteral("SECURITY");
        // DB_YOLU is the data folder with a trailing slash. Together with DB_NAME it gives the
        // database folder <server>/data/kestane.
        file.writeString(section, QStringLiteral("DB_YOLU"), m_server + QStringLiteral("/data/"));
        file.writeString(section, QStringLiteral("DB_NAME"), QStringLiteral("kestane"));
        file.writeString(section, QStringLiteral("DB_SERVER"), QStringLiteral("127.0.0.1"));
        // The stop and start commands call the same script on the same folder, so the backup
        // itself stops and restarts the real server.
        file.writeString(section, QStringLiteral("SERVIS_DURDUR"),
                         QStringLiteral("%1 --dir %2 stop").arg(script(), m_server));
        file.writeString(section, QStringLiteral("SERVIS_BASLAT"),
                         QStringLiteral("%1 --dir %2 start").arg(script(), m_server));
    }

    // Runs even when a test fails, so the server is not left running. The result is ignored.
    void cleanupTestCase() { localdb(QStringLiteral("stop")); }

    void backupChangeRestore() {
        BackupSettings s = settings();
        ServiceControl backupService(s.commands, s.server);
        QVERIFY(backupService.serverAnswers());
        BackupRequest request;
        request.databaseFolder = s.databaseFolder;
        request.backupLocation = s.backupLocation;
        const BackupResult backup = runBackup(request, backupService);
        QCOMPARE(backup.outcome, ktn::zip::Outcome::Done);
        QVERIFY2(backup.serviceWarning.isEmpty(), qPrintable(backup.serviceWarning));
        QStringList names;
        for (const ktn::zip::MemberInfo& m : backup.listing)
            names << m.fileName;
        // On failure the message lists every member name that was found.
        QVERIFY2(names.contains(QStringLiteral("yesil_kart.ibd")), qPrintable(names.join(QLatin1Char(' '))));

        // the server runs again after the backup
        QCOMPARE(sql(QStringLiteral("UPDATE kestane.yesil_kart SET sbAdi = 'Fatma Güneş' WHERE id = 1;"
                                    "DELETE FROM kestane.yesil_kart WHERE id = 2;"
                                    "SELECT sbAdi FROM kestane.yesil_kart ORDER BY id;")),
                 QStringLiteral("Fatma Güneş"));

        // The backup restarted the server, which may now be on a different port, so the settings
        // are read again.
        s = settings();
        ServiceControl restoreService(s.commands, s.server);
        RestoreRequest restore;
        restore.archivePath = backup.archivePath;
        restore.targetFolder = s.databaseFolder;
        const RestoreResult restored = runRestore(restore, restoreService);
        QCOMPARE(restored.message, kRestoreDone);
        QVERIFY2(restored.serviceWarning.isEmpty(), qPrintable(restored.serviceWarning));
        QCOMPARE(sql(QStringLiteral("SELECT sbAdi FROM kestane.yesil_kart ORDER BY id;")),
                 QStringLiteral("Ayşe Çınar\nÖmer Işık"));
        // CHECK TABLE prints table, operation, message type and message text separated by tabs;
        // the last field must be "OK".
        QCOMPARE(sql(QStringLiteral("CHECK TABLE kestane.yesil_kart;")).section(QLatin1Char('\t'), -1),
                 QStringLiteral("OK"));
    }
};

// Runs the tests under a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestBackupMariaDb)
#include "test_backup_mariadb.moc"
