// The address list of the register as a PDF through the report engine (the template
// KisiAdresiListe.fr3, as "&Liste Yazdır" and `yesilkart report liste` make it), against the same
// rows drawn as plain text lines by QPdfWriter in the same run.
//
//   bench_report --port PORT [--rows 10000,2000] [--runs 3]      (bench/report/run_bench.sh)
//
// Each measurement runs in a child process of its own (the same program with --child), so that
// its peak resident size (VmHWM) belongs to that side and that number of rows alone.
#include "BenchDatabase.h"
#include "data/DataModule.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "reports/PrintCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace ktn;

namespace {

// Builds an address register of the given size, then compares two ways of printing it to PDF: the
// report engine's list export, and plainPdf drawing text with QPainter. The parent main fills the
// table for each row count and starts this same program once per side and run. Each child loads
// the query, times its side, and prints one line of five numbers, which runChild parses into a
// Result. For each side the parent keeps the fastest run and the highest peak, then prints time,
// pages, size, memory and ratios.
const QString kDatabase = QStringLiteral("bench_report");

db::ConnectionParams params(int port) {
    return bench::benchParams(port, kDatabase);
}

// Names cycle through 64 pairs. For example, i = 9 gives AYŞE KAYA with father HÜSEYİN, address
// CUMHURİYET MAH. 5. SOK. NO:10/1, and phone 0532 1000009.
void fill(int port, int rows) {
    db::DbConnection c;
    c.setParams(bench::freshBenchDatabase(port, kDatabase));
    c.connect();
    const QStringList first = {"ALİ", "AYŞE", "MEHMET", "FATMA", "HÜSEYİN", "ZEYNEP", "İBRAHİM", "ŞERİFE"};
    const QStringList last = {"YILMAZ", "KAYA", "DEMİR", "ÇELİK", "ŞAHİN", "YILDIZ", "ÖZTÜRK", "AYDIN"};
    const QStringList streets = {"ATATÜRK CAD.", "CUMHURİYET MAH. 5. SOK.", "İNÖNÜ BULVARI", "GÜL SOK."};
    for (int start = 0; start < rows; start += 1000) {
        QStringList values;
        for (int i = start; i < std::min(rows, start + 1000); ++i) {
            const QString ad = first[i % first.size()], soyad = last[(i / 8) % last.size()];
            values << QStringLiteral("('%1', '%2 %3', '%4', '%5 NO:%6/%7 MERKEZ/KASTAMONU', '0532 %8')")
                          .arg(10000000000LL + i)
                          .arg(ad, soyad, first[(i + 3) % first.size()], streets[i % streets.size()])
                          .arg(i % 97 + 1)
                          .arg(i % 9 + 1)
                          .arg(1000000 + i);
        }
        c.execute(
            QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, sbBabaAd, ysIkametAdresi, "
                           "cep_tel_1) VALUES ") +
            values.join(','));
    }
}

// Parses a line such as "VmHWM:   52340 kB" to 52340. It returns -1 when the status file or the
// line is absent.
long peakKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The baseline: the same six columns of every row as one line of text each, 40 lines a page.
int plainPdf(db::DbQuery& q, const QString& path) {
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageOrientation(QPageLayout::Landscape);
    w.setResolution(600);
    QPainter p(&w);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8);
    p.setFont(font);
    // The column indices are looked up once, not on every row.
    const QStringList cols = {"sbTCKimlikNo", "adi_soyadi", "sbBabaAd", "ysIkametAdresi", "cep_tel_1"};
    std::vector<int> idx;
    for (const QString& c : cols)
        idx.push_back(q.fieldByName(c)->index());
    const int rows = q.recordCount();
    // Gives 125 units at 600 dpi. It serves both as the left margin and as the line step, so the
    // first line on a page sits at y = 250.
    const double line = w.resolution() * 20 / 96.0;
    // Starts at 1, so an empty result still counts one page.
    int pages = 1;
    for (int r = 0, onPage = 0; r < rows; ++r, ++onPage) {
        // A new page starts before every 41st line: 100 rows fill pages of 40, 40 and 20, and
        // return 3.
        if (onPage == 40) {
            w.newPage();
            ++pages;
            onPage = 0;
        }
        QStringList parts{QString::number(r + 1)};
        for (int i : idx)
            parts << q.text(r, i);
        p.drawText(QPointF(line, line * (onPage + 2)), parts.join(QStringLiteral("   ")));
    }
    return pages;
}

