#pragma once
// Ending running copies of a program by the file name of their executable, among the processes
// of the user who runs this program that belong to the same login session (read from /proc):
// on a terminal server where clerks share one system account, or beside a scheduled backup, the
// programs of other sessions are never touched.
#include <QList>
#include <QString>
#include <QStringList>

namespace ktn::process {

// The main program's executable file name, as EndAllCopies looks for it.
#ifdef Q_OS_WIN
inline const QString kProgramExeName = QStringLiteral("KestaneYesilKart.exe");
#else
inline const QString kProgramExeName = QStringLiteral("KestaneYesilKart");
#endif

// The login session a process runs in, as far as it can be told: its desktop session
// (XDG_SESSION_ID), the display it draws on (DISPLAY without the screen number, or
// WAYLAND_DISPLAY), and for a process with neither (one started from a terminal) the kernel's
// session.
struct LoginSession {
    QString desktopSession;
    QString display;
    qint64 terminalSession = 0;
};
// From a process's environment (NUL-separated NAME=value, as /proc/PID/environ holds it).
LoginSession sessionFromEnvironment(const QByteArray& environment, qint64 terminalSession = 0);
// Whether two processes are of the same login session: the same desktop session where both
// name one, else the same display where both have one, else (neither having either) the same
// terminal session. A process whose session cannot be told is of no session.
bool sameSession(const LoginSession& a, const LoginSession& b);
// This process's own.
LoginSession ownSession();

struct ProcessEntry {
    qint64 pid = 0;
    QString exePath; // the executable's whole path as the system reports it
    LoginSession session;
};

// The running processes of this user that have an executable (not zombies, not kernel
// threads), in process-id order.
QList<ProcessEntry> userProcesses();

// The processes among `processes` that are copies of a program of one of the names in the
// given session, without `self`.
QList<qint64> copiesInSession(const QList<ProcessEntry>& processes, const QStringList& names,
                              const LoginSession& session, qint64 self);

// Upper-casing of the letters a to z only; every other character stays as it is.
QString upperAsciiLetters(const QString& text);
// The file-name part of the executable, upper-cased, equals the upper-cased name; failing
// that, the whole executable path does.
bool exeNameMatches(const QString& exePath, const QString& name);

// Ends every process of this user and login session whose executable matches the name. The others end first;
// when the calling process matches too, it ends last, with exit code 0, and the call does not return. The
// result is the success of the last termination attempted; false when nothing matched.
bool TerminateByExeName(const QString& name);

// TerminateByExeName(kProgramExeName): this copy of the program and every other one.
void EndAllCopies();

// Ends the other running processes of this user and login session whose executable matches one of the names,
// never the caller, and waits up to waitMs for them to be gone. Returns how many were ended.
int TerminateOthersByExeName(const QStringList& names, int waitMs = 3000);
// The other running copies of this program in this login session: by kProgramExeName and by
// the file name this copy runs under.
int TerminateOtherCopies();
// How many other copies TerminateOtherCopies would end.
int OtherCopiesInSession();
// The line a question that ends copies adds: "(Bu oturumda açık olan N kopya kapatılacak.)"
QString copiesToEndNote(int count);

} // namespace ktn::process
