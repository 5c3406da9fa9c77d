// Where the readers look for the settings file, and what the connection keys read as.
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ktn::settings;
using ktn::ini::ProfileFile;

namespace {

// This helper creates the parent folders and then writes the bytes in full.
void putBytes(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Comparing the count that was written with the size makes a short write fail the test.
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void settingsPathIn_data();
    void settingsPathIn();
    void exeFolderWithoutTrailingSeparatorMissesTheFile();
    void connectionSettings_data();
    void connectionSettings();
};

void TestSettingsFile::settingsPathIn_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // settingsPathIn appends "Ayarlar/KTN-WIN32.INI" straight onto the folder and turns
    // backslashes into slashes.
    QTest::newRow("trailing slash") << "/opt/x/prog/"
                                    << "/opt/x/prog/Ayarlar/KTN-WIN32.INI";
    QTest::newRow("trailing backslash") << "\\opt\\x\\prog\\"
                                        << "/opt/x/prog/Ayarlar/KTN-WIN32.INI";
    // No separator is inserted, so the folder's last name runs into "Ayarlar".
    QTest::newRow("no trailing separator") << "/opt/x/prog"
                                           << "/opt/x/progAyarlar/KTN-WIN32.INI";
    // An empty folder gives a relative path, which resolves against the current directory.
    QTest::newRow("empty: relative") << ""
                                     << "Ayarlar/KTN-WIN32.INI";
}

void TestSettingsFile::settingsPathIn() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(ktn::settings::settingsPathIn(folder), expected);
}

void TestSettingsFile::exeFolderWithoutTrailingSeparatorMissesTheFile() {
    QTemporaryDir dir;
    const QString prog = dir.filePath("prog");
    putBytes(prog + "/Ayarlar/KTN-WIN32.INI", "[SECURITY]\r\nUSERNAME=kullanici\r\nDB_TYPE=mysql-5\r\n");

    const ConnectionSettings found =
        readConnectionSettings(ProfileFile(ktn::settings::settingsPathIn(prog + "/")));
    QCOMPARE(found.user, "kullanici");
    QCOMPARE(found.protocol, "mysql-5");

    // "…/prog" + "Ayarlar" names "…/progAyarlar": not there, so the defaults apply.
    const ConnectionSettings missed =
        readConnectionSettings(ProfileFile(ktn::settings::settingsPathIn(prog)));
    // The defaults here are "sa" and "MySQL".
    QCOMPARE(missed.user, "sa");
    QCOMPARE(missed.protocol, "MySQL");
    // This confirms that the missed path really does not exist, so the defaults came from a
    // missing file.
    QVERIFY(!QFileInfo::exists(dir.filePath("progAyarlar")));
}

void TestSettingsFile::connectionSettings_data() {
    // An empty value means the test writes no file at all.
    QTest::addColumn<QByteArray>("content");   // empty: no file
    QTest::addColumn<QStringList>("expected"); // server, database, user, password, protocol
    QTest::addColumn<int>("port");

    // For ConnectionSettings both the server and the database default to "localhost". The form
    // instead defaults its database to "GelData".
    const QStringList defaults{"localhost", "localhost", "sa", "", "MySQL"};
    QTest::newRow("no file") << QByteArray() << defaults << 0;
    // The section name is written in lower case and is still found. The byte before "ifre" is
    // expected to read back as "Ş".
    QTest::newRow("all keys")
        << QByteArray("[security]\r\nDB_SERVER=10.1.2.3\r\nDB_NAME=GelData\r\nUSERNAME=root\r\n"
                      "PASSWORD=\xDE"
                      "ifre\r\nDB_TYPE=mysql-5\r\nDB_PORT=3307\r\n")
        << QStringList{"10.1.2.3", "GelData", "root", "Şifre", "mysql-5"} << 3307;
    // A key that is present but empty reads as empty rather than falling back to "sa".
    QTest::newRow("empty USERNAME is not sa") << QByteArray("[SECURITY]\r\nUSERNAME=\r\nPASSWORD=\r\n")
                                              << QStringList{"localhost", "localhost", "", "", "MySQL"} << 0;

    // Each port row writes a file holding only DB_PORT, so every other field must come back as a
    // default.
    const auto portRow = [&](const char* name, const QByteArray& value, int port) {
        QTest::newRow(name) << "[SECURITY]\r\nDB_PORT=" + value + "\r\n" << defaults << port;
    };
    // Only whole numbers from 1 to 65535 are taken, with surrounding blanks allowed. Zero,
    // out-of-range values, signs, decimals, trailing text and overflow all give 0.
    portRow("port highest", "65535", 65535);
    portRow("port blanks", "  3306 ", 3306);
    portRow("port empty", "", 0);
    portRow("port zero", "0", 0);
    portRow("port too large", "65536", 0);
    portRow("port negative", "-1", 0);
    portRow("port with text", "33a", 0);
    portRow("port decimal", "3306.0", 0);
    portRow("port huge", "99999999999999999999", 0);
}

void TestSettingsFile::connectionSettings() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(int, port);

    QTemporaryDir dir;
    // The backslash is turned into '/', so the file lands at dir/Ayarlar/KTN-WIN32.INI.
    const QString path = ktn::settings::settingsPathIn(dir.path() + "\\");
    if (!content.isEmpty()) putBytes(path, content);

    const ConnectionSettings s = readConnectionSettings(ProfileFile(path));
    QCOMPARE((QStringList{s.server, s.database, s.user, s.password, s.protocol}), expected);
    QCOMPARE(s.port, port);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