int child(int port, const QString& side, const QString& out) {
    TDataModule1 dm;
    dm.ZConnection1.setParams(params(port));
    dm.ZConnection1.connect();
    auto& q = dm.ZQuery_Yesil_Kart;
    // Closed first so that the new statement takes effect on open.
    q.close();
    q.setSql(QStringLiteral("select * from yesil_kart order by id"));
    q.open();
    q.recordCount(); // the rows are in memory before the clock starts, for both sides
    // Read after the rows are loaded, so peak minus before is what the printing itself added.
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    int pages = 0;
    if (side == QLatin1String("report")) {
        // plainCommand prepares the list report on the data module; exportPdf then writes it and
        // returns its page count.
        reports::plainCommand(dm, reports::ReportKind::Liste);
        pages = reports::ReportHost::of(dm).frxReportSMS.exportPdf(out);
    } else {
        pages = plainPdf(q, out);
    }
    const qint64 ms = t.elapsed();
    // Five space-separated fields in the order runChild reads them: ms, pages, before, peak and
    // file bytes.
    std::printf("%lld %d %ld %ld %lld\n", ms, pages, before, peakKb(), QFile(out).size());
    return 0;
}

struct Result {
    qint64 ms = 0;
    int pages = 0;
    long before = 0, peak = 0;
    qint64 bytes = 0;
};

// Waits with no time limit. Fewer than five fields in the child's output ends the parent through
// qFatal. The last field is trimmed of its newline.
Result runChild(int port, const QString& side, const QString& out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {"--child", side, "--port", QString::number(port), "--out", out});
    p.waitForFinished(-1);
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(' ');
    if (f.size() < 5) qFatal("the %s side failed", qPrintable(side));
    return {f[0].toLongLong(), f[1].toInt(), f[2].toLong(), f[3].toLong(), f[4].trimmed().toLongLong()};
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets the QGuiApplication that QPdfWriter and fonts need start without
    // a display, unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Unlike the monthly bench, i >= 0 is accepted here; a missing flag gives def.
    auto value = [&](const QString& name, const QString& def) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : def;
    };
    const int port = value("--port", "0").toInt();
    if (!port) {
        std::fprintf(stderr, "usage: bench_report --port PORT [--rows 10000,2000] [--runs 3]\n");
        return 2;
    }
    // A child returns here, before any fill, so it measures the table the parent made.
    if (args.contains("--child")) return child(port, value("--child", {}), value("--out", {}));

    const int runs = value("--runs", "3").toInt();
    QTemporaryDir dir;
    QTextStream out(stdout);
    // Each listed count refills the database: "10000,2000" fills and measures twice.
    for (const QString& n : value("--rows", "10000,2000").split(',')) {
        const int rows = n.toInt();
        fill(port, rows);
        Result best[2];
        for (int run = 0; run < runs; ++run) {
            // The sides take turns; the best time of each counts.
            const int order[2] = {run % 2, 1 - run % 2};
            for (int s : order) {
                const Result r =
                    runChild(port, s ? "report" : "plain", dir.filePath(QStringLiteral("%1.pdf").arg(s)));
                // An ms of 0 marks an empty slot. The fastest run supplies ms, pages, before and
                // bytes. The next line restores the peak, so peak is the maximum over all runs:
                // runs of 900 ms/300 MB and 800 ms/250 MB keep 800 ms with 300 MB.
                if (!best[s].ms || r.ms < best[s].ms) best[s] = r;
                best[s].peak = std::max(best[s].peak, r.peak);
            }
        }
        const Result& plain = best[0];
        const Result& rep = best[1];
        // Bytes are divided by 1024 to print KiB, and kB peaks are divided by 1024 to print MB.
        out << rows << " rows: plain " << plain.ms << " ms, " << plain.pages << " pages, "
            << plain.bytes / 1024 << " KiB, peak " << plain.peak / 1024
            << " MB (rows in: " << plain.before / 1024 << " MB)\n";
        out << rows << " rows: report " << rep.ms << " ms, " << rep.pages << " pages, " << rep.bytes / 1024
            << " KiB, peak " << rep.peak / 1024 << " MB (rows in: " << rep.before / 1024 << " MB)\n";
        // The denominator is at least 1, so a plain run measured at 0 ms does not divide by zero.
        out << rows << " rows: ratio "
            << QString::number(double(rep.ms) / std::max<qint64>(1, plain.ms), 'f', 2)
            << ", memory beyond the rows: plain " << (plain.peak - plain.before) / 1024 << " MB, report "
            << (rep.peak - rep.before) / 1024 << " MB\n";
        out.flush();
    }
    return 0;
}
