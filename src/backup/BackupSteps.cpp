/*
 * Carries out backups and restores around a database server that must be stopped while files are
 * read or replaced. runBackup and runRestore each check their input, clear what an interrupted
 * earlier run left (tidyLeftovers), write a RunMark, stop the service, do the archive work and
 * start the service again on every path after the stop, folding a failed restart into the result
 * or the error. A restore extracts into a hidden staging folder beside the target and only then
 * moves files in through Placement, which journals each move so that a failure undoes them in
 * reverse. The staging folders and the run mark are what tidyLeftovers looks for next time.
 */
#include "BackupSteps.h"

#include "ini/ProfileFile.h"
#include "process/ExceptionText.h"
#include "settings/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ktn::backup {

// The QString is kept as well, so message() returns the text unchanged rather than through
// std::string.
BackupError::BackupError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// Example: "... 05.03.2024 09:07:03 tarihinde 05032024090703.zip dosyası olarak yedeklenmiştir."
QString step3Message(const BackupStamp& stamp) {
    return QStringLiteral("Adım 3: Yedekleme işlem süreçleri  başarıyla tamamlandı.\n") + stamp.stamp +
           QStringLiteral(" tarihinde  ") + stamp.baseName +
           QStringLiteral(".zip dosyası olarak yedeklenmiştir.");
}

QString defaultSettingsPath(const QString& programFolder) {
    return settings::settingsPathIn(programFolder);
}

// DB_YOLU and DB_NAME are joined with no separator between them, so DB_YOLU needs its own:
// "C:/Veri/" and "kestane" give "C:/Veri/kestane" before nativePath. The backup location always
// starts as the Yedekler folder inside programFolder, which must end with a separator.
BackupSettings readBackupSettings(const QString& settingsPath, const QString& programFolder) {
    const ini::ProfileFile file(settingsPath);
    BackupSettings s;
    const QString name = file.readString(settings::kSection, settings::key::DB_NAME, QString());
    const QString folder = file.readString(settings::kSection, settings::key::DB_YOLU, QString());
    s.databaseFolder = ini::nativePath(folder + name);
    s.backupLocation = programFolder + QStringLiteral("Yedekler/");
    s.commands = readServiceCommands(file);
    s.server = readServerAddress(file);
    return s;
}

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString joined(const QString& error, const QString& warning) {
    return warning.isEmpty() ? error : error + QLatin1Char('\n') + warning;
}

// Goes through the wide string on Windows and the file-system encoding elsewhere, so names with
// non-ASCII characters reach std::filesystem intact.
std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Resolved against the current folder, with "." and ".." parts and a trailing separator removed,
// so that comparing a path with its parent is meaningful.
QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QDir(ini::nativePath(path)).absolutePath());
}

// Moves staged files into the target and remembers every change, so that a failure half-way
// can put everything back.
class Placement {
public:
    // Without commit, leaving the scope, normally or by an exception, undoes every journaled step.
    ~Placement() {
        if (!m_committed) rollback();
    }

    // Creates the folder and any missing parents, the topmost first, journaling each one made; an
    // existing folder is accepted, while a link, junction or file in the way is refused rather
    // than followed or replaced.
    void ensureFolder(const QString& path) {
        const QFileInfo info(path);
        if (info.isSymLink() || info.isJunction())
            throw BackupError(QStringLiteral("%1 bir bağlantı; üzerine yazılmadı.").arg(shown(path)));
        if (info.isDir()) return;
        if (info.exists())
            throw BackupError(QStringLiteral("%1 bir dosya; klasör oluşturulamadı.").arg(shown(path)));
        const QString parent = info.absolutePath();
        // The recursion ends at a root, whose parent is itself.
        if (parent != path) ensureFolder(parent);
        if (!QDir().mkdir(path))
            throw BackupError(QStringLiteral("%1 klasörü oluşturulamadı.").arg(shown(path)));
        m_journal.append({Kind::CreatedFolder, path, {}});
    }

    // An existing target, a dangling link included, is first moved to the same relative place
    // under aside so that rollback can bring it back; then the staged file takes its place. A real
    // folder at the target is refused.
    void place(const QString& staged, const QString& target, const QString& aside) {
        const QFileInfo info(target);
        if (info.exists() || info.isSymLink()) {
            if (info.isDir() && !info.isSymLink())
                throw BackupError(
                    QStringLiteral("%1 bir klasör; yedekteki dosya yerine konamadı.").arg(shown(target)));
            QDir().mkpath(QFileInfo(aside).absolutePath());
            move(target, aside);
            m_journal.append({Kind::MovedAside, target, aside});
        }
        move(staged, target);
        m_journal.append({Kind::Placed, target, staged});
    }

