// The register export against a real database: the heading of 96 field names, an empty result,
// a search's result only, dates and number-like text kept as text, the current record kept, a
// file that cannot be made, cancelling, a session ended part way; the workbook read back by our
// reader and converted by LibreOffice, so that a real spreadsheet program is shown to read it;
// the command line.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "register/RegisterListing.h"
#include "sheet/SheetReader.h"
#include "spreadsheet/RegisterExport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

namespace {

QList<QStringList> readSheet(const QString& path) {
    auto reader = sheet::SheetReader::open(path);
    QList<QStringList> rows;
    sheet::SheetRow row;
    while (reader->next(row)) {
        while (rows.size() < row.number - 1)
            rows << QStringList();
        rows << row.cells;
    }
    return rows;
}

struct StopAfter : spreadsheet::ExportProgress {
    int n;
    explicit StopAfter(int n) : n(n) {}
    bool recordWritten(int records) override { return records < n; }
};

} // namespace

class TestRegisterExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    void insert(const QMap<QString, QString>& values) {
        QStringList cols, vals;
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            vals << db::quoted(it.value());
        }
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart (%1) VALUES (%2)").arg(cols.join(u','), vals.join(u',')));
    }
    int column(const QString& name) { return int(spreadsheet::exportColumns().indexOf(name)); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        insert({{"sbTCKimlikNo", "01234567890"},
                {"adi_soyadi", "ŞÜKRÜ ÖĞÜT"},
                {"ysTarih", "2024-03-05"},
                {"ysDosyaNo", "1E5"},
                {"ev_tel_1", "0312 123 45 67"},
                {"ysAciklama", "12.03.2024"}});
        insert({{"sbTCKimlikNo", "12345678901"}, {"adi_soyadi", "AYŞE ÇIĞIR"}, {"ysKarar", "1,5"}});
        insert({{"sbTCKimlikNo", "22222222222"}, {"adi_soyadi", "ALİ VELİ"}, {"ysIkametAdresi", "=1+1"}});
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }

    void headingIsTheFieldNamesInOrder() {
        const QStringList names = spreadsheet::exportColumns();
        QCOMPARE(names.size(), 96);
        QCOMPARE(names.first(), QStringLiteral("adi_soyadi"));
        QCOMPARE(names.at(29), QStringLiteral("sbTCKimlikNo"));
        QCOMPARE(names.last(), QStringLiteral("ysKisiKodu"));
    }

    // The whole listing: values as the register shows them, number-like and date-like text as
    // text, the current record where it was.
    void wholeListing() {
        reg::listAll(*m_dm);
        // The current record is moved off the first before exporting, so the checks below show
        // that the export puts the query back on record 2 and leaves it browsing rather than
        // editing.
        q().setRecNo(2);
        const QString path = m_dir.filePath("liste.xlsx");
        const auto r = spreadsheet::exportRegister(*m_dm, path);
        // Three records in initTestCase give four sheet rows once the heading row is added.
        QCOMPARE(r.records, 3);
        QCOMPARE(q().recNo(), 2);
        QCOMPARE(q().state(), db::DbQuery::State::Browse);

        // Row 0 of the returned list is the heading and rows 1 to 3 follow the query order,
        // because readSheet pads any gap in the row numbers.
        const QList<QStringList> rows = readSheet(path);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], spreadsheet::exportColumns());
        auto cell = [&](int row, const char* name) { return rows[row].value(column(QLatin1String(name))); };
        QCOMPARE(cell(1, "sbTCKimlikNo"), QStringLiteral("01234567890"));
        QCOMPARE(cell(1, "adi_soyadi"), QStringLiteral("ŞÜKRÜ ÖĞÜT"));
        // The stored value 2024-03-05 comes out in the register's day.month.year form and stays
        // text.
        QCOMPARE(cell(1, "ysTarih"), QStringLiteral("05.03.2024"));
        QCOMPARE(cell(1, "ysDosyaNo"), QStringLiteral("1E5"));
        QCOMPARE(cell(1, "ev_tel_1"), QStringLiteral("0312 123 45 67"));
        QCOMPARE(cell(1, "ysAciklama"), QStringLiteral("12.03.2024"));
        QCOMPARE(cell(2, "ysKarar"), QStringLiteral("1,5"));
        // A record with no date gives an empty cell, and a column index of -1 would also read as
        // empty through QList::value.
        QCOMPARE(cell(2, "ysTarih"), QString());
        QCOMPARE(cell(3, "ysIkametAdresi"), QStringLiteral("=1+1"));

        // A real spreadsheet program reads the same cells, every one of them text.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // A missing soffice makes the test fail rather than skip it.
        QVERIFY2(!soffice.isEmpty(), "LibreOffice (libreoffice-calc-nogui) is not installed");
        // LibreOffice is pointed at a throwaway profile directory, which is removed when this
        // QTemporaryDir goes out of scope.
        QTemporaryDir profile;
        QProcess lo;
        lo.setWorkingDirectory(m_dir.path());
        lo.start(soffice, {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
                           "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1",
                           "--outdir", m_dir.filePath("lo"), path});
        // The conversion may take up to ten minutes (600000 ms) before the test gives up.
        QVERIFY(lo.waitForFinished(600'000));
        QCOMPARE(lo.exitCode(), 0);
        // LibreOffice writes lo/liste.csv, named after the workbook. Reading it with the same
        // reader must give exactly the rows read from the xlsx.
        QCOMPARE(readSheet(m_dir.filePath("lo/liste.csv")), rows);
    }

    void searchResultOnly() {
        // A match on the beginning of the name with "AY" finds only AYŞE ÇIĞIR. The export is
        // written as .csv here, so that format is read back too.
        reg::search(*m_dm, reg::kDefaultSearchCaption, reg::MatchMode::Baslayan, QStringLiteral("AY"),
                    QStringLiteral("1000"));
        const QString path = m_dir.filePath("arama.csv");
        QCOMPARE(spreadsheet::exportRegister(*m_dm, path).records, 1);
        const QList<QStringList> rows = readSheet(path);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1].value(column("sbTCKimlikNo")), QStringLiteral("12345678901"));
    }

    void emptyResultGivesTheHeadingOnly() {
        // An exact match on "YOK" finds nothing, so the file holds the heading alone and records
        // is 0.
        reg::search(*m_dm, reg::kDefaultSearchCaption, reg::MatchMode::Aynen, QStringLiteral("YOK"),
                    QStringLiteral("1000"));
        const QString path = m_dir.filePath("bos.xlsx");
        QCOMPARE(spreadsheet::exportRegister(*m_dm, path).records, 0);
        QCOMPARE(readSheet(path), QList<QStringList>{spreadsheet::exportColumns()});
    }

    void cancelAndFailures() {
        reg::listAll(*m_dm);
        // The export stops when recordWritten returns false, which happens at the second record.
        StopAfter stop(2);
        const QString path = m_dir.filePath("iptal.xlsx");
        const auto r = spreadsheet::exportRegister(*m_dm, path, &stop);
        QVERIFY(r.cancelled);
        QCOMPARE(r.records, 2);
        // The cancelled file is kept and holds the heading plus the two records already written.
        QCOMPARE(readSheet(path).size(), 3);

        try {
            // The folders in this path do not exist, so making the workbook throws ExportError.
            spreadsheet::exportRegister(*m_dm, m_dir.filePath("yok/klasor/a.xlsx"));
            QFAIL("no error");
        } catch (const spreadsheet::ExportError& e) {
            // The message's fixed prefix is checked by formatting the constant with an empty
            // argument.
            QVERIFY2(e.message().startsWith(spreadsheet::kErrExcelAcilamadi.arg(QString())),
                     qPrintable(e.message()));
        }
        // A closed query also makes the export throw, even though the target path is writable.
        q().close();
        QVERIFY_THROWS_EXCEPTION(spreadsheet::ExportError, spreadsheet::exportRegister(*m_dm, path));
    }

    void commandLine() {
        // This writes Ayarlar/KTN-WIN32.INI under m_dir, which each run below passes to
        // --settings.
        m_db->writeSettingsFile(m_dir.path());
        const QString path = m_dir.filePath("cli.xlsx");
        QProcess p;
        // A search for names containing "Lİ" matches only ALİ VELİ. The tool prints the record
        // count, 1, and the sheet has 2 rows.
        p.start(QStringLiteral(YESILKART_EXE), {"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"),
                                                "export", path, reg::kDefaultSearchCaption, "icinde", "Lİ"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.readAllStandardOutput(), QByteArray("1\n"));
        QCOMPARE(readSheet(path).size(), 2);

        // With no search and --limit 2, two records are written over the same path, giving 3 rows.
        p.start(QStringLiteral(YESILKART_EXE),
                {"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"), "export", path, "--limit", "2"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardOutput(), QByteArray("2\n"));
        QCOMPARE(readSheet(path).size(), 3);

        // A name of a kind the tool does not write is refused, and nothing is written.
        for (const char* name : {"liste.txt", "liste.xls", "liste"}) {
            const QString other = m_dir.filePath(QString::fromLatin1(name));
            p.start(QStringLiteral(YESILKART_EXE),
                    {"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"), "export", other});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 2);
            QVERIFY2(p.readAllStandardError().contains("dosya adı .xlsx ya da .csv ile bitmeli"), name);
            QVERIFY(!QFile::exists(other));
        }
    }

    // The server ends the export's session part way: an error that says after how many records,
    // and the old file at the path byte for byte (.xlsx and .csv), nothing beside it.
    void sessionEndedPartway() {
        // This adds 20000 records from the sequence table, so the export is still running when the
        // session is ended at record 100.
        m_dm->ZConnection1.execute(QStringLiteral(
            "INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, ev_adresi, is_adresi, ysIkametAdresi) SELECT "
            "LPAD(seq, 11, '0'), CONCAT('KİŞİ ', seq), REPEAT('Ş', 70), REPEAT('Ğ', 70), REPEAT('Ü', 80) "
            "FROM "
            "seq_1_to_20000"));
        reg::listAll(*m_dm);
        db::DbConnection killer;
        killer.setParams(m_db->params());
        killer.connect();
        // At the 100th record a second connection ends the highest-numbered other session in this
        // database whose running statement mentions yesil_kart. It keeps returning true, so the
        // loss of the session is the only thing that stops the export.
        struct EndSession : spreadsheet::ExportProgress {
            db::DbConnection* killer;
            bool recordWritten(int records) override {
                if (records == 100)
                    killer->execute(
                        QStringLiteral("KILL CONNECTION %1")
                            .arg(killer->scalar(QStringLiteral(
                                "SELECT MAX(id) FROM information_schema.processlist WHERE id <> "
                                "CONNECTION_ID() AND db = DATABASE() AND info LIKE '%yesil_kart%'"))));
                return true;
            }
        } end;
        end.killer = &killer;
        // Each format starts from an existing file with known bytes in its own temporary folder.
        for (const char* name : {"eski.xlsx", "eski.csv"}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QLatin1String(name));
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("ESKİ LİSTE");
            old.close();
            try {
                spreadsheet::exportRegister(*m_dm, path, &end);
                QFAIL(name);
            } catch (const spreadsheet::ExportError& e) {
                QVERIFY2(e.message().contains(QStringLiteral("kayıttan sonra kesildi; dosya yazılmadı")),
                         qPrintable(e.message()));
            }
            QFile back(path);
            QVERIFY(back.open(QIODevice::ReadOnly));
            QCOMPARE(back.readAll(), QByteArray("ESKİ LİSTE"));
            // The folder must hold only the original file, so nothing else may remain beside it.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(name)});
        }
    }
};

QTEST_GUILESS_MAIN(TestRegisterExport)
#include "test_register_export.moc"
