// The identity-number list import against a real database: the same list saved as .xls, .xlsx,
// .ods and CSV in both encodings gives the same records; a heading only, a refused row in the
// middle of a group, cancelling and a file that is no workbook; the bulk lookup composing the
// address of imported records; the command line.
#include "SheetFiles.h"
#include "TestDatabase.h"
#include "codec/TurkishCodec.h"
#include "data/DataModule.h"
#include "data/SaveRules.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/ServiceSoap.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "sheet/SheetReader.h"
#include "spreadsheet/ListImport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using ktn::test::writeFile;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(KTN_TEST_DATA_DIR "/sheet/") + name;
}

// The list of the workbook fixtures as CSV: heading, four records (an 11-digit number, column B
// empty, the first number again, a date in column B), a gap, a row below it.
QString listCsv(const QString& sep) {
    QStringList lines{"TC Kimlik No;Aile Hekimi;Not",  "12345678901;Dr. Ayşe Çığır;3,5",
                      "10000000146;;ikinci sütun boş", "12345678901;Dr. Şükrü Öğüt;birleşik",
                      "10000000146;05.03.2024;7",      ";boşluktan sonra",
                      "99999999999;okunmamalı"};
    return lines.join(QLatin1Char('\n')).replace(QLatin1Char(';'), sep) + QLatin1Char('\n');
}

struct Progress : spreadsheet::ImportProgress {
    int stopAt = 0;
    QList<int> rows;
    bool rowRead(int sheetRow, int) override {
        rows << sheetRow;
        return sheetRow != stopAt;
    }
};

} // namespace

