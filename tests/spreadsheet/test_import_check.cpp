// The check of an identity-number list before it is imported, on a real database and real
// sheet files: each kind of fault and their totals, the same rows as the import reads, the
// register asked in batches, the import of only the clean rows, and `yesilkart import --check`
// and `--only-new`.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "register/TcKimlikNo.h"
#include "sheet/SheetReader.h"
#include "spreadsheet/ImportCheck.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/ListRows.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using spreadsheet::ImportCheck;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(KTN_TEST_DATA_DIR "/sheet/") + name;
}

// A number that passes the check-digit rule.
QString valid(qint64 first9) {
    const reg::CheckDigits c = reg::tcKimlikCheckDigits(first9);
    return QStringLiteral("%1%2%3").arg(first9, 9, 10, QLatin1Char('0')).arg(c.c10).arg(c.c11);
}

const QString kKayitli = valid(100000001); // in the register before the import
const QString kYeni1 = valid(200000002);
const QString kYeni2 = valid(300000003);
const QString kYeni3 = valid(400000004);
const QString kGecersiz = QStringLiteral("12345678951");
const QString kGecersizKayitli = QStringLiteral("22222222222");

// One row of each fault, a row with three, two clean rows; a gap ends the list.
QByteArray faultyList() {
    const QStringList lines{"TC Kimlik No;Aile Hekimi",
                            kYeni1 + ";Dr. Ayşe",    // 2 clean
                            kGecersiz + ";Dr. Bora", // 3 check digit
                            kYeni1 + ";Dr. Cem",     // 4 again in the file
                            kKayitli + ";Dr. Deniz", // 5 in the register
                            kYeni2 + "; ",           // 6 no doctor
                            kYeni3 + ";Dr. Ece",     // 7 clean
                            kGecersizKayitli + ";",  // 8 check digit, in the register, no doctor
                            "",
                            valid(500000005) + ";okunmaz"}; // after the gap: not read
    return lines.join(u'\n').toUtf8() + '\n';
}

struct Run {
    int code;
    QString out;
    QString err;
};

} // namespace

