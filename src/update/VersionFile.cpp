/*
 * Reads the update server's version file into a VersionFile and turns it into note lines for the
 * update window.
 */
#include "VersionFile.h"

#include "ini/ProfileFile.h"

namespace ktn::update {

VersionFile readVersionFile(const QString& path) {
    const ini::ProfileFile f(path);
    const QString section = QStringLiteral("Guncelle");
    VersionFile v;
    v.version = f.readString(section, QStringLiteral("Guncel Versiyon"), QString());
    v.date = f.readString(section, QStringLiteral("GuncelemeTarihi"), QString());
    v.description = f.readString(section, QStringLiteral("Guncelle"), QString());
    v.signature = f.readString(section, QStringLiteral("Imza"), QString());
    // The announced count is capped; a zero or negative count reads no news lines.
    const int count = std::min(f.readInteger(section, QStringLiteral("Yenilikler"), 0), kMaxNewsLines);
    for (int n = 1; n <= count; ++n)
        v.news << f.readString(section, QStringLiteral("Yeni%1").arg(n), QString());
    return v;
}

QStringList noteLines(const VersionFile& file) {
    // Date and description come first even when empty; news lines are numbered from 1.
    QStringList lines{file.date, file.description};
    for (qsizetype n = 0; n < file.news.size(); ++n)
        lines << QStringLiteral("%1: %2").arg(n + 1).arg(file.news[n]);
    return lines;
}

} // namespace ktn::update
