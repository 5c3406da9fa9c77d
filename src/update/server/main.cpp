// update-server: serves the files of a folder over HTTP on 127.0.0.1, as an update server would,
// for trying the program's update by hand.
#include "UpdateServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Takes a folder, a port and any number of NAME=KIND faults, starts the server and runs until
// killed.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("update-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the files of a folder over HTTP on 127.0.0.1 (GET only)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port (0: any free port)."), QStringLiteral("N"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("folder"), QStringLiteral("Folder whose files are served."),
                      QStringLiteral("DIR"), QStringLiteral(".")});
    parser.addOption(
        {QStringLiteral("fault"),
         QStringLiteral("Misbehave for one file: NAME=404|wrong-length|half-way|stall|no-answer|"
                        "no-length|trickle (a byte every 2 s)|huge (1.5 GB announced) (may be repeated)."),
         QStringLiteral("NAME=KIND")});
    parser.process(app);

    QTextStream err(stderr);
    ktn::update::UpdateServer server;
    server.setFolder(parser.value(QStringLiteral("folder")));
    // Each value splits at its first "="; a missing "=", an empty name or an unknown kind ends
    // with exit code 2.
    for (const QString& f : parser.values(QStringLiteral("fault"))) {
        const qsizetype eq = f.indexOf(QLatin1Char('='));
        ktn::update::UpdateServer::Fault fault;
        if (eq <= 0 || !ktn::update::UpdateServer::faultFromText(f.mid(eq + 1), &fault)) {
            err << "update-server: unknown fault: " << f << "\n";
            return 2;
        }
        server.setFault(f.left(eq), fault);
    }
    // A port value that is not a number reads as 0, letting the system choose; a failed listen
    // ends with exit code 1.
    if (!server.listen(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        err << "update-server: " << server.errorString() << "\n";
        return 1;
    }
    // The address is printed so that a caller learns the chosen port.
    QTextStream(stdout) << "update-server: " << server.baseUrl() << Qt::endl;
    return app.exec();
}
