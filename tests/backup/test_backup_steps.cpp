// The backup and the restore with the server stopped and started around them: the order of the
// service commands, waiting for the server to go, and what errors and cancels leave behind.
// The "service" is the test's own: two scripts and a loopback listener that goes away a little
// after the stop script has finished, as a server does that still writes its files.
#include "backup/BackupSteps.h"
#include "ini/ProfileFile.h"

#include "TestFiles.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <QtTest>
#include <atomic>
#include <zip.h>

using namespace ktn::backup;

using ktn::test::readFile;
using ktn::test::writeFile;

namespace {

// SkipEmptyParts drops the empty item after the final newline, so each logged call is exactly one
// entry.
QStringList readLines(const QString& path) {
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The same seed gives the same bytes. Tests use this to find a slice of b.ibd inside an archive
// and to compare a restored b.ibd with its original.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Maps each path relative to root to "<dir>" or to "<sha1 hex> <mtime in seconds>", so two
// snapshots differ on any change in content, modification time or entries. Hidden entries are
// included, so staging folders and run marks would show up.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> s;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        s.insert(QDir(root).relativeFilePath(path),
                 info.isDir() ? QByteArray("<dir>")
                              : QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex() +
                                    ' ' + QByteArray::number(info.lastModified().toSecsSinceEpoch()));
    }
    return s;
}

// Only plain files, hidden ones included, so a left-over temporary archive in the backup folder
// would be caught.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Listens on a loopback port until flagFile appears; then waits delayMs, writes lastFile (when
// given) and stops listening. Without a flag file it listens until the test ends.
class FakeServer : public QThread {
public:
    FakeServer(QString flagFile, QString lastFile, int delayMs)
        : m_flag(std::move(flagFile)), m_last(std::move(lastFile)), m_delay(delayMs) {}
    // m_quit ends the run loop within about one 20 ms poll, and wait() keeps the members alive
    // until the thread has returned.
    ~FakeServer() override {
        m_quit = true;
        wait();
    }
    // Blocks until run() has bound a port. Listening on port 0 lets the system pick a free one,
    // which is why the port is only known inside the thread.
    quint16 listen() {
        start();
        m_ready.acquire();
        return m_port;
    }

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        // Each accepted connection is deleted at once; accepting it is enough for a connect to the
        // port to succeed.
        while (!m_quit) {
            server.waitForNewConnection(20);
            while (QTcpSocket* s = server.nextPendingConnection())
                delete s;
            // The stop script touches the flag only after "stop-end", so the delay starts after
            // the stop command has finished. The late file then shows whether the backup waited
            // for the port to close before reading the folder.
            if (!m_flag.isEmpty() && QFile::exists(m_flag)) {
                msleep(m_delay);
                if (!m_last.isEmpty()) {
                    QFile f(m_last);
                    if (f.open(QIODevice::WriteOnly)) f.write("sunucunun son yazdığı");
                }
                server.close();
                return;
            }
        }
    }

private:
    QString m_flag;
    QString m_last;
    int m_delay;
    quint16 m_port = 0;
    QSemaphore m_ready;
    // Atomic because the destructor sets it on the main thread while run() reads it on the server
    // thread.
    std::atomic<bool> m_quit{false};
};

// Keeps the full messages for comparison and appends their first six characters ("Adım 1",
// "Yarıda") to the log the scripts write. The order of steps and service commands can then be
// checked together.
class StepLog : public StepReporter {
public:
    explicit StepLog(QString log) : m_log(std::move(log)) {}
    void step(const QString& message) override {
        messages.append(message);
        QFile f(m_log);
        if (f.open(QIODevice::Append)) f.write(message.left(6).toUtf8() + '\n');
    }
    QStringList messages;

private:
    QString m_log;
};

