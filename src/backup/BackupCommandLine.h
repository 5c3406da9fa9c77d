#pragma once
// The utility's command-line mode, for scheduled backups:
//
//   yedekleme [--settings FILE] backup [--to FOLDER]
//   yedekleme [--settings FILE] restore ARCHIVE --user LOGIN [--target FOLDER] [--no-overwrite]
//
// A restore is an administrator's: the login name and the password (the first line of standard
// input) are checked against the users table before the server is stopped.
//
// The settings file is the one the window reads unless --settings names another. The step
// messages are printed one a line; the exit code is 0 on success, 1 when the operation failed, was
// cancelled (SIGINT, SIGTERM) or the server could not be started again, and 2 for a wrong command line.
// Without "backup" or "restore" the window opens.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace ktn::backup {

struct CommandLine {
    enum class Mode { Window, Backup, Restore, Help };
    Mode mode = Mode::Window;
    QString settingsPath; // empty: beside the program
    QString to;           // backup: the backup folder instead of the default
    QString archive;      // restore
    QString target;       // restore: the target folder instead of the database folder
    bool noOverwrite = false;
    QString user;  // restore: the administrator's login name
    QString error; // not empty: the command line is wrong
};

// args without the program name.
CommandLine parseCommandLine(const QStringList& args);

QString usageText();

// Whether the user may restore: empty when yes, else why not.
using RestoreAuthorization = std::function<QString(const QString& settingsPath, const QString& user)>;
// The password from the first line of standard input, checked with restoreRefusal.
QString authorizeFromStandardInput(const QString& settingsPath, const QString& user);

// Runs a backup or a restore; programFolder is where the default settings file and the default
// backup folder are found. A restore first asks authorize, before the server is stopped.
int runCommandLine(const CommandLine& command, const QString& programFolder, QTextStream& out,
                   QTextStream& err, const RestoreAuthorization& authorize = authorizeFromStandardInput);

} // namespace ktn::backup
