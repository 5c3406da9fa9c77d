// The statistics form's counts month by month on a real database: the months of a range add up
// to the form's counts for it (edge days of months and of the range included), empty months are
// zeros, five statements whatever the range, the range errors, and `yesilkart stats`.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "db/DbQuery.h"
#include "reports/MonthlyStatistics.h"
#include "reports/PrintCommands.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using reports::MonthlyFigures;

namespace {

// The form's fields that the five series count, in the series' order.
constexpr int kFormField[reports::kMonthlySeriesCount] = {
    0 /*Basvuran_Sayisi*/, 1 /*Verilen*/, 4 /*Red_Edilen*/, 5 /*Iptal_Edilen*/, 7 /*Vefat_Eden*/};

} // namespace

// One register of ten people is inserted in initTestCase and shared by every slot. Only
// fromTheIndexAlone changes the schema, by dropping three indexes and having db init add them
// again.
class TestMonthlyStatistics : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    QTemporaryDir m_dir;

    // Inserts one person with the given identity number and a name built from it; more supplies
    // the remaining column assignments as raw SQL.
    void person(const QString& tc, const QString& more) {
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart SET sbTCKimlikNo='%1', adi_soyadi='KİŞİ %1', %2")
                .arg(tc, more));
    }
    // Each series reads the form field that kFormField names at its position, so series 2, the
    // refusals, comes from field 4.
    MonthlyFigures formCounts(const QDate& a, const QDate& b) {
        // The statement of "&Sorgula" (the form itself is tested with the print commands).
        auto& q = m_dm->ZQuery_Sorgu;
        q.setSql(reports::statisticsSql(a, b));
        q.open();
        // Value-initialised, so any series not read stays at zero.
        MonthlyFigures f{};
        for (int s = 0; s < reports::kMonthlySeriesCount; ++s)
            f[size_t(s)] = q.field(kFormField[s])->asInteger();
        return f;
    }
    // COM_SELECT is the server's count of SELECT statements for this session. This read counts as
    // one of them.
    qint64 selects() {
        return m_dm->ZConnection1
            .scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE "
                                   "VARIABLE_NAME='COM_SELECT'"))
            .toLongLong();
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        // First and last days of months, a year's end, cancelled decisions that must not count
        // as grants or refusals, a row without dates.
        person("10000000001", "ysTarih='2009-01-01', ysVerilisTarihi='2009-01-31', ysKarar='VERİLEN'");
        // A refusal counts in the month of ysTarih: this row is January's single refusal, and row
        // 6 is April's.
        person("10000000002", "ysTarih='2009-01-31', ysKarar='RED'");
        person("10000000003", "ysTarih='2009-03-01', ysVerilisTarihi='2009-03-31', ysKarar='VERİLEN'");
        // Granted in April but cancelled in April, so April counts a cancellation and no grant,
        // while March still counts its application.
        person("10000000004", "ysTarih='2009-03-15', ysVerilisTarihi='2009-04-01', ysKarar='VERİLEN', "
                              "ysIptalNedeni='TAŞINMA', ysIptalTarihi='2009-04-30'");
        // Its application is in December 2008 and its death-cancellation on 1 January 2009, so it
        // is outside 2009's applications but inside its cancellations and deaths.
        person("10000000005", "ysTarih='2008-12-31', ysIptalNedeni='VEFAT', ysIptalTarihi='2009-01-01'");
        person("10000000006", "ysTarih='2009-04-30', ysKarar='RED'");
        person("10000000007", "ysIptalNedeni='VEFAT', ysIptalTarihi='2009-12-31'");
        person("10000000008", "ysTarih='2010-01-01', ysVerilisTarihi='2010-01-01', ysKarar='VERİLEN'");
        // Has no dates, so it appears in no month of any range.
        person("10000000009", "ysKarar='VERİLEN'");
        person("10000000010", "ysTarih='2009-03-10', ysKarar='RED', ysIptalNedeni='TAŞINMA', "
                              "ysIptalTarihi='2009-03-20'");
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }

    // Every month of 2009, the empty ones as zeros.
    void monthsOfAYear() {
        const auto stats =
            reports::monthlyStatistics(m_dm->ZConnection1, QDate(2009, 1, 1), QDate(2009, 12, 31));
        QCOMPARE(int(stats.months.size()), 12);
        // January traced: applications from rows 1 and 2, a grant from row 1's 31 January date, a
        // refusal from row 2, and a cancellation and a death from row 5. March: applications from
        // rows 3, 4 and 10, a grant from row 3, and a cancellation from row 10, whose refusal does
        // not count.
        QMap<QString, MonthlyFigures> expected = {{"2009-01", {2, 1, 1, 1, 1}},
                                                  {"2009-03", {3, 1, 0, 1, 0}},
                                                  {"2009-04", {1, 0, 1, 1, 0}},
                                                  {"2009-12", {0, 0, 0, 1, 1}}};
        for (int i = 0; i < 12; ++i) {
            const auto& m = stats.months[size_t(i)];
            QCOMPARE(m.key(), QStringLiteral("2009-%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            // Months missing from the map must come back as all zeros, not be left out; the size
            // check above already asked for twelve.
            QCOMPARE(m.counts, expected.value(m.key(), MonthlyFigures{}));
        }
        // Labels are short Turkish month names followed by the year, as the command-line table
        // prints them.
        QCOMPARE(reports::monthLabel(2009, 2), QStringLiteral("Şub 2009"));
        QCOMPARE(reports::monthLabel(2009, 8), QStringLiteral("Ağu 2009"));
    }

    // The months summed equal the statistics form's counts for the same two dates.
    void sumsEqualTheForm_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("months");
        QTest::newRow("a year") << QDate(2009, 1, 1) << QDate(2009, 12, 31) << 12;
        // 31 January to 1 April covers four calendar months. January and April each contribute
        // only their edge day.
        QTest::newRow("last day to first day") << QDate(2009, 1, 31) << QDate(2009, 4, 1) << 4;
        QTest::newRow("first day of a month alone") << QDate(2009, 1, 1) << QDate(2009, 1, 1) << 1;
        QTest::newRow("last day of a month alone") << QDate(2009, 4, 30) << QDate(2009, 4, 30) << 1;
        QTest::newRow("across a year's end") << QDate(2008, 12, 31) << QDate(2009, 1, 1) << 2;
        QTest::newRow("ten years") << QDate(2000, 1, 1) << QDate(2009, 12, 31) << 120;
        // A range after every dated row, so six months of zeros whose totals must equal the form's
        // zeros.
        QTest::newRow("no rows") << QDate(2011, 1, 1) << QDate(2011, 6, 30) << 6;
    }
    void sumsEqualTheForm() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, months);
        const auto stats = reports::monthlyStatistics(m_dm->ZConnection1, from, to);
        QCOMPARE(int(stats.months.size()), months);
        // The first and last months are the range's own months even when only one of their days is
        // inside it.
        QCOMPARE(stats.months.front().key(), from.toString(QStringLiteral("yyyy-MM")));
        QCOMPARE(stats.months.back().key(), to.toString(QStringLiteral("yyyy-MM")));
        // The form counts the exact dates, so equal totals show that edge months were cut at the
        // range's days, not at whole months.
        QCOMPARE(stats.totals(), formCounts(from, to));
    }

    // One grouped statement per series, however many months the range has.
    void fiveStatements() {
        // Thirty years is 360 months, yet only one grouped SELECT per series may be issued.
        const qint64 before = selects();
        reports::monthlyStatistics(m_dm->ZConnection1, QDate(1990, 1, 1), QDate(2019, 12, 31));
        QCOMPARE(selects() - before, qint64(reports::kMonthlySeriesCount + 1)); // +1: the counter's own read
    }

    // A register made before the statistics' indexes gets them from `db init`, and each series'
    // statement is then answered from an index alone, not from the register's wide rows.
    void fromTheIndexAlone() {
        auto& c = m_dm->ZConnection1;
        // Dropping the three date indexes makes the register look as it did before they existed.
        // initDatabase must then report adding all three, in this order.
        c.execute(QStringLiteral("ALTER TABLE yesil_kart DROP INDEX ix_yesil_kart_ystarih, DROP INDEX "
                                 "ix_yesil_kart_ysverilistarihi, DROP INDEX ix_yesil_kart_ysiptaltarihi"));
        QCOMPARE(data::initDatabase(m_db->params()).searchIndexesAdded,
                 (QStringList{"ysTarih", "ysVerilisTarihi", "ysIptalTarihi"}));
        for (int s = 0; s < reports::kMonthlySeriesCount; ++s) {
            db::DbQuery q(QStringLiteral("plan"), &c);
            // EXPLAIN's first row describes the plan. "Using index" in its Extra column means
            // MySQL answers from the index without reading the table rows.
            q.setSql(QStringLiteral("EXPLAIN ") + reports::monthlyStatisticsSql(reports::MonthlySeries(s),
                                                                                QDate(2009, 1, 1),
                                                                                QDate(2009, 12, 31)));
            q.open();
            QVERIFY2(
                q.fieldByName(QStringLiteral("Extra"))->asString().contains(QLatin1String("Using index")),
                qPrintable(q.sql() + QStringLiteral(": ") +
                           q.fieldByName(QStringLiteral("Extra"))->asString()));
        }
    }

    void rangeErrors_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("end before start")
            << QDate(2009, 3, 2) << QDate(2009, 3, 1) << reports::kEndBeforeStart;
        QTest::newRow("invalid") << QDate() << QDate(2009, 3, 1) << reports::kInvalidDate;
        // A year mistyped as 9999 makes the range far too long to list by month, and it must be
        // refused with its own message.
        QTest::newRow("year typed wrong")
            << QDate(2009, 1, 1) << QDate(9999, 12, 31) << reports::kRangeTooLong;
    }
    void rangeErrors() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, message);
        // Only MonthlyRangeError is caught, so any other exception fails the row as an error.
        try {
            reports::monthlyStatistics(m_dm->ZConnection1, from, to);
            QFAIL("no error");
        } catch (const reports::MonthlyRangeError& e) {
            QCOMPARE(e.message, message);
        }
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // 31 December 2008 to 1 February 2009 spans three months. December holds only row 5's
        // application; February has nothing.
        const QStringList range = {"--from", "2008-12-31", "--to", "2009-02-01"};
        QTest::newRow("csv") << range + QStringList{"--csv"} << 0
                             << "ay;basvuran;verilen;reddedilen;iptal;vefat\n"
                                "2008-12;1;0;0;0;0\n2009-01;2;1;1;1;1\n2009-02;0;0;0;0;0\n"
                             << "";
        QTest::newRow("table") << range << 0
                               << "Ay        Başvuran  Verilen  Reddedilen  İptal Edilen  Vefat Eden\n"
                                  "--------  --------  -------  ----------  ------------  ----------\n"
                                  "Ara 2008         1        0           0             0           0\n"
                                  "Oca 2009         2        1           1             1           1\n"
                                  "Şub 2009         0        0           0             0           0\n"
                                  "--------  --------  -------  ----------  ------------  ----------\n"
                                  "Toplam           3        1           1             1           1\n"
                               << "";
        // Usage errors exit with code 2, print nothing on standard output, and need only contain
        // the given text on standard error.
        QTest::newRow("missing end") << QStringList{"--from", "2009-01-01"} << 2 << ""
                                     << "stats: --to YYYY-MM-DD gerekli";
        QTest::newRow("no such day")
            << QStringList{"--from", "2009-02-30", "--to", "2009-03-01"} << 2 << ""
            << "stats: --from için geçersiz tarih (YYYY-MM-DD bekleniyor): 2009-02-30";
        // Only the core of the message is matched. The day-first date is refused like any other
        // text that is not YYYY-MM-DD.
        QTest::newRow("Turkish date order")
            << QStringList{"--from", "01.02.2009", "--to", "2009-03-01"} << 2 << ""
            << "geçersiz tarih";
        QTest::newRow("end before start")
            << QStringList{"--from", "2009-03-01", "--to", "2009-02-28"} << 2 << ""
            << "stats: " + reports::kEndBeforeStart;
        QTest::newRow("stray argument") << range + QStringList{"fazla"} << 2 << ""
                                        << "stats: beklenmeyen argüman: fazla";
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The settings file pointing at the test database is written into the temporary folder by
        // the first row and reused by later rows.
        if (!QFile::exists(m_dir.filePath("Ayarlar/KTN-WIN32.INI"))) m_db->writeSettingsFile(m_dir.path());
        QProcess p;
        // YESILKART_EXE is the built program's path. Each row runs it with the settings file and
        // the stats subcommand followed by the row's arguments.
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{"--settings", m_dir.filePath("Ayarlar/KTN-WIN32.INI"), "stats"} + args);
        QVERIFY(p.waitForFinished(60000));
        const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(stdOut, out);
        // An empty expected error means standard error must be entirely empty, so a stray warning
        // fails the csv and table rows.
        if (err.isEmpty())
            QCOMPARE(stdErr, QString());
        else
            QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
    }
};

// No GUI application is created; nothing in these tests draws.
QTEST_GUILESS_MAIN(TestMonthlyStatistics)
#include "test_monthly_statistics.moc"
