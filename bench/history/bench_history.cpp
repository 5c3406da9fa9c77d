// The register's save path with the change history against the same save path without it, in
// one run on one server and the same rows: single-row changes through the register's query
// (edit, two fields, post, with the data module's save rules), as the register window saves.
// "Without" is the same database with the history triggers dropped; the two sides take turns
// round by round, each round changing every row again, so that the machine's other work weighs
// on both alike. Medians of the rounds.
//
//   bench_history --port PORT [--rows 2000] [--register 20000] [--rounds 5]
//   (server: tools/localdb.sh; bench/history/run_bench.sh)
#include "BenchDatabase.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace ktn;

namespace {

const char* kProvinces[] = {"ANKARA",    "İSTANBUL", "İZMİR", "KASTAMONU",
                            "ŞANLIURFA", "MUĞLA",    "AĞRI",  "IĞDIR"};

void generate(db::DbConnection& c, int rows) {
    for (int start = 0; start < rows; start += 500) {
        QStringList values;
        for (int i = start; i < std::min(rows, start + 500); ++i)
            values << QStringLiteral("(%1, %2, %3, %4, %5, '2009-03-10', 'VERİLEN')")
                          .arg(db::quoted(QString::number(10000000000LL + i * 7)),
                               db::quoted(QStringLiteral("Ayşe%1").arg(i % 97)),
                               db::quoted(QStringLiteral("Şimşek%1").arg(i % 89)),
                               db::quoted(QString::fromUtf8(kProvinces[i % 8])),
                               db::quoted(QStringLiteral("Cumhuriyet Mah. İnönü Sok. %1").arg(i % 200)));
        c.execute(
            QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, sbAd, sbSoyad, ili, ev_adresi, ysTarih, "
                           "ysKarar) VALUES ") +
            values.join(QLatin1Char(',')));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int port = 0, rows = 2000, registerRows = 20000, rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port"))
            port = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--register"))
            registerRows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    if (port <= 0 || rows <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_history --port PORT [--rows N] [--register N] [--rounds N]\n");
        return 2;
    }
    const db::ConnectionParams params = bench::freshBenchDatabase(port, QStringLiteral("history_bench"));
    TDataModule1 dm;
    dm.ZConnection1.setParams(params);
    dm.ZConnection1.connect();
    auto& c = dm.ZConnection1;
    if (!data::attachChangeHistory(c, QStringLiteral("bench")).isEmpty()) return 1;
    generate(c, std::max(rows, registerRows));
    auto& q = dm.ZQuery_Yesil_Kart;

    // One side: every one of the first `rows` rows changed once (its province and mobile number).
    auto saveAll = [&](int round) {
        q.close();
        q.setSql(QStringLiteral("SELECT * FROM yesil_kart WHERE id <= %1 ORDER BY id").arg(rows));
        q.open();
        q.recordCount(); // read before the clock starts
        q.first();
        QElapsedTimer t;
        t.start();
        int i = 0;
        for (; !q.eof(); q.next(), ++i) {
            q.edit();
            q.fieldByName(QStringLiteral("ili"))->setAsString(QString::fromUtf8(kProvinces[(i + round) % 8]));
            q.fieldByName(QStringLiteral("cep_tel_1"))
                ->setAsString(QStringLiteral("05%1").arg(round * 100000 + i));
            q.post();
        }
        return double(t.nsecsElapsed()) / 1e6;
    };
    auto setHistory = [&](bool on) {
        if (on) {
            data::createMissingHistoryTriggers(c);
        } else {
            for (const char* t :
                 {"yesil_kart_gecmis_ekleme", "yesil_kart_gecmis_degisiklik", "yesil_kart_gecmis_silme"})
                c.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(t)));
        }
    };

    // Measured twice in the run: with the test server's setting (the log written at each commit,
    // flushed to disk once a second: innodb_flush_log_at_trx_commit=2) and with the server's
    // default, which a directorate's server keeps (flushed at each commit: 1).
    const QString flushBefore = c.scalar(QStringLiteral("SELECT @@GLOBAL.innodb_flush_log_at_trx_commit"));
    int round = 0;
    for (const char* flush : {"2", "1"}) {
        c.execute(QStringLiteral("SET GLOBAL innodb_flush_log_at_trx_commit = %1").arg(QLatin1String(flush)));
        // One round of each to warm up the server's buffers and the statement cache.
        setHistory(false);
        saveAll(round++);
        setHistory(true);
        saveAll(round++);
        std::vector<double> with, without;
        const int historyBefore = c.scalar(QStringLiteral("SELECT COUNT(*) FROM degisiklik_gecmisi")).toInt();
        for (int r = 0; r < rounds; ++r) {
            const bool withFirst = r % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                const bool on = (side == 0) == withFirst;
                setHistory(on);
                (on ? with : without).push_back(saveAll(round++));
            }
        }
        const int written =
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM degisiklik_gecmisi")).toInt() - historyBefore;
        const double w = median(with), wo = median(without);
        std::printf("innodb_flush_log_at_trx_commit=%s: rows %d (register %d), rounds %d\n", flush, rows,
                    std::max(rows, registerRows), rounds);
        std::printf("  without history: %.1f ms (%.3f ms a save)\n", wo, wo / rows);
        std::printf("  with history:    %.1f ms (%.3f ms a save), %.1f history rows a save\n", w, w / rows,
                    double(written) / (rows * rounds));
        std::printf("  ratio: %.2f (goal <= 1.3)\n", w / wo);
    }
    c.execute(QStringLiteral("SET GLOBAL innodb_flush_log_at_trx_commit = %1").arg(flushBefore));
    return 0;
}
