// Zip archives: a real folder tree written and read back byte for byte, the listing, the
// refusals of unsafe or damaged archives, the overwrite answers and cancelling.
#include "zip/ZipArchive.h"

#include "TestFiles.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <QtTest>
#include <zip.h>

using namespace ktn::zip;

using ktn::test::writeFile;

namespace {

// Unlike the shared reader, a missing file reads as a marker, never as an empty file.
QByteArray readFile(const QString& path) {
    // Opens the file whole; if it cannot be opened the result is the literal marker instead, so a
    // comparison against expected contents fails visibly rather than matching an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Deterministic filler: the same size and seed give the same generator sequence, which
// damagedMemberIsNotWritten relies on to regenerate a member's data and find it inside the archive
// bytes.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    // fillRange writes 32-bit words, so the count is the byte size divided by four.
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Relative path -> contents, modification time and permissions of every file; folders as "/".
struct Snapshot {
    // Keyed by path relative to the root; folders carry a trailing slash and an empty value, files
    // a "sha1|mtime-seconds|permissions-hex" string, so equal maps mean equal tree shape, bytes,
    // times to the second and permission bits.
    QMap<QString, QString> entries;
};
// Walks the whole tree, hidden and system entries included, so a round trip that dropped a dot
// file or an empty folder would change the map.
Snapshot snapshot(const QString& root) {
    Snapshot s;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        // The trailing slash keeps a folder and a file of the same name from colliding as map
        // keys.
        if (info.isDir())
            s.entries.insert(relative + QLatin1Char('/'), QString());
        else
            s.entries.insert(
                relative, QStringLiteral("%1|%2|%3")
                              .arg(QString::fromLatin1(
                                  QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex()))
                              .arg(info.lastModified().toSecsSinceEpoch())
                              .arg(int(info.permissions()), 0, 16));
    }
    // QMap orders its keys, so two snapshots compare equal regardless of the order the iterator
    // visited entries.
    return s;
}

// Only plain files directly inside the folder, hidden ones included; a leftover temporary file
// beside an archive or an extracted file would show up here.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Writes an archive with libzip itself, for members our writer would never make.
struct RawMember {
    // Name bytes are stored as given, so unsafe paths such as "../x" reach the archive unchanged.
    QByteArray name;
    QByteArray data;
    // The file-type bits of the POSIX mode mark a regular file; the link row of
    // unsafeMembersAreRefused passes a symbolic-link mode instead.
    quint32 unixMode = 0100644;
};
// With store set, members are kept uncompressed so their bytes appear verbatim in the archive
// file, which the damaged-member and free-space tests need in order to find and patch them.
void writeRawArchive(const QString& path, const QList<RawMember>& members, bool store = false) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // QVERIFY returns from this void helper on failure, so the caller's test continues but then
    // fails on a missing or incomplete archive.
    QVERIFY(za);
    for (const RawMember& m : members) {
        // The final zero tells libzip not to free the buffer; the members list must stay alive
        // until zip_close, which holds here because it is the caller's argument.
        zip_source_t* src = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(za, m.name.constData(), src, ZIP_FL_ENC_RAW);
        QVERIFY(index >= 0);
        if (store) zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // For a Unix-made entry the mode lives in the upper 16 bits of the external attributes,
        // hence the shift.
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, m.unixMode << 16);
    }
    // Nothing is written until zip_close, which returns zero only when the archive was written
    // successfully.
    QCOMPARE(zip_close(za), 0);
}

