// The settings file reader and writer against files laid down byte for byte, as another program
// (or an editor on Windows) leaves them.
#include "ini/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using ktn::ini::ProfileFile;
using ktn::ini::ProfileWriteError;

namespace {

// Rows whose content equals this marker get no file at all, because readString and writeString
// remove the file first and only lay bytes down when the content differs from it.
const QByteArray kNoFile = QByteArrayLiteral("<no file>");

// Writes exactly the given bytes and truncates any earlier file. A failed QVERIFY or QCOMPARE here
// returns only from this helper, so the failure is recorded but the calling test goes on.
void putBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Returns the whole file, or the text "<unreadable>" when it cannot be opened, so a missing file
// never compares equal to an expected byte string, including an empty one.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Keeps only the permission bits; the 07777 mask drops the file-type bits. A regular file readable
// and writable by its owner alone gives 0600, not 0100600. Returns -1 when stat fails.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// "ğ ş ı İ Ğ Ş €" in Windows-1254.
const QByteArray kTurkishBytes = QByteArrayLiteral("\xF0 \xFE \xFD \xDD \xD0 \xDE \x80");
// The "Windows-1254 letters" row expects this text back from kTurkishBytes, so a file without a
// UTF-8 mark must be decoded through that code page.
const QString kTurkishText = QStringLiteral("ğ ş ı İ Ğ Ş €");

} // namespace

// Each slot lays down exact bytes with putBytes, runs ProfileFile over them, then checks the
// returned string or the file's bytes afterwards, byte for byte.
class TestProfileFile : public QObject {
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void writeString_data();
    void writeString();
    void writeFailure_data();
    void writeFailure();
    void writtenFileIsOwnerOnlyAndNoTemporaryRemains();
    void backslashPathsNameTheSameFile();

private:
    // One directory lives as long as the test object, so data rows reuse read.ini, int.ini and
    // write.ini. Each test removes or overwrites its file first, so no row sees the previous row's
    // file.
    QTemporaryDir m_dir;
};

