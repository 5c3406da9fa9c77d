// The keys the connection settings dialog reads and saves: its defaults, the strict network type,
// a save that writes every key or none, the repair switch and the repair button's rule.
#include "ini/ProfileFile.h"
#include "login/LoginCheck.h"
#include "settings/ConnectionForm.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using namespace ktn::settings;

// The `_data` slots each fill a table that QtTest feeds, one row per run, to the slot of the same
// name. The tests that touch files each make their own QTemporaryDir, so no settings file carries
// over from one test to the next.
class TestConnectionForm : public QObject {
    Q_OBJECT

    static QByteArray readAll(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as an empty array, so a missing file and an empty
        // file look the same here. For that reason the missing-folder case in
        // failedSaveWritesNothing checks for the file's existence instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& path, const QByteArray& bytes) {
        // mkpath creates the parent folder first, so a path under an Ayarlar folder that is not
        // there yet can still be written.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failing QVERIFY only returns from this helper. The calling test is marked failed but
        // goes on running.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Every value except the database differs from the defaults that defaultsWithoutFile expects,
    // so a field that was not saved shows up as a mismatch. The Turkish letters also check that
    // text survives the round trip unchanged.
    static ConnectionFormValues sample() {
        ConnectionFormValues v;
        v.password = QStringLiteral("gizli şifre");
        v.server = QStringLiteral("vt.kuzeyova.local");
        v.user = QStringLiteral("yesilkart");
        v.database = QStringLiteral("GelData");
        v.soap = QStringLiteral("http://ambar/");
        // The protocol is written in capitals here, yet the login reads back "mysql-5" after the
        // save. So the lookup ignores case and the save stores the list's own spelling.
        v.protocolIndex = protocolIndexOf(QStringLiteral("MYSQL-5"));
        v.autoLogin = true;
        v.autoLoginUser = QStringLiteral("ayşe");
        v.autoLoginPassword = QStringLiteral("p#1");
        v.exProvider = true;
        v.networkType = 2;
        return v;
    }

private Q_SLOTS:
    void defaultsWithoutFile() {
        QTemporaryDir dir;
        // The path names a file that does not exist. Every field falls back to its default, and no
        // network type error is reported.
        const ConnectionFormRead r =
            readConnectionForm(ini::ProfileFile(dir.path() + QStringLiteral("/yok.ini")));
        QVERIFY(r.networkTypeError.isEmpty());
        const ConnectionFormValues& v = r.values;
        QCOMPARE(v.server, QStringLiteral("localhost"));
        QCOMPARE(v.database, QStringLiteral("GelData"));
        QCOMPARE(v.user, QStringLiteral("sa"));
        QCOMPARE(v.password, QString());
        QCOMPARE(v.soap, QStringLiteral("localhost"));
        QCOMPARE(v.autoLogin, false);
        QCOMPARE(v.exProvider, false);
        // The protocol text keeps the default "MySQL" even though no list entry matches it, so the
        // text and the index can disagree.
        QCOMPARE(v.protocolText, QStringLiteral("MySQL"));
        QCOMPARE(v.protocolIndex, -1); // "MySQL" is no entry of the list
        QCOMPARE(v.networkType, 0);
    }

    void readValues_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("protocolIndex");
        QTest::addColumn<int>("networkType");
        QTest::addColumn<bool>("conversionError");
        QTest::addColumn<bool>("autoLogin");
        // "MYSQLD-5" in capitals still finds entry 4. An upper-case Y turns auto-login on.
        QTest::newRow("upper-case protocol")
            << QByteArray("DB_TYPE=MYSQLD-5\r\nVT_NETWORK_TYPE=1\r\nAUTO_LOGIN=Y\r\n") << 4 << 1 << false
            << true;
        // Only a capital Y counts as on. "oracle-9i" is entry 11, the last of the dialog's twelve
        // entries.
        QTest::newRow("lower-case y is off")
            << QByteArray("DB_TYPE=oracle-9i\r\nAUTO_LOGIN=y\r\n") << 11 << 0 << false << false;
        // A value that is not a number leaves the network type at 0 and fills networkTypeError.
        // The protocol is still read as entry 3.
        QTest::newRow("network type not a number")
            << QByteArray("DB_TYPE=mysql-5\r\nVT_NETWORK_TYPE=iki\r\n") << 3 << 0 << true << false;
        // "2x" is rejected as a whole rather than read as 2. Without DB_TYPE the default "MySQL"
        // gives index -1.
        QTest::newRow("network type with a tail")
            << QByteArray("VT_NETWORK_TYPE=2x\r\n") << -1 << 0 << true << false;
        // An empty value counts as an error, whereas a missing key (see defaultsWithoutFile) does
        // not.
        QTest::newRow("empty network type") << QByteArray("VT_NETWORK_TYPE=\r\n") << -1 << 0 << true << false;
    }
    void readValues() {
        QFETCH(QByteArray, lines);
        QFETCH(int, protocolIndex);
        QFETCH(int, networkType);
        QFETCH(bool, conversionError);
        QFETCH(bool, autoLogin);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/a.ini");
        // A section header and DB_SERVER go in front of each row's lines. This lets the last check
        // confirm that a bad network type does not stop the other keys from being read.
        writeAll(path, "[SECURITY]\r\nDB_SERVER=sunucu\r\n" + lines);
        const ConnectionFormRead r = readConnectionForm(ini::ProfileFile(path));
        QCOMPARE(r.values.protocolIndex, protocolIndex);
        QCOMPARE(r.values.networkType, networkType);
        QCOMPARE(!r.networkTypeError.isEmpty(), conversionError);
        QCOMPARE(r.values.autoLogin, autoLogin);
        QCOMPARE(r.values.server, QStringLiteral("sunucu")); // every other field is filled all the same
    }