// Progress sink that records phases and file names and asks to cancel once a given number of file
// events has arrived.
class CancelAt : public ArchiveProgress {
public:
    // The limit counts every file() call, not distinct names; a negative limit never cancels.
    explicit CancelAt(int fileEvents) : m_limit(fileEvents) {}
    void overall(Phase phase, double percent) override {
        phases.append(phase);
        // Every overall report must stay within 0 to 100 percent, whatever the phase.
        QVERIFY(percent >= 0.0 && percent <= 100.0);
    }
    void file(const QString& name, double) override {
        // Names are recorded once each even when a file reports progress repeatedly.
        if (!names.contains(name)) names.append(name);
        ++m_events;
    }
    // Example: with a limit of 2, the second file event makes every later query answer true.
    bool cancelRequested() override { return m_limit >= 0 && m_events >= m_limit; }
    QList<Phase> phases;
    QStringList names;

private:
    int m_limit;
    int m_events = 0;
};

// Overwrite question that replays a fixed list of answers and records which archived paths it was
// asked about.
class Scripted : public OverwriteQuestion {
public:
    explicit Scripted(QList<OverwriteAnswer> answers) : m_answers(std::move(answers)) {}
    // The path recorded is the member's relative path inside the archive, which the test rows
    // compare against.
    OverwriteAnswer askOverwrite(const QFileInfo& existing, const MemberInfo& archived) override {
        asked.append(archived.path);
        // The existing file and the archived member should share a file name; a mismatch only
        // warns, so the recorded paths still decide the test.
        if (existing.fileName() != archived.fileName) qWarning("question names different files");
        // Once the scripted answers run out, each further question is answered No.
        return m_answers.isEmpty() ? OverwriteAnswer::No : m_answers.takeFirst();
    }
    QStringList asked;

private:
    QList<OverwriteAnswer> m_answers;
};

} // namespace

class TestZipArchive : public QObject {
    Q_OBJECT

private:
    // One temporary folder for the whole test case; archives written by different tests sit side
    // by side in it.
    QTemporaryDir m_tmp;
    // Set once by initTestCase and shared read-only by every test that archives the source tree.
    QString m_source;

    QString path(const QString& relative) const { return m_tmp.filePath(relative); }

private slots:
    // Builds six files and one empty folder with fixed times, binary, empty, repetitive and
    // read-only contents and Turkish names in nested folders.
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_source = path(QStringLiteral("kaynak"));
        const QDateTime t1(QDate(2011, 6, 15), QTime(10, 20, 33));
        const QDateTime t2(QDate(1999, 12, 31), QTime(23, 59, 59));
        // Over 3 MB of random data, so it does not compress and spans many progress events.
        writeFile(m_source + QStringLiteral("/ibdata1"), randomBytes(3 * 1024 * 1024 + 7, 1), t1);
        writeFile(m_source + QStringLiteral("/db.opt"), "default-character-set=latin5\n", t2);
        // An empty file, later checked for a zero compression rate.
        writeFile(m_source + QStringLiteral("/boş.txt"), QByteArray(), t1);
        // 20000 repeated bytes plus "son" gives 20003 bytes that compress to almost nothing,
        // checked in the listing test.
        writeFile(m_source + QStringLiteral("/Şube/çalışma ĞÜŞİÖÇ ğüşıöç.frm"),
                  QByteArray(20000, 'x') + "son", t2);
        writeFile(m_source + QStringLiteral("/Şube/alt/yeşil_kart.ibd"),
                  randomBytes(70000, 2) + QByteArray(90000, 0), t1);
        writeFile(m_source + QStringLiteral("/salt okunur.MYD"), "dokunma", t1);
        // Read-only permissions must survive the round trip and show as readOnly in the listing.
        QFile::setPermissions(m_source + QStringLiteral("/salt okunur.MYD"),
                              QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // An empty folder with no files; it must round-trip as a folder member and serves as the
        // empty base in createErrors.
        QVERIFY(QDir().mkpath(m_source + QStringLiteral("/boş klasör")));
    }