// Each row gives raw file bytes, a section, a key and the string expected back. readString passes
// "DEF" as the default, so an expected "DEF" means the key must count as absent.
void TestProfileFile::readString_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The CR LF section header, prefixed to most rows.
    const QByteArray sec = "[SECURITY]\r\n";
    QTest::newRow("CRLF") << sec + "DB_SERVER=db1\r\nDB_NAME=GelData\r\n"
                          << "SECURITY"
                          << "DB_NAME"
                          << "GelData";
    QTest::newRow("LF only") << QByteArray("[SECURITY]\nDB_SERVER=db1\nDB_NAME=GelData\n") << "SECURITY"
                             << "DB_NAME"
                             << "GelData";
    QTest::newRow("no final line end") << sec + "DB_NAME=GelData"
                                       << "SECURITY"
                                       << "DB_NAME"
                                       << "GelData";
    // A lone CR must end a line just as CR LF and LF do.
    QTest::newRow("CR only") << QByteArray("[SECURITY]\rDB_SERVER=db1\rDB_NAME=GelData\r") << "SECURITY"
                             << "DB_NAME"
                             << "GelData";
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF[SECURITY]\r\nDB_NAME=\xC4\xB0zmir\r\n") << "SECURITY"
        << "DB_NAME" << QStringLiteral("İzmir");
    QTest::newRow("names without regard to case") << QByteArray("[Security]\r\ndb_name=x\r\n") << "SECURITY"
                                                  << "DB_NAME"
                                                  << "x";
    // On duplicates the first match is returned and later ones are ignored.
    QTest::newRow("first key wins") << sec + "DB_NAME=first\r\nDB_NAME=second\r\n"
                                    << "SECURITY"
                                    << "DB_NAME"
                                    << "first";
    // The lookup does not merge a repeated section header; the first section's key is returned.
    QTest::newRow("first section wins") << sec + "DB_NAME=first\r\n[SECURITY]\r\nDB_NAME=second\r\n"
                                        << "SECURITY"
                                        << "DB_NAME"
                                        << "first";
    // A line whose first non-blank character is ';' is no key, even when it holds '='.
    QTest::newRow("comment line ignored") << sec + ";DB_NAME=old\r\n  ; DB_TYPE=x\r\n"
                                          << "SECURITY"
                                          << "DB_NAME"
                                          << "DEF";
    // Blanks and tabs around the section name, the key and the value are trimmed; blanks inside
    // the value stay.
    QTest::newRow("blanks around names and value")
        << QByteArray(" [ SECURITY ] \r\n \t DB_NAME \t=  a b \t\r\n") << "SECURITY"
        << "DB_NAME"
        << "a b";
    // One pair of matching quotes around the whole value is stripped, and blanks inside them are
    // kept, unlike an unquoted value.
    QTest::newRow("double quotes") << sec + "PASSWORD=\" gizli \"\r\n"
                                   << "SECURITY"
                                   << "PASSWORD"
                                   << " gizli ";
    QTest::newRow("single quotes") << sec + "PASSWORD='gizli'\r\n"
                                   << "SECURITY"
                                   << "PASSWORD"
                                   << "gizli";
    // Quotes are stripped only when the first and last characters are the same quote mark and
    // there are at least two of them.
    QTest::newRow("unmatched quotes kept") << sec + "PASSWORD='gizli\"\r\n"
                                           << "SECURITY"
                                           << "PASSWORD"
                                           << "'gizli\"";
    QTest::newRow("lone quote kept") << sec + "PASSWORD=\"\r\n"
                                     << "SECURITY"
                                     << "PASSWORD"
                                     << "\"";
    QTest::newRow("empty quotes read empty") << sec + "PASSWORD=\"\"\r\n"
                                             << "SECURITY"
                                             << "PASSWORD"
                                             << "";
    QTest::newRow("present but empty") << sec + "USERNAME=\r\n"
                                       << "SECURITY"
                                       << "USERNAME"
                                       << "";
    QTest::newRow("present but blank") << sec + "USERNAME=   \r\n"
                                       << "SECURITY"
                                       << "USERNAME"
                                       << "";
    // Only the first '=' divides key from value; later ones belong to the value.
    QTest::newRow("equals sign in value") << sec + "SOAP=http://h/?a=b\r\n"
                                          << "SECURITY"
                                          << "SOAP"
                                          << "http://h/?a=b";
    // Values are returned as written, with no yes/no interpretation.
    QTest::newRow("lower-case y stays y") << sec + "AUTO_LOGIN=y\r\n"
                                          << "SECURITY"
                                          << "AUTO_LOGIN"
                                          << "y";
    QTest::newRow("Windows-1254 letters") << sec + "AUTO_LOGIN_USER=" + kTurkishBytes + "\r\n"
                                          << "SECURITY"
                                          << "AUTO_LOGIN_USER" << kTurkishText;
    // A key counts only inside the named section, not in other sections and not before the first
    // header.
    QTest::newRow("key in another section")
        << QByteArray("[OTHER]\r\nDB_NAME=x\r\n[SECURITY]\r\nA=1\r\n") << "SECURITY"
        << "DB_NAME"
        << "DEF";
    QTest::newRow("key before any section") << QByteArray("DB_NAME=x\r\n[SECURITY]\r\n") << "SECURITY"
                                            << "DB_NAME"
                                            << "DEF";
    QTest::newRow("missing key") << sec + "DB_NAME=x\r\n"
                                 << "SECURITY"
                                 << "USERNAME"
                                 << "DEF";
    QTest::newRow("missing section") << QByteArray("[OTHER]\r\nUSERNAME=x\r\n") << "SECURITY"
                                     << "USERNAME"
                                     << "DEF";
    QTest::newRow("empty file") << QByteArray() << "SECURITY"
                                << "USERNAME"
                                << "DEF";
    QTest::newRow("missing file") << kNoFile << "SECURITY"
                                  << "USERNAME"
                                  << "DEF";

    // 2000 'a' followed by 1000 'b'. The expected 2047 characters are all the 'a's and 47 'b's. In
    // the quoted row the result has no leading quote, so the quotes are removed before the cut,
    // although the closing one lies past it.
    const QByteArray longValue = QByteArray(2000, 'a') + QByteArray(1000, 'b');
    QTest::newRow("3000 characters cut to 2047") << sec + "BASS=" + longValue + "\r\n"
                                                 << "SECURITY"
                                                 << "BASS" << QString::fromLatin1(longValue.left(2047));
    QTest::newRow("quoted 3000 characters cut to 2047")
        << sec + "BASS=\"" + longValue + "\"\r\n"
        << "SECURITY"
        << "BASS" << QString::fromLatin1(longValue.left(2047));
}