    void commit() { m_committed = true; }

    // Walks the journal newest first, so a placed file leaves the target before the original is
    // moved back into it, and a folder is removed only after its contents left. Errors are ignored
    // so that every entry is tried; remove deletes only an empty folder, so one that still holds
    // other files stays.
    void rollback() noexcept {
        for (qsizetype i = m_journal.size() - 1; i >= 0; --i) {
            const Action& a = m_journal.at(i);
            std::error_code ec;
            switch (a.kind) {
            case Kind::Placed:
            case Kind::MovedAside:
                std::filesystem::rename(fsPath(a.kind == Kind::Placed ? a.target : a.other),
                                        fsPath(a.kind == Kind::Placed ? a.other : a.target), ec);
                break;
            case Kind::CreatedFolder:
                std::filesystem::remove(fsPath(a.target), ec); // only when empty
                break;
            }
        }
        m_journal.clear();
    }

private:
    enum class Kind { CreatedFolder, MovedAside, Placed };
    struct Action {
        Kind kind;
        QString target;
        QString other;
    };

    // A rename only, nothing is copied; a failure becomes a BackupError carrying the system's
    // message.
    static void move(const QString& from, const QString& to) {
        std::error_code ec;
#ifdef Q_OS_WIN
        // a read-only file cannot be renamed over on Windows
        QFile::setPermissions(from, QFileInfo(from).permissions() | QFileDevice::WriteOwner);
#endif
        std::filesystem::rename(fsPath(from), fsPath(to), ec);
        if (ec)
            throw BackupError(QStringLiteral("%1 yerine konamadı: %2")
                                  .arg(shown(to), QString::fromLocal8Bit(ec.message().c_str())));
    }

    QList<Action> m_journal;
    bool m_committed = false;
};

// Walks the staged tree in name order, making each folder in the target before placing its
// contents; aside mirrors the same relative paths.
void placeTree(Placement& placement, const QString& stagedFolder, const QString& targetFolder,
               const QString& asideFolder) {
    const QFileInfoList entries =
        QDir(stagedFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = targetFolder + QLatin1Char('/') + entry.fileName();
        const QString aside = asideFolder + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            placement.ensureFolder(target);
            placeTree(placement, entry.absoluteFilePath(), target, aside);
        } else {
            placement.place(entry.absoluteFilePath(), target, aside);
        }
    }
}

// The mark is written before the server is stopped and removed after it was started again; a mark
// found at the start of a run is the trace of one that was killed in between.
class RunMark {
public:
    // A mark that cannot be written is not an error; the run goes on without it.
    explicit RunMark(const QString& databaseFolder) : m_path(runMarkPath(databaseFolder)) {
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + '\n');
    }
    // Removed when the run leaves its scope, whether it succeeded or threw.
    ~RunMark() { QFile::remove(m_path); }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

private:
    QString m_path;
};

// Moves every file under `from` back to the same place under `to`; how many.
int putBack(const QString& from, const QString& to) {
    int moved = 0;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir() && !e.isSymLink()) {
            QDir().mkpath(target);
            moved += putBack(e.absoluteFilePath(), target);
            continue;
        }
        std::error_code ec;
        std::filesystem::rename(fsPath(e.absoluteFilePath()), fsPath(target), ec);
        if (!ec) ++moved;
    }
    return moved;
}

} // namespace

// The mark sits beside the database folder, hidden by a leading dot: "/veri/kestane" gives
// "/veri/.kestane.sunucu-durduruldu".
QString runMarkPath(const QString& databaseFolder) {
    const QString folder = absoluteClean(databaseFolder);
    const QFileInfo info(folder);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".sunucu-durduruldu");
}

