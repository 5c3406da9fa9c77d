/*
 * Builds a backup archive's name from a moment and reads the date and time back from such a name.
 * makeStamp formats the moment with a fixed pattern and keeps only its fourteen digits,
 * archivePathFor joins them to the backup folder, and detailsFromName counts back from the end of
 * a path to the same digits.
 */
#include "BackupNaming.h"

#include "ini/ProfileFile.h"

namespace ktn::backup {

BackupStamp makeStamp(const QDateTime& moment) {
    BackupStamp s;
    // Example: 5 March 2024 09:07:03 gives the stamp "05.03.2024 09:07:03" and the base name
    // "05032024090703".
    s.stamp = moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // characters 1-2, 4-5, 7-10, 12-13, 15-16, 18-19 of the stamp
    s.baseName = s.stamp.mid(0, 2) + s.stamp.mid(3, 2) + s.stamp.mid(6, 4) + s.stamp.mid(11, 2) +
                 s.stamp.mid(14, 2) + s.stamp.mid(17, 2);
    return s;
}

QString archivePathFor(const QString& backupLocation, const QString& baseName) {
    QString folder = ini::nativePath(backupLocation);
    // A location that is empty after nativePath gets no separator, so the result is the bare file
    // name.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + baseName + QStringLiteral(".zip");
}

namespace {
// Character at 1-based position p, nothing outside the text.
QString at(const QString& text, qsizetype p) {
    return p >= 1 && p <= text.size() ? QString(text.at(p - 1)) : QString();
}
} // namespace

ArchiveDetails detailsFromName(const QString& archivePath) {
    const QString& s = archivePath;
    const qsizetype l = s.size();
    ArchiveDetails d;
    // Example: for ".../05032024090703.zip", positions l-17 to l-4 are the fourteen digits, giving
    // "05.03.2024" and "09:07:03"; the last four, ".zip", are skipped.
    d.date = at(s, l - 17) + at(s, l - 16) + QLatin1Char('.') + at(s, l - 15) + at(s, l - 14) +
             QLatin1Char('.') + at(s, l - 13) + at(s, l - 12) + at(s, l - 11) + at(s, l - 10);
    d.time = at(s, l - 9) + at(s, l - 8) + QLatin1Char(':') + at(s, l - 7) + at(s, l - 6) + QLatin1Char(':') +
             at(s, l - 5) + at(s, l - 4);
    d.description = QStringLiteral(".Zip uzantılı yedek dosyası.");
    return d;
}

} // namespace ktn::backup