// Cancels, or deletes a file, when a given member comes up.
class Progress : public ktn::zip::ArchiveProgress {
public:
    // Once the named member comes up, cancelRequested returns true for the rest of the run.
    QString cancelAt;
    QString deleteAt;
    // Deleted when the member named in deleteAt comes up, so the file vanishes while the archive
    // is being written.
    QString fileToDelete;
    void overall(Phase, double) override {}
    void file(const QString& name, double) override {
        if (name == cancelAt) m_cancel = true;
        if (name == deleteAt) QFile::remove(fileToDelete);
    }
    bool cancelRequested() override { return m_cancel; }

private:
    bool m_cancel = false;
};

} // namespace

// init and cleanup give every test function a fresh temporary folder with a filled database
// folder.
class TestBackupSteps : public QObject {
    Q_OBJECT

private:
    // A pointer so init can create a new folder before each test and cleanup can delete it after.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root, m_db, m_backups, m_log, m_flag;

    QString at(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    // Scripts that log their calls; the stop script takes stopSeconds, writes a last file into the
    // database folder when asked to, and then leaves the flag.
    ServiceCommands writeScripts(int stopSeconds, bool lastWrite = false) {
        // The folder name contains a blank, so the commands must be quoted to run at all.
        const QString folder = at(QStringLiteral("servis betikleri"));
        // The stop script logs stop-begin, sleeps, optionally writes son.txt into the database
        // folder, logs stop-end, then touches the flag. It exits with its first argument, which is
        // the 0 given in the returned command.
        writeFile(
            folder + QStringLiteral("/durdur.sh"),
            QStringLiteral("#!/bin/sh\necho stop-begin >> '%1'\nsleep %2\n%3"
                           "echo stop-end >> '%1'\ntouch '%4'\nexit \"$1\"\n")
                .arg(m_log)
                .arg(stopSeconds)
                .arg(lastWrite ? QStringLiteral("echo \"son satır\" > '%1/son.txt'\n").arg(m_db) : QString(),
                     m_flag)
                .toUtf8());
        writeFile(folder + QStringLiteral("/başlat.sh"),
                  QStringLiteral("#!/bin/sh\necho start >> '%1'\n").arg(m_log).toUtf8());
        // Owner-executable, so the commands can start the scripts directly.
        for (const char* name : {"/durdur.sh", "/başlat.sh"})
            QFile::setPermissions(folder + QString::fromUtf8(name),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // quoted paths with a blank, and an argument: split into a list, no shell in between
        return {QStringLiteral("\"%1/durdur.sh\" 0").arg(folder),
                QStringLiteral("\"%1/başlat.sh\"").arg(folder)};
    }

    // Four files, one of them with a non-ASCII name in a subfolder. b.ibd holds 300000 seeded
    // random bytes.
    void fillDatabase() {
        writeFile(m_db + QStringLiteral("/db.opt"), "default-character-set=latin5\n");
        writeFile(m_db + QStringLiteral("/a.frm"), QByteArray(3000, 'a'));
        writeFile(m_db + QStringLiteral("/b.ibd"), randomBytes(300000, 7));
        writeFile(m_db + QStringLiteral("/alt/yeşil_kart.ibd"), QByteArray(50000, 'y'));
    }

    // Returns only the archive path. steps, progress and clock are optional.
    QString backupOnce(ServiceControl& service, StepLog* steps = nullptr,
                       ktn::zip::ArchiveProgress* progress = nullptr, std::function<QDateTime()> clock = {}) {
        BackupRequest request;
        request.databaseFolder = m_db;
        request.backupLocation = m_backups;
        request.steps = steps;
        request.progress = progress;
        request.clock = std::move(clock);
        return runBackup(request, service).archivePath;
    }

private slots:
    void init() {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_root = m_tmp->path();
        m_db = at(QStringLiteral("data/kestane"));
        // The trailing slash lets expected archive paths be built as m_backups plus the file name.
        m_backups = at(QStringLiteral("Yedekler/"));
        m_log = at(QStringLiteral("servis.log"));
        // The flag file does not exist until the stop script has run.
        m_flag = at(QStringLiteral("durdu"));
        QDir().mkpath(m_backups);
        fillDatabase();
    }
    void cleanup() { m_tmp.reset(); }

    void settingsAreRead() {
        // Ayarlar/KTN-WIN32.INI under the root is the place defaultSettingsPath gives.
        const QString path = at(QStringLiteral("Ayarlar/KTN-WIN32.INI"));
        QDir().mkpath(at(QStringLiteral("Ayarlar")));
        {
            ktn::ini::ProfileFile file(path);
            // The folder is written with backslashes and a trailing backslash, and still reads
            // back as <root>/data/kestane.
            file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_YOLU"),
                             QDir::toNativeSeparators(at(QStringLiteral("data")))
                                     .replace(QLatin1Char('/'), QLatin1Char('\\')) +
                                 QLatin1Char('\\'));
            // The key is written in lower case, yet it is read back as the database name.
            file.writeString(QStringLiteral("SECURITY"), QStringLiteral("db_name"),
                             QStringLiteral("kestane"));
            file.writeString(QStringLiteral("SECURITY"), QStringLiteral("SERVIS_DURDUR"),
                             QStringLiteral("durdur --hemen"));
            file.writeString(QStringLiteral("SECURITY"), QStringLiteral("SERVIS_BASLAT"),
                             QStringLiteral("baslat"));
            file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_SERVER"),
                             QStringLiteral("127.0.0.1"));
            file.writeString(QStringLiteral("SECURITY"), QStringLiteral("DB_PORT"), QStringLiteral("3307"));
        }
        QCOMPARE(defaultSettingsPath(m_root + QLatin1Char('/')), path);
        const BackupSettings s = readBackupSettings(path, m_root + QLatin1Char('/'));
        QCOMPARE(s.databaseFolder, m_db);
        QCOMPARE(s.backupLocation, m_backups);
        QCOMPARE(s.commands.stop, QStringLiteral("durdur --hemen"));
        QCOMPARE(s.commands.start, QStringLiteral("baslat"));
        QCOMPARE(s.server.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.server.port, quint16(3307));

        // For a file that does not exist, the folder is empty, the host is localhost and the port
        // is 3306. The stop command depends on the platform.
        const BackupSettings none =
            readBackupSettings(at(QStringLiteral("yok.ini")), m_root + QLatin1Char('/'));
        QCOMPARE(none.databaseFolder, QString());
        QCOMPARE(none.server.host, QStringLiteral("localhost"));
        QCOMPARE(none.server.port, quint16(3306));
#ifndef Q_OS_WIN
        QCOMPARE(none.commands.stop, QString());
#else
        QCOMPARE(none.commands.stop, QStringLiteral("net stop MySQL"));
#endif
    }

