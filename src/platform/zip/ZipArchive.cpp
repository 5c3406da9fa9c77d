/*
 * Creates zip archives from a folder, and lists and extracts them, through libzip. Every error
 * reaches the caller as a ZipError with a Turkish message. Creating walks the folder, adds each
 * file as a callback source, and lets zip_close read and compress them, with a Pacer reporting
 * progress and polling for cancellation. Extracting first checks every member's path, link type,
 * encryption and method and the free space. Only then does it write each file under a temporary
 * name, renamed into place when whole. Names are written in code page 857 or UTF-8 and read back
 * by the same rule; Unix modes, DOS bits and an extended timestamp go with each member.
 */
#include "zip/ZipArchive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStorageInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <zip.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ktn::zip {

ZipError::ZipError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

// Gives the percent saved by compression. Size 1000 with a compressed size of 250 gives 75. An
// empty member gives 0 instead of dividing by zero, and a member that grew gives a negative value.
double MemberInfo::rate() const {
    if (size == 0) return 0.0;
    return (1.0 - double(compressedSize) / double(size)) * 100.0;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Names: code page 857 when every character fits and the bytes cannot pass for UTF-8, else UTF-8.

constexpr char16_t kCp857High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x0131, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x0130, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x015E, 0x015F, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x011E,
    0x011F, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00BA, 0x00AA, 0x00CA, 0x00CB, 0x00C8, 0x0000, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x0000,
    0x00D7, 0x00DA, 0x00DB, 0x00D9, 0x00EC, 0x00FF, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x0000, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The whole array is decoded statelessly, and any malformed sequence sets hasError.
bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Produces one byte per character and returns false at the first character with no code page 857
// byte. ASCII passes through; a table entry found at position i becomes byte 0x80 + i.
bool toCp857(const QString& text, QByteArray* out) {
    out->clear();
    out->reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out->append(char(u));
            continue;
        }
        const auto* found = std::find(std::begin(kCp857High), std::end(kCp857High), u);
        if (u == 0 || found == std::end(kCp857High)) return false;
        out->append(char(0x80 + (found - std::begin(kCp857High))));
    }
    return true;
}

// This is the inverse of toCp857. Table entries holding zero have no character and come back as
// U+FFFD.
QString fromCp857(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            text.append(QChar(b));
        else
            text.append(QChar(kCp857High[b - 0x80] ? kCp857High[b - 0x80] : char16_t(0xFFFD)));
    }
    return text;
}

struct EncodedName {
    QByteArray bytes;
    zip_flags_t flags;
};

// Code page 857 bytes that also form valid UTF-8 would be read back by decodeName as UTF-8, so
// such names are written as UTF-8 instead. Names with a character outside the code page are UTF-8
// as well.
EncodedName encodeName(const QString& name) {
    QByteArray cp857;
    if (toCp857(name, &cp857) && !isValidUtf8(cp857))
        return {cp857, ZIP_FL_ENC_CP437};     // stored as given, without the UTF-8 flag
    return {name.toUtf8(), ZIP_FL_ENC_UTF_8}; // plain ASCII needs no flag; libzip sees to it
}

// This mirrors encodeName: any valid UTF-8, plain ASCII included, is read as UTF-8, and everything
// else as code page 857.
QString decodeName(const char* raw) {
    const QByteArray bytes(raw);
    if (isValidUtf8(bytes)) return QString::fromUtf8(bytes);
    return fromCp857(bytes);
}

// ---------------------------------------------------------------------------------------------
// Attributes

constexpr quint32 kDosReadOnly = 0x01;
constexpr quint32 kDosDirectory = 0x10;
// File-type field of a Unix mode (octal), which sits in the upper 16 bits of a member's external
// attributes.
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixRegular = 0100000;
constexpr quint32 kUnixDirectory = 0040000;
constexpr quint32 kUnixLink = 0120000;
// Header ID of the extended timestamp extra field: a flag byte, then a 32-bit little-endian time
// in seconds.
constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

// Builds octal permission bits. For example, owner read and write, group read and other read give
// 0644.
quint32 unixPermissions(QFileDevice::Permissions p) {
    quint32 mode = 0;
    if (p & QFileDevice::ReadOwner) mode |= 0400;
    if (p & QFileDevice::WriteOwner) mode |= 0200;
    if (p & QFileDevice::ExeOwner) mode |= 0100;
    if (p & QFileDevice::ReadGroup) mode |= 0040;
    if (p & QFileDevice::WriteGroup) mode |= 0020;
    if (p & QFileDevice::ExeGroup) mode |= 0010;
    if (p & QFileDevice::ReadOther) mode |= 0004;
    if (p & QFileDevice::WriteOther) mode |= 0002;
    if (p & QFileDevice::ExeOther) mode |= 0001;
    return mode;
}