// Comparing sizes first makes a length difference, such as a kept blank or quote, show as two
// counts in the failure message.
void TestProfileFile::readString() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("read.ini"));
    QFile::remove(path);
    if (content != kNoFile) putBytes(path, content);

    const QString value = ProfileFile(path).readString(section, key, QStringLiteral("DEF"));
    QCOMPARE(value.size(), expected.size());
    QCOMPARE(value, expected);
}

// Each row is one line under [SECURITY], with 99 as the default. Only a whole, optionally signed
// integer counts. Trailing text, a lone sign, an empty value and 99999999999 (above the 32-bit int
// maximum of 2147483647) all give the default, never a partial number.
void TestProfileFile::readInteger_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << QByteArray("VT_NETWORK_TYPE=2") << 2;
    QTest::newRow("blanks and sign") << QByteArray("VT_NETWORK_TYPE=  -12 ") << -12;
    QTest::newRow("plus sign") << QByteArray("VT_NETWORK_TYPE=+7") << 7;
    QTest::newRow("trailing text") << QByteArray("VT_NETWORK_TYPE=12abc") << 99;
    QTest::newRow("not a number") << QByteArray("VT_NETWORK_TYPE=Server") << 99;
    QTest::newRow("sign only") << QByteArray("VT_NETWORK_TYPE=-") << 99;
    QTest::newRow("empty") << QByteArray("VT_NETWORK_TYPE=") << 99;
    QTest::newRow("too large") << QByteArray("VT_NETWORK_TYPE=99999999999") << 99;
    QTest::newRow("missing") << QByteArray("OTHER=1") << 99;
}

void TestProfileFile::readInteger() {
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    const QString path = m_dir.filePath(QStringLiteral("int.ini"));
    putBytes(path, "[SECURITY]\r\n" + line + "\r\n");
    QCOMPARE(ProfileFile(path).readInteger("SECURITY", "VT_NETWORK_TYPE", 99), expected);
}

