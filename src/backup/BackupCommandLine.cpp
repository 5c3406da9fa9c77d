/*
 * Turns the utility's arguments into a CommandLine and runs the backup or restore it asks for,
 * with step messages going to one stream and problems to another. parseCommandLine only records
 * what was asked and the first problem found. runCommandLine turns a recorded error into exit code
 * 2 before any settings are read, then builds a ServiceControl from the settings file and hands
 * the work to runBackup or runRestore. A SIGINT or SIGTERM handler sets a shared flag, which
 * SignalProgress reports to the archive code as a cancel request.
 */
#include "BackupCommandLine.h"

#include "settings/SettingsFile.h"

#include "BackupSteps.h"
#include "RestoreRight.h"

#include <QFile>

#include <csignal>

namespace ktn::backup {

// Options and positional words may come in any order; everything not starting with "--" goes to
// rest, and its first item is the command. Example: "restore a.zip --user yonetici" gives mode
// Restore with archive "a.zip", and "backup --to D:/Y" gives Backup with to "D:/Y".
CommandLine parseCommandLine(const QStringList& args) {
    CommandLine c;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Takes the next argument as the option's value and moves i past it, so a value that
        // starts with "--" is not read as an option; at the end of the list it records an error
        // and gives an empty value.
        auto value = [&](const QString& option) -> QString {
            if (i + 1 >= args.size()) {
                c.error = QStringLiteral("%1 bir değer bekliyor.").arg(option);
                return {};
            }
            return args.at(++i);
        };
        if (a == QLatin1String("--settings"))
            c.settingsPath = value(a);
        else if (a == QLatin1String("--to"))
            c.to = value(a);
        else if (a == QLatin1String("--target"))
            c.target = value(a);
        else if (a == QLatin1String("--user"))
            c.user = value(a);
        else if (a == QLatin1String("--no-overwrite"))
            c.noOverwrite = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            c.mode = CommandLine::Mode::Help;
        else if (a.startsWith(QLatin1String("--")))
            c.error = QStringLiteral("Bilinmeyen seçenek: %1").arg(a);
        else
            rest.append(a);
        // Returning at the first error keeps a later argument from replacing its message.
        if (!c.error.isEmpty()) return c;
    }
    // Help wins over any command word: "backup --help" only prints the usage.
    if (c.mode == CommandLine::Mode::Help) return c;
    // Without a command word the mode stays Window, unless options that belong to a command were
    // given.
    if (rest.isEmpty()) {
        if (!c.to.isEmpty() || !c.target.isEmpty() || c.noOverwrite)
            c.error = QStringLiteral("\"backup\" ya da \"restore\" bekleniyor.");
        return c;
    }
    // Whatever is left in rest are the command's positional arguments.
    const QString command = rest.takeFirst();
    if (command == QLatin1String("backup")) {
        c.mode = CommandLine::Mode::Backup;
        // "backup" takes no positional argument and none of the restore options, --user included.
        if (!rest.isEmpty() || !c.target.isEmpty() || c.noOverwrite || !c.user.isEmpty())
            c.error = QStringLiteral("\"backup\" yalnızca --to FOLDER alır.");
    } else if (command == QLatin1String("restore")) {
        c.mode = CommandLine::Mode::Restore;
        // Exactly one positional argument, the archive, and no --to; a missing --user is reported
        // only once this shape is right.
        if (rest.size() != 1 || !c.to.isEmpty())
            c.error =
                QStringLiteral("\"restore\" bir yedek dosyası, --user KULLANICI ve isteğe bağlı --target "
                               "FOLDER, --no-overwrite alır.");
        else if (c.user.isEmpty())
            c.error = QStringLiteral("\"restore\" bir yönetici kullanıcı adı ister: --user KULLANICI (şifre "
                                     "standart girdinin ilk satırından okunur).");
        else
            c.archive = rest.first();
    } else {
        c.error = QStringLiteral("Bilinmeyen komut: %1").arg(command);
    }
    return c;
}

QString usageText() {
    return QStringLiteral(
        "Kullanım:\n"
        "  yedekleme [--settings FILE]                      pencereyi açar\n"
        "  yedekleme [--settings FILE] backup [--to FOLDER]\n"
        "  yedekleme [--settings FILE] restore ARCHIVE --user KULLANICI [--target FOLDER] [--no-overwrite]\n"
        "    (yedekten dönmek yöneticinin işidir; şifre standart girdinin ilk satırından okunur)\n");
}