// Owner bits also set the matching User flags, which Qt applies to the current user.
QFileDevice::Permissions qtPermissions(quint32 mode) {
    QFileDevice::Permissions p;
    if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040) p |= QFileDevice::ReadGroup;
    if (mode & 0020) p |= QFileDevice::WriteGroup;
    if (mode & 0010) p |= QFileDevice::ExeGroup;
    if (mode & 0004) p |= QFileDevice::ReadOther;
    if (mode & 0002) p |= QFileDevice::WriteOther;
    if (mode & 0001) p |= QFileDevice::ExeOther;
    return p;
}

// Every write flag, cleared together to make an extracted file read-only.
constexpr QFileDevice::Permissions kAnyWrite =
    QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther;

// ---------------------------------------------------------------------------------------------
// Errors

// libzip's own texts are English ("Not a zip archive"); every code is told in Turkish, with the
// system's error where libzip carries one (a full disk, a missing right).
QString systemErrorText(int err) {
    // Zero means no system error and gives an empty text, so zipErrorText adds no parentheses.
    switch (err) {
    case 0:
        return {};
    case ENOSPC:
        return QStringLiteral("diskte yer kalmadı");
    case EDQUOT:
        return QStringLiteral("disk kotası doldu");
    case EACCES:
    case EPERM:
        return QStringLiteral("erişim izni yok");
    case ENOENT:
        return QStringLiteral("dosya ya da klasör yok");
    case EROFS:
        return QStringLiteral("disk salt okunur");
    case EIO:
        return QStringLiteral("disk okuma/yazma hatası");
    case ENOMEM:
        return QStringLiteral("bellek yetmedi");
    case EISDIR:
        return QStringLiteral("bir klasör");
    default:
        return QStringLiteral("sistem hatası %1").arg(err);
    }
}

// Maps the libzip code to a text and adds the system error in parentheses when there is one.
QString zipErrorText(int code, int systemError = 0) {
    QString text;
    switch (code) {
    case ZIP_ER_NOENT:
        text = QStringLiteral("dosya bulunamadı");
        break;
    case ZIP_ER_NOZIP:
        text = QStringLiteral("bir zip arşivi değil");
        break;
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_MULTIDISK:
        text = QStringLiteral("arşiv bozuk");
        break;
    case ZIP_ER_OPEN:
        text = QStringLiteral("dosya açılamadı");
        break;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        text = QStringLiteral("dosya okunamadı");
        break;
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_REMOVE:
        text = QStringLiteral("dosya yazılamadı");
        break;
    case ZIP_ER_MEMORY:
        text = QStringLiteral("bellek yetmedi");
        break;
    case ZIP_ER_COMPNOTSUPP:
        text = QStringLiteral("desteklenmeyen sıkıştırma yöntemi");
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        text = QStringLiteral("arşiv şifreli");
        break;
    case ZIP_ER_CANCELLED:
        text = QStringLiteral("iptal edildi");
        break;
    default:
        text = QStringLiteral("zip hatası %1").arg(code);
        break;
    }
    const QString system = systemErrorText(systemError);
    return system.isEmpty() ? text : text + QStringLiteral(" (") + system + QLatin1Char(')');
}

// The system code is passed on only when libzip marks it as an errno (ZIP_ET_SYS). A code of
// another type, such as a zlib one, would otherwise be read as the wrong system error.
QString zipErrorText(zip_error_t* error) {
    return zipErrorText(zip_error_code_zip(error),
                        zip_error_code_system(error) != 0 && zip_error_system_type(error) == ZIP_ET_SYS
                            ? zip_error_code_system(error)
                            : 0);
}