// Each row gives the file before, the write (section, key, value), the exact bytes after and what
// readString then returns.
void TestProfileFile::writeString_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("readBack");

    // Written by another program: Windows-1254 text, CR LF, comments, odd spacing, another section.
    const QByteArray foreign = "; KTN ayarlar\xFD\r\n"
                               "[SECURITY]\r\n"
                               "DB_SERVER = sunucu\r\n"
                               "PASSWORD=" +
                               kTurkishBytes +
                               "\r\n"
                               "USERNAME='y\xF6netici'\r\n"
                               "\r\n"
                               "[KULLANICI]\r\n"
                               "AD=\xDD\xE7\xF6\xFC\r\n";
    // Only the written line changes, to "KEY=value" with no blanks around '=' and with CR LF. The
    // Windows-1254 comment, the quoted USERNAME, the blank line and the other section stay byte
    // for byte.
    QByteArray replaced = foreign;
    replaced.replace("DB_SERVER = sunucu\r\n", "DB_SERVER=10.0.0.5\r\n");
    QTest::newRow("replace keeps other bytes") << foreign << "SECURITY"
                                               << "DB_SERVER"
                                               << "10.0.0.5" << replaced << "10.0.0.5";

    // A file that begins with the UTF-8 mark is written back as UTF-8, with the mark kept in
    // front.
    QTest::newRow("UTF-8 file stays UTF-8, its mark first")
        << QByteArray("\xEF\xBB\xBF[SECURITY]\r\nDB_NAME=x\r\n") << "SECURITY"
        << "DB_NAME" << QStringLiteral("Şile")
        << QByteArray("\xEF\xBB\xBF[SECURITY]\r\nDB_NAME=\xC5\x9Eile\r\n") << QStringLiteral("Şile");
    // The rewritten line gets CR LF, while untouched lines keep their lone CR; the LF row below
    // shows the same for LF.
    QTest::newRow("CR-only lines keep their ends") << QByteArray("[SECURITY]\rA=1\rB=2\r") << "SECURITY"
                                                   << "A"
                                                   << "3" << QByteArray("[SECURITY]\rA=3\r\nB=2\r") << "3";

    // The key is given in lower case yet matches PASSWORD, and the file keeps its own spelling of
    // the name. The value is encoded in Windows-1254.
    QByteArray replacedTurkish = foreign;
    replacedTurkish.replace("PASSWORD=" + kTurkishBytes, "PASSWORD=\xDE\xFEifre\x80");
    QTest::newRow("Turkish value written in Windows-1254") << foreign << "SECURITY"
                                                           << "password"
                                                           << "Şşifre€" << replacedTurkish << "Şşifre€";

    // The new key goes right after the section's last key, before the blank line. "Security" finds
    // [SECURITY] regardless of case.
    QByteArray added = foreign;
    added.replace("USERNAME='y\xF6netici'\r\n", "USERNAME='y\xF6netici'\r\nDB_NAME=GelData\r\n");
    QTest::newRow("new key after the section's last key") << foreign << "Security"
                                                          << "DB_NAME"
                                                          << "GelData" << added << "GelData";

    // A section that is not there is appended at the end of the file with CR LF endings.
    QTest::newRow("new section appended") << foreign << "GUNCELLE"
                                          << "SURUM"
                                          << "1.2" << foreign + "[GUNCELLE]\r\nSURUM=1.2\r\n"
                                          << "1.2";

    // As with reading, only the first of duplicate keys is touched.
    QTest::newRow("first of duplicate keys replaced")
        << QByteArray("[SECURITY]\r\nDB_NAME=a\r\nDB_NAME=b\r\n") << "SECURITY"
        << "DB_NAME"
        << "c" << QByteArray("[SECURITY]\r\nDB_NAME=c\r\nDB_NAME=b\r\n") << "c";
    // The comment is not a key, so the new key goes after A=1 and before the comment.
    QTest::newRow("comment after keys stays after")
        << QByteArray("[SECURITY]\r\nA=1\r\n;not a key=x\r\n[B]\r\n") << "SECURITY"
        << "C"
        << "3" << QByteArray("[SECURITY]\r\nA=1\r\nC=3\r\n;not a key=x\r\n[B]\r\n") << "3";
    // A last line without a line end gets CR LF before anything is added after it.
    QTest::newRow("header only, no final line end") << QByteArray("[SECURITY]") << "SECURITY"
                                                    << "A"
                                                    << "1" << QByteArray("[SECURITY]\r\nA=1\r\n") << "1";
    QTest::newRow("append to file without final line end")
        << QByteArray("[B]\r\nX=1") << "SECURITY"
        << "A"
        << "1" << QByteArray("[B]\r\nX=1\r\n[SECURITY]\r\nA=1\r\n") << "1";
    QTest::newRow("LF file: other lines keep LF") << QByteArray("[SECURITY]\nA=1\nB=2\n") << "SECURITY"
                                                  << "A"
                                                  << "9" << QByteArray("[SECURITY]\nA=9\r\nB=2\n") << "9";
    QTest::newRow("empty value written") << QByteArray("[SECURITY]\r\nUSERNAME=sa\r\n") << "SECURITY"
                                         << "USERNAME"
                                         << "" << QByteArray("[SECURITY]\r\nUSERNAME=\r\n") << "";
    // Each CR and each LF in the value becomes one space, so "x\r\n[EVIL]\nB=2" gives "x", two
    // spaces, "[EVIL]", a space and "B=2". A value can thus never start a new line or section.
    QTest::newRow("line breaks in value become spaces")
        << QByteArray("[SECURITY]\r\nA=1\r\n") << "SECURITY"
        << "PASSWORD"
        << "x\r\n[EVIL]\nB=2" << QByteArray("[SECURITY]\r\nA=1\r\nPASSWORD=x  [EVIL] B=2\r\n")
        << "x  [EVIL] B=2";
    // The before bytes are empty but not the marker, so an empty file exists. A character with no
    // Windows-1254 byte is written as '?' and reads back that way.
    QTest::newRow("character outside the code page")
        << QByteArray() << "SECURITY"
        << "A"
        << "a\u4E2Db" << QByteArray("[SECURITY]\r\nA=a?b\r\n") << "a?b";
    QTest::newRow("new file") << kNoFile << "SECURITY"
                              << "DB_TYPE"
                              << "mysql-5" << QByteArray("[SECURITY]\r\nDB_TYPE=mysql-5\r\n") << "mysql-5";
}

