// Makes a hostile file and reads it the way the program does, then prints what happened, the
// peak memory and the time taken: the figures of tests/reliability/limits.md come from it
// (through limits.sh), at the sizes the field found.
//
//   hostile-probe make KIND FILE [N]   xlsx-bomb ROWS | xlsx-empty-strings COUNT |
//                                      xlsx-huge-cells ROWS | xlsx-large-cells ROWS |
//                                      xlsx-long-text CHARS | csv-separators BYTES |
//                                      report-objects OBJECTS | report-rows ROWS |
//                                      report-picture | report-fonts | report-barcode DIGITS
//   hostile-probe import FILE          reads a list as the import does
//   hostile-probe report FILE PDF      prepares the template and writes the PDF
//   hostile-probe preview FILE         prepares the template's pages for the preview and draws each
//   hostile-probe settings FILE        the settings file's check, then its keys
#include "HostileFiles.h"

#include "ini/ProfileFile.h"
#include "report/Report.h"
#include "settings/SettingsFile.h"
#include "spreadsheet/ImportCheck.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <sys/resource.h>

using namespace ktn;
namespace hostile = ktn::test::hostile;

namespace {

qint64 residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

bool writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

bool make(const QString& kind, const QString& path, qint64 n) {
    if (kind == u"xlsx-bomb") return hostile::xlsxBomb(path, n);
    if (kind == u"xlsx-empty-strings") return hostile::xlsxEmptySharedStrings(path, n);
    if (kind == u"xlsx-huge-cells") return hostile::xlsxHugeCells(path, n, 1'000'000);
    if (kind == u"xlsx-large-cells") return hostile::xlsxHugeCells(path, n, 32'000);
    if (kind == u"xlsx-long-text") return hostile::xlsxLongText(path, n);
    if (kind == u"csv-separators") return hostile::csvOfSeparators(path, n);
    if (kind == u"report-objects") return writeText(path, hostile::templateWithBand(int(n), 1000));
    if (kind == u"report-rows") return writeText(path, hostile::templateWithBand(2000, int(n)));
    if (kind == u"report-picture")
        return writeText(path,
                         hostile::templateWithBand(0, 1, {}, hostile::pictureObject({5600, 40}, {5600, 40})));
    if (kind == u"report-fonts")
        return writeText(path, hostile::templateWithBand(200, 100, QByteArray(200, 'W'), {},
                                                         "Font.Name=\"DejaVu Sans\" Font.Size=\"1500\""));
    if (kind == u"report-barcode")
        return writeText(path,
                         hostile::templateWithBand(
                             0, 1, {},
                             "<TfrxBarCodeView Name=\"Kod\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"20\" "
                             "BarType=\"bcCode128\" Text=\"" +
                                 QByteArray(int(n), '7') + "\"/>"));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("kullanım: hostile-probe make|import|report|preview|settings ...\n", stderr);
        return 2;
    }
    const QString command = args[0];
    if (command == u"make") {
        const bool ok = make(args.value(1), args.value(2), args.value(3).toLongLong());
        std::printf("%s\n", ok ? "yapıldı" : "yapılamadı");
        return ok ? 0 : 1;
    }
    const qint64 baseKb = residentKb();
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    try {
        if (command == u"import") {
            const spreadsheet::ImportCheck check = spreadsheet::readImportFile(args[1]);
            outcome = check.error.isEmpty() ? QStringLiteral("okundu: %1 satır").arg(check.rows.size())
                                            : check.error;
        } else if (command == u"report" || command == u"preview") {
            report::Report r;
            r.loadFromFile(args[1], true);
            if (command == u"report") {
                outcome = QStringLiteral("%1 sayfa yazıldı").arg(r.exportPdf(args.value(2)));
            } else {
                const std::vector<report::PreparedPage> pages = r.preparePages();
                for (const report::PreparedPage& page : pages) {
                    QImage img(page.sizePx().toSize(), QImage::Format_RGB32);
                    img.fill(Qt::white);
                    QPainter p(&img);
                    report::Report::renderPage(p, page, 1.0);
                }
                outcome = QStringLiteral("%1 sayfa gösterildi").arg(pages.size());
            }
        } else if (command == u"settings") {
            outcome = settings::settingsFileProblem(args[1]);
            if (outcome.isEmpty())
                outcome = ini::ProfileFile(args[1]).readString(settings::kSection, settings::key::DB_SERVER,
                                                               QStringLiteral("(yok)"));
        }
    } catch (const report::ReportError& e) {
        outcome = e.message();
    } catch (const std::bad_alloc&) {
        outcome = QStringLiteral("std::bad_alloc");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("sonuç: %s\n", qPrintable(outcome.left(300)));
    std::printf("başlangıç_mb=%lld tepe_mb=%ld saniye=%.1f\n", baseKb / 1024, usage.ru_maxrss / 1024,
                clock.elapsed() / 1000.0);
    return 0;
}