namespace {

// Written only by requestStop and read by SignalProgress; a volatile sig_atomic_t is the type a
// signal handler may set.
volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int) {
    g_stopRequested = 1;
}

// Prints each step message on its own line as soon as it arrives; it holds a reference, so the
// stream must outlive it.
class LineSteps : public StepReporter {
public:
    explicit LineSteps(QTextStream& out) : m_out(out) {}
    void step(const QString& message) override { m_out << message << Qt::endl; }

private:
    QTextStream& m_out;
};

// No gauges on a terminal; a signal asks the running operation to stop cleanly, so that the
// server is started again and no partial archive stays behind.
class SignalProgress : public zip::ArchiveProgress {
public:
    void overall(Phase, double) override {}
    void file(const QString&, double) override {}
    // Polled by the archive code; once a signal has come it answers yes for the rest of the run.
    bool cancelRequested() override { return g_stopRequested != 0; }
};

// The first line of standard input, without its line end.
QString readPasswordLine() {
    // Only the first line is read, so the password can be piped in without a prompt; a standard
    // input that cannot be opened gives an empty password.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return {};
    QByteArray line = in.readLine();
    // Strips "\n" and a "\r" before it, so a Windows line end "abc\r\n" gives "abc".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

// The password is read at the time of the check, after the command line was accepted.
QString authorizeFromStandardInput(const QString& settingsPath, const QString& user) {
    return restoreRefusal(settingsPath, user, readPasswordLine());
}

int runCommandLine(const CommandLine& command, const QString& programFolder, QTextStream& out,
                   QTextStream& err, const RestoreAuthorization& authorize) {
    if (!command.error.isEmpty()) {
        err << command.error << Qt::endl << usageText();
        // Exit code 2 is kept for a wrong command line; the usage follows the error on err.
        return 2;
    }
    if (command.mode == CommandLine::Mode::Help) {
        out << usageText();
        return 0;
    }
    // The window is not opened from here; a caller that passes Window mode gets 2.
    if (command.mode == CommandLine::Mode::Window) return 2;

    // The flag is cleared before the handlers go in, so a signal from an earlier run does not
    // cancel this one.
    g_stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    const QString settingsPath =
        command.settingsPath.isEmpty() ? defaultSettingsPath(programFolder) : command.settingsPath;
    // A scheduled run must not work on folders made up from a settings file it could not read.
    if (const QString problem = settings::settingsFileReadProblem(settingsPath); !problem.isEmpty()) {
        err << problem << Qt::endl;
        return 1;
    }
    const BackupSettings settings = readBackupSettings(settingsPath, programFolder);
    ServiceControl service(settings.commands, settings.server);
    LineSteps steps(out);
    SignalProgress progress;
    try {
        QString warning;
        bool done = false;
        if (command.mode == CommandLine::Mode::Backup) {
            BackupRequest request;
            request.databaseFolder = settings.databaseFolder;
            // --to replaces the folder from the settings, which is programFolder followed by
            // "Yedekler/".
            request.backupLocation = command.to.isEmpty() ? settings.backupLocation : command.to;
            request.progress = &progress;
            request.steps = &steps;
            const BackupResult result = runBackup(request, service);
            out << result.message << Qt::endl;
            warning = result.serviceWarning;
            done = result.outcome == zip::Outcome::Done;
        } else {
            // Only an administrator restores: checked before the server is stopped.
            if (const QString refusal = authorize(settingsPath, command.user); !refusal.isEmpty()) {
                err << refusal << Qt::endl;
                return 1;
            }
            RestoreRequest request;
            request.archivePath = command.archive;
            request.targetFolder = command.target.isEmpty() ? settings.databaseFolder : command.target;
            // --no-overwrite keeps files already in the target; otherwise each file of the archive
            // replaces its counterpart.
            request.mode = command.noOverwrite ? zip::OverwriteMode::Never : zip::OverwriteMode::Always;
            request.progress = &progress;
            request.steps = &steps;
            const RestoreResult result = runRestore(request, service);
            out << result.message << Qt::endl;
            warning = result.serviceWarning;
            done = result.outcome == zip::Outcome::Done;
        }
        // A server that could not be started again gives exit code 1 even after a finished
        // operation; the warning goes to err after the message on out.
        if (!warning.isEmpty()) {
            err << warning << Qt::endl;
            return 1;
        }
        return done ? 0 : 1;
    } catch (const BackupError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

} // namespace ktn::backup