// The read-back goes through the same ProfileFile object that wrote, after the exact bytes have
// been compared.
void TestProfileFile::writeString() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, readBack);

    const QString path = m_dir.filePath(QStringLiteral("write.ini"));
    QFile::remove(path);
    if (before != kNoFile) putBytes(path, before);

    ProfileFile file(path);
    file.writeString(section, key, value);
    QCOMPARE(bytesOf(path), after);
    QCOMPARE(file.readString(section, key, QStringLiteral("DEF")), readBack);
}

// Paths are given with backslashes, and the message must repeat them exactly as given.
void TestProfileFile::writeFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("missingFolder"); // must still be missing afterwards
    // Paths as the caller gives them; the message repeats them unchanged.
    const QString base = QDir::toNativeSeparators(m_dir.path()).replace('/', '\\');
    QTest::newRow("missing folder") << base + "\\Yok\\Ayarlar\\KTN-WIN32.INI" << m_dir.filePath("Yok");
    QTest::newRow("folder is a file") << base + "\\dosya\\KTN-WIN32.INI" << QString();
    QTest::newRow("path is a folder") << base + "\\klasor" << QString();
    // The proc filesystem does not allow new files to be created there.
    QTest::newRow("folder not writable") << QStringLiteral("/proc/KTN-WIN32.INI") << QString();
}

void TestProfileFile::writeFailure() {
    QFETCH(QString, path);
    QFETCH(QString, missingFolder);
    // Every row gets "dosya" as a plain file and "klasor" as a folder. The first makes "folder is
    // a file" fail on a parent path; the second makes "path is a folder" fail on the target
    // itself.
    putBytes(m_dir.filePath("dosya"), "x");
    QDir(m_dir.path()).mkpath("klasor");

    ProfileFile file(path);
    try {
        file.writeString("SECURITY", "DB_SERVER", "x");
        QFAIL("the write did not fail");
    } catch (const ProfileWriteError& e) {
        // The error carries "Unable to write to " and the path unchanged, and what() gives the
        // same text.
        QCOMPARE(e.message(), "Unable to write to " + path);
        QCOMPARE(QString::fromStdString(e.what()), e.message());
    }
    // A failed write must not create the folders it was missing, and it leaves the unrelated file
    // "dosya" as it was.
    if (!missingFolder.isEmpty()) QVERIFY(!QFileInfo::exists(missingFolder));
    QCOMPARE(bytesOf(m_dir.filePath("dosya")), QByteArray("x"));
}

// A newly created settings file must be readable and writable by its owner only.
void TestProfileFile::writtenFileIsOwnerOnlyAndNoTemporaryRemains() {
    QTemporaryDir dir;
    const QString path = dir.filePath("KTN-WIN32.INI");
    ProfileFile file(path);
    file.writeString("SECURITY", "PASSWORD", "gizli");
    QCOMPARE(modeOf(path), 0600);

    // An existing file that others could read is tightened on the next write.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    file.writeString("SECURITY", "PASSWORD", "yeni");
    QCOMPARE(modeOf(path), 0600);
    // The listing includes hidden entries and folders, so a leftover temporary file or dot-file
    // would show beside the settings file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"KTN-WIN32.INI"});
}

// nativePath turns the backslash form into the real '/' path, and ProfileFile given the backslash
// form reads and writes that same file rather than one whose name contains backslashes.
void TestProfileFile::backslashPathsNameTheSameFile() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Ayarlar"));
    putBytes(dir.filePath("Ayarlar/KTN-WIN32.INI"), "[SECURITY]\r\nDB_NAME=x\r\n");
    const QString windowsStyle = QString(dir.path()).replace('/', '\\') + "\\Ayarlar\\KTN-WIN32.INI";
    QCOMPARE(ktn::ini::nativePath(windowsStyle), dir.filePath("Ayarlar/KTN-WIN32.INI"));
    ProfileFile file(windowsStyle);
    QCOMPARE(file.readString("SECURITY", "DB_NAME", "DEF"), "x");
    file.writeString("SECURITY", "DB_NAME", "y");
    // The value is replaced in place and the line keeps CR LF; no second file is made under the
    // backslash name.
    QCOMPARE(bytesOf(dir.filePath("Ayarlar/KTN-WIN32.INI")), QByteArray("[SECURITY]\r\nDB_NAME=y\r\n"));
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profile_file.moc"
