#pragma once
// Small files for tests: written with their folders, read back whole.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace ktn::test {

// Writes bytes to path, creating the folders; sets the modification time when one is given.
inline void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
    if (modified.isValid()) f.setFileTime(modified, QFileDevice::FileModificationTime);
}

// The file's bytes, or an empty array when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace ktn::test