// Dropping the handle discards pending changes with zip_discard instead of writing them.
struct ArchiveCloser {
    void operator()(zip_t* za) const {
        if (za) zip_discard(za);
    }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;

// The checks before zip_open give separate messages for an empty, missing or non-file path.
// ZIP_CHECKCONS has libzip check the archive's consistency as it opens.
ArchiveHandle openForReading(const QString& archivePath) {
    if (archivePath.isEmpty()) throw ZipError(QStringLiteral("Arşiv dosyası belirtilmedi."));
    const QFileInfo info(archivePath);
    if (!info.exists())
        throw ZipError(
            QStringLiteral("Arşiv dosyası bulunamadı: %1").arg(QDir::toNativeSeparators(archivePath)));
    if (!info.isFile())
        throw ZipError(QStringLiteral("%1 bir dosya değil.").arg(QDir::toNativeSeparators(archivePath)));
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        throw ZipError(QStringLiteral("%1 açılamadı: %2")
                           .arg(QDir::toNativeSeparators(archivePath), zipErrorText(code)));
    return ArchiveHandle(za);
}

// ---------------------------------------------------------------------------------------------
// Progress, at most every few dozen milliseconds so that the window's repaints stay cheap.

class Pacer {
public:
    // Reports Start at 0 on construction and End with the reached percent on destruction. Every
    // run is bracketed this way, even one that ends by exception or early return.
    Pacer(ArchiveProgress* progress, quint64 total) : m_progress(progress), m_total(total) {
        m_clock.start();
        if (m_progress) m_progress->overall(ArchiveProgress::Phase::Start, 0.0);
    }
    ~Pacer() {
        if (m_progress) m_progress->overall(ArchiveProgress::Phase::End, overallPercent());
    }
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    void beginFile(const QString& name, quint64 size) {
        m_name = name;
        m_fileSize = size;
        m_fileDone = 0;
        report(true); // every file is named, however small
    }
    void advance(quint64 bytes) {
        m_fileDone += bytes;
        m_done += bytes;
        report(false);
    }
    void endFile() { report(false); }
    // Once a cancel is seen it is remembered, so later calls agree without asking the progress
    // object again.
    bool cancelled() {
        if (!m_cancelled && m_progress && m_progress->cancelRequested()) m_cancelled = true;
        return m_cancelled;
    }
    quint64 done() const { return m_done; }

private:
    // With nothing to move, the work counts as finished: a total of 0 gives 100. Otherwise 500 of
    // 2000 bytes gives 25.
    double overallPercent() const { return m_total ? double(m_done) * 100.0 / double(m_total) : 100.0; }
    void report(bool force) {
        if (!m_progress) return;
        // An unforced report waits until 40 ms have passed since the last one. The very first
        // report always goes through.
        if (!force && m_reported && m_clock.elapsed() < 40) return;
        m_reported = true;
        m_clock.restart();
        m_progress->overall(ArchiveProgress::Phase::Running, overallPercent());
        m_progress->file(m_name, m_fileSize ? double(m_fileDone) * 100.0 / double(m_fileSize) : 100.0);
    }

    ArchiveProgress* m_progress;
    quint64 m_total;
    quint64 m_done = 0;
    QString m_name;
    quint64 m_fileSize = 0;
    quint64 m_fileDone = 0;
    QElapsedTimer m_clock;
    bool m_reported = false;
    bool m_cancelled = false;
};

// ---------------------------------------------------------------------------------------------
// Creating

struct Entry {
    QString absolutePath;
    QString storedPath; // relative, "/" separators, folders end with "/"
    bool isDir = false;
    quint64 size = 0;
    qint64 mtime = 0;
    quint32 mode = 0; // permission bits
    bool readOnly = false;
};

// Depth first in name order: each folder's entry comes just before its contents. The prefix is the
// folder's stored path, so file b in folder a is stored as "a/b".
void walk(const QString& folder, const QString& prefix, QList<Entry>* entries, QStringList* skipped) {
    const QDir dir(folder);
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        const QString relative = prefix + info.fileName();
        // Links are never followed, whether they point into the folder or out of it.
        if (info.isSymLink() || info.isJunction() || (!info.isDir() && !info.isFile())) {
            // Links and anything that is neither a file nor a folder are listed in skipped rather
            // than failing the backup.
            skipped->append(relative);
            continue;
        }
        Entry e;
        e.absolutePath = info.absoluteFilePath();
        e.isDir = info.isDir();
        e.storedPath = e.isDir ? relative + QLatin1Char('/') : relative;
        e.size = e.isDir ? 0 : quint64(info.size());
        e.mtime = info.lastModified().toSecsSinceEpoch();
        e.mode = unixPermissions(info.permissions());
        // Read-only is judged by the owner's write bit alone.
        e.readOnly = !(info.permissions() & QFileDevice::WriteOwner);
        entries->append(e);
        if (e.isDir) walk(e.absolutePath, e.storedPath, entries, skipped);
    }
}

// Shared by every source and by the cancel callback during zip_close. The pacer is set only while
// zip_close runs.
struct CreateContext {
    Pacer* pacer = nullptr;
    QString failure; // the first read failure, with the file's name
};

// Owned by its libzip source once that exists, and deleted on ZIP_SOURCE_FREE.
struct SourceState {
    CreateContext* context;
    QString absolutePath;
    QString storedPath;
    quint64 size;
    qint64 mtime;
    QFile file;
    zip_error_t error;
};

// On Unix, O_NOFOLLOW makes the open fail if the path has become a link since the walk. After
// that, the descriptor belongs to the QFile, and is closed here only if QFile refuses it.
bool openNoFollow(QFile& file, const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#endif
}

