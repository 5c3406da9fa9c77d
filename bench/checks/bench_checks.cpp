// Duplicate identity numbers and the checked import on a large register, each against a baseline
// measured in the same run:
//  (a) every number held more than once (`yesilkart duplicates`, the "Mükerrer Kayıtlar" command)
//      grouped on the server over the index, against reading every number into the program and
//      counting there; the indicator's count for one record against a bare round trip; and the
//      register window's listing of the duplicated numbers' records, read whole;
//  (b) the check of a 100,000-row .xlsx list (reading, check digits, repeats in the file, the
//      numbers already registered asked 1,000 at a time) against reading the same workbook alone.
//
//   bench_checks --port PORT [--rows 200000] [--file-rows 100000] [--runs 5] [--database bench_checks]
// The register is kept while it has --rows rows; a database per size keeps each.
#include "data/DataModule.h"
#include "data/Schema.h"
#include "db/DbQuery.h"
#include "register/DuplicateNumbers.h"
#include "register/TcKimlikNo.h"
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"
#include "spreadsheet/ImportCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ktn;

namespace {

QString g_database = QStringLiteral("bench_checks");

db::ConnectionParams params(int port) {
    db::ConnectionParams p;
    p.protocol = QStringLiteral("mysql-5");
    p.host = QStringLiteral("127.0.0.1");
    p.port = port;
    p.database = g_database;
    p.user = QStringLiteral("root");
    return p;
}

// The register's numbers: 11 digits from the row number; every 40th row repeats the one before.
const char* kNumberExpr = "LPAD((IF(seq % 40 = 0, seq - 1, seq)) * 7, 11, '1')";
QString registerNumber(qint64 seq) {
    return QString::number((seq % 40 == 0 ? seq - 1 : seq) * 7).rightJustified(11, QLatin1Char('1'));
}

QString valid(qint64 first9) {
    const reg::CheckDigits c = reg::tcKimlikCheckDigits(first9);
    return QStringLiteral("%1%2%3").arg(first9, 9, 10, QLatin1Char('0')).arg(c.c10).arg(c.c11);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int port = 0, rows = 200000, fileRows = 100000, runs = 5;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--port")
            port = args[++i].toInt();
        else if (args[i] == u"--rows")
            rows = args[++i].toInt();
        else if (args[i] == u"--file-rows")
            fileRows = args[++i].toInt();
        else if (args[i] == u"--runs")
            runs = args[++i].toInt();
        else if (args[i] == u"--database")
            g_database = args[++i];
    }
    if (!port) {
        std::fprintf(stderr, "usage: bench_checks --port PORT [--rows N] [--file-rows N] [--runs N]\n");
        return 2;
    }
    try {
        data::initDatabase(params(port));
        TDataModule1 dm;
        dm.ZConnection1.setParams(params(port));
        dm.ZConnection1.connect();
        db::DbConnection& c = dm.ZConnection1;
        if (c.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt() != rows) {
            std::printf("generating %d register rows...\n", rows);
            c.execute(QStringLiteral("TRUNCATE TABLE yesil_kart"));
            c.execute(QStringLiteral(
                "DROP TRIGGER IF EXISTS yesil_kart_gecmis_ekleme")); // no history row per generated row
            c.execute(
                QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, sbAd, sbSoyad, "
                               "sbBagliDoktorAdi, ysIkametAdresi) SELECT %1, CONCAT('ŞÜKRÜ ÖĞÜT ', seq), "
                               "'ŞÜKRÜ', CONCAT('ÖĞÜT', seq), 'Dr. Ayşe Çığır', CONCAT('ÇAMLICA MAH. ', "
                               "seq, '. SOKAK NO: 3/5 ÜSKÜDAR')  FROM seq_1_to_%2")
                    .arg(QLatin1String(kNumberExpr))
                    .arg(rows));
            c.execute(QStringLiteral("ANALYZE TABLE yesil_kart"));
            data::initDatabase(params(port));
        }

