// The update's rules without a server or a database: version numbers in the locale, the size
// texts, the version file and its notes, and the signed statement of a published program file.
#include "TestFiles.h"
#include "update/UpdateSignature.h"
#include "update/Version.h"
#include "update/VersionFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ktn;
using namespace ktn::update;

class TestUpdateCore : public QObject {
    Q_OBJECT
private slots:
    void versions_data();
    void versions();
    void badVersions_data();
    void badVersions();
    void sizes_data();
    void sizes();
    void versionFileNotes();
    void signatures_data();
    void signatures();
    void secretKeyFile();
};

// Rows that use this locale write the decimal part after a comma; a point in the same place is
// refused, as the bad-version rows show.
static QLocale turkish() {
    return QLocale(QLocale::Turkish, QLocale::Turkey);
}

// Each row is a version text in a locale, the integer it becomes, and the text written back from
// that integer; the integer is the version times 10000, so "125" gives 1250000 and "125,5" gives
// 1255000.
void TestUpdateCore::versions_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("written"); // as the check shows it again
    QTest::newRow("whole") << turkish() << "125" << qint64(1250000) << "125";
    QTest::newRow("comma in Turkish") << turkish() << "125,5" << qint64(1255000) << "125,5";
    QTest::newRow("point in C") << QLocale::c() << "125.5" << qint64(1255000) << "125.5";
    QTest::newRow("four decimals") << turkish() << "1,0001" << qint64(10001) << "1,0001";
    // Only four decimals are kept: 1,00005 × 10000 = 10000.5, stored as 10001, so the written text
    // comes back as "1,0001" rather than the input.
    QTest::newRow("fifth decimal rounds") << turkish() << "1,00005" << qint64(10001) << "1,0001";
    // Surrounding spaces are accepted, and the written text carries no trailing zeros: 126,50
    // becomes 1265000, which is written "126,5".
    QTest::newRow("trailing zeros dropped") << turkish() << " 126,50 " << qint64(1265000) << "126,5";
    // 1234567 × 10000 = 12345670000 does not fit in 32 bits, so the column is qint64; the written
    // text has no group separators even for a large number.
    QTest::newRow("large, no grouping") << turkish() << "1234567" << qint64(12345670000) << "1234567";
}

void TestUpdateCore::versions() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(QString, written);
    // Parsing and writing are checked as a pair, so a change to one side's scaling shows up here.
    QCOMPARE(parseVersion(text, locale), value);
    QCOMPARE(versionText(value, locale), written);
}

// Every row must throw UpdateError, because the locale's decimal separator is the only one
// accepted and at most one may appear.
void TestUpdateCore::badVersions_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << turkish() << "";
    QTest::newRow("text") << turkish() << "yeni";
    QTest::newRow("digits and text") << turkish() << "12a";
    QTest::newRow("point in Turkish") << turkish() << "125.5";
    QTest::newRow("comma in C") << QLocale::c() << "125,5";
    QTest::newRow("two separators") << turkish() << "1,2,3";
    QTest::newRow("separator alone") << turkish() << ",";
}

void TestUpdateCore::badVersions() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    try {
        parseVersion(text, locale);
        // This line is reached only when parseVersion returns instead of throwing.
        QFAIL("converted");
    } catch (const UpdateError& e) {
        // The message quotes the text exactly as given, so the empty row expects "''".
        QCOMPARE(e.message(), QStringLiteral("'%1' geçerli bir ondalık sayı değil.").arg(text));
    }
}

