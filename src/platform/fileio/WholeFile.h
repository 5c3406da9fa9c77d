#pragma once
// Every file the programs write goes through here: it is written beside its name (same folder,
// "<name>.~XXXXXX") and renamed over the name only when it is whole and was written without a
// fault, so that a failure at any point leaves the old file, or none, and never a half one that
// looks whole. The file beside it is removed on every failure and when the object goes
// uncommitted.
//
//   fileio::WholeFile out(path);
//   if (!out.open()) fail(out.errorString());     // or create() for a library that opens by name
//   ... write to out.device() (or to out.partPath()) ...
//   if (!out.commit()) fail(out.errorString());   // nothing of it is at `path` until here
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

#include <optional>

namespace ktn::fileio {

class WholeFile {
public:
    explicit WholeFile(const QString& target);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // The permissions of the file at its name; by default those of the file it replaces, or a
    // new file's.
    void setPermissions(QFileDevice::Permissions permissions) { m_permissions = permissions; }

    // Creates the file beside the name and keeps it open for writing through device(). False,
    // with the system's reason in errorString(), when it cannot be created (a folder that is not
    // there or cannot be written).
    bool open();
    // The same for a writer that opens the file by its name (partPath()); nothing is kept open.
    bool create();

    QFile& device() { return m_part; }
    const QString& partPath() const { return m_partPath; }
    const QString& target() const { return m_target; }

    // Finishes the file beside the name: everything written reaches the disk (a write error, a
    // short file or a failed flush is a failure) and it is renamed over the name. False, with the
    // reason in errorString(), when any step failed; the file beside is then removed and the
    // name holds what it held before.
    bool commit();
    // Gives the file up: it is removed and the name keeps what it held.
    void discard();
    bool committed() const { return m_committed; }
    QString errorString() const { return m_error; }
    // Files beside the name left by a writer that was killed (no live writer holds them), which
    // open() or create() removed before it made its own; also told to the leftover reporter.
    const QStringList& removedLeftovers() const { return m_leftovers; }

private:
    bool makePart(bool keepOpen);
    bool fail(const QString& why);
    void removeLeftovers();
    void releaseLock();

    QString m_target;
    QString m_partPath;
    QFile m_part;
    bool m_throughDevice = false;
    bool m_committed = false;
    std::optional<QFileDevice::Permissions> m_permissions;
    QString m_error;
    QStringList m_leftovers;
    int m_lockFd = -1; // holds a lock on the file beside while it is written: the mark of a live writer
};

// Called with the paths each time a WholeFile removed a killed writer's leftovers (the
// command-line tool prints them); empty: nobody is told.
void setLeftoverReporter(std::function<void(const QStringList&)> reporter);
inline const QString kMsgArtikSilindi =
    QStringLiteral("Yarıda kalmış önceki bir yazmadan kalan geçici dosya silindi: %1");

// Replaces the file at path with content in one step as above. False, with the reason in
// *error when given, when that failed (the old file is then as it was).
bool replaceWholeFile(const QString& path, const QByteArray& content,
                      std::optional<QFileDevice::Permissions> permissions = std::nullopt,
                      QString* error = nullptr);

} // namespace ktn::fileio
