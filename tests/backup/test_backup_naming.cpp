// The backup's stamp and archive name, the details read back from a name, and the listing's columns.
#include "backup/BackupNaming.h"
#include "backup/BackupSteps.h"

#include <QtTest>

using namespace ktn::backup;

// Pure functions only: no server, files or service commands are involved.
class TestBackupNaming : public QObject {
    Q_OBJECT

private slots:
    // The stamp keeps its fixed forms whatever the machine's locale.
    void stampAndName() {
        // Captures the current default locale so it can be restored right after makeStamp. The
        // English locale then cannot leak into later tests.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const BackupStamp s = makeStamp(QDateTime(QDate(2010, 3, 5), QTime(8, 7, 9)));
        QLocale::setDefault(saved);
        // The stamp is dd.MM.yyyy HH:mm:ss. The base name is the same digits without separators:
        // 05.03.2010 08:07:09 becomes 05032010080709.
        QCOMPARE(s.stamp, QStringLiteral("05.03.2010 08:07:09"));
        QCOMPARE(s.baseName, QStringLiteral("05032010080709"));
        // The doubled blanks are part of the expected text.
        QCOMPARE(step3Message(s),
                 QStringLiteral("Adım 3: Yedekleme işlem süreçleri  başarıyla tamamlandı.\n"
                                "05.03.2010 08:07:09 tarihinde  05032010080709.zip dosyası olarak "
                                "yedeklenmiştir."));
        // A year-end date with a one-digit second checks that every field stays two digits, giving
        // 31122009235907.
        const BackupStamp late = makeStamp(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 7)));
        QCOMPARE(late.baseName, QStringLiteral("31122009235907"));
    }

    void archivePath_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path");
        QTest::newRow("with separator") << "/opt/k/Yedekler/"
                                        << "/opt/k/Yedekler/05032010080709.zip";
        // Backslashes in the location become forward slashes in the result.
        QTest::newRow("backslashes") << "\\opt\\k\\Yedekler\\"
                                     << "/opt/k/Yedekler/05032010080709.zip";
        // A location without a trailing separator gets one before the name:
        // /mnt/usb/05032010080709.zip.
        QTest::newRow("without separator") << "/mnt/usb"
                                           << "/mnt/usb/05032010080709.zip";
    }
    void archivePath() {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QCOMPARE(archivePathFor(location, QStringLiteral("05032010080709")), path);
    }

    void detailsFromTheName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("backup name") << "C:\\Yedekler\\31122009235907.zip"
                                     << "31.12.2009"
                                     << "23:59:07";
        QTest::newRow("unix path") << "/opt/k/Yedekler/05032010080709.zip"
                                   << "05.03.2010"
                                   << "08:07:09";
        // The name is not checked. "veritabani-yedegi" has 17 characters; its last 14,
        // "itabani-yedegi", split 2/2/4 and 2/2/2 give "it.ab.ani-" and "ye:de:gi".
        QTest::newRow("other name") << "/tmp/veritabani-yedegi.zip"
                                    << "it.ab.ani-"
                                    << "ye:de:gi";
        // With a one-character name only the last time field gets a character, and the rest is the
        // bare separators.
        QTest::newRow("short name") << "a.zip"
                                    << ".."
                                    << "::a";
    }
    void detailsFromTheName() {
        QFETCH(QString, path);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const ArchiveDetails d = detailsFromName(path);
        QCOMPARE(d.date, date);
        QCOMPARE(d.time, time);
        // The description is the same for every name.
        QCOMPARE(d.description, QStringLiteral(".Zip uzantılı yedek dosyası."));
    }

    // Columns are name, date, size, saving, compressed size and stored path. The saving is (1 −
    // 1000/4000) × 100 = 75, written with two decimals in the given locale and followed by " %".
    void listingRow() {
        ktn::zip::MemberInfo m;
        m.fileName = QStringLiteral("yeşil_kart.ibd");
        m.storedPath = QStringLiteral("kestane/");
        m.size = 4000;
        m.compressedSize = 1000;
        m.modified = QDateTime(QDate(2010, 3, 5), QTime(8, 7, 9));
        QCOMPARE(listingColumns(m, QLocale(QLocale::Turkish, QLocale::Turkey)),
                 (QStringList{"yeşil_kart.ibd", "05.03.2010", "4000", "75,00 %", "1000", "kestane/"}));
        // The C locale uses a point as the decimal separator.
        QCOMPARE(listingColumns(m, QLocale::c()).at(3), QStringLiteral("75.00 %"));
        // Tiny files grow in the archive: no negative saving; an empty file has no ratio.
        m.size = 21;
        // 21 → 22 bytes would be a saving of about −4.76 %, which is shown as 0,00 %.
        m.compressedSize = 22;
        QCOMPARE(listingColumns(m, QLocale(QLocale::Turkish, QLocale::Turkey)).at(3),
                 QStringLiteral("0,00 %"));
        // A size of zero would divide by zero, so the column shows "-".
        m.size = 0;
        m.compressedSize = 2;
        QCOMPARE(listingColumns(m, QLocale(QLocale::Turkish, QLocale::Turkey)).at(3), QStringLiteral("-"));
    }
};

QTEST_GUILESS_MAIN(TestBackupNaming)
#include "test_backup_naming.moc"