// received and total are each given their own unit; the last column is the form with megabytes
// allowed.
void TestUpdateCore::sizes_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("kilobytes");
    QTest::addColumn<QString>("megabytes");
    QTest::newRow("example") << qint64(120 * 1024) << qint64(2048 * 1024) << "120 KB/2048 KB"
                             << "120 KB/2 MB";
    // 1024 stays in bytes and 1025 is the first value shown in KB, so the KB step is strictly
    // above 1024.
    QTest::newRow("1024 in bytes") << qint64(0) << qint64(1024) << "0 Bytes/1024 Bytes"
                                   << "0 Bytes/1024 Bytes";
    QTest::newRow("1025 is 1 KB") << qint64(1025) << qint64(1025) << "1 KB/1 KB"
                                  << "1 KB/1 KB";
    QTest::newRow("5 MB") << qint64(5 * 1048576) << qint64(5 * 1048576) << "5120 KB/5120 KB"
                          << "5 MB/5 MB";
    // Division truncates: 3 MB and a byte is 3145729 bytes, shown as 3072 KB and 3 MB, and 1048577
    // is shown as 1024 KB and 1 MB.
    QTest::newRow("3 MB and a byte") << qint64(1048577) << qint64(3 * 1048576 + 1) << "1024 KB/3072 KB"
                                     << "1 MB/3 MB";
}

void TestUpdateCore::sizes() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, kilobytes);
    QFETCH(QString, megabytes);
    QCOMPARE(sizeText(received, total), kilobytes);
    // The third argument switches on the megabyte form; 120 KB stays in KB there, since it is
    // below a megabyte.
    QCOMPARE(sizeText(received, total, true), megabytes);
}

// The version file is written as raw Windows-1254 bytes, so the expected notes show the codec used
// when reading.
void TestUpdateCore::versionFileNotes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guncelle.ini"));
    // Windows-1254 text with CR LF, as a server publishes it; a third news line is not counted.
    test::writeFile(path,
                    QByteArray("[Guncelle]\r\nGuncel Versiyon=126\r\nGuncelemeTarihi=01.02.2027\r\n"
                               "Guncelle=Yeni s\xfcr\xfcm\r\nYenilikler=2\r\nYeni1=Arama h\xfdzland\xfd\r\n"
                               "Yeni2=Rapor d\xfczeltildi\r\nYeni3=sayilmaz\r\nImza=abc=\r\n"));
    const VersionFile v = readVersionFile(path);
    QCOMPARE(v.version, QStringLiteral("126"));
    QCOMPARE(v.signature, QStringLiteral("abc="));
    // The notes are the date, the description, and then the news lines numbered "n: text"; only as
    // many news lines as Yenilikler gives are read, so Yeni3 is left out.
    QCOMPARE(noteLines(v),
             (QStringList{QStringLiteral("01.02.2027"), QStringLiteral("Yeni sürüm"),
                          QStringLiteral("1: Arama hızlandı"), QStringLiteral("2: Rapor düzeltildi")}));
    // No count: no news lines; a missing file reads empty.
    test::writeFile(path, "[Guncelle]\r\nGuncel Versiyon=126\r\nYeni1=x\r\n");
    // When the count is absent, no news is read even though Yeni1 is present.
    QCOMPARE(readVersionFile(path).news, QStringList());
    // A missing file gives an empty result instead of an exception.
    QCOMPARE(readVersionFile(dir.filePath(QStringLiteral("yok.ini"))).version, QString());
}

// change selects how the signed release is spoiled; refusal is a part of the expected
// SignatureRefused message.
void TestUpdateCore::signatures_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal"); // empty: verifies, and the file is the signed one
    QTest::newRow("valid") << ""
                           << "";
    QTest::newRow("other key") << "key"
                               << "İmza açık anahtarla uyuşmuyor.";
    QTest::newRow("statement changed to a newer version") << "statement"
                                                          << "İmza açık anahtarla uyuşmuyor.";
    QTest::newRow("file longer") << "longer"
                                 << "İndirilen dosya 100001 bayt; imzalı uzunluk 100000 bayt.";
    QTest::newRow("file changed, same length") << "content"
                                               << "İndirilen dosyanın SHA-256 özeti imzalı özetle uyuşmuyor.";
    QTest::newRow("no signature") << "nosig"
                                  << "Sürüm dosyasında imza (Imza) yok.";
    QTest::newRow("no public key set")
        << "nokey"
        << "Güncelleme için geçerli bir açık anahtar tanımlı değil (TANIM_GUNCELLEME_ACIK_ANAHTAR).";
    QTest::newRow("signature not base64") << "garbage"
                                          << "Sürüm dosyasında geçerli bir imza (Imza) yok.";
    // The row builds a bare base64 signature of 64 bytes, and the refusal must say it is in the
    // old form.
    QTest::newRow("first format: the file's bytes alone") << "old"
                                                          << "eski biçimde";
}

