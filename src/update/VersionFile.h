#pragma once
// The version file an update server publishes: an INI text with one section "Guncelle".
#include <QString>
#include <QStringList>

namespace ktn::update {

struct VersionFile {
    QString version;     // "Guncel Versiyon", as written
    QString date;        // "GuncelemeTarihi"
    QString description; // "Guncelle"
    QStringList news;    // "Yeni1" ... up to "Yenilikler"
    QString signature;   // "Imza": Ed25519 signature of the program file, base64
};

// News lines read at most (a count beyond this is taken as this).
inline constexpr int kMaxNewsLines = 1000;

// Missing keys read as empty text; a missing or unreadable file reads as all empty.
VersionFile readVersionFile(const QString& path);

// What a check adds to the notes: the date, the description, then "n: line" for each news line.
QStringList noteLines(const VersionFile& file);

} // namespace ktn::update
