#pragma once
// Running one of the project's programs from a test, as a person runs it: its exit code and what
// it printed.
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int code = -1; // -1 as well when the program did not finish in time
    QString out;
    QString err;
};

// Runs the program with the arguments and the input on its standard input, and waits up to a
// minute. With keepEventLoop the wait runs the test's event loop, for a server of the test that
// answers the program (the identity-service simulator, say).
inline ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                             bool keepEventLoop = false) {
    QProcess p;
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    const bool done =
        keepEventLoop ? (finished.count() > 0 || finished.wait(60000)) : p.waitForFinished(60000);
    if (!done) {
        p.kill();
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("%1 bitmedi").arg(program)};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
