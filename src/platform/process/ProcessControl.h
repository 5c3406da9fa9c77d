#pragma once
// Ending running programs by the file name of their executable, among the processes of the
// user who runs this program (read from /proc).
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

struct ProcessEntry {
    qint64 pid = 0;
    QString exePath; // the executable's whole path as the system reports it
};

// The running processes of this user that have an executable (not zombies, not kernel
// threads), in process-id order.
QList<ProcessEntry> userProcesses();

// Upper-casing of the letters a to z only; every other character stays as it is.
QString upperAsciiLetters(const QString& text);
// The file-name part of the executable, upper-cased, equals the upper-cased name; failing
// that, the whole executable path does.
bool exeNameMatches(const QString& exePath, const QString& name);

// Ends every process of this user whose executable matches the name. The others end first; when
// the calling process matches too, it ends last, with exit code 0, and the call does not return.
// The result is the success of the last termination attempted; false when nothing matched.
bool TerminateByExeName(const QString& name);

// TerminateByExeName(kProgramExeName): this copy of the program and every other one.
void EndAllCopies();

// Ends the other running processes of this user whose executable matches one of the names,
// never the caller, and waits up to waitMs for them to be gone. Returns how many were ended.
int TerminateOthersByExeName(const QStringList& names, int waitMs = 3000);
// The other running copies of this program: by kProgramExeName and by the file name this copy
// runs under.
int TerminateOtherCopies();

} // namespace ktn::process