// Repairs what a run stopped part-way left: originals moved aside by a restore go back into the
// folder, staging folders and temporary archives are deleted, and a server left stopped is
// started. An empty or root folder is skipped, and an empty backupLocation skips the
// temporary-archive search, as the restore passes.
Leftovers tidyLeftovers(const QString& databaseFolder, const QString& backupLocation, ServiceControl& service,
                        StepReporter* steps) {
    Leftovers found;
    if (databaseFolder.trimmed().isEmpty()) return found;
    const QString folder = absoluteClean(databaseFolder);
    const QFileInfo info(folder);
    const QString parent = info.absolutePath();
    if (parent == folder) return found;
    // The restore's staging folders: what was moved aside goes back first.
    const QFileInfoList staging =
        QDir(parent).entryInfoList({QStringLiteral(".") + info.fileName() + QStringLiteral(".geri-donus-*")},
                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // Each staging folder's "eski" holds originals a restore moved aside; they go back before the
    // folder is deleted so they are not lost. A symbolic link is skipped, so nothing it points to
    // is touched.
    for (const QFileInfo& s : staging) {
        if (s.isSymLink()) continue;
        const QString aside = s.absoluteFilePath() + QStringLiteral("/eski");
        if (QFileInfo(aside).isDir()) {
            QDir().mkpath(folder);
            found.putBack += putBack(aside, folder);
        }
        if (QDir(s.absoluteFilePath()).removeRecursively()) found.removed << shown(s.absoluteFilePath());
    }
    // libzip's temporary archive: "<archive>.zip.XXXXXX" in the backup folder.
    if (!backupLocation.trimmed().isEmpty()) {
        const QString location = ini::nativePath(backupLocation);
        const QFileInfoList temps =
            QDir(location).entryInfoList({QStringLiteral("*.zip.??????")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& t : temps)
            if (QFile::remove(t.absoluteFilePath())) found.removed << shown(t.absoluteFilePath());
    }
    const QString mark = runMarkPath(folder);
    // The mark means the server may have been left stopped, so it is started; the mark is removed
    // whatever start answered.
    if (QFileInfo::exists(mark)) {
        found.serverWasStopped = true;
        found.serviceWarning = service.start();
        QFile::remove(mark);
    }
    if (steps) {
        if (found.putBack > 0) steps->step(kFilesPutBack.arg(found.putBack));
        if (!found.removed.isEmpty())
            steps->step(kLeftoversRemoved.arg(found.removed.join(QLatin1Char('\n'))));
        if (found.serverWasStopped)
            steps->step(found.serviceWarning.isEmpty() ? kServerLeftStopped : found.serviceWarning);
    }
    return found;
}

BackupResult runBackup(const BackupRequest& request, ServiceControl& service) {
    const QString folder = ini::nativePath(request.databaseFolder);
    if (folder.isEmpty())
        throw BackupError(
            QStringLiteral("Yedeklenecek veritabanı klasörü belirtilmedi (ayarlar dosyasında DB_YOLU "
                           "ve DB_NAME)."));
    if (!QFileInfo(folder).isDir())
        throw BackupError(
            QStringLiteral("Yedeklenecek veritabanı klasörü bulunamadı: %1").arg(shown(folder)));
    const QString location = ini::nativePath(request.backupLocation);
    if (location.isEmpty() || !QFileInfo(location).isDir())
        throw BackupError(QStringLiteral("Yedekleme klasörü bulunamadı: %1").arg(shown(location)));

    // Tidied before this run's mark is written, so the new mark is not taken for an old one.
    tidyLeftovers(folder, location, service, request.steps);
    const RunMark mark(folder);
    try {
        // A failed stop may leave the server half-stopped, so a start is tried and its warning
        // joined to the error.
        service.stop();
    } catch (const ServiceError& e) {
        throw BackupError(joined(e.message(), service.start()));
    }

    BackupResult result;
    try {
        if (request.steps) request.steps->step(kStep1);
        // request.clock, when set, takes the place of the current time.
        result.stamp = makeStamp(request.clock ? request.clock() : QDateTime::currentDateTime());
        result.archivePath = archivePathFor(location, result.stamp.baseName);
        const zip::CreateResult created = zip::createArchive(result.archivePath, folder, request.progress);
        result.skipped = created.skipped;
        // A cancelled archive leaves no path in the result; the server is started and step 2 is
        // not reported.
        if (created.outcome == zip::Outcome::Cancelled) {
            result.outcome = zip::Outcome::Cancelled;
            result.message = kBackupCancelled;
            result.archivePath.clear();
            result.serviceWarning = service.start();
            return result;
        }
        // The listing is read back from the written archive.
        result.listing = zip::listFiles(result.archivePath);
        if (!result.skipped.isEmpty() && request.steps)
            request.steps->step(
                QStringLiteral("Bağlantı ya da özel dosya olduğu için yedeğe alınmayanlar:\n") +
                result.skipped.join(QLatin1Char('\n')));
        if (request.steps) request.steps->step(kStep2);
    } catch (const zip::ZipError& e) {
        throw BackupError(joined(e.message(), service.start()));
    } catch (const std::exception& e) {
        throw BackupError(joined(ktn::process::exceptionText(e), service.start()));
    }
    result.serviceWarning = service.start();
    result.message = step3Message(result.stamp);
    return result;
}

// The arguments and the archive are checked before the server is stopped, so a bad request costs
// no downtime; the files change only after a complete extraction.
RestoreResult runRestore(const RestoreRequest& request, ServiceControl& service) {
    if (request.archivePath.trimmed().isEmpty())
        throw BackupError(QStringLiteral("Geri dönülecek yedek dosyası seçilmedi."));
    if (request.targetFolder.trimmed().isEmpty())
        throw BackupError(QStringLiteral("Hedef klasör seçilmedi."));
    const QString archive = ini::nativePath(request.archivePath);
    const QString target = absoluteClean(request.targetFolder);
    const QString parent = QFileInfo(target).absolutePath();
    // A root is refused because the staging folder and the run mark go into the target's parent.
    if (parent == target)
        throw BackupError(QStringLiteral("Hedef klasör bir kök klasör olamaz: %1").arg(shown(target)));
    try {
        zip::checkExtractable(archive, target);
    } catch (const zip::ZipError& e) {
        throw BackupError(e.message());
    }

    // An empty backup location: a restore clears staging folders and the mark but not temporary
    // archives.
    tidyLeftovers(target, QString(), service, request.steps);
    const RunMark mark(target);
    try {
        service.stop();
    } catch (const ServiceError& e) {
        throw BackupError(joined(e.message(), service.start()));
    }

    RestoreResult result;
    try {
        // Declared in this order so that, on the way out of a failure, the files are moved back
        // while the staging folder still holds them, and folders made for the staging folder
        // go after it.
        Placement parents;
        // parents journals only folders made above the target, so a failure removes them once they
        // are empty again.
        parents.ensureFolder(parent);
        const QString name = QFileInfo(target).fileName();
        QTemporaryDir staging(parent + QStringLiteral("/.") + name + QStringLiteral(".geri-donus-XXXXXX"));
        Placement placement;
        if (!staging.isValid())
            throw BackupError(QStringLiteral("%1 içinde geçici klasör oluşturulamadı: %2")
                                  .arg(shown(parent), staging.errorString()));
        const QString fresh = staging.filePath(QStringLiteral("yeni"));
        const QString aside = staging.filePath(QStringLiteral("eski"));

        zip::ExtractOptions options;
        options.mode = request.mode;
        options.question = request.question;
        options.progress = request.progress;
        options.existingFilesIn = target;
        const zip::ExtractResult extracted = zip::extractArchive(archive, fresh, options);
        result.skipped = extracted.skipped;
        // A cancel leaves the target untouched: nothing was placed, and QTemporaryDir deletes the
        // staging folder with its partial files.
        if (extracted.outcome == zip::Outcome::Cancelled) {
            result.outcome = zip::Outcome::Cancelled;
            result.message = kRestoreCancelled;
        } else {
            placement.ensureFolder(target);
            placeTree(placement, fresh, target, aside);
            // Committed only after every file is in place; the originals in "eski" are then
            // deleted along with the staging folder.
            placement.commit();
            parents.commit();
            result.written = extracted.written;
            result.message = kRestoreDone;
        }
    } catch (const zip::ZipError& e) {
        throw BackupError(joined(e.message(), service.start()));
    } catch (const BackupError& e) {
        // Placement errors arrive here after both journals were undone, and the server is started
        // before the error goes on.
        throw BackupError(joined(e.message(), service.start()));
    } catch (const std::exception& e) {
        throw BackupError(joined(ktn::process::exceptionText(e), service.start()));
    }
    result.serviceWarning = service.start();
    return result;
}

// Formats with two decimals in the given locale: a rate of 37.5 under a locale with a decimal
// comma gives "37,50 %".
QString ratioText(const zip::MemberInfo& member, const QLocale& locale) {
    // An empty file has no ratio; a tiny one that the archive's own bookkeeping makes larger
    // saved nothing: 0 rather than a negative saving.
    if (member.size == 0) return QStringLiteral("-");
    return locale.toString(std::max(0.0, member.rate()), 'f', 2) + QStringLiteral(" %");
}

// Columns in order: name, modification date, size, ratio, compressed size and the stored path with
// native separators.
QStringList listingColumns(const zip::MemberInfo& member, const QLocale& locale) {
    return {member.fileName,
            member.modified.toString(QStringLiteral("dd.MM.yyyy")),
            QString::number(member.size),
            ratioText(member, locale),
            QString::number(member.compressedSize),
            QDir::toNativeSeparators(member.storedPath)};
}

} // namespace ktn::backup
