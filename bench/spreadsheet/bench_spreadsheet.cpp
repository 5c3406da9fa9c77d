// The spreadsheet exchange against plain programs doing the same work, in the same run:
//  (a) the register export of every row × 96 columns to .xlsx, against a plain loop that streams
//      the same statement with mysql_use_result into libxlsxwriter in constant-memory mode; each
//      side runs in a process of its own, at two register sizes, so its peak resident memory
//      shows whether memory grows with the rows;
//  (b) the import of a list of identity numbers from .xlsx (reading included), against plain
//      multi-row INSERTs of the same values into an empty table.
//
//   bench_spreadsheet --port PORT [--rows 100000] [--small 20000] [--import-rows 10000] [--runs 3]
//   [--formats xlsx,csv] [--only import|export]
// The register is kept between runs when it has --rows rows already (a large one takes minutes to
// make); a listing beyond 1,048,576 rows goes on in a second sheet on both sides.
#include "codec/TurkishCodec.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "data/Tables.h"
#include "db/SqlText.h"
#include "register/RegisterListing.h"
#include "sheet/SheetReader.h"
#include "sheet/SheetWriter.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <mysql.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

using namespace ktn;

namespace {

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

db::ConnectionParams params(int port, const QString& database) {
    return {
        QStringLiteral("mysql-5"), QStringLiteral("127.0.0.1"), port, database, QStringLiteral("root"), {}};
}

// Every one of the 96 columns filled: text from the row number (Turkish letters in some), dates.
void generate(db::DbConnection& c, int rows) {
    QStringList cols, exprs;
    int i = 0;
    for (const auto& def : data::yesilKartFields()) {
        cols << db::quotedIdentifier(def.name);
        if (def.type == db::FieldType::Date)
            exprs << QStringLiteral("DATE_ADD('2005-01-01', INTERVAL (seq * %1) % 6000 DAY)").arg(i + 7);
        else if (i % 3 == 0)
            exprs << QStringLiteral("LEFT(CONCAT('ŞÜKRÜ ÖĞÜT ', seq), %1)").arg(def.size);
        else
            exprs << QStringLiteral("LEFT(CONCAT(seq * %1), %2)").arg(i + 11).arg(def.size);
        ++i;
    }
    c.execute(QStringLiteral("TRUNCATE TABLE yesil_kart"));
    c.execute(QStringLiteral("INSERT INTO yesil_kart (%1) SELECT %2 FROM seq_1_to_%3")
                  .arg(cols.join(u','), exprs.join(u','))
                  .arg(rows));
}

// One side of (a) in this process: prints "milliseconds records peak-kB".
int exportSide(int port, const QString& side, int rows, const QString& file) {
    const QString sql = QStringLiteral("select * from yesil_kart limit %1").arg(rows);
    QElapsedTimer t;
    int records = 0;
    if (side == u"ours") {
        TDataModule1 dm;
        dm.ZConnection1.setParams(params(port, QStringLiteral("bench_sheet")));
        dm.ZConnection1.connect();
        // The listing opened as the program opens it (its keys, then its rows a page at a time),
        // so that the process holds what the program would hold.
        if (dm.ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt() == rows)
            reg::listAll(dm);
        else
            reg::listWithLimit(dm, QString::number(rows), QString());
        t.start();
        try {
            records = spreadsheet::exportRegister(dm, file).records;
        } catch (const spreadsheet::ExportError& e) {
            std::fprintf(stderr, "export: %s\n", qPrintable(e.message()));
            return 1;
        }
    } else {
        MYSQL* m = mysql_init(nullptr);
        mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "latin5");
        if (!mysql_real_connect(m, "127.0.0.1", "root", "", "bench_sheet", unsigned(port), nullptr, 0))
            return 1;
        t.start();
        const bool csv = file.endsWith(QLatin1String(".csv"));
        lxw_workbook_options o{};
        o.constant_memory = LXW_TRUE;
        o.use_zip64 = LXW_TRUE; // a sheet of a million rows is more than 4 GB of XML
        lxw_workbook* wb = nullptr;
        lxw_worksheet* ws = nullptr;
        FILE* out = nullptr;
        if (csv)
            out = std::fopen(QFile::encodeName(file).constData(), "wb");
        else
            wb = workbook_new_opt(QFile::encodeName(file).constData(), &o);
        const QByteArray q = sql.toLatin1();
        mysql_real_query(m, q.constData(), q.size());
        MYSQL_RES* res = mysql_use_result(m);
        const unsigned n = mysql_num_fields(res);
        MYSQL_FIELD* f = mysql_fetch_fields(res);
        // A sheet holds 1,048,576 rows: a longer listing goes on in a second one under the heading.
        int sheets = 0;
        auto newSheet = [&] {
            const QByteArray name =
                ++sheets == 1 ? QByteArray("Sheet1") : "Sheet1 (" + QByteArray::number(sheets) + ')';
            ws = workbook_add_worksheet(wb, name.constData());
            for (unsigned c = 0; c < n; ++c)
                worksheet_write_string(ws, 0, lxw_col_t(c), f[c].name, nullptr);
        };
        if (csv) {
            std::fwrite("\xEF\xBB\xBF", 1, 3, out);
            for (unsigned c = 0; c < n; ++c) {
                if (c) std::fputc(';', out);
                std::fputs(f[c].name, out);
            }
            std::fputs("\r\n", out);
        } else {
            newSheet();
        }
        // latin5 to UTF-8 by table, as any plain program would.
        char table[256][4];
        int tlen[256];
        for (int b = 0; b < 256; ++b) {
            const char ch = char(b);
            const QByteArray u = codec::fromLatin5(&ch, 1).toUtf8();
            tlen[b] = int(u.size());
            memcpy(table[b], u.constData(), size_t(u.size()));
        }
        std::vector<char> buf;
        lxw_row_t r = 1;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            unsigned long* len = mysql_fetch_lengths(res);
            if (!csv && r == 1048576) {
                newSheet();
                r = 1;
            }
            for (unsigned c = 0; c < n; ++c) {
                if (csv && c) std::fputc(';', out);
                if (!row[c] || !len[c]) continue;
                buf.resize(len[c] * 3 + 3);
                char* o2 = buf.data();
                // .csv: a field with the separator, a quote or an edge space is quoted.
                const bool quote = csv && (memchr(row[c], ';', len[c]) || memchr(row[c], '"', len[c]) ||
                                           row[c][0] == ' ' || row[c][len[c] - 1] == ' ');
                if (quote) buf.resize(len[c] * 6 + 3), o2 = buf.data(), *o2++ = '"';
                for (unsigned long i = 0; i < len[c]; ++i) {
                    const uchar b = uchar(row[c][i]);
                    if (quote && b == '"') *o2++ = '"';
                    memcpy(o2, table[b], size_t(tlen[b]));
                    o2 += tlen[b];
                }
                if (quote) *o2++ = '"';
                *o2 = 0;
                if (csv)
                    std::fwrite(buf.data(), 1, size_t(o2 - buf.data()), out);
                else
                    worksheet_write_string(ws, r, lxw_col_t(c), buf.data(), nullptr);
            }
            if (csv) std::fputs("\r\n", out);
            ++r;
            ++records;
        }
        mysql_free_result(res);
        if (csv)
            std::fclose(out);
        else if (workbook_close(wb) != LXW_NO_ERROR)
            return 1; // a workbook not written is no result
        mysql_close(m);
    }
    std::printf("%lld %d %ld\n", qint64(t.elapsed()), records, peakRssKb());
    return 0;
}