// Libzip calls this while zip_close writes the archive, so each file is opened and read then, not
// when its member is added.
zip_int64_t sourceCallback(void* userData, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<SourceState*>(userData);
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        if (!openNoFollow(s->file, s->absolutePath)) {
            // errno is saved at once, before building the message can change it.
            const int err = errno;
            // Only the first failure is kept, and it names the file, which libzip's own error
            // would not. createArchive prefers it to libzip's text.
            if (s->context->failure.isEmpty())
                s->context->failure = QStringLiteral("%1 okunamadı: %2")
                                          .arg(QDir::toNativeSeparators(s->absolutePath),
                                               QString::fromLocal8Bit(std::strerror(err)));
            zip_error_set(&s->error, ZIP_ER_OPEN, err);
            return -1;
        }
        if (s->context->pacer) s->context->pacer->beginFile(s->storedPath, s->size);
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const qint64 n = s->file.read(static_cast<char*>(data), qint64(length));
        if (n < 0) {
            if (s->context->failure.isEmpty())
                s->context->failure =
                    QStringLiteral("%1 okunamadı: %2")
                        .arg(QDir::toNativeSeparators(s->absolutePath), s->file.errorString());
            zip_error_set(&s->error, ZIP_ER_READ, EIO);
            return -1;
        }
        if (s->context->pacer) s->context->pacer->advance(quint64(n));
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->file.close();
        if (s->context->pacer) s->context->pacer->endFile();
        return 0;
    case ZIP_SOURCE_STAT: {
        // STAT answers from the walk's size and time without touching the file.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = s->size;
        st->mtime = time_t(s->mtime);
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        // The state goes with its source, including when createArchive frees a source that
        // zip_file_add refused.
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Only these commands are offered, so libzip treats the source as neither seekable nor
        // writable.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A non-zero return asks libzip to stop zip_close. With no pacer set, this callback never cancels.
int cancelCallback(zip_t*, void* userData) {
    auto* context = static_cast<CreateContext*>(userData);
    return context->pacer && context->pacer->cancelled() ? 1 : 0;
}

// Times that do not fit a signed 32-bit second count get no field. Example: mtime 1000000
// (0x000F4240) is stored as 01 40 42 0F 00.
void setTimestamp(zip_t* za, zip_uint64_t index, qint64 mtime) {
    if (mtime < INT32_MIN || mtime > INT32_MAX) return;
    const auto t = quint32(qint32(mtime));
    const zip_uint8_t data[5] = {0x01, zip_uint8_t(t), zip_uint8_t(t >> 8), zip_uint8_t(t >> 16),
                                 zip_uint8_t(t >> 24)};
    // The field goes into both the local and the central header; readMember looks in the central
    // one first.
    zip_file_extra_field_set(za, index, kExtendedTimestamp, ZIP_EXTRA_FIELD_NEW, data, sizeof data,
                             ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

// On Unix, fsync puts the finished archive on disk before success is returned. Elsewhere this does
// nothing.
void syncFile(const QString& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// ---------------------------------------------------------------------------------------------
// Reading

MemberInfo readMember(zip_t* za, zip_uint64_t index) {
    // ZIP_FL_ENC_RAW returns the stored name bytes, which decodeName then interprets in place of
    // libzip.
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st) != 0)
        throw ZipError(QStringLiteral("Arşiv okunamadı: %1").arg(zipErrorText(zip_get_error(za))));
    MemberInfo m;
    m.index = index;
    const QString raw = decodeName(st.name ? st.name : "");
    m.path = raw;
    QString normal = raw;
    // Backslashes count as separators, while m.path keeps the name as stored. Example:
    // "docs\a.txt" gives fileName "a.txt" and storedPath "docs/"; "docs/" is a folder with
    // fileName "docs" and an empty storedPath.
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m.isDir = normal.endsWith(QLatin1Char('/'));
    const QString trimmed = m.isDir ? normal.chopped(1) : normal;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    m.fileName = slash >= 0 ? trimmed.mid(slash + 1) : trimmed;
    m.storedPath = slash >= 0 ? trimmed.left(slash + 1) : QString();
    m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    m.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;

    qint64 mtime = (st.valid & ZIP_STAT_MTIME) ? qint64(st.mtime) : 0;
    zip_uint16_t length = 0;
    const zip_uint8_t* ut =
        zip_file_extra_field_get_by_id(za, index, kExtendedTimestamp, 0, &length, ZIP_FL_CENTRAL);
    // The central copy of the field is preferred, and the local one is tried when it is missing or
    // too short. Flag bit 0x01 says a modification time follows; without it the header's own time
    // stays.
    if (!ut || length < 5)
        ut = zip_file_extra_field_get_by_id(za, index, kExtendedTimestamp, 0, &length, ZIP_FL_LOCAL);
    if (ut && length >= 5 && (ut[0] & 0x01))
        mtime = qint32(quint32(ut[1]) | quint32(ut[2]) << 8 | quint32(ut[3]) << 16 | quint32(ut[4]) << 24);
    m.modified = QDateTime::fromSecsSinceEpoch(mtime);

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0) {
        // The Unix mode is used only when the upper half is non-zero. The DOS bits in the low byte
        // can still add read-only or folder either way.
        if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0) {
            m.unixMode = attributes >> 16;
            const quint32 type = m.unixMode & kUnixTypeMask;
            m.isLink = type == kUnixLink;
            if (type == kUnixDirectory) m.isDir = true;
            m.readOnly = !(m.unixMode & 0200);
        }
        if (attributes & kDosReadOnly) m.readOnly = true;
        if (attributes & kDosDirectory) m.isDir = true;
    }
    return m;
}

// The member's path split into its parts, or an empty list when the path is not safe to write
// below a folder.
QStringList safeParts(const MemberInfo& m) {
    QString path = m.path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Absolute paths such as "/x" or "\x" are refused, as are drive-lettered ones such as "C:x".
    if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return {};
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) // a drive letter
        return {};
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        // Any ".." refuses the whole member instead of being resolved. "a/./b" and "a//b" give
        // ["a","b"], but "a/../b" gives nothing.
        if (part == QLatin1String("..")) return {};
        parts.append(part);
    }
    return parts;
}

