// yedekleme: backs up the database folder into zip archives and restores it, from its window
// or, for scheduled runs, from the command line.
#include "backup/BackupCommandLine.h"
#include "backup/ui/TfmMain.h"
#include "base/TurkishLocale.h"
#include "settings/SettingsFile.h"
#include "ui/FocusMarks.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const ktn::backup::CommandLine command = ktn::backup::parseCommandLine(args);

    if (command.mode != ktn::backup::CommandLine::Mode::Window || !command.error.isEmpty()) {
        QCoreApplication app(argc, argv);
        ktn::base::useTurkish(app);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return ktn::backup::runCommandLine(command, ktn::settings::programFolder(), out, err);
    }

    ktn::base::useTurkishSystemLocale();
    QApplication app(argc, argv);
    // Qt's own dialogs (folder and file pickers) and the listing's numbers in Turkish
    ktn::base::useTurkish(app);
    ktn::ui::installFocusMarks(app);
    // A write that removed a killed writer's temporary file says so.
    ktn::ui::tellRemovedLeftovers();
    const QString folder = ktn::settings::programFolder();
    const QString settingsPath =
        command.settingsPath.isEmpty() ? ktn::backup::defaultSettingsPath(folder) : command.settingsPath;
    ktn::backup::ui::TfmMain window(settingsPath, folder);
    window.show();
    return app.exec();
}
