#pragma once
// Zip archives over libzip, as the backup utility uses them:
//  - creating: every file and folder below a base folder, paths stored relative to it, deflate at
//    the highest level, no Zip64 (members and the archive stay below 4 GB, at most 65535 members);
//    the archive is written beside its final name and put in place only when complete, so a
//    failed or cancelled run leaves no partial file; links are never followed;
//  - listing: one entry per member with its sizes, rate and modification time;
//  - extracting: every member below a destination folder, missing folders created, stored
//    attributes and modification times set, read-only files replaced; each member is written to
//    a temporary file first, so a damaged member is never written; existing files are overwritten
//    always, never, or after a question (yes, no, no to all, yes to all).
// Before extracting anything the archive is checked as a whole: members with absolute paths,
// ".." components or links, and an archive larger than the free space of the destination, are
// refused with an error and nothing is written.
//
// Names are stored in the Turkish DOS code page (857) when every character fits, as the
// directorate's older archives were, else in UTF-8 with the zip's UTF-8 flag; both are read back.
// Modification times are stored as DOS time and, to the second and in UTC, in the extended
// timestamp field.
#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

struct zip_error; // libzip

namespace ktn::zip {

class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct MemberInfo {
    quint64 index = 0;
    QString path;       // stored path, "/" between folders; a folder ends with "/"
    QString fileName;   // last part of path
    QString storedPath; // folder part of path, ending with "/", empty for the top folder
    quint64 size = 0;
    quint64 compressedSize = 0;
    QDateTime modified; // local time
    bool isDir = false;
    bool isLink = false;
    bool readOnly = false;
    quint32 unixMode = 0; // permission and type bits when the archive was made on Unix, else 0

    // Share of the size saved by compression, in percent (0 for an empty file).
    double rate() const;
};

// Receives progress while an archive is written or read and says whether to stop.
class ArchiveProgress {
public:
    enum class Phase { Start, Running, End };
    virtual ~ArchiveProgress() = default;
    // percent of the whole operation, 0..100
    virtual void overall(Phase phase, double percent) = 0;
    // the member being worked on (stored path) and its percent, 0..100
    virtual void file(const QString& name, double percent) = 0;
    virtual bool cancelRequested() = 0;
};

enum class OverwriteMode { Always, Never, Ask };
enum class OverwriteAnswer { Yes, No, NoToAll, YesToAll };

// Asked, in OverwriteMode::Ask, for each member whose file exists already.
class OverwriteQuestion {
public:
    virtual ~OverwriteQuestion() = default;
    virtual OverwriteAnswer askOverwrite(const QFileInfo& existing, const MemberInfo& archived) = 0;
};

enum class Outcome { Done, Cancelled };

struct CreateResult {
    Outcome outcome = Outcome::Done;
    int files = 0;
    quint64 bytes = 0;
    QStringList skipped; // links and special files left out, relative to the base folder
};

// Writes archivePath (replacing a file of that name) from everything below baseFolder.
// Throws ZipError; on an error or a cancel no file is left at archivePath's temporary name, and
// an older file of that name is kept.
// libzip's error code (and the system's errno, 0 for none) in Turkish words: "bir zip arşivi
// değil", "dosya yazılamadı (diskte yer kalmadı)".
QString libzipErrorText(int code, int systemError = 0);
QString libzipErrorText(::zip_error* error);

CreateResult createArchive(const QString& archivePath, const QString& baseFolder,
                           ArchiveProgress* progress = nullptr);

// Every member, folders included, in archive order. Throws ZipError for a missing or damaged archive.
QList<MemberInfo> listMembers(const QString& archivePath);

// Files only, sorted by file name (letter case ignored), then by path.
QList<MemberInfo> listFiles(const QString& archivePath);

struct ExtractOptions {
    OverwriteMode mode = OverwriteMode::Always;
    OverwriteQuestion* question = nullptr; // needed for OverwriteMode::Ask
    ArchiveProgress* progress = nullptr;
    // Where "the file exists already" is judged; empty: the destination folder itself. Lets a
    // caller extract into a staging folder while asking about the files it will replace.
    QString existingFilesIn;
};

struct ExtractResult {
    Outcome outcome = Outcome::Done;
    QStringList written; // stored paths of the files written
    QStringList skipped; // stored paths of the files left as they were
    quint64 bytes = 0;
};

// Checks the members (paths, links, supported methods) and the free space below destFolder
// (or its nearest existing parent) against the total size. Throws ZipError.
void checkExtractable(const QString& archivePath, const QString& destFolder);

// Extracts every member below destFolder (created when missing). Throws ZipError; what was
// written before an error or a cancel stays written.
ExtractResult extractArchive(const QString& archivePath, const QString& destFolder,
                             const ExtractOptions& options = {});

// Largest member and archive size without Zip64 extensions.
inline constexpr quint64 kMaxMemberSize = 4293656963ull; // libzip switches to Zip64 above this
inline constexpr quint64 kMaxArchiveSize = 0xFFFFFFFFull;
inline constexpr int kMaxMembers = 0xFFFF;

} // namespace ktn::zip
