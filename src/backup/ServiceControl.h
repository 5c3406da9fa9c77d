#pragma once
// Stopping and starting the database server around a backup or a restore.
//
// The commands come from the settings file (SERVIS_DURDUR, SERVIS_BASLAT); on Windows a missing
// key means "net stop MySQL" / "net start MySQL", elsewhere no command. A command line is split
// into a program and its arguments and started without a shell.
//
// Stopping waits until the stop command has ended and the server no longer answers on its
// address (DB_SERVER, DB_PORT or 3306), so that no file is read while the server may still write
// it. Starting waits until the start command has ended.
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace ktn::ini {
class ProfileFile;
}

namespace ktn::backup {

class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct ServiceCommands {
    QString stop; // command line as written in the settings; empty: nothing to run
    QString start;
};

ServiceCommands readServiceCommands(const ini::ProfileFile& file);

struct ServerAddress {
    QString host = QStringLiteral("localhost");
    quint16 port = 3306;
};

ServerAddress readServerAddress(const ini::ProfileFile& file);

struct ServiceTimeouts {
    int commandMs = 5 * 60 * 1000; // longest a command may run
    int goneMs = 60 * 1000;        // longest the server may still answer after the stop command
    int pollMs = 200;
};

class ServiceControl {
public:
    // idle is called often while a command runs or the server is polled; the window processes its
    // events there so that it repaints.
    ServiceControl(ServiceCommands commands, ServerAddress server, std::function<void()> idle = {},
                   ServiceTimeouts timeouts = {});

    const ServiceCommands& commands() const { return m_commands; }
    const ServerAddress& server() const { return m_server; }

    // Runs the stop command, waits for it, then waits until the server no longer answers.
    // Throws ServiceError when the server still answers at the end.
    void stop();
    // Runs the start command and waits for it. Returns what went wrong, or empty text.
    QString start();

    // The commands alone, for the window's "MySQL &Başlat" and "MySQL &Kapat": empty text or what
    // went wrong.
    QString runStartCommand() { return run(m_commands.start, QStringLiteral("SERVIS_BASLAT")); }
    QString runStopCommand() { return run(m_commands.stop, QStringLiteral("SERVIS_DURDUR")); }

    // true when a TCP connection to the server's address succeeds.
    bool serverAnswers() const;

private:
    QString run(const QString& commandLine, const QString& keyName);

    ServiceCommands m_commands;
    ServerAddress m_server;
    std::function<void()> m_idle;
    ServiceTimeouts m_timeouts;
};

} // namespace ktn::backup
