#pragma once
// Shared pieces of the harnesses: a Qt application object (some readers need one) and a
// per-process scratch file for readers that take a path.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace ktn::fuzz {

inline void initQt() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A folder of this process below $TMPDIR (or /tmp), made once.
inline QString scratchFolder() {
    static const QString folder = [] {
        const QString f =
            QDir::tempPath() + QStringLiteral("/ktn-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(f);
        return f;
    }();
    return folder;
}

// Writes the bytes to a scratch file with the given name and returns its path.
inline QString writeScratch(const uint8_t* data, size_t size, const QString& name) {
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    if (f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) abort();
    return path;
}

} // namespace ktn::fuzz
