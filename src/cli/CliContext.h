#pragma once
// What every command of the yesilkart tool shares: the settings file and, on demand, the data
// module connected as the program would connect it.
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class TDataModule1;

namespace ktn::cli {

// Thrown for a wrong command line: the tool prints the text and the usage and exits with 2.
struct UsageError {
    QString text;
};

class CliContext {
public:
    explicit CliContext(QString settingsPath, QString user = QString());
    ~CliContext();

    const QString& settingsPath() const { return m_settingsPath; }
    // Who the register's change history names for this run's writes (--user, else the system user).
    const QString& user() const { return m_user; }
    // The data module with its connection opened from the settings file, acting as user(); a
    // database without the change history table is said once on the error stream. When --user
    // names a program user, the run has that user's role (login/Rights.h); otherwise it acts as
    // an administrator.
    TDataModule1& dataModule();

    QTextStream& out() { return m_out; }
    QTextStream& err() { return m_err; }

private:
    QString m_settingsPath;
    bool m_userGiven = false;
    QString m_user;
    std::unique_ptr<TDataModule1> m_dm;
    QTextStream m_out;
    QTextStream m_err;
};

struct Command {
    QString name;  // first word, e.g. "db"
    QString usage; // one line
    std::function<int(CliContext&, const QStringList& args)> run;
};

// Every command of the tool; each area adds its own in its file.
std::vector<Command>& commands();
struct RegisterCommand {
    explicit RegisterCommand(Command c) { commands().push_back(std::move(c)); }
};

} // namespace ktn::cli
