// The access log against the service simulator and a real database: a row per query (single and
// bulk, with the answer), per print command, per export and per import, naming the user the
// login attached; a log that cannot be written stops the work; the rows read back by filter.
#include "TestDatabase.h"
#include "TestFiles.h"
#include "data/AccessLog.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "db/DbField.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "reports/PrintCommands.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

namespace {

const QString kCentre = QStringLiteral("12345678028");  // a person of the simulator
const QString kUnknown = QStringLiteral("10000000146"); // nobody
// The simulator is set to fail for this number in queries(), so its lookup is logged with the
// answer "Hata".
const QString kFailing = QStringLiteral("23456789060");

// Keeps every message so failedLogStopsTheWork can check the first one, and says yes to every
// question so a lookup never stops to wait for an answer.
struct Quiet : kps::LookupReporter {
    QStringList messages;
    void message(const QString& text) override { messages << text; }
    bool ask(const QString&) override { return true; }
};

} // namespace

// init() builds a fresh database and data module for each test, so a renamed table or leftover
// rows never reach the next test. The simulator, proxy and credentials are set up once in
// initTestCase and shared by all tests.
class TestAccessLog : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    // Behaviours set by one test are cleared in init(), so the failing mode for kFailing stays
    // inside queries().
    kps::sim::KpsSimulator m_sim;
    std::shared_ptr<kps::ServiceSoap> m_proxy;
    kps::ServiceCredentials m_credentials;

    db::DbConnection& c() { return m_dm->ZConnection1; }
    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // Reopens the register query so it holds the rows just inserted through the connection. The
    // default condition "1=1" selects every row.
    void openRows(const QString& where = QStringLiteral("1=1")) {
        q().close();
        q().setSql(QStringLiteral("SELECT * FROM yesil_kart WHERE %1 ORDER BY id").arg(where));
        q().open();
    }
    // Inserts all numbers in one statement, one parenthesised value per number, each passed
    // through db::quoted.
    void addPeople(const QStringList& numbers) {
        QStringList values;
        for (const QString& n : numbers)
            values << QStringLiteral("(%1)").arg(db::quoted(n));
        c().execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES ") +
                    values.join(QLatin1Char(',')));
    }
    // An empty filter reads back every log row, oldest first, as the index checks below rely on.
    std::vector<audit::LogRow> log(const audit::Filter& f = {}) { return audit::readLog(c(), f); }
    QString count() { return c().scalar(QStringLiteral("select count(*) from erisim_kayitlari")); }