class TestListImport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // Number, doctor, full name and address of every record, in the order they were added.
    QStringList records() {
        db::DbQuery r(QStringLiteral("r"), &m_dm->ZConnection1);
        r.setSql(QStringLiteral("SELECT sbTCKimlikNo, sbBagliDoktorAdi, adi_soyadi, ysIkametAdresi "
                                "FROM yesil_kart ORDER BY id"));
        r.open();
        QStringList out;
        for (r.first(); !r.eof(); r.next())
            out << QStringList{r.field(0)->asString(), r.field(1)->asString(), r.field(2)->asString(),
                               r.field(3)->asString()}
                       .join(u'|');
        return out;
    }
    QString tempFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        q().close();
        q().setSql(QStringLiteral("select * from yesil_kart"));
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM yesil_kart"));
        m_dm->ZConnection1.execute(QStringLiteral("DROP TRIGGER IF EXISTS reddet"));
    }

    // The list ends at the gap; column B empty gives an empty doctor; the same number twice gives
    // two records; a number cell gives its 11 digits; the record save rules ran on every record
    // (full name of one space, the empty address parts' address). The register query stands on
    // the last record added.
    void sameListInEveryFormat_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("xls") << fixture("list.xls");
        QTest::newRow("xlsx") << fixture("list.xlsx");
        QTest::newRow("ods") << fixture("list.ods");
        QTest::newRow("csv UTF-8") << "liste-utf8.csv";
        QTest::newRow("csv Windows-1254, tabs") << "liste-1254.csv";
    }
    void sameListInEveryFormat() {
        QFETCH(QString, path);
        if (path == u"liste-utf8.csv") path = tempFile(path, listCsv(";").toUtf8());
        if (path == u"liste-1254.csv") path = tempFile(path, codec::toWindows1254(listCsv("\t")));
        const spreadsheet::ImportResult r = spreadsheet::importIdentityList(*m_dm, path);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.added, 4);
        QCOMPARE(r.lastSheetRow, 5);
        const QString rest = QStringLiteral("| |");
        QStringList want{"12345678901|Dr. Ayşe Çığır" + rest, "10000000146|" + rest,
                         "12345678901|Dr. Şükrü Öğüt" + rest, "10000000146|05.03.2024" + rest};
        QCOMPARE(records(), want);
        QVERIFY(q().isOpen());
        QCOMPARE(q().recordCount(), want.size());
        QCOMPARE(q().fieldByName("sbBagliDoktorAdi")->asString(), want.last().section(u'|', 1, 1));
        QCOMPARE(q().recNo(), want.size());
    }

    void headingOnlyAndRefusedFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("heading only") << fixture("heading.xlsx") << QString();
        QTest::newRow("not a workbook") << "rastgele.xlsx" << sheet::kErrNotWorkbook.arg("rastgele.xlsx");
    }
    void headingOnlyAndRefusedFiles() {
        QFETCH(QString, path);
        QFETCH(QString, error);
        if (!path.startsWith(u'/')) path = tempFile(path, QByteArray(3000, '\x01'));
        const spreadsheet::ImportResult r = spreadsheet::importIdentityList(*m_dm, path);
        QCOMPARE(r.error, error);
        QCOMPARE(r.added, 0);
        QVERIFY(records().isEmpty());
    }

    // A row the server refuses, in the middle of a group: the rows before it are saved, the
    // message names it, nothing after it is saved.
    void refusedRowKeepsTheRowsBefore() {
        m_dm->ZConnection1.execute(
            QStringLiteral("CREATE TRIGGER reddet BEFORE INSERT ON yesil_kart FOR EACH ROW "
                           "IF NEW.sbTCKimlikNo = '66666666666' THEN SIGNAL SQLSTATE '45000' SET "
                           "MESSAGE_TEXT = 'reddedildi'; "
                           "END IF"));
        QByteArray csv = "TC;Hekim\n";
        const QStringList numbers{"1", "2", "3", "4", "5", "66666666666", "7"}; // rows 2..8
        for (const QString& n : numbers)
            csv += n.toUtf8() + ";Dr\n";
        const QString path = tempFile("red.csv", csv);
        const spreadsheet::ImportResult r = spreadsheet::importIdentityList(*m_dm, path, nullptr, 3);
        QCOMPARE(r.added, 5);
        QCOMPARE(r.failedRow, 7);
        QCOMPARE(r.error, spreadsheet::kMsgSatirHatasi.arg(7).arg("SQL hatası: reddedildi (1644)").arg(5));
        QStringList saved;
        for (const QString& rec : records())
            saved << rec.section(u'|', 0, 0);
        QCOMPARE(saved, numbers.mid(0, 5));
    }

    // A workbook that breaks off part way: the rows read before stay, the message names the row.
    void brokenSheetKeepsTheRowsBefore() {
        const QString path = m_dir.filePath("kirik.xlsx");
        QVERIFY(ktn::test::makeXlsx(path, "<row r=\"1\"><c t=\"inlineStr\"><is><t>TC</t></is></c></row>"
                                          "<row r=\"2\"><c><v>12345678901</v></c></row>"
                                          "<row r=\"3\"><c><v>2</v></row>"));
        const spreadsheet::ImportResult r = spreadsheet::importIdentityList(*m_dm, path);
        QCOMPARE(r.added, 1);
        QCOMPARE(r.failedRow, 3);
        QVERIFY2(r.error.startsWith(spreadsheet::kMsgSatirHatasi.arg(3)
                                        .arg(sheet::kErrDamaged.arg("kirik.xlsx"))
                                        .section(u'(', 0, 0)),
                 qPrintable(r.error));
        QVERIFY(r.error.endsWith(spreadsheet::kMsgSatirHatasi.arg(3).arg("").arg(1).section(u'\n', 1)));
        QCOMPARE(records(), QStringList{"12345678901|| |"});
    }

    void cancelKeepsTheRowsRead() {
        QByteArray csv = "TC;Hekim\n";
        for (int i = 0; i < 10; ++i)
            csv += QByteArray::number(100 + i) + ";Dr\n";
        Progress p;
        p.stopAt = 4;
        const spreadsheet::ImportResult r =
            spreadsheet::importIdentityList(*m_dm, tempFile("iptal.csv", csv), &p, 250);
        QVERIFY(r.ok());
        QVERIFY(r.cancelled);
        QCOMPARE(r.added, 3);
        QCOMPARE(p.rows, (QList<int>{2, 3, 4}));
        QCOMPARE(records().size(), 3);
    }

    // A record imported with only a number has no address; the bulk lookup fills its
    // parts and the address is composed from them.
    void importThenBulkLookupComposesTheAddress() {
        kps::sim::KpsSimulator sim;
        sim.people().loadBuiltIn();
        QVERIFY(sim.listen());
        const QString centre = QStringLiteral("12345678028");
        const spreadsheet::ImportResult r = spreadsheet::importIdentityList(
            *m_dm, tempFile("kps.csv", "TC;Hekim\n" + centre.toUtf8() + ";Dr. Ali\n"));
        QVERIFY(r.ok());
        QCOMPARE(records(), QStringList{centre + "|Dr. Ali| |"});

        struct Yes : kps::LookupReporter {
            void message(const QString&) override {}
            bool ask(const QString&) override { return true; }
        } yes;
        auto proxy = kps::CreateServiceProxy(false, sim.endpoint());
        const auto bulk = kps::lookupAllRecords(*m_dm, *proxy, {sim.userId(), sim.password()}, yes);
        QCOMPARE(bulk.filled, 1);

        db::DbQuery s(QStringLiteral("s"), &m_dm->ZConnection1);
        s.setSql(QStringLiteral("SELECT * FROM yesil_kart"));
        s.open();
        auto t = [&s](const char* n) { return s.fieldByName(QLatin1String(n))->asString(); };
        QVERIFY(!t("sbadrKoyAdresi_Mahalle").isEmpty());
        const QString composed = data::residenceAddress(
            {t("sbadrKoyAdresi_Koy"), t("sbadrKoyAdresi_Mahalle"), t("sbadrKoyAdresi_Csbm"),
             t("sbadrKoyAdresi_DisKapiNo"), t("sbadrKoyAdresi_IcKapiNo"), t("sbadrKoyAdresi_Il")});
        QCOMPARE(t("adi_soyadi"), t("sbAd") + " " + t("sbSoyad"));
        QCOMPARE(t("ysIkametAdresi"), composed.left(80));
    }

    void commandLine() {
        m_db->writeSettingsFile(m_dir.path());
        QProcess p;
        p.start(QStringLiteral(YESILKART_EXE),
                {"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"), "import", fixture("list.xlsx")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("4\n"));
        QCOMPARE(records().size(), 4);

        p.start(QStringLiteral(YESILKART_EXE), {"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"),
                                                "import", m_dir.filePath("yok.xlsx")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("0\n"));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(), sheet::kErrNotFound.arg("yok.xlsx"));
    }
};

QTEST_GUILESS_MAIN(TestListImport)
#include "test_list_import.moc"
