// The monthly statistics of a ten-year range (five statements, each grouped by month) against one
// plain COUNT(*) over the same rows and against the statistics form's own statement, in the same
// run on the same table.
//
//   bench_monthly_statistics --port PORT [--rows 200000] [--runs 7] [--keep]
//   (bench/report/run_monthly_bench.sh); --keep: use the database of an earlier run when it has
//   --rows rows (two million take minutes to make).
#include "BenchDatabase.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "reports/MonthlyStatistics.h"
#include "reports/PrintCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ktn;

namespace {

// Fills or reuses a table of applications, then times three ways of reading the same ten-year
// range from one connection: a single COUNT(*), reports::monthlyStatistics, and the statement from
// reports::statisticsSql opened through a DbQuery. Each way runs once untimed, then `runs` times
// in a rotating order, and the median time of each is printed with the ratios between them. The
// exit code also checks the result: it is 1 when the first monthly total differs from the first
// field of the form's statement.
const QString kDatabase = QStringLiteral("bench_monthly");
const QDate kFrom(2015, 1, 1);
const QDate kTo(2024, 12, 31);

db::ConnectionParams params(int port) {
    return bench::benchParams(port, kDatabase);
}

// Applications over the ten years and a little before and after; a third granted, one in ten
// refused, one in twelve cancelled (a third of those deaths).
void fill(int port, int rows) {
    db::DbConnection c;
    c.setParams(bench::freshBenchDatabase(port, kDatabase));
    c.connect();
    c.execute(QStringLiteral("DROP TRIGGER IF EXISTS yesil_kart_gecmis_ekleme")); // made again below
    const QDate start = kFrom.addDays(-60);
    // The span runs from 60 days before kFrom to 60 days after kTo, so some rows fall outside the
    // measured range.
    const int days = int(start.daysTo(kTo.addDays(60)));
    auto day = [](const QDate& d) {
        return QStringLiteral("'%1'").arg(d.toString(QStringLiteral("yyyy-MM-dd")));
    };
    // The rows go in as one multi-row INSERT per thousand; std::min makes the last batch shorter
    // when rows is not a multiple of 1000.
    for (int first = 0; first < rows; first += 1000) {
        QStringList values;
        for (int i = first; i < std::min(rows, first + 1000); ++i) {
            // Multiplying by 7919 before the modulo scatters consecutive rows over the span: with
            // days = 3772, i = 1 lands 375 days after start.
            const QDate applied = start.addDays((qint64(i) * 7919) % days);
            // Cancelled is independent of the decision. For example, i = 1 is refused; i = 5 is
            // cancelled by death (5 % 36 == 5); i = 17 is cancelled by moving (17 % 36 == 17); i =
            // 6 is granted only.
            const bool granted = i % 3 == 0, refused = !granted && i % 10 == 1, cancelled = i % 12 == 5;
            // Identity numbers are 10000000000 + i, so each row is distinct. A row with no
            // decision or no cancellation gets an empty string, and its date columns get SQL NULL.
            values << QStringLiteral("('%1', 'KİŞİ %2', %3, '%4', %5, '%6', %7)")
                          .arg(10000000000LL + i)
                          .arg(i)
                          .arg(day(applied),
                               granted   ? QStringLiteral("VERİLEN")
                               : refused ? QStringLiteral("RED")
                                         : QString(),
                               granted ? day(applied.addDays(20)) : QStringLiteral("NULL"),
                               cancelled ? (i % 36 == 5 ? QStringLiteral("VEFAT") : QStringLiteral("TAŞINMA"))
                                         : QString(),
                               cancelled ? day(applied.addDays(200)) : QStringLiteral("NULL"));
        }
        c.execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, ysTarih, ysKarar, "
                                 "ysVerilisTarihi, ysIptalNedeni, ysIptalTarihi) VALUES ") +
                  values.join(','));
    }
    // This must come after the inserts, because it recreates the trigger dropped above.
    data::initDatabase(params(port));
}