private Q_SLOTS:
    void initTestCase() {
        qputenv("KESTANE_ROOT", QByteArray(KTN_SOURCE_DIR "/templates")); // the print commands' templates
        m_sim.people().loadBuiltIn();
        QVERIFY(m_sim.listen());
        m_proxy = kps::CreateServiceProxy(false, m_sim.endpoint());
        m_credentials = {m_sim.userId(), m_sim.password()};
    }
    // "ayşe" is the user the login attaches, and every log row below is expected to name her.
    void init() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = m_db->connectedDataModule();
        data::attachChangeHistory(c(), QStringLiteral("ayşe"));
        m_sim.clearBehaviours();
    }
    void cleanup() {
        m_dm.reset();
        m_db.reset();
    }

    // One row per query with its answer; a bulk lookup of 200 numbers leaves 200 rows.
    void queries() {
        m_sim.setBehaviour(kFailing, kps::sim::KpsSimulator::Mode::Fail);
        addPeople({kCentre});
        Quiet r;
        // Only kCentre has a row, yet the unknown and failing numbers are also looked up and each
        // one still leaves a log row.
        for (const QString& n : {kCentre, kUnknown, kFailing}) {
            openRows();
            kps::lookupCurrentRecord(*m_dm, *m_proxy, m_credentials, n, r);
        }
        auto rows = log();
        QCOMPARE(int(rows.size()), 3);
        QStringList seen;
        for (const auto& row : rows)
            seen << row.user + u'|' + row.kind + u'|' + row.tcKimlikNo + u'|' + row.answer;
        QCOMPARE(seen,
                 (QStringList{"ayşe|Sorgu|" + kCentre + "|Bulundu", "ayşe|Sorgu|" + kUnknown + "|Bulunamadı",
                              "ayşe|Sorgu|" + kFailing + "|Hata"}));

        // Clears the register so the bulk lookup covers only the 200 new numbers.
        c().execute(QStringLiteral("delete from yesil_kart"));
        QStringList numbers;
        for (int i = 0; i < 200; ++i)
            numbers << QString::number(20000000000LL + i * 2);
        addPeople(numbers);
        openRows();
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, r);
        QCOMPARE(result.records, 200);
        rows = log();
        // The 3 single queries plus the 200 bulk rows. The bulk rows start at index 3, in the
        // order the numbers were inserted.
        QCOMPARE(int(rows.size()), 203);
        QStringList bulk;
        for (size_t i = 3; i < rows.size(); ++i)
            bulk << rows[i].tcKimlikNo;
        QCOMPARE(bulk, numbers);
        audit::Filter one;
        // numbers[7] is 20000000014, which was looked up exactly once.
        one.tcKimlikNo = numbers[7];
        QCOMPARE(int(log(one).size()), 1);
        audit::Filter other;
        other.user = QStringLiteral("başkası");
        QVERIFY(log(other).empty());
        audit::Filter past;
        // Every row was written today, so a range that ends yesterday matches none.
        past.to = QDate::currentDate().addDays(-1);
        QVERIFY(log(past).empty());
    }

    // A print command, an export and an import: each one row that agrees with what was done.
    void printsExportsImports() {
        QTemporaryDir dir;
        addPeople({kCentre, kUnknown});
        openRows();
        // Prints for the current record, which is the first row (kCentre), so rows[0] names that
        // number.
        reports::singlePersonCommand(*m_dm);
        // A list print logs the query's SQL as its filter and the number of rows it covers, here
        // 2.
        reports::plainCommand(*m_dm, reports::ReportKind::Liste);
        const QString xlsx = dir.filePath(QStringLiteral("liste.xlsx"));
        QCOMPARE(spreadsheet::exportRegister(*m_dm, xlsx).records, 2);
        const QString list = dir.filePath(QStringLiteral("liste.csv"));
        test::writeFile(list, "TC;Doktor\n10000000078;Dr. A\n10000000210;Dr. B\n");
        QCOMPARE(spreadsheet::importIdentityList(*m_dm, list).added, 2);
        const auto rows = log();
        // The four actions are logged in the order they ran: person print, list print, export,
        // import.
        QCOMPARE(int(rows.size()), 4);
        QCOMPARE(rows[0].kind, audit::kPrint);
        QCOMPARE(rows[0].document, QStringLiteral("Kişi Adresi"));
        QCOMPARE(rows[0].tcKimlikNo, kCentre);
        QCOMPARE(rows[1].document, QStringLiteral("Kişi Adresi Listesi"));
        QCOMPARE(rows[1].filter, q().sql());
        QCOMPARE(rows[1].rows, QStringLiteral("2"));
        QCOMPARE(rows[2].kind, audit::kExport);
        QCOMPARE(rows[2].file, xlsx);
        QCOMPARE(rows[2].rows, QStringLiteral("2"));
        QCOMPARE(rows[3].kind, audit::kImport);
        QCOMPARE(rows[3].file, list);
        QCOMPARE(rows[3].rows, QStringLiteral("2"));
        for (const auto& row : rows)
            QCOMPARE(row.user, QStringLiteral("ayşe"));
    }

    // A log that cannot be written stops the work with its message: no save, no file, no print.
    void failedLogStopsTheWork() {
        QTemporaryDir dir;
        addPeople({kCentre});
        // Renaming the log table makes each log write fail while the register table stays usable.
        // The database is rebuilt in init(), so the rename does not carry over to other tests.
        c().execute(QStringLiteral("RENAME TABLE erisim_kayitlari TO erisim_kayitlari_yok"));
        openRows();
        Quiet r;
        // The lookup stops before saving, and its first message begins with the log-failure text.
        QCOMPARE(kps::lookupCurrentRecord(*m_dm, *m_proxy, m_credentials, kCentre, r),
                 kps::LookupResult::Incomplete);
        QVERIFY2(r.messages.value(0).startsWith(audit::failedText(QString())),
                 qPrintable(r.messages.join('\n')));
        // sbAd is still empty, so the service's answer was never saved.
        QCOMPARE(c().scalar(QStringLiteral("select sbAd from yesil_kart")), QString());

        openRows();
        const auto bulk = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, r);
        QCOMPARE(bulk.filled, 0);
        QCOMPARE(c().scalar(QStringLiteral("select sbAd from yesil_kart")), QString());

        openRows();
        const QString xlsx = dir.filePath(QStringLiteral("liste.xlsx"));
        // The export must throw before it writes anything, which is why the file is checked to be
        // absent afterwards.
        try {
            spreadsheet::exportRegister(*m_dm, xlsx);
            QFAIL("exported");
        } catch (const spreadsheet::ExportError& e) {
            QVERIFY(e.message().startsWith(audit::failedText(QString())));
        }
        QVERIFY(!QFile::exists(xlsx));
        // A print fails with a DbError when its log row cannot be written.
        QVERIFY_THROWS_EXCEPTION(db::DbError, reports::singlePersonCommand(*m_dm));
    }
};

QTEST_GUILESS_MAIN(TestAccessLog)
#include "test_access_log.moc"