    void roundTripKeepsBytesTimesAndAttributes() {
        const QString archive = path(QStringLiteral("gidiş dönüş.zip"));
        // Six regular files are counted; folders are not.
        const CreateResult created = createArchive(archive, m_source);
        QCOMPARE(created.outcome, Outcome::Done);
        QCOMPARE(created.files, 6);
        QVERIFY(created.skipped.isEmpty());

        const QString out = path(QStringLiteral("açılan"));
        const ExtractResult extracted = extractArchive(archive, out);
        QCOMPARE(extracted.outcome, Outcome::Done);
        QCOMPARE(extracted.written.size(), 6);
        // Compares contents, modification times, permissions and the empty folder between source
        // and extracted tree in one step.
        QCOMPARE(snapshot(out).entries, snapshot(m_source).entries);
        // The archive must end up under its own name in the shared folder, not under a temporary
        // name.
        QVERIFY(filesIn(path(QString())).contains(QStringLiteral("gidiş dönüş.zip")));
    }

    void listingShowsFilesSortedWithSizesAndPaths() {
        const QString archive = path(QStringLiteral("liste.zip"));
        createArchive(archive, m_source);
        const QList<MemberInfo> files = listFiles(archive);
        QStringList names;
        for (const MemberInfo& m : files)
            names << m.fileName;
        // The expected order puts the name starting with "ç" after "yeşil…", consistent with
        // ordering by character code rather than Turkish alphabetical order, and it ignores the
        // folder part.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("boş.txt"), QStringLiteral("db.opt"), QStringLiteral("ibdata1"),
                              QStringLiteral("salt okunur.MYD"), QStringLiteral("yeşil_kart.ibd"),
                              QStringLiteral("çalışma ĞÜŞİÖÇ ğüşıöç.frm")}));
        const MemberInfo& frm = files.last();
        // storedPath is the folder part with a trailing slash, empty for members at the root.
        QCOMPARE(frm.storedPath, QStringLiteral("Şube/"));
        QCOMPARE(frm.path, QStringLiteral("Şube/çalışma ĞÜŞİÖÇ ğüşıöç.frm"));
        // 20000 repeated bytes plus the three bytes of "son".
        QCOMPARE(frm.size, quint64(20003));
        QVERIFY(frm.compressedSize < 200);
        // With under 200 compressed bytes out of 20003, the rate stays above 99.
        QVERIFY(frm.rate() > 99.0);
        QCOMPARE(frm.modified, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
        // An empty file must give a rate of zero rather than dividing by its zero size.
        QCOMPARE(files.at(0).rate(), 0.0); // empty file
        QVERIFY(files.at(2).rate() < 1.0); // random bytes do not shrink
        QCOMPARE(files.at(4).storedPath, QStringLiteral("Şube/alt/"));
        QVERIFY(files.at(3).readOnly);
        // folders are members too, only the listing leaves them out
        int folders = 0;
        // listMembers includes folders; the three are "Şube", "Şube/alt" and "boş klasör".
        for (const MemberInfo& m : listMembers(archive))
            folders += m.isDir;
        QCOMPARE(folders, 3);
    }

    // Turkish names are stored in the DOS code page 857 (no UTF-8 flag), others in UTF-8.
    void namesInTheTurkishDosCodePage() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("Şube.txt")), "a");
        writeFile(dir.filePath(QStringLiteral("日本.txt")), "b");
        const QString archive = path(QStringLiteral("adlar.zip"));
        createArchive(archive, dir.path());
        const QByteArray raw = readFile(archive);
        // The first name must appear in the raw archive as a single-byte encoding of its first
        // letter followed by "ube.txt", not in its UTF-8 form.
        QVERIFY(raw.contains(QByteArray("\x9E"
                                        "ube.txt")));
        // A name with characters outside that code page appears in UTF-8 instead.
        QVERIFY(raw.contains(QStringLiteral("日本.txt").toUtf8()));
        QStringList names;
        for (const MemberInfo& m : listFiles(archive))
            names << m.fileName;
        // Reading back decodes both encodings to the original names.
        QCOMPARE(names, (QStringList{QStringLiteral("Şube.txt"), QStringLiteral("日本.txt")}));
    }

    void linksAreNotFollowed() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("veri/a.ibd")), "a");
        writeFile(dir.filePath(QStringLiteral("dışarı/gizli.txt")), "gizli");
        // A link to a file and, below, a link to a folder, both pointing outside the archived
        // folder.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("dışarı/gizli.txt")),
                            dir.filePath(QStringLiteral("veri/bag.txt"))));
        QVERIFY(
            QFile::link(dir.filePath(QStringLiteral("dışarı")), dir.filePath(QStringLiteral("veri/klasor"))));
        const QString archive = path(QStringLiteral("baglar.zip"));
        const CreateResult created = createArchive(archive, dir.filePath(QStringLiteral("veri")));
        // Both links are reported as skipped, by their paths relative to the base folder.
        QCOMPARE(created.skipped, (QStringList{QStringLiteral("bag.txt"), QStringLiteral("klasor")}));
        QStringList names;
        for (const MemberInfo& m : listMembers(archive))
            names << m.path;
        // Only the real file is stored, so nothing reached through either link ends up in the
        // archive.
        QCOMPARE(names, QStringList{QStringLiteral("a.ibd")});
    }

    void createErrors_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("text");
        // The archive's folder "yok" does not exist.
        QTest::newRow("missing backup folder") << QStringLiteral("kaynak") << QStringLiteral("yok/x.zip")
                                               << QStringLiteral("Yedekleme klasörü bulunamadı");
        QTest::newRow("missing base folder") << QStringLiteral("olmayan") << QStringLiteral("x.zip")
                                             << QStringLiteral("Yedeklenecek klasör bulunamadı");
        // This folder exists but holds no files.
        QTest::newRow("empty base folder") << QStringLiteral("kaynak/boş klasör") << QStringLiteral("x.zip")
                                           << QStringLiteral("yedeklenecek dosya yok");
    }
    void createErrors() {
        QFETCH(QString, base);
        QFETCH(QString, archive);
        QFETCH(QString, text);
        try {
            createArchive(path(archive), path(base));
            QFAIL("no error");
        } catch (const ZipError& e) {
            // Matched by substring, so the rest of the message may name the path.
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
        // A refused create must not leave an archive, even an empty one, at the given name.
        QVERIFY(!QFile::exists(path(archive)));
    }

    // A cancelled or failed write leaves nothing at the archive's name, and an older archive of
    // that name stays as it was.
    void cancelledCreateLeavesNoPartialArchive() {
        QTemporaryDir out;
        const QString archive = out.filePath(QStringLiteral("iptal.zip"));
        // An older archive already sits at the name; a cancelled write must leave its contents
        // untouched.
        writeFile(archive, "eski yedek");
        // Cancels after the second file event, partway through the six files.
        CancelAt progress(2);
        const CreateResult result = createArchive(archive, m_source, &progress);
        QCOMPARE(result.outcome, Outcome::Cancelled);
        // Only the old archive is in the folder, so no temporary file from the cancelled write
        // remains beside it.
        QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("iptal.zip")});
        QCOMPARE(readFile(archive), QByteArray("eski yedek"));
        // Even a cancelled run reports a Start phase first and an End phase last.
        QCOMPARE(progress.phases.first(), ArchiveProgress::Phase::Start);
        QCOMPARE(progress.phases.last(), ArchiveProgress::Phase::End);

        // A negative limit never cancels; this run replaces the old archive with the full six
        // files.
        CancelAt never(-1);
        QCOMPARE(createArchive(archive, m_source, &never).outcome, Outcome::Done);
        QCOMPARE(listFiles(archive).size(), 6);
        // Progress names are full paths relative to the base folder.
        QVERIFY(never.names.contains(QStringLiteral("Şube/alt/yeşil_kart.ibd")));
    }

    void unsafeMembersAreRefused_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<quint32>("mode");
        QTest::addColumn<QString>("text");
        // Each row's name would resolve outside the destination, and the text is a substring of
        // the expected refusal message.
        QTest::newRow("parent") << QByteArray("../x") << quint32(0100644) << QStringLiteral("dışına");
        QTest::newRow("absolute") << QByteArray("/etc/x") << quint32(0100644) << QStringLiteral("dışına");
        QTest::newRow("inner parent")
            << QByteArray("a/../../x") << quint32(0100644) << QStringLiteral("dışına");
        QTest::newRow("backslash parent")
            << QByteArray("a\\..\\..\\x") << quint32(0100644) << QStringLiteral("dışına");
        QTest::newRow("drive") << QByteArray("C:/x") << quint32(0100644) << QStringLiteral("dışına");
        // A member whose mode marks it as a symbolic link is refused with a different message.
        QTest::newRow("link") << QByteArray("bag") << quint32(0120777) << QStringLiteral("bağlantı");
    }
    void unsafeMembersAreRefused() {
        QFETCH(QByteArray, name);
        QFETCH(quint32, mode);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("kotu.zip"));
        // a harmless member first: it must not be written either
        writeRawArchive(archive, {{"once.txt", "ilk"}, {name, "/etc/passwd", mode}});
        // The destination is two levels deep, so "../x" from it would land in "hedef" and deeper
        // escapes beside it.
        const QString out = dir.filePath(QStringLiteral("hedef/ic"));
        // Both the dry check and the real extraction must throw for the same archive.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0)
                    checkExtractable(archive, out);
                else
                    extractArchive(archive, out);
                QFAIL("no error");
            } catch (const ZipError& e) {
                QVERIFY2(e.message().contains(text), qPrintable(e.message()));
            }
        }
        // The destination's parent was never created, so not even the harmless member was written.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("hedef"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    }

    // The damaged member is not written, neither at its name nor as a leftover temporary file.
    void damagedMemberIsNotWritten() {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("bozuk.zip"));
        // Stored uncompressed, so the second member's bytes appear verbatim in the archive file.
        writeRawArchive(archive, {{"a.txt", "sağlam"}, {"b.bin", randomBytes(200000, 3)}}, true);
        QByteArray bytes = readFile(archive);
        // Regenerates the same random data from seed 3 and finds a 16-byte slice from its middle
        // inside the archive.
        const qsizetype at = bytes.indexOf(randomBytes(200000, 3).mid(100000, 16));
        QVERIFY(at > 0);
        // XOR with 0x55 flips several bits of one byte inside the member's data, leaving the
        // headers intact.
        bytes[at] = char(bytes[at] ^ 0x55);
        writeFile(archive, bytes);

        const QString out = dir.filePath(QStringLiteral("hedef"));
        try {
            extractArchive(archive, out);
            QFAIL("no error");
        } catch (const ZipError& e) {
            // The error names the damaged member.
            QVERIFY2(e.message().contains(QStringLiteral("b.bin")), qPrintable(e.message()));
        }
        // The sound member before it is written; the damaged one leaves neither its file nor a
        // temporary file.
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("a.txt")});
    }

    void notAnArchive() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("metin.zip")), "bu bir zip değil");
        // Text that is not a zip and a file that does not exist are both refused with ZipError
        // rather than an empty listing.
        QVERIFY_THROWS_EXCEPTION(ZipError, listMembers(dir.filePath(QStringLiteral("metin.zip"))));
        QVERIFY_THROWS_EXCEPTION(ZipError, listMembers(dir.filePath(QStringLiteral("yok.zip"))));
        QVERIFY_THROWS_EXCEPTION(ZipError,
                                 extractArchive(dir.filePath(QStringLiteral("metin.zip")), dir.path()));
    }

    // Members whose sizes add up to more than the free space: refused before anything is written.
    void archiveLargerThanFreeSpace() {
        QTemporaryDir dir;
        const qint64 free = QStorageInfo(dir.path()).bytesAvailable();
        // Each member will claim 0xFFFF0000 bytes; two more members than free space divided by
        // that guarantees the total exceeds it. Example: with about 10 GB free, 10737418240 /
        // 4294901760 gives 2, so 4 members claim about 17 GB.
        const int count = int(free / 0xFFFF0000ll) + 2;
        // Keeps the member count inside the 16-bit entry count of a classic zip.
        QVERIFY(count < 65000);
        QList<RawMember> members;
        for (int i = 0; i < count; ++i)
            members.append({QByteArray("dev") + QByteArray::number(i), "x"});
        const QString archive = dir.filePath(QStringLiteral("dev.zip"));
        writeRawArchive(archive, members, true);
        // every header claims almost 4 GB of uncompressed data
        QByteArray bytes = readFile(archive);
        // Overwrites the 4-byte uncompressed-size field at the given offset after every occurrence
        // of a header signature and returns how many were patched.
        auto patch = [&](const QByteArray& signature, int sizeOffset) {
            int patched = 0;
            // The search resumes four bytes past each hit, so one signature is never patched
            // twice.
            for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
                // Little-endian, these bytes read as 0xFFFF0000.
                const char huge[4] = {0, 0, char(0xFF), char(0xFF)};
                bytes.replace(at + sizeOffset, 4, huge, 4);
                ++patched;
            }
            return patched;
        };
        // Local file headers keep the uncompressed size 22 bytes after their signature, central
        // directory headers 24; each must be patched once per member.
        QCOMPARE(patch(QByteArray("PK\x03\x04", 4), 22), count);
        QCOMPARE(patch(QByteArray("PK\x01\x02", 4), 24), count);
        writeFile(archive, bytes);
        try {
            checkExtractable(archive, dir.filePath(QStringLiteral("hedef")));
            QFAIL("no error");
        } catch (const ZipError& e) {
            // The refusal is for lack of free space, raised before any member is read.
            QVERIFY2(e.message().contains(QStringLiteral("boş alandan")), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(ZipError, extractArchive(archive, dir.filePath(QStringLiteral("hedef"))));
        // Neither call created the destination.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("hedef"))));
    }

    // Three files exist already; each answer sequence decides which of them are replaced.
    void overwriteAnswers_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<OverwriteAnswer>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("replaced");
        using A = OverwriteAnswer;
        const int ask = int(OverwriteMode::Ask);
        // Asked about each of a, b and c; only the Yes answers replace.
        QTest::newRow("yes no yes") << ask << QList<A>{A::Yes, A::No, A::Yes} << QStringList{"a", "b", "c"}
                                    << QStringList{"a", "c"};
        // NoToAll is asked once and keeps every existing file.
        QTest::newRow("no to all") << ask << QList<A>{A::NoToAll} << QStringList{"a"} << QStringList{};
        QTest::newRow("yes to all") << ask << QList<A>{A::YesToAll} << QStringList{"a"}
                                    << QStringList{"a", "b", "c"};
        // After No for a, YesToAll for b stops further questions and replaces b and c.
        QTest::newRow("no then yes to all")
            << ask << QList<A>{A::No, A::YesToAll} << QStringList{"a", "b"} << QStringList{"b", "c"};
        // Never and Always decide without asking, so no scripted answers are needed.
        QTest::newRow("never") << int(OverwriteMode::Never) << QList<A>{} << QStringList{} << QStringList{};
        QTest::newRow("always") << int(OverwriteMode::Always) << QList<A>{} << QStringList{}
                                << QStringList{"a", "b", "c"};
    }
    void overwriteAnswers() {
        QFETCH(int, mode);
        QFETCH(QList<OverwriteAnswer>, answers);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, replaced);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("src"));
        for (const char* name : {"a", "b", "c"})
            writeFile(src + QLatin1Char('/') + QLatin1String(name), QByteArray("yeni ") + name);
        // A file only in the archive: it does not exist in the destination, so it is written
        // whatever the answers.
        writeFile(src + QStringLiteral("/yalnız yedekte"), "yeni");
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        createArchive(archive, src);
        const QString out = dir.filePath(QStringLiteral("out"));
        for (const char* name : {"a", "b", "c"})
            writeFile(out + QLatin1Char('/') + QLatin1String(name), QByteArray("eski ") + name);
        // Makes b read-only to check that Yes still replaces it.
        QFile::setPermissions(out + QStringLiteral("/b"),
                              QFileDevice::ReadOwner); // read-only is replaced too

        Scripted question(answers);
        ExtractOptions options;
        options.mode = OverwriteMode(mode);
        options.question = &question;
        const ExtractResult result = extractArchive(archive, out, options);
        // Questions come in member order and stop after an answer that applies to all.
        QCOMPARE(question.asked, asked);
        for (const char* name : {"a", "b", "c"}) {
            const QByteArray expected =
                (replaced.contains(QLatin1String(name)) ? "yeni " : "eski ") + QByteArray(name);
            QCOMPARE(readFile(out + QLatin1Char('/') + QLatin1String(name)), expected);
        }
        // The file with no existing copy is always written.
        QCOMPARE(readFile(out + QStringLiteral("/yalnız yedekte")), QByteArray("yeni"));
        // Each existing file not replaced counts as skipped; the archive-only file never does.
        QCOMPARE(result.skipped.size(), 3 - replaced.size());
    }

    // Existing files judged in another folder than the one written to, as a staged restore does.
    void existingFilesJudgedElsewhere() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("src/a")), "yeni a");
        writeFile(dir.filePath(QStringLiteral("src/b")), "yeni b");
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        createArchive(archive, dir.filePath(QStringLiteral("src")));
        writeFile(dir.filePath(QStringLiteral("hedef/a")), "eski a");
        // The single No refuses a, which exists only in the judged folder.
        Scripted question({OverwriteAnswer::No});
        ExtractOptions options;
        options.mode = OverwriteMode::Ask;
        options.question = &question;
        // Existence is checked in "hedef" while files are written to "sahne".
        options.existingFilesIn = dir.filePath(QStringLiteral("hedef"));
        const ExtractResult result = extractArchive(archive, dir.filePath(QStringLiteral("sahne")), options);
        // Only a is asked about, because b has no copy in "hedef".
        QCOMPARE(question.asked, QStringList{QStringLiteral("a")});
        QCOMPARE(result.written, QStringList{QStringLiteral("b")});
        // The refused a is not written to the staging folder either.
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("sahne"))), QStringList{QStringLiteral("b")});
    }

    void cancelledExtractStops() {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        createArchive(archive, m_source);
        // Cancels at the first file event.
        CancelAt progress(1);
        ExtractOptions options;
        options.progress = &progress;
        const ExtractResult result = extractArchive(archive, dir.filePath(QStringLiteral("out")), options);
        QCOMPARE(result.outcome, Outcome::Cancelled);
        // Fewer than all six files are written once cancelled.
        QVERIFY(result.written.size() < 6);
        // The End phase is still reported after cancelling.
        QCOMPARE(progress.phases.last(), ArchiveProgress::Phase::End);
    }

    // A link standing in the destination is not written through.
    void extractDoesNotWriteThroughLinks() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("src/alt/a.txt")), "yeni");
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        createArchive(archive, dir.filePath(QStringLiteral("src")));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dışarı"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        // The destination's "alt" folder is a link to a folder outside it, matching the member
        // path "alt/a.txt".
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("dışarı")), dir.filePath(QStringLiteral("out/alt"))));
        // Extraction refuses the linked folder instead of following it.
        QVERIFY_THROWS_EXCEPTION(ZipError, extractArchive(archive, dir.filePath(QStringLiteral("out"))));
        // Nothing reached the link's target.
        QVERIFY(filesIn(dir.filePath(QStringLiteral("dışarı"))).isEmpty());
    }
};

// Runs with a core application only, since these tests show no windows.
QTEST_GUILESS_MAIN(TestZipArchive)
#include "test_zip_archive.moc"