struct SideResult {
    qint64 ms = 0;
    int records = 0;
    long rssKb = 0;
};

SideResult runSide(const QString& exe, int port, const QString& side, int rows, const QString& file) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(exe, {"--port", QString::number(port), "--side", side, "--rows", QString::number(rows), "--file",
                  file});
    p.waitForFinished(-1);
    const QStringList parts = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(u' ');
    return {parts.value(0).toLongLong(), parts.value(1).toInt(), parts.value(2).toLong()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int port = 0, rows = 100000, small = 20000, importRows = 10000, runs = 3;
    QString side, file;
    QStringList formats{QStringLiteral("xlsx")};
    bool exportPart = true, importPart = true;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--port")
            port = args[++i].toInt();
        else if (args[i] == u"--rows")
            rows = args[++i].toInt();
        else if (args[i] == u"--small")
            small = args[++i].toInt();
        else if (args[i] == u"--import-rows")
            importRows = args[++i].toInt();
        else if (args[i] == u"--runs")
            runs = args[++i].toInt();
        else if (args[i] == u"--side")
            side = args[++i];
        else if (args[i] == u"--file")
            file = args[++i];
        else if (args[i] == u"--formats")
            formats = args[++i].split(u',');
        else if (args[i] == u"--only" && args[i + 1] == u"import" && ++i)
            exportPart = false;
        else if (args[i] == u"--only" && args[i + 1] == u"export" && ++i)
            importPart = false;
    }
    if (!port) {
        std::fprintf(
            stderr,
            "usage: bench_spreadsheet --port PORT [--rows N] [--small N] [--import-rows N] [--runs N] "
            "[--formats xlsx,csv] [--only import|export]\n");
        return 2;
    }
    if (!side.isEmpty()) return exportSide(port, side, rows, file);

    QTemporaryDir dir;
    try {
        data::initDatabase(params(port, QStringLiteral("bench_sheet")));
        data::initDatabase(params(port, QStringLiteral("bench_sheet_import")));
        TDataModule1 dm;
        dm.ZConnection1.setParams(params(port, QStringLiteral("bench_sheet")));
        dm.ZConnection1.connect();
        if (dm.ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt() != rows) {
            std::printf("generating %d rows x 96 columns...\n", rows);
            std::fflush(stdout);
            // Generated rows are not additions worth a history row each: the insert trigger is
            // left out while they go in and made again by db init.
            dm.ZConnection1.execute(QStringLiteral("DROP TRIGGER IF EXISTS yesil_kart_gecmis_ekleme"));
            generate(dm.ZConnection1, rows);
            data::initDatabase(params(port, QStringLiteral("bench_sheet")));
        }

        // (a) export, each side in a process of its own; sides take turns.
        for (const QString& format : formats)
            for (int n : {small, rows}) {
                if (!exportPart) break;
                if (n == small) std::printf("(a) export to .%s, %d columns\n", qPrintable(format), 96);
                std::vector<qint64> plainMs, oursMs;
                long plainRss = 0, oursRss = 0;
                for (int r = 0; r < (n == rows ? runs : 1); ++r) {
                    const SideResult plain =
                        runSide(app.applicationFilePath(), port, "plain", n, dir.filePath("plain." + format));
                    const SideResult ours =
                        runSide(app.applicationFilePath(), port, "ours", n, dir.filePath("ours." + format));
                    if (plain.records != n || ours.records != n) {
                        std::fprintf(stderr, "a side wrote %d / %d records instead of %d\n", plain.records,
                                     ours.records, n);
                        return 1;
                    }
                    plainMs.push_back(plain.ms);
                    oursMs.push_back(ours.ms);
                    plainRss = std::max(plainRss, plain.rssKb);
                    oursRss = std::max(oursRss, ours.rssKb);
                }
                std::sort(plainMs.begin(), plainMs.end());
                std::sort(oursMs.begin(), oursMs.end());
                const qint64 p = plainMs[plainMs.size() / 2], o = oursMs[oursMs.size() / 2];
                std::printf("  %7d rows: plain %6lld ms (%.2f M cells/s), ours %6lld ms, ratio %.2f; peak "
                            "memory plain "
                            "%.1f MB, ours %.1f MB\n",
                            n, p, double(n) * 96 / 1000.0 / double(std::max<qint64>(p, 1)), o,
                            double(o) / double(std::max<qint64>(p, 1)), plainRss / 1024.0, oursRss / 1024.0);
                std::fflush(stdout);
            }

        if (!importPart) return 0;
        // (b) import from .xlsx.
        const QString list = dir.filePath("liste.xlsx");
        QStringList numbers, doctors;
        {
            sheet::XlsxWriter w(list);
            w.writeRow({"TC Kimlik No", "Aile Hekimi"}, true);
            for (int i = 0; i < importRows; ++i) {
                numbers << QString::number(10000000000LL + qint64(i) * 7919);
                doctors << QStringLiteral("Dr. Ayşe Çığır %1").arg(i % 97);
                w.writeRow({numbers.last(), doctors.last()});
            }
            w.close();
        }
        TDataModule1 im;
        im.ZConnection1.setParams(params(port, QStringLiteral("bench_sheet_import")));
        im.ZConnection1.connect();
        std::vector<qint64> plainMs, oursMs;
        for (int r = 0; r < runs; ++r) {
            im.ZQuery_Yesil_Kart.close();
            im.ZConnection1.execute(QStringLiteral("TRUNCATE TABLE yesil_kart"));
            QElapsedTimer t;
            t.start();
            for (int start = 0; start < importRows; start += 500) {
                QStringList values;
                for (int i = start; i < std::min(importRows, start + 500); ++i)
                    values << QStringLiteral("(%1,%2,' ','   /  ')")
                                  .arg(db::quoted(numbers[i]), db::quoted(doctors[i]));
                im.ZConnection1.execute(
                    QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, sbBagliDoktorAdi, "
                                   "adi_soyadi, ysIkametAdresi) VALUES ") +
                    values.join(u','));
            }
            plainMs.push_back(t.elapsed());

            im.ZQuery_Yesil_Kart.close();
            im.ZConnection1.execute(QStringLiteral("TRUNCATE TABLE yesil_kart"));
            t.restart();
            const auto result = spreadsheet::importIdentityList(im, list);
            oursMs.push_back(t.elapsed());
            if (!result.ok() || result.added != importRows) {
                std::fprintf(stderr, "import: %d records, %s\n", result.added, qPrintable(result.error));
                return 1;
            }
        }
        // Of which: reading the workbook alone.
        QElapsedTimer readTimer;
        readTimer.start();
        {
            auto reader = sheet::SheetReader::open(list);
            sheet::SheetRow row;
            while (reader->next(row)) {
            }
        }
        const qint64 readMs = readTimer.elapsed();
        // And the import into a register listing that holds none of the table's rows, so that
        // standing on the last record added reads nothing.
        im.ZQuery_Yesil_Kart.close();
        im.ZConnection1.execute(QStringLiteral("TRUNCATE TABLE yesil_kart"));
        im.ZQuery_Yesil_Kart.setSql(QStringLiteral("select * from yesil_kart where 1=0"));
        readTimer.restart();
        spreadsheet::importIdentityList(im, list);
        const qint64 noListingMs = readTimer.elapsed();
        std::sort(plainMs.begin(), plainMs.end());
        std::sort(oursMs.begin(), oursMs.end());
        const qint64 p = plainMs[plainMs.size() / 2], o = oursMs[oursMs.size() / 2];
        std::printf(
            "    of which reading the .xlsx: %lld ms; the import with an empty listing (no rows to read "
            "again afterwards): %lld ms\n",
            readMs, noListingMs);
        std::printf(
            "(b) import of %d rows from .xlsx: plain multi-row INSERT %lld ms, ours %lld ms, ratio %.2f\n",
            importRows, p, o, double(o) / double(std::max<qint64>(p, 1)));
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