class TestImportCheck : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    QString sql(const QString& s) { return m_dm->ZConnection1.scalar(s); }
    // Numbers of the register, oldest first.
    QStringList numbers() {
        const QString all = sql("SELECT GROUP_CONCAT(sbTCKimlikNo ORDER BY id) FROM yesil_kart");
        return all.isEmpty() ? QStringList() : all.split(u',');
    }
    QString tempFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }
    Run yesilkart(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI")} + args);
        if (!p.waitForFinished(60000)) return {-1, {}, "zaman aşımı"};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        m_dm->ZQuery_Yesil_Kart.close();
        m_dm->ZConnection1.execute("DELETE FROM yesil_kart");
        m_dm->ZConnection1.execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES (%1), (%2)")
                                       .arg(db::quoted(kKayitli), db::quoted(kGecersizKayitli)));
    }

    // Each fault on its row, the first of a repeated number clean, the totals; the register is
    // asked a batch at a time (one number per batch, or all at once) with the same answer.
    void eachKindOfFault_data() {
        QTest::addColumn<int>("batch");
        QTest::newRow("one lookup") << 1000;
        QTest::newRow("a lookup per number") << 1;
    }
    void eachKindOfFault() {
        QFETCH(int, batch);
        const ImportCheck c =
            spreadsheet::checkImportFile(m_dm->ZConnection1, tempFile("hatali.csv", faultyList()), batch);
        QVERIFY2(c.ok(), qPrintable(c.error));
        QStringList rows;
        for (const auto& r : c.rows)
            rows << QStringLiteral("%1 %2 %3").arg(r.sheetRow).arg(r.number, spreadsheet::faultText(r));
        QCOMPARE(
            rows,
            (QStringList{"2 " + kYeni1 + " Uygun", "3 " + kGecersiz + " Geçersiz TC Kimlik No",
                         "4 " + kYeni1 + " Dosyada tekrar (ilk: 2. satır)", "5 " + kKayitli + " Kayıtta var",
                         "6 " + kYeni2 + " Aile hekimi boş", "7 " + kYeni3 + " Uygun",
                         "8 " + kGecersizKayitli + " Geçersiz TC Kimlik No, Kayıtta var, Aile hekimi boş"}));
        QCOMPARE(spreadsheet::totalsText(c),
                 QStringLiteral(
                     "Toplam 7 satır: 3 uygun; 2 geçersiz TC Kimlik No, 1 dosyada tekrar, 2 kayıtta var, "
                     "2 aile hekimi boş."));
        QVERIFY(!c.allClean());
        // An empty doctor is a notice: the row goes with the clean ones.
        QCOMPARE(c.rowsToSkip(), (QSet<int>{3, 4, 5, 8}));
        QCOMPARE(numbers(), (QStringList{kKayitli, kGecersizKayitli})); // nothing written
    }

    // The check reads the rows the import reads, in every format; the fixtures' numbers fail the
    // check digit or repeat.
    void sameRowsAsTheImport_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "list.xlsx";
        QTest::newRow("xls") << "list.xls";
        QTest::newRow("ods") << "list.ods";
    }
    void sameRowsAsTheImport() {
        QFETCH(QString, file);
        const ImportCheck c = spreadsheet::checkImportFile(m_dm->ZConnection1, fixture(file));
        QVERIFY(c.ok());
        const spreadsheet::ImportResult r = spreadsheet::importIdentityList(*m_dm, fixture(file));
        QCOMPARE(int(c.rows.size()), r.added);
        QCOMPARE(c.rows.back().sheetRow, r.lastSheetRow);
        QCOMPARE(c.repeatedInFile, r.added - 2);
    }

    // "Hepsini Aktar" writes every row, as the import always did; "Yalnızca Yeni ve Geçerli
    // Olanları Aktar" only the clean ones.
    void importsAllOrOnlyTheClean() {
        const QString path = tempFile("hatali.csv", faultyList());
        const ImportCheck c = spreadsheet::checkImportFile(m_dm->ZConnection1, path);
        spreadsheet::ImportResult r = spreadsheet::importRows(*m_dm, c, path, nullptr, 500, c.rowsToSkip());
        QVERIFY(r.ok());
        QCOMPARE(r.added, 3);
        QCOMPARE(r.skipped, 4);
        QCOMPARE(numbers(), (QStringList{kKayitli, kGecersizKayitli, kYeni1, kYeni2, kYeni3}));

        init();
        r = spreadsheet::importIdentityList(*m_dm, path);
        QCOMPARE(r.added, 7);
        QCOMPARE(numbers(), (QStringList{kKayitli, kGecersizKayitli, kYeni1, kGecersiz, kYeni1, kKayitli,
                                         kYeni2, kYeni3, kGecersizKayitli}));
    }

    // What the cells themselves hold: a value longer than its field, a letter outside latin5, a
    // formula without its value (a row of its own, not the list's end), and the reader's notes.
    void cellFaults() {
        const QString longDoctor = QString(51, u'x');
        const QByteArray csv = ("TC;Hekim\n" + kYeni1 + ";" + longDoctor + "\n" + kYeni2 + ";Dr. Ω\n" +
                                kYeni3 + ";\"=HYPERLINK(\"\"http://x\"\";\"\"Dr. A\"\")\"\n")
                                   .toUtf8();
        ImportCheck c = spreadsheet::checkImportFile(m_dm->ZConnection1, tempFile("hucre.csv", csv));
        QVERIFY2(c.ok(), qPrintable(c.error));
        QCOMPARE(int(c.rows.size()), 3);
        // A text that begins like a formula is named, and kept as the text it is.
        QCOMPARE(
            spreadsheet::faultText(c.rows[2]),
            QString(spreadsheet::kUygun + " (B sütunu formül gibi başlıyor (\"=\"); metin olarak alınır)"));
        QCOMPARE(c.rows[2].doctor, QStringLiteral("=HYPERLINK(\"http://x\";\"Dr. A\")"));
        QCOMPARE(c.rows[2].faults, 0u);
        QCOMPARE(spreadsheet::faultText(c.rows[0]),
                 QStringLiteral("Alana sığmayacak kadar uzun (B sütunu 51 harf; kayıtta 50 harfe kısalır)"));
        QCOMPARE(spreadsheet::faultText(c.rows[1]),
                 QStringLiteral(
                     "Kayda yazılamayan harf var (B sütununda kayda yazılamayan harf: Ω (\"?\" olur))"));
        QCOMPARE(c.otherFaults, 2);
        QVERIFY(spreadsheet::totalsText(c).endsWith(QStringLiteral(", 2 başka hatalı.")));

        c = spreadsheet::checkImportFile(m_dm->ZConnection1, fixture("biff8-on-sayfa.xls"));
        QVERIFY2(c.ok(), qPrintable(c.error));
        QStringList rows;
        for (const auto& r : c.rows)
            rows << QStringLiteral("%1 %2").arg(r.sheetRow).arg(spreadsheet::faultText(r));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1], QStringLiteral("3 Geçersiz TC Kimlik No, Formül değeri yok (") +
                              sheet::cellNoteText({1, sheet::CellNoteKind::NoStoredValue}) + "; " +
                              sheet::cellNoteText({2, sheet::CellNoteKind::Boolean}) + ")");
        QVERIFY(c.rowsToSkip().contains(3));
    }

    // A list longer than the row limit of the definitions is refused whole before anything is
    // written; a definition that is no number leaves the default.
    void rowLimit() {
        auto setLimit = [&](const QString& v) {
            m_dm->ZConnection1.execute("DELETE FROM sys_var WHERE sys_name = 'TANIM_LISTE_SATIR_SINIRI'");
            m_dm->ZConnection1.execute(
                "INSERT INTO sys_var (sys_name, sys_value) VALUES ('TANIM_LISTE_SATIR_SINIRI', " +
                db::quoted(v) + ")");
        };
        setLimit("6");
        QCOMPARE(spreadsheet::listRowLimit(m_dm->ZConnection1), 6);
        ImportCheck c =
            spreadsheet::checkImportFile(m_dm->ZConnection1, tempFile("hatali.csv", faultyList()));
        QVERIFY(!c.ok());
        QVERIFY(c.rows.empty());
        QCOMPARE(c.error, spreadsheet::kMsgSatirSiniri.arg("6"));
        setLimit("7");
        c = spreadsheet::checkImportFile(m_dm->ZConnection1, tempFile("hatali.csv", faultyList()));
        QVERIFY2(c.ok(), qPrintable(c.error));
        QCOMPARE(int(c.rows.size()), 7);
        setLimit("yok");
        QCOMPARE(spreadsheet::listRowLimit(m_dm->ZConnection1), spreadsheet::kDefaultListRowLimit);
        QCOMPARE(numbers(), (QStringList{kKayitli, kGecersizKayitli}));
    }

    void unreadableFile() {
        const ImportCheck c = spreadsheet::checkImportFile(m_dm->ZConnection1, m_dir.filePath("yok.xlsx"));
        QVERIFY(!c.ok());
        QVERIFY(c.rows.empty());
        QVERIFY2(c.error.contains("yok.xlsx"), qPrintable(c.error));
    }

    // --check: the faulty rows and the totals, nothing written, 1 unless every row is clean;
    // --only-new: the clean rows written.
    void commandLine() {
        const QString faulty = tempFile("hatali.csv", faultyList());
        Run r = yesilkart({"import", faulty, "--check"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.first(), "3. satır\t" + kGecersiz + "\tGeçersiz TC Kimlik No");
        QCOMPARE(lines[3], "6. satır\t" + kYeni2 + "\tAile hekimi boş"); // the notice is shown
        QVERIFY(lines.last().startsWith("Toplam 7 satır: 3 uygun;"));
        QCOMPARE(numbers(), (QStringList{kKayitli, kGecersizKayitli}));

        const QString clean =
            tempFile("temiz.csv", ("TC;Hekim\n" + kYeni1 + ";Dr. A\n" + kYeni2 + ";Dr. B\n").toUtf8());
        r = yesilkart({"import", clean, "--check"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QStringLiteral("Toplam 2 satır: 2 uygun; 0 geçersiz TC Kimlik No, 0 dosyada tekrar, 0 "
                                "kayıtta var, 0 aile hekimi boş.\n"));
        QCOMPARE(numbers().size(), 2);

        r = yesilkart({"import", m_dir.filePath("yok.csv"), "--check"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("yok.csv"));

        r = yesilkart({"import", faulty, "--only-new"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("3\nAtlanan satır: 4\n"));
        QCOMPARE(numbers(), (QStringList{kKayitli, kGecersizKayitli, kYeni1, kYeni2, kYeni3}));
        // Run again, the new ones are known now.
        r = yesilkart({"import", faulty, "--only-new"});
        QCOMPARE(r.out, QStringLiteral("0\nAtlanan satır: 7\n"));

        r = yesilkart({"import", faulty, "--check", "--only-new"});
        QCOMPARE(r.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestImportCheck)
#include "test_import_check.moc"