struct CheckedArchive {
    QList<MemberInfo> members;
    QList<QStringList> parts;
    quint64 totalSize = 0;
};

// Every member is read before anything is written, so one unsafe, linked, encrypted or unsupported
// member stops the whole extraction. parts[i] always belongs to members[i].
CheckedArchive checkMembers(zip_t* za) {
    CheckedArchive checked;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        MemberInfo m = readMember(za, zip_uint64_t(i));
        const QStringList parts = safeParts(m);
        if (parts.isEmpty())
            throw ZipError(QStringLiteral("Arşivdeki \"%1\" kaydı hedef klasörün dışına yazmak istiyor; "
                                          "arşiv açılmadı, hiçbir dosya yazılmadı.")
                               .arg(m.path));
        if (m.isLink)
            throw ZipError(QStringLiteral("Arşivdeki \"%1\" kaydı bir bağlantı; arşiv açılmadı, hiçbir dosya "
                                          "yazılmadı.")
                               .arg(m.path));
        if (!m.isDir) {
            zip_stat_t st;
            zip_stat_init(&st);
            // A second stat reads the encryption and compression methods. A method not marked
            // valid is not judged.
            zip_stat_index(za, zip_uint64_t(i), 0, &st);
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
                throw ZipError(QStringLiteral("Arşivdeki \"%1\" kaydı şifreli; açılamaz.").arg(m.path));
            if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
                throw ZipError(QStringLiteral("Arşivdeki \"%1\" kaydının sıkıştırma yöntemi desteklenmiyor.")
                                   .arg(m.path));
            // Folders add nothing to the space needed.
            checked.totalSize += m.size;
        }
        checked.members.append(m);
        checked.parts.append(parts);
    }
    return checked;
}

// Climbs to the first folder that exists, so free space can be asked of a destination not yet
// made. It stops at the root, whose parent path is itself.
QString nearestExistingFolder(const QString& folder) {
    QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!dir.exists()) {
        const QString parent = QFileInfo(dir.absolutePath()).absolutePath();
        if (parent == dir.absolutePath()) break;
        dir.setPath(parent);
    }
    return dir.absolutePath();
}

void checkSpace(quint64 needed, const QString& destFolder) {
    const QStorageInfo storage(nearestExistingFolder(destFolder));
    // When the space cannot be known (invalid storage or a negative count), extraction goes on.
    if (!storage.isValid()) return;
    const qint64 available = storage.bytesAvailable();
    if (available >= 0 && needed > quint64(available))
        throw ZipError(
            QStringLiteral("Arşivin açılmış boyutu (%1 bayt) hedefteki boş alandan (%2 bayt) büyük; "
                           "hiçbir dosya yazılmadı.")
                .arg(needed)
                .arg(available));
}

// Refuses to write through a link that stands in the destination folder.
class LinkGuard {
public:
    explicit LinkGuard(QString root) : m_root(std::move(root)) {}
    // Walks the parts from the root and throws at the first link or junction. It stops at the
    // first part that does not exist, since nothing below it can. Folders found clean are
    // remembered, so members in the same folder check it only once.
    void check(const QStringList& parts) {
        QString path = m_root;
        for (const QString& part : parts) {
            path += QLatin1Char('/') + part;
            if (m_checked.contains(path)) continue;
            const QFileInfo info(path);
            if (info.isSymLink() || info.isJunction())
                throw ZipError(QStringLiteral("%1 bir bağlantı; üzerine yazılmadı.")
                                   .arg(QDir::toNativeSeparators(path)));
            if (!info.exists()) return;
            if (info.isDir()) m_checked.insert(path);
        }
    }

private:
    QString m_root;
    QSet<QString> m_checked;
};