    // What the dialog saves is what the login reads at its next attempt.
    void savedFileIsReadByTheLogin() {
        QTemporaryDir dir;
        // The trailing separator matters, because settingsPathIn appends "Ayarlar/KTN-WIN32.INI"
        // without adding one.
        const QString exeYolu = dir.path() + QLatin1Char('/');
        const QString path = settingsPathIn(exeYolu);
        // The existing file holds a key the dialog does not show (EXE_YOLU) and an old PASSWORD.
        // The save has to keep the first and replace the second.
        writeAll(path, "[SECURITY]\r\nEXE_YOLU=C:\\Kestane\\\r\nPASSWORD=eski\r\n");
        saveConnectionForm(path, sample());

        // The login finds the file through its own path function. The checks below pass only if
        // that function resolves to the same file the form saved.
        const ConnectionSettings c =
            readConnectionSettings(ini::ProfileFile(login::loginSettingsPath(exeYolu)));
        QCOMPARE(c.server, QStringLiteral("vt.kuzeyova.local"));
        QCOMPARE(c.database, QStringLiteral("GelData"));
        QCOMPARE(c.user, QStringLiteral("yesilkart"));
        QCOMPARE(c.password, QStringLiteral("gizli şifre"));
        QCOMPARE(c.protocol, QStringLiteral("mysql-5")); // the list's entry, not the typed spelling
        const login::AutoLogin a = login::readAutoLogin(exeYolu);
        QVERIFY(a.on);
        QCOMPARE(a.user, QStringLiteral("ayşe"));
        QCOMPARE(a.password, QStringLiteral("p#1"));
        const ConnectionFormRead back = readConnectionForm(ini::ProfileFile(path));
        QCOMPARE(back.values.networkType, 2);
        QVERIFY(back.values.exProvider);
        QCOMPARE(back.values.soap, QStringLiteral("http://ambar/"));
        // keys the dialog does not show keep their lines
        QCOMPARE(ini::ProfileFile(path).readString(kSection, key::EXE_YOLU, QString()),
                 QStringLiteral("C:\\Kestane\\"));
        // The raw bytes check that lines end in CR LF and that the network type is written as a
        // plain digit.
        QVERIFY(readAll(path).contains("\r\nVT_NETWORK_TYPE=2\r\n"));
        // no copy is left beside the file
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A protocol box holding no entry of the list, or a folder that cannot be written, is found
    // before the first key: the file keeps every earlier byte.
    void failedSaveWritesNothing_data() {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<QString>("error");
        // "mysql-8" is not in the list, so protocolIndexOf gives -1 and the save reports that
        // index.
        QTest::newRow("typed protocol not in the list")
            << QStringLiteral("mysql-8") << false << QStringLiteral("List index out of bounds (-1)");
        // An empty protocol also gives index -1.
        QTest::newRow("nothing selected")
            << QString() << false << QStringLiteral("List index out of bounds (-1)");
        // The %1 in this message is filled with the file's path before it is compared.
        QTest::newRow("settings folder missing")
            << QStringLiteral("mysql-5") << true << QStringLiteral("Unable to write to %1");
    }
    void failedSaveWritesNothing() {
        QFETCH(QString, protocol);
        QFETCH(bool, folderMissing);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The "Yok" folder is never created. The Ayarlar folder is created by writeAll.
        const QString path = dir.path() + (folderMissing ? QStringLiteral("/Yok/KTN-WIN32.INI")
                                                         : QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
        const QByteArray before = "[SECURITY]\r\nPASSWORD=eski\r\nDB_SERVER=eski-sunucu\r\n";
        if (!folderMissing) writeAll(path, before);
        ConnectionFormValues v = sample();
        // The sample's protocol index is replaced with the row's lookup, leaving every other field
        // valid.
        v.protocolIndex = protocolIndexOf(protocol);
        try {
            saveConnectionForm(path, v);
            QFAIL("the save did not fail");
        } catch (const ini::ProfileWriteError& e) {
            QCOMPARE(e.message(), error.arg(path));
        }
        // In the missing-folder case no file may appear. Otherwise the bytes must be exactly those
        // that were there before the save.
        if (folderMissing)
            QVERIFY(!QFileInfo::exists(path));
        else
            QCOMPARE(readAll(path), before);
    }

    void allowFixDbSwitch_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("on");
        QTest::newRow("none") << QStringList{"prog"} << false;
        // The switch may start with '-' or '/' and ignores case.
        QTest::newRow("minus, capitals") << QStringList{"prog", "-ALLOWFIXDB"} << true;
        QTest::newRow("slash, mixed case") << QStringList{"prog", "/AllowFixDb"} << true;
        QTest::newRow("no sign") << QStringList{"prog", "allowfixdb"} << false;
        // Two minus signs are not accepted.
        QTest::newRow("double minus") << QStringList{"prog", "--allowfixdb"} << false;
        // The first element is the program name and is never taken as the switch.
        QTest::newRow("program name only") << QStringList{"-allowfixdb"} << false;
    }
    void allowFixDbSwitch() {
        QFETCH(QStringList, args);
        QFETCH(bool, on);
        QCOMPARE(hasAllowFixDbSwitch(args), on);
    }

    void repairButtonRule_data() {
        QTest::addColumn<QString>("hostBefore");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("visible");
        QTest::newRow("localhost") << "localhost" << false << true;
        QTest::newRow("loopback address") << "127.0.0.1" << false << true;
        QTest::newRow("capital LOCALHOST") << "LOCALHOST" << false << false;
        QTest::newRow("other host") << "vt.kuzeyova.local" << false << false;
        QTest::newRow("other host with switch") << "vt.kuzeyova.local" << true << true;
    }
    void repairButtonRule() {
        QFETCH(QString, hostBefore);
        QFETCH(bool, allow);
        QFETCH(bool, visible);
        QCOMPARE(repairButtonVisible(hostBefore, allow), visible);
    }
};

// This runs without a widget application, because these tests touch only files and plain values.
QTEST_GUILESS_MAIN(TestConnectionForm)
#include "test_connection_form.moc"