// The signature covers the statement of version, date, name, length and hash; the file must be
// the one the statement describes.
void TestUpdateCore::signatures() {
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KestaneYesilKart"));
    test::writeFile(file, QByteArray(100000, 'x'));
    const KeyPair k = makeKeyPair();
    // The statement takes its name from the file, and its length and SHA-256 from the file's
    // 100000 bytes; 1260000 is version 126 in the scaled form.
    const SignedRelease signedRelease = releaseOfFile(file, 1260000, QStringLiteral("01.02.2027"));
    QCOMPARE(signedRelease.fileName, QStringLiteral("KestaneYesilKart"));
    QString imza = signRelease(signedRelease, k.secretKey);
    QString publicKey = QString::fromLatin1(k.publicKey.toBase64());
    // A new key pair's public key differs from the signing key, so the signature does not match.
    if (change == QLatin1String("key")) publicKey = QString::fromLatin1(makeKeyPair().publicKey.toBase64());
    if (change == QLatin1String("statement")) {
        // The same signature under a statement that names a newer version.
        SignedRelease newer = signedRelease;
        newer.version = 1270000;
        // The signature text splits on '.' into a format marker, the base64 statement and the
        // signature; only the statement is swapped here, and the refusal shows that the signature
        // covers the statement's bytes.
        const QStringList parts = imza.split(QLatin1Char('.'));
        imza = QStringLiteral("2.") + QString::fromLatin1(releaseStatement(newer).toBase64()) +
               QLatin1Char('.') + parts[2];
    }
    // The file grows to 100001 bytes; the message states both lengths, so the length is compared
    // before the hash.
    if (change == QLatin1String("longer")) test::writeFile(file, QByteArray(100000, 'x') + 'y');
    // The length stays at 100000 and only the last byte differs, so only the SHA-256 comparison
    // can catch it.
    if (change == QLatin1String("content")) test::writeFile(file, QByteArray(99999, 'x') + 'y');
    if (change == QLatin1String("nosig")) imza.clear();
    if (change == QLatin1String("nokey")) publicKey.clear();
    // mid(4) drops "2." and two characters of the statement; "!!" is not base64, so the text is
    // refused as no valid signature rather than as a mismatch.
    if (change == QLatin1String("garbage")) imza = QStringLiteral("2.!!") + imza.mid(4);
    if (change == QLatin1String("old")) imza = QString::fromLatin1(QByteArray(64, 's').toBase64());
    QString why;
    try {
        // Verification returns the signed statement, and checkFileAgainst then compares the file
        // on disk with it; either step can throw, and if neither does, why stays empty.
        const SignedRelease r = verifyRelease(imza, publicKey);
        QCOMPARE(r.version, signedRelease.version);
        QCOMPARE(r.date, signedRelease.date);
        QCOMPARE(r.sha256, signedRelease.sha256);
        checkFileAgainst(file, r);
    } catch (const SignatureRefused& e) {
        why = e.message();
    }
    // contains is used because the messages may carry more text than the expected part.
    if (refusal.isEmpty())
        QCOMPARE(why, QString());
    else
        QVERIFY2(why.contains(refusal), qPrintable(why));
}

void TestUpdateCore::secretKeyFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gizli.key"));
    const KeyPair k = makeKeyPair();
    writeSecretKeyFile(path, k.secretKey);
    // The key file must be readable and writable by its owner and have no group or other
    // permission bits.
    QCOMPARE(QFile(path).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(readSecretKeyFile(path), k.secretKey);
    // An existing key is never overwritten.
    QVERIFY_THROWS_EXCEPTION(UpdateError, writeSecretKeyFile(path, makeKeyPair().secretKey));
    QCOMPARE(readSecretKeyFile(path), k.secretKey);
    // A four-byte file is not accepted as a key.
    test::writeFile(path, "kisa");
    QVERIFY_THROWS_EXCEPTION(UpdateError, readSecretKeyFile(path));
}

// The tests need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestUpdateCore)
#include "test_update_core.moc"
