#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ktn::process {
namespace {

int openLockFile(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    return ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int lockRetrying(int fd, int op) {
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

QString SingleInstanceLock::lockPath(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    const QByteArray hash =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    return dir + QStringLiteral("/ktn-%1-%2.lock").arg(::getuid()).arg(QString::fromLatin1(hash));
}

// Running copies hold the lock file shared. A starting copy, while it holds the gate file
// exclusively (so that two copies starting together take turns), tries the lock exclusively
// without waiting: that fails exactly when some running copy holds it. Then it joins the
// running copies with a shared lock of its own.
SingleInstanceLock::SingleInstanceLock(const QString& name) {
    const QString path = lockPath(name);
    const int gate = openLockFile(path + QStringLiteral(".gate"));
    if (gate < 0) return;
    if (lockRetrying(gate, LOCK_EX) != 0) {
        ::close(gate);
        return;
    }
    m_fd = openLockFile(path);
    if (m_fd >= 0) {
        const int probe = openLockFile(path);
        if (probe >= 0) {
            if (lockRetrying(probe, LOCK_EX | LOCK_NB) == 0)
                ::flock(probe, LOCK_UN);
            else
                m_alreadyRunning = errno == EWOULDBLOCK;
            ::close(probe);
        }
        if (lockRetrying(m_fd, LOCK_SH) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ::flock(gate, LOCK_UN);
    ::close(gate);
}

SingleInstanceLock::~SingleInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace ktn::process