    // The archive is read only after the stop command has ended and the server has gone; the
    // server is started after the last step message.
    void backupWaitsForTheServerAndStartsItAfter() {
        // The stop takes 2 s and writes son.txt. The fake server writes kapanış.log 1000 ms after
        // the flag appears, and both files must end up in the archive.
        const ServiceCommands commands = writeScripts(2, true);
        FakeServer server(m_flag, m_db + QStringLiteral("/kapanış.log"), 1000);
        ServiceControl service(commands, {QStringLiteral("127.0.0.1"), server.listen()});
        QVERIFY(service.serverAnswers());
        StepLog steps(m_log);
        BackupRequest request;
        request.databaseFolder = m_db;
        request.backupLocation = m_backups;
        request.steps = &steps;
        // A fixed clock makes the archive name predictable: 05032010080709.zip.
        request.clock = [] { return QDateTime(QDate(2010, 3, 5), QTime(8, 7, 9)); };
        const BackupResult result = runBackup(request, service);

        // The steps are reported only after the stop command has ended, and the start command runs
        // only after the last step.
        QCOMPARE(readLines(m_log), (QStringList{"stop-begin", "stop-end", "Adım 1", "Adım 2", "start"}));
        QCOMPARE(steps.messages, (QStringList{kStep1, kStep2}));
        QCOMPARE(result.outcome, ktn::zip::Outcome::Done);
        QCOMPARE(result.archivePath, m_backups + QStringLiteral("05032010080709.zip"));
        QCOMPARE(result.message, step3Message(result.stamp));
        QVERIFY(result.serviceWarning.isEmpty());
        QStringList names;
        for (const ktn::zip::MemberInfo& m : result.listing)
            names << m.path;
        // Top-level files come first by name, then the subfolder's file with its folder in the
        // path.
        QCOMPARE(names,
                 (QStringList{"a.frm", "b.ibd", "db.opt", "kapanış.log", "son.txt", "alt/yeşil_kart.ibd"}));
        // The fake server closed after the flag and the start script does not reopen it, so the
        // port no longer answers.
        QVERIFY(!service.serverAnswers());

        // the archive holds what the folder held after the server had gone
        const QString out = at(QStringLiteral("kontrol"));
        ktn::zip::extractArchive(result.archivePath, out);
        // Because snapshots include modification times, this also checks that extraction restores
        // the archived times.
        QCOMPARE(snapshot(out), snapshot(m_db));
    }

