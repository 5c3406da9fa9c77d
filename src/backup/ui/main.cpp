// yedekleme: backs up the database folder into zip archives and restores it, from its window
// or, for scheduled runs, from the command line.
#include "backup/BackupCommandLine.h"
#include "backup/ui/TfmMain.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const ktn::backup::CommandLine command = ktn::backup::parseCommandLine(args);

    if (command.mode != ktn::backup::CommandLine::Mode::Window || !command.error.isEmpty()) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return ktn::backup::runCommandLine(command, ktn::settings::programFolder(), out, err);
    }

    QApplication app(argc, argv);
    // Qt's own dialogs (folder and file pickers) in Turkish
    QTranslator qtTurkish;
    if (qtTurkish.load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTurkish);
    const QString folder = ktn::settings::programFolder();
    const QString settingsPath =
        command.settingsPath.isEmpty() ? ktn::backup::defaultSettingsPath(folder) : command.settingsPath;
    ktn::backup::ui::TfmMain window(settingsPath, folder);
    window.show();
    return app.exec();
}