        // (a) duplicates
        std::vector<double> ours, plain, listing, walk;
        size_t found = 0, foundPlain = 0;
        qint64 records = 0;
        for (int r = 0; r < runs; ++r) {
            ours.push_back(timeMs([&] { found = reg::duplicateNumbers(c).size(); }));
            plain.push_back(timeMs([&] {
                db::DbQuery q(QStringLiteral("hepsi"), &c);
                q.setSql(QStringLiteral("SELECT sbTCKimlikNo FROM yesil_kart"));
                q.open();
                QHash<QString, int> counts;
                for (q.first(); !q.eof(); q.next()) {
                    const QString n = q.field(0)->asString();
                    if (!n.isEmpty()) ++counts[n];
                }
                foundPlain = 0;
                for (int n : std::as_const(counts))
                    if (n > 1) ++foundPlain;
            }));
            listing.push_back(timeMs([&] {
                records = reg::countNow(dm, reg::listDuplicates(dm));
                dm.ZQuery_Yesil_Kart.first();
            }));
            walk.push_back(timeMs([&] {
                auto& q = dm.ZQuery_Yesil_Kart;
                qint64 n = 0;
                for (q.first(); !q.eof(); q.next())
                    n += q.field(0)->asString().isEmpty() ? 0 : 1;
                if (n != records) throw std::runtime_error("the listing's rows differ from its count");
            }));
        }
        if (found != foundPlain) throw std::runtime_error("duplicate counts differ");
        std::vector<double> one, ping;
        const QString probe = registerNumber(rows / 2 - rows / 2 % 40);
        for (int i = 0; i < 500; ++i) {
            one.push_back(timeMs([&] { reg::otherRecordsWithNumber(c, probe, 1); }));
            ping.push_back(timeMs([&] { c.scalar(QStringLiteral("SELECT 1")); }));
        }
        std::printf("(a) %d rows, %zu duplicated numbers, %lld records\n", rows, found, records);
        std::printf("    listing: read every number and count / grouped over the index / ratio: "
                    "%.1f ms / %.1f ms / %.3f\n",
                    median(plain), median(ours), median(ours) / median(plain));
        std::printf("    indicator: SELECT 1 / count of one number / ratio: %.3f ms / %.3f ms / %.2f\n",
                    median(ping), median(one), median(one) / median(ping));
        std::printf("    register window listing of the duplicated records: opened and counted %.1f ms, "
                    "then every row read %.1f ms\n",
                    median(listing), median(walk));

        // (b) the import check
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
        {
            auto w = sheet::SheetWriter::create(path);
            w->writeRow({QStringLiteral("TC Kimlik No"), QStringLiteral("Aile Hekimi")}, true);
            for (int i = 0; i < fileRows; ++i) {
                QString number;
                switch (i % 10) {
                case 0:
                case 1:
                case 2: // already registered
                    number = registerNumber(1 + (qint64(i) * 7919) % rows);
                    break;
                case 3: // fails the check digit
                    number = QString::number(30000000000LL + i);
                    break;
                case 4: // again in the file (the row five before is a new valid one)
                    number = valid(200000000 + i - 5);
                    break;
                default:
                    number = valid(200000000 + i);
                }
                w->writeRow(
                    {number, i % 25 == 0 ? QString() : QStringLiteral("Dr. Ayşe Çığır %1").arg(i % 300)});
            }
            w->close();
        }
        std::vector<double> check, read;
        spreadsheet::ImportCheck result;
        for (int r = 0; r < runs; ++r) {
            read.push_back(timeMs([&] {
                auto reader = sheet::SheetReader::open(path);
                std::vector<QStringList> rowsRead;
                sheet::SheetRow row;
                while (reader->next(row))
                    rowsRead.push_back(row.cells);
            }));
            check.push_back(timeMs([&] { result = spreadsheet::checkImportFile(c, path); }));
        }
        std::printf("(b) %d-row .xlsx against %d register rows: %s\n", fileRows, rows,
                    qPrintable(spreadsheet::totalsText(result)));
        std::printf("    read the workbook / check it / ratio: %.1f ms / %.1f ms / %.2f\n", median(read),
                    median(check), median(check) / median(read));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
