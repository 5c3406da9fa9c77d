// Every file the platform writes is whole or not there: the settings file, a report template, a
// PDF, a .csv and an .xlsx sheet, and the shared helper itself. Each is written once where nothing
// stands in its way and once over an old file on a disk that fills up part way (a file size limit
// of the process): the first gives a file and nothing beside it; the second an error, the old
// file byte for byte, and nothing beside it.
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "fileio/WholeFile.h"
#include "ini/ProfileFile.h"
#include "report/Report.h"
#include "sheet/SheetWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTN_ADDRESS_SANITIZER 1
#endif
#endif

using namespace ktn;

namespace {

// A design of `pages` pages, each with a line of text.
QByteArray manyPages(int pages) {
    return QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"50\">"
                          "<TfrxMasterData Name=\"D\" Height=\"5000\" RowCount=\"%1\"><TfrxMemoView "
                          "Name=\"M\" Width=\"300\" Height=\"20\" Text=\"Satır [Line#] ŞĞÜİÖÇ\"/>"
                          "</TfrxMasterData></TfrxReportPage></TfrxReport>")
        .arg(pages)
        .toUtf8();
}

void writeSheet(const QString& path) {
    auto w = sheet::SheetWriter::create(path);
    for (int r = 0; r < 400; ++r)
        w->writeRow(
            {QString::number(r), QStringLiteral("AYŞE ÇIĞIR %1").arg(r), QStringLiteral("01234567890")});
    w->close();
}

struct Writer {
    const char* name;
    const char* fileName;
    std::function<void(const QString&)> write; // throws, or returns false through a throw
};

const QList<Writer>& writers() {
    static const QList<Writer> list = {
        {"helper", "veri.bin",
         [](const QString& path) {
             if (!fileio::replaceWholeFile(path, QByteArray(64 * 1024, 'x')))
                 throw std::runtime_error("false");
         }},
        {"settings file", "KTN-WIN32.INI",
         [](const QString& path) {
             ini::ProfileFile(path).writeString(QStringLiteral("SECURITY"), QStringLiteral("NOT"),
                                                QString(2000, u'ş'));
         }},
        {"csv", "liste.csv", writeSheet},
        {"xlsx", "liste.xlsx", writeSheet},
        {"pdf", "rapor.pdf",
         [](const QString& path) {
             report::Report r;
             r.loadFromText(manyPages(40));
             r.exportPdf(path);
         }},
        {"template", "sablon.fr3",
         [](const QString& path) {
             report::Report r;
             r.loadFromText(manyPages(40));
             r.findObject(QStringLiteral("M"))->text = QString(8000, u'ğ');
             r.saveToFile(path);
         }},
    };
    return list;
}

} // namespace

class TestWholeFile : public QObject {
    Q_OBJECT

    static QStringList files(const QTemporaryDir& dir) { return QDir(dir.path()).entryList(QDir::Files); }

private Q_SLOTS:
    void writtenWholeOrNotAtAll() {
        for (const Writer& w : writers()) {
            const QByteArray name(w.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QLatin1String(w.fileName));

            // Where nothing is in the way: the file, and nothing beside it.
            w.write(path);
            QCOMPARE(files(dir), QStringList{QLatin1String(w.fileName)});
            const qint64 whole = QFileInfo(path).size();

            // Over an old file on a disk that fills up half way: an error, the old file as it was.
            const QByteArray old = "[SECURITY]\r\nESKI=1\r\n";
            test::writeFile(path, old);
            bool failed = false;
            {
                test::FileSizeLimit full(rlim_t(whole / 2));
                QVERIFY2(whole / 2 > old.size(), name);
                try {
                    w.write(path);
                } catch (...) {
                    failed = true;
                }
            }
            QVERIFY2(failed, name);
            QCOMPARE(test::readFile(path), old);
            QVERIFY2(files(dir) == QStringList{QLatin1String(w.fileName)}, qPrintable(files(dir).join(u' ')));

            // Again with room: the old file is replaced.
            w.write(path);
            QVERIFY2(test::readFile(path) != old && QFileInfo(path).size() >= whole, name);
            QCOMPARE(files(dir), QStringList{QLatin1String(w.fileName)});
        }
    }

    // A writer killed half way leaves its file beside the name; the next writer of that name
    // removes it and says so. A file beside that a live writer holds (another workstation writing
    // the same name) stays.
    void leftoversOfAKilledWriter() {
        QStringList told;
        fileio::setLeftoverReporter([&](const QStringList& removed) { told += removed; });
        const auto unset = qScopeGuard([] { fileio::setLeftoverReporter({}); });
        for (const Writer& w : writers()) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QLatin1String(w.fileName));
            const QString dead = path + QStringLiteral(".~abc123");
            const QString live = path + QStringLiteral(".~live01");
            test::writeFile(dead, QByteArray(4096, 'k'));
            test::writeFile(live, "yazılıyor");
            const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
            told.clear();
            w.write(path);
            ::close(fd);
            QCOMPARE(told, QStringList{QDir::toNativeSeparators(dead)});
            QCOMPARE(files(dir), (QStringList{QLatin1String(w.fileName), QFileInfo(live).fileName()}));
        }
    }

    // A report over the page limit is not written (the pages made before it are not kept).
    void reportOverThePageLimit() {
#ifdef KTN_ADDRESS_SANITIZER
        // 50,000 pages through Qt's PDF engine: 14 s here, more than 20 minutes under the sanitizer
        // (every page's compressed stream freed into its quarantine).
        QSKIP("50,000 PDF pages take over 20 minutes under AddressSanitizer");
#endif
        QTemporaryDir dir;
        report::Report r;
        // Empty pages, the cheapest to make.
        r.loadFromText(
            QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"30\" "
                           "PaperHeight=\"30\" LeftMargin=\"0\" RightMargin=\"0\" "
                           "TopMargin=\"0\" BottomMargin=\"0\"><TfrxMasterData Name=\"D\" Height=\"5000\" "
                           "RowCount=\"%1\"/></TfrxReportPage></TfrxReport>")
                .arg(report::kMaxPages + 1)
                .toUtf8());
        try {
            r.exportPdf(dir.filePath("rapor.pdf"));
            QFAIL("no error");
        } catch (const report::ReportError& e) {
            QCOMPARE(e.message(), QStringLiteral("Rapor 50000 sayfayı geçiyor; hazırlanmadı."));
        }
        QCOMPARE(files(dir), QStringList());
    }

    // The helper: a file given up leaves the old one; the replaced file keeps its permissions; a
    // folder that is not there fails at once with the system's reason.
    void helper() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        test::writeFile(path, "eski");
        QFile::setPermissions(path,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        const QFileDevice::Permissions permissions = QFile::permissions(path);
        {
            fileio::WholeFile f(path);
            QVERIFY(f.open());
            f.device().write("yarım");
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        }
        QCOMPARE(test::readFile(path), QByteArray("eski"));
        QCOMPARE(files(dir), QStringList{"a.txt"});

        QVERIFY(fileio::replaceWholeFile(path, "yeni"));
        QCOMPARE(test::readFile(path), QByteArray("yeni"));
        QCOMPARE(QFile::permissions(path), permissions);

        fileio::WholeFile missing(dir.filePath("yok/a.txt"));
        QVERIFY(!missing.open());
        QVERIFY(!missing.errorString().isEmpty());
        QVERIFY(!missing.commit());
    }
};

QTEST_MAIN(TestWholeFile)
#include "test_whole_file.moc"