// Takes the vector by value, so the caller's times stay in run order. It needs at least one
// element. For an even count it takes the upper middle: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and
// returns 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Requiring i > 0 keeps the program name from matching. A flag that is missing, or that is the
    // last argument, gives the fallback.
    auto value = [&](const char* name, const char* fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args[i + 1] : QString::fromLatin1(fallback);
    };
    const int port = value("--port", "0").toInt();
    if (port == 0) {
        std::fprintf(stderr, "usage: bench_monthly_statistics --port PORT [--rows 200000] [--runs 7]\n");
        return 2;
    }
    const int rows = value("--rows", "200000").toInt();
    const int runs = value("--runs", "7").toInt();
    QElapsedTimer t;
    t.start();
    bool kept = false;
    // Any DbError while counting, such as a database that is not there, leaves kept false, so the
    // table is filled afresh.
    if (args.contains(QStringLiteral("--keep"))) {
        try {
            db::DbConnection old;
            old.setParams(params(port));
            old.connect();
            kept = old.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt() == rows;
        } catch (const db::DbError&) {
        }
    }
    if (!kept) {
        fill(port, rows);
        std::printf("filled %d rows in %.1f s\n", rows, t.elapsed() / 1000.0);
    } else {
        data::initDatabase(params(port)); // what db init adds to a register made before
        std::printf("kept the %d rows; db init took %.1f s\n", rows, t.elapsed() / 1000.0);
    }

    db::DbConnection c;
    c.setParams(params(port));
    c.connect();
    const QString plain =
        QStringLiteral("select count(*) from yesil_kart where ysTarih between \"%1\" and \"%2\"")
            .arg(kFrom.toString(QStringLiteral("yyyy-MM-dd")), kTo.toString(QStringLiteral("yyyy-MM-dd")));
    // One query object is reused for every run: each run sets the statement, opens it, reads it
    // and closes it again.
    db::DbQuery form(QStringLiteral("form"), &c);
    qint64 applications = 0, formApplications = 0;
    size_t months = 0;
    // All three sides capture the one connection by reference. The median line below relies on
    // their order: count, then monthly, then form.
    const std::vector<std::pair<const char*, std::function<void()>>> sides = {
        {"count", [&] { c.scalar(plain); }},
        {"monthly",
         [&] {
             const auto s = reports::monthlyStatistics(c, kFrom, kTo);
             months = s.months.size();
             applications = s.totals()[0];
         }},
        {"form",
         [&] {
             form.setSql(reports::statisticsSql(kFrom, kTo));
             form.open();
             formApplications = form.field(0)->asInteger();
             form.close();
         }},
    };
    for (const auto& s : sides) // warm the buffer pool
        s.second();
    std::vector<std::vector<double>> times(sides.size());
    for (int r = 0; r < runs; ++r)
        for (size_t k = 0; k < sides.size(); ++k) {
            // With three sides, run 0 goes 0, 1, 2; run 1 goes 1, 2, 0; run 2 goes 2, 0, 1.
            const size_t i = (k + size_t(r)) % sides.size(); // the sides take turns going first
            QElapsedTimer clock;
            clock.start();
            sides[i].second();
            // Nanoseconds are divided by 1e6 to give fractional milliseconds.
            times[i].push_back(clock.nsecsElapsed() / 1e6);
        }
    const double count = median(times[0]), monthly = median(times[1]), formTime = median(times[2]);
    std::printf("%d rows, %zu months, %lld applications (form: %lld); medians of %d runs\n", rows, months,
                applications, formApplications, runs);
    std::printf(
        "plain count(*): %.1f ms | monthly (5 statements): %.1f ms | ratio %.2f | form's statement: %.1f ms "
        "(monthly/form %.2f, form/count %.2f)\n",
        count, monthly, monthly / count, formTime, monthly / formTime, formTime / count);
    return applications == formApplications ? 0 : 1;
}
