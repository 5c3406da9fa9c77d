#pragma once
// The backup and the restore of the database folder, with the server stopped around them.
//
// Backup: the folders are checked, the server is stopped (and is gone), "Adım 1" is reported, the
// archive is written from the database folder and listed, "Adım 2" is reported, the server is
// started; the result carries the closing message. Restore: the archive and the free space are
// checked, the server is stopped, the archive is extracted into a staging folder beside the
// target, and only when every member was extracted are the files moved into place (members the
// archive does not hold stay as they are); then the server is started.
//
// Whatever happens after the stop (an error, a cancel) the server is started again; an error is
// thrown as BackupError after that, carrying the text of what went wrong (and of a failed start).
// A cancelled backup leaves no archive; a cancelled or failed restore leaves the target as it was.
#include "BackupNaming.h"
#include "ServiceControl.h"
#include "zip/ZipArchive.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace ktn::backup {

inline const QString kStep1 =
    QStringLiteral("Adım 1: MySQL Servisi Durduruldu, Yedekleme İşlemine Başlanıyor...");
inline const QString kStep2 =
    QStringLiteral("Adım 2: Yedekleme dosyası oluşturuldu. MySQL Servisi Başlatılıyor... ");
inline const QString kBackupCancelled = QStringLiteral("Yedekleme iptal edildi.");
inline const QString kRestoreDone = QStringLiteral("Yedekten geri dönme işlemi başarıyla tamamlandı.");
inline const QString kRestoreCancelled = QStringLiteral("Yedekten geri dönme işlemi iptal edildi.");

// "Adım 3: ..." with the stamp and the archive's base name.
QString step3Message(const BackupStamp& stamp);

class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Messages reported while an operation goes on: the window shows each in a message box, the
// command-line mode prints each on a line.
class StepReporter {
public:
    virtual ~StepReporter() = default;
    virtual void step(const QString& message) = 0;
};

// What the utility reads from the settings file at start.
struct BackupSettings {
    QString databaseFolder; // DB_YOLU followed by DB_NAME
    QString backupLocation; // the program folder followed by "Yedekler" and a separator
    ServiceCommands commands;
    ServerAddress server;
};

// The settings file beside the program: programFolder + "Ayarlar\KTN-WIN32.INI".
QString defaultSettingsPath(const QString& programFolder);
BackupSettings readBackupSettings(const QString& settingsPath, const QString& programFolder);

struct BackupRequest {
    QString databaseFolder;
    QString backupLocation;
    zip::ArchiveProgress* progress = nullptr;
    StepReporter* steps = nullptr;
    std::function<QDateTime()> clock; // empty: the current local time
};

struct BackupResult {
    zip::Outcome outcome = zip::Outcome::Done;
    QString message; // "Adım 3: ..." or "Yedekleme iptal edildi."
    QString archivePath;
    BackupStamp stamp;
    QList<zip::MemberInfo> listing; // files of the new archive, sorted by name
    QStringList skipped;            // links and special files left out
    QString serviceWarning;         // the server could not be started again
};

BackupResult runBackup(const BackupRequest& request, ServiceControl& service);

struct RestoreRequest {
    QString archivePath;
    QString targetFolder;
    zip::OverwriteMode mode = zip::OverwriteMode::Always;
    zip::OverwriteQuestion* question = nullptr;
    zip::ArchiveProgress* progress = nullptr;
    StepReporter* steps = nullptr; // told about leftovers of a killed run, when there are any
};

struct RestoreResult {
    zip::Outcome outcome = zip::Outcome::Done;
    QString message; // kRestoreDone or kRestoreCancelled
    QStringList written;
    QStringList skipped;
    QString serviceWarning;
};

RestoreResult runRestore(const RestoreRequest& request, ServiceControl& service);

// What a backup or restore that was killed (the power cut, SIGKILL) leaves: beside the database
// folder a mark that the server was stopped and the restore's hidden staging folder (whose "eski"
// part holds the files moved aside), and in the backup folder libzip's temporary archive. Each run
// looks for them first: files moved aside are put back (the folder is as before that restore), the
// rest is removed, the server the killed run left stopped is started, and the run says so
// through its StepReporter (kLeftoversRemoved, kServerLeftStopped).
inline const QString kLeftoversRemoved =
    QStringLiteral("Yarıda kalmış önceki bir yedekleme ya da geri dönme işleminden kalanlar silindi:\n%1");
inline const QString kFilesPutBack = QStringLiteral(
    "Yarıda kalmış önceki geri dönme işleminin yerinden aldığı %1 dosya yerine kondu; veritabanı klasörü o "
    "işlemden önceki haline döndü.");
inline const QString kServerLeftStopped = QStringLiteral(
    "Yarıda kalmış önceki işlem veritabanı sunucusunu durdurulmuş bırakmıştı; sunucu başlatıldı.");
struct Leftovers {
    QStringList removed; // paths removed
    int putBack = 0;     // files moved back from a staging folder
    bool serverWasStopped = false;
    QString serviceWarning; // starting that server failed
};
// The mark of a run under way beside the database folder (its name with a dot before and
// ".sunucu-durduruldu" after).
QString runMarkPath(const QString& databaseFolder);
Leftovers tidyLeftovers(const QString& databaseFolder, const QString& backupLocation, ServiceControl& service,
                        StepReporter* steps);

// One row of the archive listing: "Dosya Adı", "Değiştirme" (dd.MM.yyyy), "İlk Boyut", "Oran"
// (two decimals with the locale's decimal separator, then " %"), "Son Boyut", "Yol".
QStringList listingColumns(const zip::MemberInfo& member, const QLocale& locale);
// The listing's "Oran": the saving in percent ("75,00 %"); "0,00 %" for a file the archive
// stored larger than it was, "-" for an empty one.
QString ratioText(const zip::MemberInfo& member, const QLocale& locale);

} // namespace ktn::backup
