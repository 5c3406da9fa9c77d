#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ktn::fileio {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

// Writes what the system still holds of the file to the disk; 0 or errno.
int syncToDisk(const QString& path, int directoryFlag = 0) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | directoryFlag);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

std::function<void(const QStringList&)>& leftoverReporter() {
    static std::function<void(const QStringList&)> reporter;
    return reporter;
}

} // namespace

void setLeftoverReporter(std::function<void(const QStringList&)> reporter) {
    leftoverReporter() = std::move(reporter);
}

// A file beside the name ("<name>.~XXXXXX") that no writer holds locked was left by one that was
// killed: it is removed. One a live writer holds (another workstation's export to the same name,
// say) stays.
void WholeFile::removeLeftovers() {
    const QFileInfo info(m_target);
    const QFileInfoList parts = info.absoluteDir().entryInfoList(
        {info.fileName() + QStringLiteral(".~??????")}, QDir::Files | QDir::Hidden | QDir::System);
    QStringList removed;
    for (const QFileInfo& part : parts) {
        if (part.isSymLink()) continue;
        const int fd = ::open(QFile::encodeName(part.absoluteFilePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && QFile::remove(part.absoluteFilePath()))
            removed << QDir::toNativeSeparators(part.absoluteFilePath());
        ::close(fd);
    }
    if (removed.isEmpty()) return;
    m_leftovers += removed;
    if (leftoverReporter()) leftoverReporter()(removed);
}

void WholeFile::releaseLock() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

WholeFile::WholeFile(const QString& target) : m_target(target) {
    // A link is followed: the file it names is replaced, the link stays.
    const QFileInfo info(target);
    if (info.isSymLink()) m_target = info.symLinkTarget();
}

WholeFile::~WholeFile() {
    if (!m_committed) discard();
}

bool WholeFile::open() {
    return makePart(true);
}

bool WholeFile::create() {
    return makePart(false);
}

bool WholeFile::makePart(bool keepOpen) {
    if (!m_partPath.isEmpty()) return fail(QStringLiteral("Dosya zaten açık."));
    removeLeftovers();
    const QFileInfo info(m_target);
    const QString stem = info.absoluteDir().filePath(info.fileName() + QStringLiteral(".~"));
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString candidate = stem;
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        m_part.setFileName(candidate);
        if (m_part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_partPath = candidate;
            m_lockFd = ::open(QFile::encodeName(candidate).constData(), O_RDONLY | O_CLOEXEC);
            if (m_lockFd >= 0) ::flock(m_lockFd, LOCK_EX | LOCK_NB);
            break;
        }
        // Only a name already taken is tried again; anything else is the folder's fault.
        if (!QFileInfo::exists(candidate)) {
            m_error = m_part.errorString();
            return false;
        }
    }
    if (m_partPath.isEmpty()) {
        m_error = QStringLiteral("%1 için geçici dosya adı bulunamadı.").arg(m_target);
        return false;
    }
    const QFileDevice::Permissions permissions =
        m_permissions ? *m_permissions : (info.exists() ? info.permissions() : m_part.permissions());
    if (!m_part.setPermissions(permissions)) return fail(m_part.errorString());
    m_throughDevice = keepOpen;
    if (!keepOpen) m_part.close();
    return true;
}

bool WholeFile::commit() {
    if (m_committed) return true;
    if (m_partPath.isEmpty()) {
        if (m_error.isEmpty()) m_error = QStringLiteral("Dosya açılmadı.");
        return false;
    }
    if (m_throughDevice) {
        if (!m_part.isOpen()) return fail(QStringLiteral("Dosya kapanmış."));
        if (m_part.error() != QFileDevice::NoError) return fail(m_part.errorString());
        if (!m_part.flush()) return fail(m_part.errorString());
        const qint64 written = m_part.size();
        if (::fsync(m_part.handle()) != 0) return fail(systemError(errno));
        m_part.close();
        if (m_part.error() != QFileDevice::NoError) return fail(m_part.errorString());
        // What the disk holds must be what was written: a disk that filled up is never taken
        // for a finished file.
        if (QFileInfo(m_partPath).size() != written)
            return fail(QStringLiteral("Dosya eksik yazıldı (%1 / %2 bayt).")
                            .arg(QFileInfo(m_partPath).size())
                            .arg(written));
    } else if (const int rc = syncToDisk(m_partPath); rc != 0) {
        return fail(systemError(rc));
    }
    if (::rename(QFile::encodeName(m_partPath).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(systemError(errno));
    m_committed = true;
    releaseLock();
    // The new name itself reaches the disk (a failure here changes nothing that was written).
    syncToDisk(QFileInfo(m_target).absolutePath(), O_DIRECTORY);
    return true;
}

void WholeFile::discard() {
    if (m_committed) return;
    if (m_part.isOpen()) m_part.close();
    if (!m_partPath.isEmpty()) QFile::remove(m_partPath);
    m_partPath.clear();
    releaseLock();
}

bool WholeFile::fail(const QString& why) {
    m_error = why;
    discard();
    return false;
}

bool replaceWholeFile(const QString& path, const QByteArray& content,
                      std::optional<QFileDevice::Permissions> permissions, QString* error) {
    WholeFile file(path);
    if (permissions) file.setPermissions(*permissions);
    const bool ok = file.open() && file.device().write(content) == content.size() && file.commit();
    if (!ok && error)
        *error = file.errorString().isEmpty() ? file.device().errorString() : file.errorString();
    return ok;
}

} // namespace ktn::fileio
