#include "ProcessControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace ktn::process {
namespace {

// The executable of a process, or empty when it has none we may read (kernel threads,
// zombies, processes of other users). A program file replaced while running reads as
// "path (deleted)"; the path is what counts.
QString exeOf(qint64 pid) {
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    char buf[4096];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    QString path = QFile::decodeName(QByteArray(buf, int(n)));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

bool terminate(qint64 pid) {
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool isGone(qint64 pid) {
    return exeOf(pid).isEmpty();
}

} // namespace

QList<ProcessEntry> userProcesses() {
    QList<ProcessEntry> out;
    const uid_t me = ::geteuid();
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        struct stat st {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + name).constData(), &st) != 0) continue;
        if (st.st_uid != me) continue;
        QString exe = exeOf(pid);
        if (exe.isEmpty()) continue;
        out.append({pid, std::move(exe)});
    }
    std::sort(out.begin(), out.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

QString upperAsciiLetters(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

bool exeNameMatches(const QString& exePath, const QString& name) {
    const QString wanted = upperAsciiLetters(name);
    const QString fileName = exePath.mid(exePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (upperAsciiLetters(fileName) == wanted) return true;
    return upperAsciiLetters(exePath) == wanted;
}

bool TerminateByExeName(const QString& name) {
    const qint64 self = QCoreApplication::applicationPid();
    bool result = false;
    bool selfMatches = false;
    for (const ProcessEntry& p : userProcesses()) {
        if (!exeNameMatches(p.exePath, name)) continue;
        if (p.pid == self) {
            selfMatches = true;
            continue;
        }
        result = terminate(p.pid);
    }
    if (selfMatches) {
        std::fflush(nullptr);
        ::_exit(0);
    }
    return result;
}

void EndAllCopies() {
    TerminateByExeName(kProgramExeName);
}

int TerminateOthersByExeName(const QStringList& names, int waitMs) {
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> ended;
    for (const ProcessEntry& p : userProcesses()) {
        if (p.pid == self) continue;
        if (std::none_of(names.cbegin(), names.cend(),
                         [&](const QString& n) { return !n.isEmpty() && exeNameMatches(p.exePath, n); }))
            continue;
        if (terminate(p.pid)) ended.append(p.pid);
    }
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() &&
           std::any_of(ended.cbegin(), ended.cend(), [](qint64 pid) { return !isGone(pid); }))
        QThread::msleep(20);
    return int(ended.size());
}

int TerminateOtherCopies() {
    return TerminateOthersByExeName(
        {kProgramExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName()});
}

} // namespace ktn::process
