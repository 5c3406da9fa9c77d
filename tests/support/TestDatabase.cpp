/*
 * Gives each test a database of its own, with a unique name, on the server that the ctest fixture
 * runs. serverParams reads that server's port from KTN_TEST_DB_DIR/port and connects as root. The
 * constructor creates the database and the destructor drops it. params() adds the database name,
 * and the settings file and the data module are both built from it.
 */
#include "TestDatabase.h"

#include "data/Schema.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <atomic>

ktn::db::ConnectionParams TestDatabase::serverParams() {
    const QByteArray dir = qgetenv("KTN_TEST_DB_DIR");
    if (dir.isEmpty()) qFatal("KTN_TEST_DB_DIR is not set: run the test through ctest");
    QFile portFile(QString::fromLocal8Bit(dir) + QStringLiteral("/port"));
    if (!portFile.open(QIODevice::ReadOnly))
        qFatal("no test database server: %s/port is missing", dir.constData());
    ktn::db::ConnectionParams p;
    p.protocol = QStringLiteral("mysql-5");
    p.host = QStringLiteral("127.0.0.1");
    // The port is read from the file as text; anything that is not a number gives port 0.
    p.port = portFile.readAll().trimmed().toInt();
    p.user = QStringLiteral("root");
    return p;
}

// Names look like t_test_1234_0: application name (or "test"), process id, and a counter that is
// atomic, so every object in the process gets a different name.
TestDatabase::TestDatabase(bool withSchema) {
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("t_%1_%2_%3")
                 .arg(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("test")
                                                                    : QCoreApplication::applicationName())
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter++);
    m_name.replace(QLatin1Char('-'), QLatin1Char('_'));
    // 64 characters is MariaDB's limit for identifiers.
    m_name = m_name.left(64);
    ktn::db::DbConnection server;
    server.setParams(serverParams());
    server.connect();
    // Dropping first clears any database left over under the same name.
    server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(ktn::db::quotedIdentifier(m_name)));
    if (withSchema) {
        // initDatabase is given params(), which names this database; without a schema, the
        // database is created empty with the latin5 Turkish character set and collation.
        ktn::data::initDatabase(params());
    } else {
        server.execute(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin5 COLLATE latin5_turkish_ci")
                           .arg(ktn::db::quotedIdentifier(m_name)));
    }
}

TestDatabase::~TestDatabase() {
    // Errors are swallowed because an exception leaving a destructor would end the program.
    try {
        ktn::db::DbConnection server;
        server.setParams(serverParams());
        server.connect();
        server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(ktn::db::quotedIdentifier(m_name)));
    } catch (...) {
    }
}

ktn::db::ConnectionParams TestDatabase::params() const {
    auto p = serverParams();
    p.database = m_name;
    return p;
}

void TestDatabase::writeSettingsFile(const QString& folder, bool withServiceAccount, int port) const {
    QDir(folder).mkpath(QStringLiteral("Ayarlar"));
    QFile f(folder + QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the test settings file");
    const auto p = params();
    // The file uses CRLF line endings, is encoded as Latin-1, and leaves PASSWORD empty. A port
    // above 0 replaces only the server's port.
    f.write(QStringLiteral(
                "[SECURITY]\r\nDB_SERVER=%1\r\nDB_PORT=%2\r\nDB_NAME=%3\r\nUSERNAME=%4\r\nPASSWORD=\r\n"
                "DB_TYPE=mysql-5\r\n")
                .arg(p.host)
                .arg(port > 0 ? port : p.port)
                .arg(p.database, p.user)
                .toLatin1());
    // These lines follow the others and so fall in the [SECURITY] section.
    if (withServiceAccount) f.write("BUSE=4711\r\nBASS=gizli\r\n");
}

std::unique_ptr<TDataModule1> TestDatabase::connectedDataModule() const {
    auto dm = std::make_unique<TDataModule1>();
    dm->ZConnection1.setParams(params());
    dm->ZConnection1.connect();
    return dm;
}

namespace {

void runLocalDb(const QString& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Output and errors are merged so that a failure message shows both. A run longer than two
    // minutes or a non-zero exit code is fatal.
    p.start(QStringLiteral(KTN_SOURCE_DIR "/tools/localdb.sh"),
            {QStringLiteral("--dir"), qEnvironmentVariable("KTN_TEST_DB_DIR"), command});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("localdb.sh %s failed: %s", qPrintable(command), p.readAll().constData());
}

} // namespace

void TestDatabase::stopServer() {
    runLocalDb(QStringLiteral("stop"));
}
void TestDatabase::startServer() {
    runLocalDb(QStringLiteral("start"));
}