    void restoreWaitsForTheServerAndStartsItAfter() {
        const QString archive = at(QStringLiteral("yedek.zip"));
        ktn::zip::createArchive(archive, m_db);
        const QMap<QString, QByteArray> backedUp = snapshot(m_db);
        // After archiving, one file is changed, one removed and one added that the archive does
        // not hold.
        writeFile(m_db + QStringLiteral("/b.ibd"), "sonradan değişti");
        QFile::remove(m_db + QStringLiteral("/alt/yeşil_kart.ibd"));
        writeFile(m_db + QStringLiteral("/yeni_tablo.ibd"), "yedekte yok");

        const ServiceCommands commands = writeScripts(2, true);
        FakeServer server(m_flag, QString(), 1000);
        ServiceControl service(commands, {QStringLiteral("127.0.0.1"), server.listen()});
        RestoreRequest request;
        request.archivePath = archive;
        request.targetFolder = m_db + QLatin1Char('/'); // a trailing separator or none
        const RestoreResult result = runRestore(request, service);

        QCOMPARE(result.outcome, ktn::zip::Outcome::Done);
        QCOMPARE(result.message, kRestoreDone);
        // No step messages are logged, because request.steps is not set.
        QCOMPARE(readLines(m_log), (QStringList{"stop-begin", "stop-end", "start"}));
        // The files come back as archived. The file that is not in the archive stays, and son.txt,
        // written by the stop script during the run, is also kept.
        QMap<QString, QByteArray> expected = backedUp;
        expected.insert(QStringLiteral("son.txt"), snapshot(m_db).value(QStringLiteral("son.txt")));
        expected.insert(QStringLiteral("yeni_tablo.ibd"),
                        snapshot(m_db).value(QStringLiteral("yeni_tablo.ibd")));
        QCOMPARE(snapshot(m_db), expected);
        // nothing of the staging folder is left beside the target
        QCOMPARE(QDir(at(QStringLiteral("data")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kestane")});
    }

    void restoreIntoAMissingFolder() {
        const QString archive = at(QStringLiteral("yedek.zip"));
        ktn::zip::createArchive(archive, m_db);
        ServiceControl service({}, {QStringLiteral("127.0.0.1"), 1});
        RestoreRequest request;
        request.archivePath = archive;
        // Neither the target nor its parent folders exist; the restore creates them.
        request.targetFolder = at(QStringLiteral("yeni/veri/kestane"));
        QCOMPARE(runRestore(request, service).message, kRestoreDone);
        QCOMPARE(snapshot(request.targetFolder), snapshot(m_db));
    }

    // A backup or a restore killed half way (SIGKILL) left a server stopped, a restore's staging
    // folder with the files it had moved aside, and libzip's temporary archive. The next run puts
    // the moved files back, removes the rest, starts the server and says so, then does its work.
    void leftoversOfAKilledRun_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("next run a backup") << false;
        QTest::newRow("next run a restore") << true;
    }
    void leftoversOfAKilledRun() {
        QFETCH(bool, restore);
        const QString archive = at(QStringLiteral("yedek.zip"));
        ktn::zip::createArchive(archive, m_db);
        // The killed restore had put b.ibd in place (its old content aside) and had not yet
        // placed a.frm.
        const QString staging = at(QStringLiteral("data/.kestane.geri-donus-Ab12Cd"));
        writeFile(staging + QStringLiteral("/eski/b.ibd"), "eski b");
        writeFile(staging + QStringLiteral("/yeni/a.frm"), QByteArray(3000, 'a'));
        writeFile(m_db + QStringLiteral("/b.ibd"), "yeni b");
        // A temporary archive named like a backup plus a suffix, left in the backup folder.
        writeFile(m_backups + QStringLiteral("05032010080709.zip.Xy12Zt"), QByteArray(100000, 'z'));
        // The run mark sits beside the database folder, and its presence says a run had stopped
        // the server.
        writeFile(runMarkPath(m_db), "2010-03-05T08:07:09\n");
        QCOMPARE(runMarkPath(m_db), at(QStringLiteral("data/.kestane.sunucu-durduruldu")));

        const ServiceCommands commands = writeScripts(0);
        ServiceControl service(commands, {QStringLiteral("127.0.0.1"), 1});
        StepLog steps(m_log);
        // One file, b.ibd, is put back from the staging folder's eski part.
        QStringList expected{kFilesPutBack.arg(1)};
        if (restore) {
            RestoreRequest request;
            request.archivePath = archive;
            request.targetFolder = m_db;
            request.steps = &steps;
            QCOMPARE(runRestore(request, service).message, kRestoreDone);
            expected << kLeftoversRemoved.arg(QDir::toNativeSeparators(staging)) << kServerLeftStopped;
            // The restore then overwrites the put-back b.ibd with the archive's content.
            QCOMPARE(readFile(m_db + QStringLiteral("/b.ibd")), randomBytes(300000, 7));
            // the temporary archive is the backup's: a restore does not look in the backup folder
            QVERIFY(QFile::remove(m_backups + QStringLiteral("05032010080709.zip.Xy12Zt")));
        } else {
            // the put-back file is what the backup holds
            BackupRequest request;
            request.databaseFolder = m_db;
            request.backupLocation = m_backups;
            request.steps = &steps;
            const QString made = runBackup(request, service).archivePath;
            // Each left-over path is reported with native separators, one per line.
            expected << kLeftoversRemoved.arg(
                            QDir::toNativeSeparators(staging) + QLatin1Char('\n') +
                            QDir::toNativeSeparators(m_backups + QStringLiteral("05032010080709.zip.Xy12Zt")))
                     << kServerLeftStopped << kStep1 << kStep2;
            const QString out = at(QStringLiteral("kontrol"));
            ktn::zip::extractArchive(made, out);
            // The archive holds "eski b", so the put-back happened before the files were read.
            QCOMPARE(readFile(out + QStringLiteral("/b.ibd")), QByteArray("eski b"));
        }
        QCOMPARE(steps.messages, expected);
        // the server the killed run left stopped is started first
        const QStringList told{"start", "Yarıda", "Yarıda", "Yarıda", "stop-begin", "stop-end"};
        QCOMPARE(readLines(m_log),
                 told + (restore ? QStringList{"start"} : QStringList{"Adım 1", "Adım 2", "start"}));
        // Neither the staging folder nor the run mark is left beside the database folder.
        QCOMPARE(QDir(at(QStringLiteral("data")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kestane")});
        QCOMPARE(QDir(m_backups).entryList({QStringLiteral("*.zip.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void backupFailures_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("log");
        // A missing folder is found before the stop command, so nothing is logged.
        QTest::newRow("missing backup folder") << "no backup folder"
                                               << "Yedekleme klasörü bulunamadı" << QStringList{};
        QTest::newRow("missing database folder") << "no database folder"
                                                 << "veritabanı klasörü bulunamadı" << QStringList{};
        QTest::newRow("server keeps answering")
            << "server stays"
            << "hâlâ yanıt veriyor" << QStringList{"stop-begin", "stop-end", "start"};
        QTest::newRow("file cannot be read")
            << "file vanishes"
            << "b.ibd okunamadı" << QStringList{"stop-begin", "stop-end", "Adım 1", "start"};
    }
    void backupFailures() {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(QStringList, log);
        const ServiceCommands commands = writeScripts(0);
        // Without a flag file the fake server never stops listening.
        FakeServer server(fault == "server stays" ? QString() : m_flag, QString(), 0);
        ServiceControl service(commands, {QStringLiteral("127.0.0.1"), server.listen()}, {},
                               {10000, 1500, 100});
        StepLog steps(m_log);
        Progress progress;
        BackupRequest request;
        request.databaseFolder = fault == "no database folder" ? at(QStringLiteral("data/yok")) : m_db;
        request.backupLocation = fault == "no backup folder" ? at(QStringLiteral("YedeklerYok/")) : m_backups;
        request.steps = &steps;
        request.progress = &progress;
        // a.frm comes up before b.ibd, so b.ibd is deleted before it is read. The log then shows
        // "Adım 1" but no "Adım 2".
        progress.deleteAt = fault == "file vanishes" ? QStringLiteral("a.frm") : QString();
        progress.fileToDelete = m_db + QStringLiteral("/b.ibd");
        try {
            runBackup(request, service);
            QFAIL("no error");
        } catch (const BackupError& e) {
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        QCOMPARE(readLines(m_log), log);
        // A failed backup leaves no archive and no temporary file.
        QCOMPARE(filesIn(m_backups), QStringList{});
    }

    // A cancelled backup leaves no archive, starts the server and says so; the next one runs to its end.
    void cancelledBackupThenTheNextRuns() {
        const ServiceCommands commands = writeScripts(0);
        ServiceControl service(commands, {QStringLiteral("127.0.0.1"), 1});
        StepLog steps(m_log);
        Progress progress;
        // Cancelled after "Adım 1"; the start command still runs.
        progress.cancelAt = QStringLiteral("b.ibd");
        BackupRequest request;
        request.databaseFolder = m_db;
        request.backupLocation = m_backups;
        request.steps = &steps;
        request.progress = &progress;
        const BackupResult cancelled = runBackup(request, service);
        QCOMPARE(cancelled.outcome, ktn::zip::Outcome::Cancelled);
        QCOMPARE(cancelled.message, kBackupCancelled);
        QCOMPARE(steps.messages, QStringList{kStep1});
        QCOMPARE(readLines(m_log), (QStringList{"stop-begin", "stop-end", "Adım 1", "start"}));
        QCOMPARE(filesIn(m_backups), QStringList{});

        // A new Progress is needed because the first one keeps requesting the cancel.
        Progress quiet;
        request.progress = &quiet;
        const BackupResult done = runBackup(request, service);
        QCOMPARE(done.outcome, ktn::zip::Outcome::Done);
        QCOMPARE(filesIn(m_backups), QStringList{QFileInfo(done.archivePath).fileName()});
    }

    // Two backups within one second write the same name; the second replaces the first.
    void twoBackupsInOneSecond() {
        // Empty commands, so no script runs and nothing is logged.
        ServiceControl service({}, {QStringLiteral("127.0.0.1"), 1});
        const auto clock = [] { return QDateTime(QDate(2010, 3, 5), QTime(8, 7, 9)); };
        const QString first = backupOnce(service, nullptr, nullptr, clock);
        writeFile(m_db + QStringLiteral("/ikinci.txt"), "ikinci");
        const QString second = backupOnce(service, nullptr, nullptr, clock);
        QCOMPARE(second, first);
        QCOMPARE(filesIn(m_backups), QStringList{QStringLiteral("05032010080709.zip")});
        // The four original files plus ikinci.txt, so the archive is the second one.
        QCOMPARE(ktn::zip::listFiles(second).size(), 5);
    }

    // A failed or cancelled restore leaves the database folder as it was and starts the server.
    void failedRestoreLeavesTheFolderAsItWas_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        // False where the fault is found before the server is stopped: an unsafe member, a missing
        // archive, or a file that is not an archive.
        QTest::addColumn<bool>("serviceTouched");
        QTest::newRow("cancel") << "cancel" << kRestoreCancelled << true;
        QTest::newRow("damaged member") << "damaged"
                                        << "bozuk" << true;
        QTest::newRow("file where a folder belongs") << "conflict"
                                                     << "klasör oluşturulamadı" << true;
        QTest::newRow("unsafe member") << "unsafe"
                                       << "dışına" << false;
        QTest::newRow("missing archive") << "missing"
                                         << "bulunamadı" << false;
        QTest::newRow("not an archive") << "text"
                                        << "zip arşivi değil" << false;
    }
    void failedRestoreLeavesTheFolderAsItWas() {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(bool, serviceTouched);
        QString archive = at(QStringLiteral("yedek.zip"));
        ktn::zip::createArchive(archive, m_db);
        if (fault == "damaged") {
            QByteArray bytes = readFile(archive);
            // A 16-byte slice from the middle of b.ibd's random bytes must appear in the archive
            // as is. Flipping one bit in it damages that member.
            const qsizetype pos = bytes.indexOf(randomBytes(300000, 7).mid(150000, 16));
            QVERIFY(pos > 0);
            bytes[pos] = char(bytes[pos] ^ 0x01);
            writeFile(archive, bytes);
        } else if (fault == "unsafe") {
            int error = 0;
            // A hand-made archive with a harmless member and "../x", which would land outside the
            // target folder.
            zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
            QVERIFY(za);
            static const char data[] = "x";
            // The buffer is static and flagged not to be freed, so it stays valid until zip_close
            // writes it.
            zip_file_add(za, "a.frm", zip_source_buffer(za, data, 1, 0), 0);
            zip_file_add(za, "../x", zip_source_buffer(za, data, 1, 0), 0);
            QCOMPARE(zip_close(za), 0);
        } else if (fault == "missing") {
            archive = at(QStringLiteral("yok.zip"));
        } else if (fault == "text") {
            writeFile(archive, "zip değil");
        }
        // These changes come after the archive is made, so the folder differs from the archive
        // before the run.
        writeFile(m_db + QStringLiteral("/a.frm"), "değişti");
        writeFile(m_db + QStringLiteral("/yeni.txt"), "yedekte yok");
        if (fault == "conflict") {
            // Replacing the folder alt with a file makes it impossible to create alt for
            // alt/yeşil_kart.ibd.
            QDir(m_db + QStringLiteral("/alt")).removeRecursively();
            writeFile(m_db + QStringLiteral("/alt"), "klasör olması gereken yerde bir dosya");
        }
        const QMap<QString, QByteArray> before = snapshot(m_db);

        const ServiceCommands commands = writeScripts(0);
        ServiceControl service(commands, {QStringLiteral("127.0.0.1"), 1});
        Progress progress;
        progress.cancelAt = fault == "cancel" ? QStringLiteral("b.ibd") : QString();
        RestoreRequest request;
        request.archivePath = archive;
        request.targetFolder = m_db;
        request.progress = &progress;
        // A cancel must return a Cancelled result, and every other fault must throw.
        try {
            const RestoreResult result = runRestore(request, service);
            QCOMPARE(result.outcome, ktn::zip::Outcome::Cancelled);
            QCOMPARE(result.message, text);
        } catch (const BackupError& e) {
            QVERIFY2(fault != "cancel", qPrintable(e.message()));
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        // The whole folder, modification times included, is exactly as it was before the run.
        QCOMPARE(snapshot(m_db), before);
        const QStringList expectedLog =
            serviceTouched ? QStringList{"stop-begin", "stop-end", "start"} : QStringList{};
        QCOMPARE(readLines(m_log), expectedLog);
        QCOMPARE(QDir(at(QStringLiteral("data")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("kestane")});
    }
};

QTEST_GUILESS_MAIN(TestBackupSteps)
#include "test_backup_steps.moc"
