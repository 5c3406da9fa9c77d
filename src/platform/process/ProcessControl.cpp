/*
 * Finds and ends copies of a program among this user's processes by reading /proc. userProcesses
 * lists each process that has a readable executable, with a login session built from its
 * environment and its stat line. copiesInSession keeps the processes whose executable name matches
 * and whose session equals the caller's, and the Terminate functions send SIGKILL to them.
 * TerminateByExeName ends the calling process last, with _exit, when it matches too.
 * TerminateOthersByExeName never includes the caller, and it polls until the killed processes have
 * no executable left or the wait runs out.
 */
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
    // readlink adds no terminating NUL, which is why the length n is used and one byte is kept
    // free. A failure or an empty link gives an empty result, and every caller takes that as a
    // process not to consider.
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    char buf[4096];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    QString path = QFile::decodeName(QByteArray(buf, int(n)));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

QByteArray readProcFile(qint64 pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The kernel's session of a process (the fourth field after the command in /proc/PID/stat).
qint64 terminalSessionOf(qint64 pid) {
    const QByteArray stat = readProcFile(pid, "stat");
    // The command name in parentheses may itself hold spaces or ')', so fields are counted from
    // the last ')'. After ') ' come state, parent id, process group and session, so index 3 is the
    // session. A missing or short file gives 0, which sameSession never matches.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 3 ? fields[3].toLongLong() : 0;
}

bool terminate(qint64 pid) {
    // SIGKILL cannot be caught, so the process gets no chance to save anything. True only means
    // the signal was delivered.
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool isGone(qint64 pid) {
    // A killed process that has not yet been reaped no longer has an executable link, so it counts
    // as gone here.
    return exeOf(pid).isEmpty();
}

} // namespace

LoginSession sessionFromEnvironment(const QByteArray& environment, qint64 terminalSession) {
    LoginSession s;
    QString wayland;
    // Splitting also yields an empty piece after the final NUL. The eq <= 0 test skips that piece,
    // entries without '=' and entries with an empty name.
    for (const QByteArray& entry : environment.split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray name = entry.left(eq);
        const QString value = QString::fromLocal8Bit(entry.mid(eq + 1));
        if (name == "XDG_SESSION_ID")
            s.desktopSession = value;
        else if (name == "DISPLAY")
            s.display = value;
        else if (name == "WAYLAND_DISPLAY")
            wayland = value;
    }
    // ":0.0" and ":0" are one display; the screen number is not part of it.
    const qsizetype colon = s.display.lastIndexOf(QLatin1Char(':'));
    // Only a dot after the last colon is a screen number: 'localhost:10.0' becomes 'localhost:10',
    // while 'host.example:0' keeps its dot as part of the host.
    const qsizetype dot = s.display.lastIndexOf(QLatin1Char('.'));
    if (colon >= 0 && dot > colon) s.display.truncate(dot);
    if (s.display.isEmpty() && !wayland.isEmpty()) s.display = QStringLiteral("wayland:") + wayland;
    // The kernel session is kept only for a process with neither a desktop session nor a display,
    // so two terminal processes are compared by it and a desktop process never is.
    if (s.desktopSession.isEmpty() && s.display.isEmpty()) s.terminalSession = terminalSession;
    return s;
}

bool sameSession(const LoginSession& a, const LoginSession& b) {
    // Example: a with session '3' and display ':0' and b with no session and display ':0' match by
    // display. If b had neither, it would not match a at all. Two processes with every field
    // empty, or with terminal session 0, never match.
    if (!a.desktopSession.isEmpty() && !b.desktopSession.isEmpty())
        return a.desktopSession == b.desktopSession;
    if (!a.display.isEmpty() && !b.display.isEmpty()) return a.display == b.display;
    const bool aDesktop = !a.desktopSession.isEmpty() || !a.display.isEmpty();
    const bool bDesktop = !b.desktopSession.isEmpty() || !b.display.isEmpty();
    return !aDesktop && !bDesktop && a.terminalSession > 0 && a.terminalSession == b.terminalSession;
}

LoginSession ownSession() {
    const qint64 self = QCoreApplication::applicationPid();
    return sessionFromEnvironment(readProcFile(self, "environ"), terminalSessionOf(self));
}

QList<qint64> copiesInSession(const QList<ProcessEntry>& processes, const QStringList& names,
                              const LoginSession& session, qint64 self) {
    QList<qint64> out;
    for (const ProcessEntry& p : processes) {
        // self is skipped by pid, so the calling process is never in the list even when its own
        // name matches.
        if (p.pid == self || !sameSession(p.session, session)) continue;
        if (std::any_of(names.cbegin(), names.cend(),
                        [&](const QString& n) { return !n.isEmpty() && exeNameMatches(p.exePath, n); }))
            out.append(p.pid);
    }
    return out;
}

QList<ProcessEntry> userProcesses() {
    QList<ProcessEntry> out;
    const uid_t me = ::geteuid();
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // Entries of /proc whose name is not a positive number are not processes.
        if (!ok || pid <= 0) continue;
        struct stat st {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + name).constData(), &st) != 0) continue;
        // The owner of /proc/PID is compared with this program's effective user id, so processes
        // of other users are left out before their environment is read.
        if (st.st_uid != me) continue;
        QString exe = exeOf(pid);
        if (exe.isEmpty()) continue;
        out.append({pid, std::move(exe),
                    sessionFromEnvironment(readProcFile(pid, "environ"), terminalSessionOf(pid))});
    }
    // The names came in text order, where '100' comes before '20'. Sorting by number gives the
    // process-id order the header promises.
    std::sort(out.begin(), out.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

QString upperAsciiLetters(const QString& text) {
    QString out = text;
    // Letters beyond a to z, such as 'ı' or 'ş', are never changed, so the comparison does not
    // depend on any language's case rules.
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

bool exeNameMatches(const QString& exePath, const QString& name) {
    const QString wanted = upperAsciiLetters(name);
    // lastIndexOf gives -1 for a path without '/', so mid(0) takes the whole path as the file
    // name. Example: '/opt/k/KestaneYesilKart' matches the name 'kestaneyesilkart' by its file
    // name, and a name given as the whole path matches through the second comparison.
    const QString fileName = exePath.mid(exePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (upperAsciiLetters(fileName) == wanted) return true;
    return upperAsciiLetters(exePath) == wanted;
}

bool TerminateByExeName(const QString& name) {
    const qint64 self = QCoreApplication::applicationPid();
    const LoginSession session = ownSession();
    bool result = false;
    // result keeps only the outcome of the last kill; with no match it stays false.
    for (const qint64 pid : copiesInSession(userProcesses(), {name}, session, self))
        result = terminate(pid);
    if (exeNameMatches(QCoreApplication::applicationFilePath(), name) || exeNameMatches(exeOf(self), name)) {
        // _exit skips stdio's own flushing at exit, so buffered output is written out first. The
        // process then ends with code 0 without running destructors or atexit handlers.
        std::fflush(nullptr);
        ::_exit(0);
    }
    return result;
}

void EndAllCopies() {
    TerminateByExeName(kProgramExeName);
}

int TerminateOthersByExeName(const QStringList& names, int waitMs) {
    QList<qint64> ended;
    for (const qint64 pid :
         copiesInSession(userProcesses(), names, ownSession(), QCoreApplication::applicationPid()))
        if (terminate(pid)) ended.append(pid);
    const QDeadlineTimer deadline(waitMs);
    // Polls every 20 ms until each ended pid reads as gone or waitMs has passed; the count is
    // returned either way.
    while (!deadline.hasExpired() &&
           std::any_of(ended.cbegin(), ended.cend(), [](qint64 pid) { return !isGone(pid); }))
        QThread::msleep(20);
    return int(ended.size());
}

namespace {
QStringList ownNames() {
    // Both the fixed program name and the file name this copy was started under are used, so a
    // renamed copy also finds copies running under the usual name. A name listed twice does no
    // harm, because a match needs only one.
    return {kProgramExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
}
} // namespace

int TerminateOtherCopies() {
    return TerminateOthersByExeName(ownNames());
}

int OtherCopiesInSession() {
    // This is the same selection TerminateOtherCopies makes, taken now; the set can change before
    // that call runs.
    return int(copiesInSession(userProcesses(), ownNames(), ownSession(), QCoreApplication::applicationPid())
                   .size());
}

QString copiesToEndNote(int count) {
    return QStringLiteral("(Bu oturumda açık olan %1 kopya kapatılacak.)").arg(count);
}

} // namespace ktn::process
