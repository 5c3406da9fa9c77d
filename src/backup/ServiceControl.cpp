/*
 * Runs the configured stop and start command lines as child processes and probes the server's TCP
 * address, so that a backup or restore touches the database files only after the server stops
 * answering. run() is the shared worker: it splits the command line, starts the program without a
 * shell, calls the idle callback about every 50 ms, and turns each failure into Turkish text
 * instead of throwing. stop() adds the wait for the address to go quiet and is the one that
 * throws; start() only prefixes run()'s failure.
 */
#include "ServiceControl.h"

#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ktn::backup {

ServiceError::ServiceError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// Off Windows both defaults are empty, so a missing key gives an empty command, which stop() and
// start() then treat as nothing to do.
ServiceCommands readServiceCommands(const ini::ProfileFile& file) {
#ifdef Q_OS_WIN
    const QString stopDefault = QStringLiteral("net stop MySQL");
    const QString startDefault = QStringLiteral("net start MySQL");
#else
    const QString stopDefault;
    const QString startDefault;
#endif
    ServiceCommands c;
    c.stop = file.readString(settings::kSection, settings::key::SERVIS_DURDUR, stopDefault);
    c.start = file.readString(settings::kSection, settings::key::SERVIS_BASLAT, startDefault);
    return c;
}

ServerAddress readServerAddress(const ini::ProfileFile& file) {
    const settings::ConnectionSettings connection = settings::readConnectionSettings(file);
    ServerAddress a;
    // Defaults are replaced only by a non-empty server name or a positive port, so a port of 0
    // keeps 3306.
    if (!connection.server.isEmpty()) a.host = connection.server;
    if (connection.port > 0) a.port = quint16(connection.port);
    return a;
}

ServiceControl::ServiceControl(ServiceCommands commands, ServerAddress server, std::function<void()> idle,
                               ServiceTimeouts timeouts)
    : m_commands(std::move(commands)), m_server(std::move(server)), m_idle(std::move(idle)),
      m_timeouts(timeouts) {}

namespace {

// Keeps only the tail for the message: 1000 characters of output become "..." plus the last 600,
// which is 603 in all.
QString lastLines(const QByteArray& output) {
    QString text = QString::fromLocal8Bit(output).trimmed();
    if (text.size() > 600) text = QStringLiteral("...") + text.right(600);
    return text;
}

} // namespace

QString ServiceControl::run(const QString& commandLine, const QString& keyName) {
    const QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty()) {
        // With no key name (stop() and start()) an empty command counts as success; the window's
        // buttons pass the key name so the user learns which setting is blank.
        if (keyName.isEmpty()) return {};
        return QStringLiteral("Çalıştırılacak komut yok: ayarlar dosyasında %1 boş.").arg(keyName);
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    process.start(arguments.first(), arguments.mid(1));
    if (!process.waitForStarted(30000))
        return QStringLiteral("\"%1\" çalıştırılamadı: %2").arg(commandLine, process.errorString());
    // With its input closed, a command that reads standard input sees end of file rather than
    // waiting there until commandMs runs out.
    process.closeWriteChannel();

    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(50);
        output += process.readAll();
        // Above 64 KiB only the last 4096 bytes are kept, since lastLines shows no more than the
        // tail anyway.
        if (output.size() > 64 * 1024) output = output.right(4096);
        if (m_idle) m_idle();
        // Checked after each wait of up to 50 ms; the message gives whole seconds, so the default
        // 300000 ms reads as 300.
        if (process.state() != QProcess::NotRunning && clock.elapsed() > m_timeouts.commandMs) {
            process.kill();
            process.waitForFinished(5000);
            return QStringLiteral("\"%1\" %2 saniyede bitmedi; durduruldu.")
                .arg(commandLine)
                .arg(m_timeouts.commandMs / 1000);
        }
    }
    // Collects what arrived between the last poll and the exit.
    output += process.readAll();
    if (process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("\"%1\" beklenmedik biçimde sona erdi.").arg(commandLine);
    if (process.exitCode() != 0) {
        QString text = QStringLiteral("\"%1\" %2 koduyla bitti.").arg(commandLine).arg(process.exitCode());
        const QString said = lastLines(output);
        if (!said.isEmpty()) text += QLatin1Char('\n') + said;
        return text;
    }
    return {};
}

void ServiceControl::stop() {
    const QString failure = run(m_commands.stop, QString());
    // A command that failed does not matter when the server is gone anyway ("net stop" of a
    // stopped service); a server that still answers does.
    QElapsedTimer clock;
    clock.start();
    // Each probe waits up to one second. The loop ends without error as soon as a probe fails.
    // Between probes it sleeps pollMs in 20 ms slices and calls idle in each slice.
    while (serverAnswers()) {
        if (clock.elapsed() >= m_timeouts.goneMs) {
            QString text =
                QStringLiteral("MySQL servisi durdurulamadı: sunucu %1:%2 adresinde hâlâ yanıt veriyor.")
                    .arg(m_server.host)
                    .arg(m_server.port);
            // The stop command's own failure is reported only alongside a server that still
            // answers; otherwise it is dropped.
            if (!failure.isEmpty()) text += QLatin1Char('\n') + failure;
            throw ServiceError(text);
        }
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < m_timeouts.pollMs) {
            if (m_idle) m_idle();
            QThread::msleep(20);
        }
    }
}

QString ServiceControl::start() {
    const QString failure = run(m_commands.start, QString());
    if (failure.isEmpty()) return {};
    return QStringLiteral("MySQL servisi başlatılamadı: %1").arg(failure);
}

bool ServiceControl::serverAnswers() const {
    QTcpSocket socket;
    socket.connectToHost(m_server.host, m_server.port);
    // A refused connection and a timeout after 1000 ms both count as the server being gone;
    // abort() drops the socket without a graceful close.
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

} // namespace ktn::backup