// A file written under a temporary name beside its final one and renamed over it when complete;
// removed when dropped before that.
class PartFile {
public:
    explicit PartFile(QString path)
        : m_path(std::move(path)), m_part(m_path + QStringLiteral(".kestane-part")) {}
    ~PartFile() {
        if (m_file.isOpen()) m_file.close();
        if (!m_committed) QFile::remove(m_part);
    }
    // A part file left by an earlier run is removed, and the part is opened empty.
    bool open() {
        QFile::remove(m_part);
        m_file.setFileName(m_part);
        return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }
    qint64 write(const char* data, qint64 size) { return m_file.write(data, size); }
    void setModified(const QDateTime& time) { m_file.setFileTime(time, QFileDevice::FileModificationTime); }
    // A rename error is kept in m_error, since the QFile knows nothing of it.
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }
    // A write or close error on the file fails the commit before the rename. The rename replaces
    // any existing file at the final name.
    bool commit() {
        m_file.close();
        if (m_file.error() != QFileDevice::NoError) return false;
        std::error_code ec;
        std::filesystem::rename(fsPath(m_part), fsPath(m_path), ec);
        if (ec) {
            m_error = QString::fromLocal8Bit(ec.message().c_str());
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    // The native wide path on Windows and file-system bytes elsewhere, so non-ASCII names reach
    // the rename unchanged.
    static std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
        return std::filesystem::path(path.toStdWString());
#else
        return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
    }

    QString m_path;
    QString m_part;
    QFile m_file;
    QString m_error;
    bool m_committed = false;
};

struct FileCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

} // namespace

QString libzipErrorText(int code, int systemError) {
    return zipErrorText(code, systemError);
}

QString libzipErrorText(::zip_error* error) {
    return zipErrorText(error);
}

// -------------------------------------------------------------------------------------------------

CreateResult createArchive(const QString& archivePath, const QString& baseFolder, ArchiveProgress* progress) {
    CreateResult result;
    const QFileInfo base(baseFolder);
    if (baseFolder.isEmpty() || !base.isDir())
        throw ZipError(
            QStringLiteral("Yedeklenecek klasör bulunamadı: %1").arg(QDir::toNativeSeparators(baseFolder)));
    const QFileInfo target(archivePath);
    if (!target.absoluteDir().exists())
        throw ZipError(QStringLiteral("Yedekleme klasörü bulunamadı: %1")
                           .arg(QDir::toNativeSeparators(target.absolutePath())));

    // The folder is walked and every size checked before zip_open is called, so a refused folder
    // never opens the archive.
    QList<Entry> entries;
    walk(base.absoluteFilePath(), QString(), &entries, &result.skipped);
    quint64 total = 0;
    for (const Entry& e : entries) {
        if (e.isDir) continue;
        // Folders count toward kMaxMembers but add nothing to the total that the pacer measures.
        if (e.size > kMaxMemberSize)
            throw ZipError(QStringLiteral("%1 4 GB'tan büyük; zip arşivine alınamaz.")
                               .arg(QDir::toNativeSeparators(e.absolutePath)));
        total += e.size;
        ++result.files;
    }
    if (entries.isEmpty())
        throw ZipError(QStringLiteral("%1 klasöründe yedeklenecek dosya yok.")
                           .arg(QDir::toNativeSeparators(baseFolder)));
    if (entries.size() > kMaxMembers)
        throw ZipError(QStringLiteral("%1 klasöründe %2 kayıt var; bir zip arşivi en çok %3 kayıt alır.")
                           .arg(QDir::toNativeSeparators(baseFolder))
                           .arg(entries.size())
                           .arg(kMaxMembers));

    int code = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the file exists. The file is written
    // only in zip_close below.
    ArchiveHandle za(zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za)
        throw ZipError(QStringLiteral("%1 oluşturulamadı: %2")
                           .arg(QDir::toNativeSeparators(archivePath), zipErrorText(code)));

    CreateContext context;
    for (const Entry& e : entries) {
        const EncodedName name = encodeName(e.storedPath);
        zip_int64_t index = -1;
        if (e.isDir) {
            index = zip_dir_add(za.get(), name.bytes.constData(), name.flags);
        } else {
            // The state belongs to the source once zip_source_function succeeds; until then it is
            // freed here.
            auto* state = new SourceState{&context, e.absolutePath, e.storedPath, e.size, e.mtime, {}, {}};
            zip_error_init(&state->error);
            zip_source_t* source = zip_source_function(za.get(), sourceCallback, state);
            if (!source) {
                zip_error_fini(&state->error);
                delete state;
                throw ZipError(
                    QStringLiteral("Arşive eklenemedi: %1").arg(zipErrorText(zip_get_error(za.get()))));
            }
            index = zip_file_add(za.get(), name.bytes.constData(), source, name.flags);
            if (index < 0) {
                // The archive did not take the source, so it is freed here, and its FREE command
                // deletes the state.
                zip_source_free(source);
            } else {
                // Every file is deflated at level 9. Folders are added with no data.
                zip_set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
            }
        }
        if (index < 0)
            throw ZipError(QStringLiteral("%1 arşive eklenemedi: %2")
                               .arg(e.storedPath, zipErrorText(zip_get_error(za.get()))));
        const quint32 type = e.isDir ? kUnixDirectory : kUnixRegular;
        // The Unix type and mode go in the upper 16 bits and the DOS bits in the lowest byte.
        // Example: a read-only file with mode 0444 gives ((0100000 | 0444) << 16) | 0x01.
        quint32 attributes = (type | e.mode) << 16;
        if (e.isDir) attributes |= kDosDirectory;
        if (e.readOnly) attributes |= kDosReadOnly;
        zip_file_set_external_attributes(za.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes);
        // Both the header's own time and the extended timestamp are set; readMember prefers the
        // latter.
        zip_file_set_mtime(za.get(), zip_uint64_t(index), time_t(e.mtime), 0);
        setTimestamp(za.get(), zip_uint64_t(index), e.mtime);
    }

    {
        // The pacer lives only around zip_close, which is when the sources are read.
        Pacer pacer(progress, total);
        context.pacer = &pacer;
        // Libzip polls the cancel callback while zip_close works.
        zip_register_cancel_callback_with_state(za.get(), cancelCallback, nullptr, &context);
        if (zip_close(za.get()) != 0) {
            // libzip has removed its temporary file; the archive's old contents, if any, stay.
            zip_error_t* error = zip_get_error(za.get());
            const bool cancelled = zip_error_code_zip(error) == ZIP_ER_CANCELLED || pacer.cancelled();
            const QString text = context.failure.isEmpty() ? zipErrorText(error) : context.failure;
            // Cleared before the pacer goes out of scope, so no callback reaches it once it is
            // gone.
            context.pacer = nullptr;
            if (cancelled) {
                result.outcome = Outcome::Cancelled;
                return result;
            }
            throw ZipError(
                QStringLiteral("%1 oluşturulamadı: %2").arg(QDir::toNativeSeparators(archivePath), text));
        }
        za.release(); // zip_close freed it
        context.pacer = nullptr;
        result.bytes = pacer.done();
    }
    const QFileInfo written(archivePath);
    // Checked after writing, since the archive's size is known only then. An oversized archive is
    // removed.
    if (quint64(written.size()) > kMaxArchiveSize) {
        QFile::remove(archivePath);
        throw ZipError(QStringLiteral("%1 4 GB sınırını aşıyor; arşiv silindi.")
                           .arg(QDir::toNativeSeparators(archivePath)));
    }
    syncFile(archivePath);
    return result;
}

