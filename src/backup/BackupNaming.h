#pragma once
// The backup's stamp, the archive's name made from it, and the details read back from a name.
#include <QDateTime>
#include <QString>

namespace ktn::backup {

struct BackupStamp {
    QString stamp;    // "dd.MM.yyyy hh:mm:ss", whatever the machine's locale
    QString baseName; // the stamp's fourteen digits: day, month, year, hour, minute, second
};

BackupStamp makeStamp(const QDateTime& moment);

// The archive's path: the backup location taken as a folder (a missing trailing separator is
// added), the base name and ".zip". "\" in the location is a separator.
QString archivePathFor(const QString& backupLocation, const QString& baseName);

struct ArchiveDetails {
    QString date;        // "dd.mm.yyyy" from the name's digits
    QString time;        // "hh:nn:ss"
    QString description; // always ".Zip uzantılı yedek dosyası."
};

// Reads the date and time from the characters that stand before ".zip" in a backup's name (the
// last eighteen characters of the path). A name of another form gives whatever characters stand at
// those places; places before the start of the text give nothing.
ArchiveDetails detailsFromName(const QString& archivePath);

} // namespace ktn::backup
