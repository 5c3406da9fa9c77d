// yesilkart: the register's command-line tool, on the same core code as the program.
#include "CliContext.h"

#include "base/ConnectionSetup.h"
#include "base/TurkishLocale.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "fileio/WholeFile.h"
#include "ini/ProfileFile.h"
#include "login/Rights.h"
#include "process/ExceptionText.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

namespace ktn::cli {

// The registry of commands that main searches by name and printUsage lists in order; a
// function-local static is built on its first call, so it exists whenever anything reaches it,
// even from another file's static objects at start-up.
std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}

// m_userGiven is taken before an empty name is replaced by the system user's name, so dataModule
// can still tell a --user run from a run without one.
CliContext::CliContext(QString settingsPath, QString user)
    : m_settingsPath(std::move(settingsPath)), m_userGiven(!user.isEmpty()),
      m_user(user.isEmpty() ? data::systemUserName() : std::move(user)), m_out(stdout), m_err(stderr) {}

CliContext::~CliContext() = default;

// Opens the database only on the first call and returns the same module afterwards, so a command
// that never asks for it never connects. The order matters: the settings file is checked before it
// is read, and the session is set last, after the change history has named the user. This is why
// userCommand calls requireRight only after dataModule().
TDataModule1& CliContext::dataModule() {
    if (!m_dm) {
        settings::checkSettingsFile(m_settingsPath);
        m_dm = std::make_unique<TDataModule1>();
        base::configureConnection(*m_dm, settings::readConnectionSettings(ini::ProfileFile(m_settingsPath)));
        m_dm->ZConnection1.connect();
        const QString notice = data::attachChangeHistory(m_dm->ZConnection1, m_user);
        if (!notice.isEmpty()) m_err << notice << "\n";
        // A run for a program user has that user's rights; otherwise the tool acts as an
        // administrator (it holds the database password).
        login::Session session;
        // A --user name that has no role in the register leaves the session at its defaults, the
        // same as a run without --user.
        if (m_userGiven && login::roleOfUser(m_dm->ZConnection1, m_user, &session.role))
            session.loginName = m_user;
        login::setCurrentSession(session);
    }
    return *m_dm;
}

} // namespace ktn::cli

using namespace ktn::cli;

static void printUsage(QTextStream& err) {
    err << "kullanım: yesilkart [--settings DOSYA] [--user KULLANICI] KOMUT ...\n";
    for (const auto& c : commands())
        err << "  yesilkart " << c.usage << "\n";
    err << "DOSYA verilmezse program klasöründeki Ayarlar/KTN-WIN32.INI okunur.\n";
    err << "KULLANICI, bu çalıştırmanın değişikliklerinin kayıt geçmişine yazılacağı kullanıcıdır "
           "(verilmezse sistem kullanıcısı).\n";
}

// Drawing a report needs the fonts of a GUI application; it draws on no screen.
static bool drawsReports(int argc, char** argv) {
    // Runs before any application object exists, so it reads raw argv: each global option is
    // skipped together with its value, and the first other argument decides. For "--user ali
    // report x", indexes 1 and 2 are skipped and "report" gives true.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--settings") == 0 || qstrcmp(argv[i], "--user") == 0) {
            ++i;
            continue;
        }
        return qstrcmp(argv[i], "report") == 0;
    }
    return false;
}

// Qt's own warnings ("QStandardPaths: XDG_RUNTIME_DIR not set ...", "QFile::at: ...") are English
// notes for developers; the tool's messages say what went wrong. Only the severe ones pass.
static void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug, info and warning messages are dropped entirely.
    if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int main(int argc, char** argv) {
    qInstallMessageHandler(quietQtMessages);
    std::unique_ptr<QCoreApplication> appHolder;
    if (drawsReports(argc, argv)) {
        // An offscreen platform is set only when the caller has not chosen one.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        appHolder = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        appHolder = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *appHolder;
    ktn::base::useTurkish(app);
    QCoreApplication::setApplicationName(QStringLiteral("yesilkart"));
    QStringList args = app.arguments().mid(1);
    QString settingsPath = ktn::settings::settingsPathIn(ktn::settings::programFolder());
    QTextStream err(stderr);
    // A file the tool writes whose earlier writer was killed: the leftover is removed, and said.
    ktn::fileio::setLeftoverReporter([&err](const QStringList& removed) {
        for (const QString& path : removed)
            err << ktn::fileio::kMsgArtikSilindi.arg(path) << "\n";
        err.flush();
    });
    QString user;
    // The global options, in either order.
    while (args.size() >= 2 &&
           (args[0] == QLatin1String("--settings") || args[0] == QLatin1String("--user"))) {
        if (args[0] == QLatin1String("--settings"))
            settingsPath = args[1];
        else
            user = args[1];
        args = args.mid(2);
    }
    if (!args.isEmpty() && args[0] == QLatin1String("--user")) {
        err << "yesilkart: --user: bir kullanıcı adı bekleniyor\n";
        printUsage(err);
        return 2;
    }
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        printUsage(err);
        // No command is a usage error (2); an explicit help request succeeds (0).
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto& c : commands()) {
        if (c.name != name) continue;
        // Each catch flushes standard output before writing to err, so a command's partial output
        // comes before the error text. Exit codes: the command's own result, 2 for usage errors, 1
        // for any other failure caught here.
        CliContext ctx(settingsPath, user);
        try {
            int rc = c.run(ctx, args);
            ctx.out().flush();
            return rc;
        } catch (const UsageError& e) {
            ctx.out().flush();
            err << "yesilkart: " << e.text << "\n";
            printUsage(err);
            return 2;
        } catch (const ktn::db::DbError& e) {
            ctx.out().flush();
            err << e.message() << "\n";
            return 1;
        } catch (const ktn::settings::SettingsFileError& e) {
            ctx.out().flush();
            err << "yesilkart: " << e.message() << "\n";
            return 1;
        } catch (const ktn::ini::ProfileWriteError& e) {
            ctx.out().flush();
            err << e.message() << "\n";
            return 1;
        } catch (const std::exception& e) {
            ctx.out().flush();
            err << ktn::process::exceptionText(e) << "\n";
            return 1;
        }
    }
    // Reached only when no registered name matched.
    err << "yesilkart: bilinmeyen komut: " << name << "\n";
    printUsage(err);
    return 2;
}
