#pragma once
// The utility's command-line mode, for scheduled backups:
//
//   yedekleme [--settings FILE] backup [--to FOLDER]
//   yedekleme [--settings FILE] restore ARCHIVE [--target FOLDER] [--no-overwrite]
//
// The settings file is the one the window reads unless --settings names another. The step
// messages are printed one a line; the exit code is 0 on success, 1 when the operation failed, was
// cancelled (SIGINT, SIGTERM) or the server could not be started again, and 2 for a wrong command line.
// Without "backup" or "restore" the window opens.
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace ktn::backup {

struct CommandLine {
    enum class Mode { Window, Backup, Restore, Help };
    Mode mode = Mode::Window;
    QString settingsPath; // empty: beside the program
    QString to;           // backup: the backup folder instead of the default
    QString archive;      // restore
    QString target;       // restore: the target folder instead of the database folder
    bool noOverwrite = false;
    QString error; // not empty: the command line is wrong
};

// args without the program name.
CommandLine parseCommandLine(const QStringList& args);

QString usageText();

// Runs a backup or a restore; programFolder is where the default settings file and the default
// backup folder are found.
int runCommandLine(const CommandLine& command, const QString& programFolder, QTextStream& out,
                   QTextStream& err);

} // namespace ktn::backup