QList<MemberInfo> listMembers(const QString& archivePath) {
    ArchiveHandle za = openForReading(archivePath);
    QList<MemberInfo> members;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    members.reserve(count);
    for (zip_int64_t i = 0; i < count; ++i)
        members.append(readMember(za.get(), zip_uint64_t(i)));
    return members;
}

QList<MemberInfo> listFiles(const QString& archivePath) {
    QList<MemberInfo> files;
    for (const MemberInfo& m : listMembers(archivePath))
        if (!m.isDir) files.append(m);
    // Sorted by file name without regard to case, then by full path, so same-named files from
    // different folders sit together. The stable sort keeps archive order among entries that
    // compare equal.
    std::stable_sort(files.begin(), files.end(), [](const MemberInfo& a, const MemberInfo& b) {
        const int byName = a.fileName.compare(b.fileName, Qt::CaseInsensitive);
        if (byName != 0) return byName < 0;
        return a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    return files;
}

// Runs the same member and space checks that extractArchive makes before writing, without writing
// anything.
void checkExtractable(const QString& archivePath, const QString& destFolder) {
    ArchiveHandle za = openForReading(archivePath);
    const CheckedArchive checked = checkMembers(za.get());
    checkSpace(checked.totalSize, destFolder);
}

ExtractResult extractArchive(const QString& archivePath, const QString& destFolder,
                             const ExtractOptions& options) {
    ExtractResult result;
    if (destFolder.isEmpty()) throw ZipError(QStringLiteral("Hedef klasör belirtilmedi."));
    // Ask needs an answerer, and this is checked before the archive is opened.
    if (options.mode == OverwriteMode::Ask && !options.question)
        throw ZipError(QStringLiteral("Üzerine yazma sorusu için bir yanıtlayıcı gerekli."));
    ArchiveHandle za = openForReading(archivePath);
    const CheckedArchive checked = checkMembers(za.get());
    checkSpace(checked.totalSize, destFolder);

    const QString dest = QDir::cleanPath(QDir(destFolder).absolutePath());
    // Existing files can be looked for in a folder other than the one written to. The overwrite
    // question is then about files in that folder.
    const QString existingRoot = options.existingFilesIn.isEmpty()
                                     ? dest
                                     : QDir::cleanPath(QDir(options.existingFilesIn).absolutePath());
    if (!QDir().mkpath(dest))
        throw ZipError(QStringLiteral("%1 klasörü oluşturulamadı.").arg(QDir::toNativeSeparators(dest)));

    // One guard per root. The second is used only when the folder of existing files differs from
    // the destination.
    LinkGuard destGuard(dest);
    LinkGuard existingGuard(existingRoot);
    // A local copy, so YesToAll or NoToAll changes the answer for the rest of this call only.
    OverwriteMode mode = options.mode;
    // One 256 KiB buffer is reused for every member.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    Pacer pacer(options.progress, checked.totalSize);

    for (qsizetype i = 0; i < checked.members.size(); ++i) {
        // A cancel keeps the files already written. A member cut off midway loses its part file
        // when its PartFile is dropped.
        if (pacer.cancelled()) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        const MemberInfo& m = checked.members.at(i);
        const QStringList& parts = checked.parts.at(i);
        const QString relative = parts.join(QLatin1Char('/'));
        const QString path = dest + QLatin1Char('/') + relative;
        // The destination path is checked for links before any folder or file is made along it.
        destGuard.check(parts);
        if (m.isDir) {
            if (!QDir().mkpath(path))
                throw ZipError(
                    QStringLiteral("%1 klasörü oluşturulamadı.").arg(QDir::toNativeSeparators(path)));
            continue;
        }

        pacer.beginFile(relative, m.size);
        const QFileInfo existing(existingRoot + QLatin1Char('/') + relative);
        if (existingRoot != dest) existingGuard.check(parts);
        if (existing.exists()) {
            bool write = true;
            if (mode == OverwriteMode::Never) {
                write = false;
            } else if (mode == OverwriteMode::Ask) {
                switch (options.question->askOverwrite(existing, m)) {
                case OverwriteAnswer::Yes:
                    break;
                case OverwriteAnswer::No:
                    write = false;
                    break;
                case OverwriteAnswer::NoToAll:
                    write = false;
                    mode = OverwriteMode::Never;
                    break;
                case OverwriteAnswer::YesToAll:
                    mode = OverwriteMode::Always;
                    break;
                }
            }
            if (!write) {
                result.skipped.append(relative);
                // A skipped file still counts its size, so the overall percent reaches 100.
                pacer.advance(m.size);
                continue;
            }
        }

        const QFileInfo parentInfo(path);
        if (!QDir().mkpath(parentInfo.absolutePath()))
            throw ZipError(QStringLiteral("%1 klasörü oluşturulamadı.")
                               .arg(QDir::toNativeSeparators(parentInfo.absolutePath())));
        const QFileInfo current(path);
        // A read-only file at the target is made writable first, so that it can be replaced.
        if (current.exists() && current.isFile() && !current.isWritable())
            QFile::setPermissions(path,
                                  current.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);

        // FileCloser closes the member on every exit, including throws.
        std::unique_ptr<zip_file_t, FileCloser> member(zip_fopen_index(za.get(), m.index, 0));
        if (!member)
            throw ZipError(QStringLiteral("Arşivdeki \"%1\" kaydı açılamadı: %2")
                               .arg(m.path, zipErrorText(zip_get_error(za.get()))));
        // Written beside its name and renamed when whole, so a damaged member never stands at its name.
        PartFile out(path);
        if (!out.open())
            throw ZipError(
                QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
        for (;;) {
            const zip_int64_t n = zip_fread(member.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                throw ZipError(QStringLiteral("Arşivdeki \"%1\" kaydı bozuk (%2); dosya yazılmadı.")
                                   .arg(m.path, zipErrorText(zip_file_get_error(member.get()))));
            if (n == 0) break;
            // A short write is treated as a failure.
            if (out.write(buffer.constData(), n) != n)
                throw ZipError(QStringLiteral("%1 yazılamadı: %2")
                                   .arg(QDir::toNativeSeparators(path), out.errorString()));
            pacer.advance(quint64(n));
            if (pacer.cancelled()) {
                result.outcome = Outcome::Cancelled;
                return result;
            }
        }
        // setFileTime needs the file open, so the time is set before commit closes it.
        out.setModified(m.modified);
        if (!out.commit())
            throw ZipError(
                QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(path), out.errorString()));

        QFileDevice::Permissions permissions = QFileInfo(path).permissions();
        // Any Unix permission bits on the member replace the file's permissions; for example, 0755
        // gives the owner everything and others read and execute. A read-only member then loses
        // every write flag.
        if (m.unixMode & 0777) permissions = qtPermissions(m.unixMode & 0777);
        if (m.readOnly) permissions &= ~kAnyWrite;
        QFile::setPermissions(path, permissions);
        pacer.endFile();
        result.written.append(relative);
        result.bytes += m.size;
    }
    return result;
}

} // namespace ktn::zip
