/*
 * Loads a band-based report template, lays it out into prepared pages of placed objects, and draws
 * those pages with a QPainter, either into a PDF or onto a painter a caller supplies. Report holds
 * the design, the bound datasets and an optional fixed time. prepare() runs the nested Layout
 * class, which walks each printable page's bands in order of their top, fills memo texts through
 * the expression context, steps datasets row by row through its own row map, and hands each
 * finished page to a sink. When any text asks for the total page count, a silent Layout pass
 * counts pages before the real one. renderPage() turns a prepared page's items into frames, text,
 * pictures, shapes and bar codes, and PdfOut writes pages into a file that takes the target's
 * place only once every page is in it.
 */
#include "Report.h"

#include "Barcode.h"
#include "Expression.h"
#include "db/DbError.h"
#include "db/DbField.h"
#include "db/DbQuery.h"
#include "fileio/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <map>

namespace ktn::report {

// A new report always has one default page and a root Version attribute, so a design exists to lay
// out or save before any template is loaded.
Report::Report() {
    ReportPage page; // the designer's defaults: A4 portrait, 10 mm margins, Arial 10 pt
    m_design.pages.push_back(page);
    m_design.rootAttributes = {{QStringLiteral("Version"), QStringLiteral("4.0")}};
}

Report::~Report() = default;

// A path that is not a regular file or cannot be opened returns false, or throws when
// raiseOnMissing is set; an oversized file always throws. The design and file name are replaced
// only after readFr3 returns, so if it throws, the previous design and name stay.
bool Report::loadFromFile(const QString& path, bool raiseOnMissing) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (raiseOnMissing) throw ReportError(QStringLiteral("Rapor şablonu bulunamadı: %1").arg(path));
        return false;
    }
    // The size is checked before readAll, so an oversized template is never read into memory.
    if (f.size() > kMaxTemplateBytes)
        throw ReportError(QStringLiteral("Rapor şablonu okunamadı: dosya çok büyük."));
    m_design = readFr3(f.readAll());
    m_fileName = path;
    return true;
}

// Unlike loadFromFile, the text has no file behind it, so the remembered file name is cleared.
void Report::loadFromText(const QByteArray& xml) {
    m_design = readFr3(xml);
    m_fileName.clear();
}

// replaceWholeFile reports failure through its return value and the why string; both become one
// ReportError naming the path.
void Report::saveToFile(const QString& path) const {
    QString why;
    if (!fileio::replaceWholeFile(path, writeFr3(m_design), std::nullopt, &why))
        throw ReportError(QStringLiteral("Rapor şablonu kaydedilemedi: %1 (%2)").arg(path, why));
}

std::shared_ptr<ReportObject> Report::findObject(const QString& name) const {
    return ktn::report::findObject(m_design, name);
}

// Throws when no object of that name exists. The text is changed on the design's own object, so
// every later prepare() copies the new text.
void Report::setMemoText(const QString& name, const QString& text) {
    const auto o = findObject(name);
    if (!o) throw ReportError(kMissingObject.arg(name));
    o->text = text;
}

// The layout finds a dataset by this name without regard to case, whether a band names it, a field
// reference does, or an aggregate does.
void Report::bindDataset(const QString& userName, db::DbQuery* query) {
    m_datasets.insert(userName, query);
}

// ---------------------------------------------------------------------------------------------
// Pagination

namespace {

// Text that does not fit a line breaks between words, and inside a word longer than the line
// (an e-mail address, a long number), as printed forms do.
constexpr auto kWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;

// The height in 1/96 inch that a memo's text takes wrapped at the memo's width, gaps included,
// measured at the PDF's resolution. A list asks this of every cell of every row: the fonts are
// made once, and a text whose letters' widths add up to well inside the line is not shaped.
double textHeight(const ReportObject& o, const QString& text) {
    // Sizes in the design are in 1/96 inch; measuring at 600 dpi gives a scale of 6.25. For
    // example, a 100 px memo with gapX 2 has a line (100 - 4) * 6.25 = 600 device units wide.
    constexpr double dpi = 600, scale = dpi / 96;
    // A 1x1 image is enough of a paint device for font metrics. Being thread_local, each thread
    // has its own device and font cache, so none is shared between threads.
    thread_local const QImage device = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(qRound(dpi / 0.0254));
        i.setDotsPerMeterY(qRound(dpi / 0.0254));
        return i;
    }();
    struct Measure {
        QFont font;
        QFontMetricsF metrics;
        std::array<double, 0x180> advance{}; // Latin letters with the Turkish ones; 0: not yet
    };
    // Fonts are searched linearly by FontSpec. Past 64 fonts the whole cache is dropped rather
    // than one entry. Because each Measure sits behind a shared_ptr, the pointer m stays valid
    // when the vector grows.
    thread_local std::vector<std::pair<FontSpec, std::shared_ptr<Measure>>> measures;
    Measure* m = nullptr;
    for (const auto& [font, measure] : measures)
        if (font == o.font) {
            m = measure.get();
            break;
        }
    if (!m) {
        if (measures.size() > 64) measures.clear();
        // The size is set in points again from sizePt, so the measured font is exactly the memo's
        // size.
        QFont font = qfont(o.font);
        font.setPointSizeF(o.font.sizePt);
        measures.emplace_back(o.font,
                              std::make_shared<Measure>(Measure{font, QFontMetricsF(font, &device), {}}));
        m = measures.back().second.get();
    }
    const QFontMetricsF& fm = m->metrics;
    // At least one device unit, so a memo narrower than its two gaps still gets a positive line
    // width.
    const double width = std::max(1.0, (o.width - 2 * o.gapX) * scale);
    // One line's height back in 1/96 inch, plus both vertical gaps and one pixel. Every return
    // below adds the same.
    const double lineHeight = fm.height() / scale + 2 * o.gapY + 1;
    // A memo that does not wrap and has no newline is one line high, however long its text.
    if (!o.wordWrap && !text.contains(QLatin1Char('\n'))) return lineHeight;
    // The letters' own widths added up, with room for what kerning and shaping may add: a text
    // well inside the line is not shaped; near the edge, or in other scripts, it is measured.
    double sum = 0;
    bool known = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A letter outside the table, or a line break, ends the quick sum: such text is measured
        // for real below.
        if (u >= m->advance.size() || u == u'\n' || u == u'\r') {
            known = false;
            break;
        }
        double& a = m->advance[u];
        // Zero marks a letter not yet measured, so a letter of zero width is stored as 0.001 and
        // not measured again.
        if (a == 0) a = std::max(fm.horizontalAdvance(c), 0.001);
        sum += a;
    }
    // The quick sum fits with 3% and one average letter to spare. For example, letters adding up
    // to 500 with an average width of 30 give 515 + 30 = 545, which is within 600, so the memo is
    // one line.
    if (known && sum * 1.03 + fm.averageCharWidth() <= width) return lineHeight;
    const bool oneLine = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'));
    // One line measured whole, with half a 96-dpi pixel of tolerance.
    if (oneLine && fm.horizontalAdvance(text) <= width + 0.5 * scale) return lineHeight;
    QString t = text;
    // A CRLF pair becomes one newline, so it counts as one break, not two.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    double height = 0;
    if (!o.wordWrap) {
        // Without wrapping, each newline adds one font height: two newlines make three lines.
        height = fm.height() * (t.count(QLatin1Char('\n')) + 1);
    } else {
        // QTextLayout ends a line at QChar::LineSeparator, so each newline becomes one forced
        // break.
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(t, m->font, &device);
        QTextOption option;
        option.setWrapMode(kWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // At most 1000 lines are laid out, so a huge text costs a bounded time.
        for (int lines = 0; lines < 1000; ++lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    // The device height goes back to 1/96 inch with the same gaps and extra pixel as a single
    // line.
    return height / scale + 2 * o.gapY + 1;
}

} // namespace

// One pass over the design. With output false it only counts pages and places nothing. With output
// true it places every object on the current page and hands each finished page to the sink. Pages
// are numbered as they start, so run() returns the page count. The context's lambdas capture this,
// and the sink is held by reference, so both the Layout and the sink must outlive the pass.
class Report::Layout {
public:
    Layout(Report& r, bool output, int totalPages, const std::function<void(PreparedPage&&)>& sink)
        : m_r(r), m_emit(output), m_total(totalPages), m_sink(sink) {
        // One time serves the whole report, so every page shows the same moment; a time set on the
        // Report makes the output repeatable.
        m_ctx.now = r.m_now.isValid() ? r.m_now : QDateTime::currentDateTime();
        m_ctx.totalPages = totalPages;
        m_ctx.field = [this](const QString& ds, const QString& field) { return fieldText(ds, field); };
        // Variables are copied once; lookups compare names without regard to case, and an unknown
        // name gives nullopt.
        m_variables = designVariables(r.m_design);
        m_ctx.variable = [this](const QString& name) -> std::optional<QString> {
            for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
            return std::nullopt;
        };
        m_ctx.aggregate = [this](const QString& fn, const QString& expr, const QString& band) {
            return aggregate(fn, expr, band);
        };
    }

    // Page names are compared lowercased: a page any subreport names is printed only through that
    // object, never as top-level pages.
    int run() {
        // A page a subreport object shows is printed inside that object, not as pages of its own.
        for (const auto& o : allObjects(m_r.m_design))
            if (o->className == QLatin1String("TfrxSubreport"))
                for (const auto& [k, v] : o->extra)
                    if (k == QLatin1String("Page")) m_subreportPages.insert(v.toLower());
        for (const ReportPage& page : m_r.m_design.pages)
            if (!m_subreportPages.contains(page.name.toLower())) runPage(page);
        return m_pageNo;
    }

private:
    // A data band with the Header band that precedes it and the first Footer band that follows it,
    // in order of top.
    struct DataGroup {
        const Band* header = nullptr;
        const Band* data = nullptr;
        const Band* footer = nullptr;
    };

    // A linear search without regard to case; the result is nullptr for a name that was never
    // bound.
    db::DbQuery* dataset(const QString& name) {
        for (auto it = m_r.m_datasets.cbegin(); it != m_r.m_datasets.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().data();
        return nullptr;
    }

    // Returns nullopt for an unknown dataset or field, so the expression evaluator can tell them
    // apart from an empty value. An empty string is returned for a row before the first or past
    // the last.
    std::optional<QString> fieldText(const QString& ds, const QString& field) {
        // Every row asks for the same few fields: each name is looked up once.
        const QString key = ds + QLatin1Char('\x1f') + field;
        auto it = m_fields.find(key);
        if (it == m_fields.end()) {
            db::DbQuery* q = dataset(ds);
            if (q && !q->isOpen()) q->open();
            const db::DbField* f = q ? q->findField(field) : nullptr;
            it = m_fields.insert(key, {f ? q : nullptr, f ? f->index() : -1});
        }
        db::DbQuery* q = it->query;
        if (!q) return std::nullopt;
        if (!q->isOpen()) q->open();
        // A row set in m_rows, while a band or an aggregate walks this query, takes the place of
        // the query's own current row.
        int row = q->currentRow();
        if (const auto r = m_rows.find(q); r != m_rows.end()) row = r->second;
        if (row < 0) return QString();
        // Rows are fetched lazily: asking for row 250 with 200 fetched fetches 51 more.
        if (row >= q->fetchedCount()) q->fetchMore(row - q->fetchedCount() + 1);
        if (row >= q->fetchedCount()) return QString();
        return q->text(row, it->index);
    }

    // SUM, MIN, MAX, AVG of an expression, or COUNT, over the rows of a data band: the band named,
    // else the last data band printed.
    std::optional<double> aggregate(const QString& fn, const QString& expr, const QString& bandName) {
        // An aggregate inside an aggregate's own expression gives nullopt instead of recursing.
        if (m_inAggregate) return std::nullopt;
        const Band* band = m_lastData;
        // A band name that is not found on the current page gives nullopt. If two bands share the
        // name, the last one wins.
        if (!bandName.isEmpty()) {
            band = nullptr;
            for (const Band& b : m_page->bands)
                if (b.name.compare(bandName, Qt::CaseInsensitive) == 0) band = &b;
        }
        if (!band || band->kind != BandKind::MasterData) return std::nullopt;
        // The row count is the band's rowCount, unless the band names a dataset; then it is the
        // dataset's record count.
        int rows = band->rowCount;
        db::DbQuery* q = nullptr;
        if (!band->dataSetName.isEmpty()) {
            q = dataset(band->dataSetName);
            if (!q) return std::nullopt;
            if (!q->isOpen()) q->open();
            rows = q->recordCount();
        }
        // COUNT counts rows without evaluating the expression. Function names are compared
        // exactly, as given.
        if (fn == u"COUNT") return double(rows);
        m_inAggregate = true;
        // The query's row override and the line number are saved, so that the band being printed
        // continues at its own row once the totals are taken.
        const auto saved = q ? m_rows.find(q) : m_rows.end();
        const std::optional<int> savedRow =
            saved != m_rows.end() ? std::optional<int>(saved->second) : std::nullopt;
        const int savedLine = m_ctx.line;
        double sum = 0, min = 0, max = 0;
        int n = 0;
        bool ok = true;
        // One failed evaluation aborts the whole aggregate with nullopt.
        for (int row = 0; row < rows && ok; ++row) {
            if (q) m_rows[q] = row;
            m_ctx.line = row + 1;
            const auto text = evaluateExpression(expr, m_ctx);
            if (!text) {
                ok = false;
                break;
            }
            QString t = text->trimmed();
            // A decimal comma is read as a point: "12,5" counts as 12.5.
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            bool isNumber = false;
            // An empty value counts as 0 and is counted for AVG; text that is not a number is
            // skipped. For example, "4", "", "x" and "8" give SUM 12, n 3 and AVG 4.
            const double v = t.isEmpty() ? 0 : t.toDouble(&isNumber);
            if (!t.isEmpty() && !isNumber) continue;
            sum += v;
            // The first counted value seeds MIN and MAX; with no value counted, both give 0.
            min = n == 0 ? v : std::min(min, v);
            max = n == 0 ? v : std::max(max, v);
            ++n;
        }
        if (q) {
            if (savedRow)
                m_rows[q] = *savedRow;
            else
                m_rows.erase(q);
        }
        m_ctx.line = savedLine;
        m_inAggregate = false;
        if (!ok) return std::nullopt;
        if (fn == u"SUM") return sum;
        if (fn == u"MIN") return min;
        if (fn == u"MAX") return max;
        // Any other function name is taken as AVG, which is 0 when no row was counted.
        return n ? sum / n : 0.0;
    }

    // Bands are sorted by top; the stable sort keeps design order for equal tops. The first band
    // of each single kind wins. A Header pairs with the next MasterData, and a Footer goes to the
    // latest group that has none.
    void runPage(const ReportPage& page) {
        m_page = &page;
        std::vector<const Band*> bands;
        for (const Band& b : page.bands)
            bands.push_back(&b);
        std::stable_sort(bands.begin(), bands.end(),
                         [](const Band* a, const Band* b) { return a->top < b->top; });
        // Layout runs every page of the design, so the page's bands and columns are reset here.
        m_title = m_pageHeader = m_columnHeader = m_summary = m_pageFooter = nullptr;
        m_children.clear();
        std::vector<DataGroup> groups;
        const Band* pendingHeader = nullptr;
        for (const Band* b : bands) {
            switch (b->kind) {
            case BandKind::ReportTitle:
                if (!m_title) m_title = b;
                break;
            case BandKind::PageHeader:
                if (!m_pageHeader) m_pageHeader = b;
                break;
            case BandKind::ColumnHeader:
                if (!m_columnHeader) m_columnHeader = b;
                break;
            case BandKind::ReportSummary:
                if (!m_summary) m_summary = b;
                break;
            case BandKind::PageFooter:
                if (!m_pageFooter) m_pageFooter = b;
                break;
            case BandKind::Header:
                pendingHeader = b;
                break;
            case BandKind::MasterData:
                groups.push_back({pendingHeader, b, nullptr});
                pendingHeader = nullptr;
                break;
            case BandKind::Footer:
                if (!groups.empty() && !groups.back().footer) groups.back().footer = b;
                break;
            case BandKind::Child:
            case BandKind::Other:
                break;
            }
            // std::map::insert keeps the first band of a name, and child bands are found by that
            // name.
            m_children.insert({b->name, b});
        }
        // Margins are converted from mm to page pixels; m_bottom is the paper height less the
        // bottom margin.
        m_left = page.leftMargin * kPxPerMm;
        m_top = page.topMargin * kPxPerMm;
        m_bottom = (page.paperHeight - page.bottomMargin) * kPxPerMm;
        // Room for the page footer is reserved only when it is visible.
        m_footerHeight = m_pageFooter && m_pageFooter->visible ? m_pageFooter->height : 0;
        // Data bands in columns (labels): down the first column, then the next, then a new page.
        m_columns = 1;
        m_columnWidth = 0;
        // Page extras are read with a decimal comma allowed; Columns is kept within 1 to 20.
        for (const auto& [k, v] : page.extra) {
            QString t = v;
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            if (k == QLatin1String("Columns"))
                m_columns = std::clamp(t.toInt(), 1, 20);
            else if (k == QLatin1String("ColumnWidth"))
                m_columnWidth = std::clamp(t.toDouble(), 0.0, kMaxPaperMm) * kPxPerMm;
        }
        // Without a column width, a page with columns is laid out as a single column.
        if (m_columnWidth <= 0) m_columns = 1;
        m_firstOfPage = true;
        m_firstPageOfDesign = true;
        m_repeatHeader = nullptr;

        // The title comes before the page header unless TitleBeforeHeader is "False" in any case.
        // In that case the first page starts without it, and the title is the first band under the
        // headers.
        const bool titleFirst =
            !hasAttr(page.extra, QStringLiteral("TitleBeforeHeader"), QStringLiteral("False"));
        startPage(titleFirst ? m_title : nullptr);
        if (!titleFirst && m_title) emitBand(*m_title);
        for (const DataGroup& g : groups)
            runGroup(g);
        if (m_summary) emitBand(*m_summary);
        // The last page is always finished, so a page with no printing bands still yields one
        // page.
        finishPage();
    }

    // The first value of the key, or an empty string when the key is absent.
    static QString attribute(const Attributes& a, const QString& k) {
        for (const auto& p : a)
            if (p.first == k) return p.second;
        return {};
    }
    static bool isTrue(const Attributes& a, const QString& k) {
        return attribute(a, k).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }

    // The first entry with the key decides; a missing key is false.
    static bool hasAttr(const Attributes& a, const QString& k, const QString& v) {
        for (const auto& p : a)
            if (p.first == k) return p.second.compare(v, Qt::CaseInsensitive) == 0;
        return false;
    }

    // An invisible data band, or one with no rows, prints neither its header nor its footer.
    void runGroup(const DataGroup& g) {
        const Band& data = *g.data;
        if (!data.visible) return;
        int rows = data.rowCount;
        db::DbQuery* q = nullptr;
        // A band naming a dataset that is not bound prints no rows, whatever its rowCount.
        if (!data.dataSetName.isEmpty()) {
            q = dataset(data.dataSetName);
            rows = 0;
            if (q) {
                if (!q->isOpen()) q->open();
                rows = q->recordCount();
            }
        }
        if (rows <= 0) return;
        // A band that starts a new page does so only when something besides headers is already on
        // the page.
        if (data.startNewPage && !m_firstOfPage) newPage();
        if (g.header) {
            emitBand(*g.header);
            // A header that reprints is registered after its first print; startPage prints it
            // again on each new page until the group's footer.
            if (g.header->reprintOnNewPage) m_repeatHeader = g.header;
        }
        m_lastData = &data;
        // A data band with columns of its own (label sheets): its rows go across, then down.
        int across = 1;
        double columnStep = 0;
        for (const auto& [k, v] : data.extra) {
            QString t = v;
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            if (k == QLatin1String("Columns"))
                across = std::clamp(t.toInt(), 1, 50);
            else if (k == QLatin1String("ColumnWidth"))
                columnStep += std::clamp(t.toDouble(), 0.0, kMaxPx);
            else if (k == QLatin1String("ColumnGap"))
                columnStep += std::clamp(t.toDouble(), 0.0, kMaxPx);
        }
        if (columnStep <= 0) across = 1;
        double rowTop = m_cursor;
        for (int row = 0; row < rows; ++row) {
            if (q) m_rows[q] = row;
            m_ctx.line = row + 1;
            const int column = row % across;
            // Only the first label of each line goes through emitBand, which decides the page
            // break and the height; the others are placed at that line's top.
            if (column == 0) {
                emitBand(data);
                rowTop = m_bandTop;
            } else {
                for (const auto& o : data.objects)
                    place(*o, m_left + m_xOffset + data.left + column * columnStep, rowTop);
            }
        }
        // The repeated header is cleared before the footer, so a page break before the footer does
        // not print it again.
        m_repeatHeader = nullptr;
        if (g.footer) emitBand(*g.footer);
        // Removing the row override returns field lookups to the query's own current row.
        if (q) m_rows.erase(q);
        // [Line#] below the band (footer, summary) is the number of its last row.
    }

    // Throws past kMaxPages, so a report that keeps breaking pages stops. Objects lying on the
    // page itself are placed first, relative to the margins, and then the headers are printed in a
    // fixed order.
    void startPage(const Band* title) {
        ++m_pageNo;
        if (m_pageNo > kMaxPages)
            throw ReportError(QStringLiteral("Rapor %1 sayfayı geçiyor; hazırlanmadı.").arg(kMaxPages));
        m_ctx.page = m_pageNo;
        m_cursor = m_top;
        // The prepared page carries the paper size in mm; PdfOut sets each PDF page from it.
        m_current = PreparedPage{QSizeF(m_page->paperWidth, m_page->paperHeight), {}};
        for (const auto& o : m_page->objects)
            place(*o, m_left, m_top);
        // The page header is skipped on the first page of this design page unless printOnFirstPage
        // is set.
        const bool first = m_firstPageOfDesign;
        m_firstPageOfDesign = false;
        if (title) emitPlain(*title);
        if (m_pageHeader && (!first || m_pageHeader->printOnFirstPage)) emitPlain(*m_pageHeader);
        if (m_columnHeader) emitPlain(*m_columnHeader);
        if (m_repeatHeader) emitPlain(*m_repeatHeader);
        // Headers do not count as content: the next band is placed here even if it does not fit,
        // so it is never pushed on for ever.
        m_firstOfPage = true;
        m_column = 0;
        // Columns start under the headers; the longest column starts where the cursor is.
        m_columnTop = m_columnBottom = m_cursor;
    }

    // Only data bands and their headers and footers flow into page columns; every other band spans
    // the width.
    static bool inColumns(const Band& b) {
        return b.kind == BandKind::MasterData || b.kind == BandKind::Header || b.kind == BandKind::Footer;
    }

    // The page footer is pinned above the bottom margin wherever the cursor stands. The counting
    // pass hands nothing to the sink.
    void finishPage() {
        if (m_pageFooter && m_pageFooter->visible) {
            m_cursor = m_bottom - m_pageFooter->height;
            emitPlain(*m_pageFooter);
        }
        if (m_emit) m_sink(std::move(m_current));
        m_current = {};
    }

    void newPage() {
        finishPage();
        startPage(nullptr);
    }

    // A band where the cursor stands, on a new page when it does not fit; a band taller than an
    // empty page is printed cut rather than pushed on for ever.
    void emitBand(const Band& b) {
        if (!b.visible) return;
        // The height is measured before the page decision, because a stretched band can be taller
        // than its design.
        const double height = bandHeight(b);
        // The page header of a new page measures bands of its own: the band's stretch waits aside.
        std::vector<Stretch> stretch = std::move(m_stretch);
        // Once the band's height is known, this decides whether the band flows in a page column or
        // spans the page width.
        const bool columned = m_columns > 1 && inColumns(b);
        if (!columned && m_column > 0) { // a full-width band goes under the longest column
            m_cursor = std::max(m_cursor, m_columnBottom);
            m_column = 0;
        }
        if (b.startNewPage && !m_firstOfPage) newPage();
        // A tolerance of 0.01 absorbs rounding. For example, with m_bottom 1085 and a footer of
        // 40, a band of 50 at cursor 1000 ends at 1050, past 1045.01, so it moves to the next
        // column or page.
        if (m_cursor + height > m_bottom - m_footerHeight + 0.01 && !m_firstOfPage) {
            // While page columns remain, the band goes to the top of the next column instead of to
            // a new page.
            if (columned && m_column + 1 < m_columns) {
                m_columnBottom = std::max(m_columnBottom, m_cursor);
                ++m_column;
                m_cursor = m_columnTop;
            } else {
                newPage();
            }
        }
        // In a page column, x moves by whole column widths.
        m_xOffset = columned ? m_column * m_columnWidth : 0;
        // The stretch is restored after newPage, whose headers measured their own bands.
        m_stretch = std::move(stretch);
        emitPlain(b, height);
        m_xOffset = 0;
        // The column bottom tracks the longest column, under which the next full-width band goes.
        if (columned) m_columnBottom = std::max(m_columnBottom, m_cursor);
        m_firstOfPage = false;
    }

    // A stretched band grows to the text of its stretching memos (StretchMode smActualHeight or
    // smMaxHeight), wrapped at their widths; smMaxHeight memos then reach down to the band's
    // bottom, so that the frames of a list row stay one line. The texts are kept for place().
    double bandHeight(const Band& b) {
        m_stretch.clear();
        // A band that is not stretched keeps its design height; the stretch list is cleared
        // anyway, so no stale entry applies to it.
        if (!b.visible || !isTrue(b.extra, QStringLiteral("Stretched"))) return b.height;
        double height = b.height;
        for (const auto& o : b.objects) {
            if (!o->visible || (o->kind != ObjectKind::Memo && o->kind != ObjectKind::SysMemo)) continue;
            const QString mode = attribute(o->extra, QStringLiteral("StretchMode"));
            const bool toBottom = mode == QLatin1String("smMaxHeight");
            if (!toBottom && mode != QLatin1String("smActualHeight")) continue;
            QString text = fillText(o->text, m_ctx, {o->displayKind, o->displayFormat});
            // A memo never shrinks below its design height.
            const double need = std::max(o->height, textHeight(*o, text));
            // The band reaches the lowest stretched memo: a memo at top 4 that needs 40, on a band
            // of 20, makes the band 44.
            height = std::max(height, o->top + need);
            m_stretch.push_back({o.get(), std::move(text), need, toBottom});
        }
        height = std::min(height, kMaxPx);
        for (Stretch& s : m_stretch)
            if (s.toBottom) s.height = height - s.object->top;
        return height;
    }

    // Title, headers, footers and child bands are measured here and never break a page.
    void emitPlain(const Band& b) { emitPlain(b, bandHeight(b)); }
    void emitPlain(const Band& b, double height) {
        if (!b.visible) return;
        // The band's top is kept for the labels across a line of a data band.
        m_bandTop = m_cursor;
        for (const auto& o : b.objects)
            place(*o, m_left + m_xOffset + b.left, m_cursor);
        // The stretch is cleared after placing, so it applies only to this band's memos.
        m_stretch.clear();
        m_cursor += height;
        // A child band prints right under its parent, only when the named band is of kind Child;
        // nesting stops at 16 levels.
        if (!b.childName.isEmpty() && m_childDepth < 16) {
            const auto it = m_children.find(b.childName);
            if (it != m_children.end() && it->second->kind == BandKind::Child) {
                ++m_childDepth;
                emitPlain(*it->second);
                --m_childDepth;
            }
        }
    }

    // A subreport: the bands of its page one under the other from the object's top left corner,
    // a data band once per row; it does not break across pages.
    void placeSubreport(const ReportObject& o, double x, double y) {
        QString pageName;
        for (const auto& [k, v] : o.extra)
            if (k == QLatin1String("Page")) pageName = v;
        const ReportPage* sub = nullptr;
        for (const ReportPage& p : m_r.m_design.pages)
            if (p.name.compare(pageName, Qt::CaseInsensitive) == 0) sub = &p;
        // Nothing is printed for an unknown page name, for the page being laid out, or below five
        // nested levels.
        if (!sub || sub == m_page || m_subreportDepth > 4) return;
        ++m_subreportDepth;
        std::vector<const Band*> bands;
        for (const Band& b : sub->bands)
            if (b.visible) bands.push_back(&b);
        std::stable_sort(bands.begin(), bands.end(),
                         [](const Band* a, const Band* b) { return a->top < b->top; });
        const int savedLine = m_ctx.line;
        for (const Band* b : bands) {
            // Page headers, page footers and bands of other kinds have no place inside an object
            // and are skipped.
            if (b->kind == BandKind::Other || b->kind == BandKind::PageHeader ||
                b->kind == BandKind::PageFooter)
                continue;
            // Bands other than data bands print once.
            int rows = 1;
            db::DbQuery* q = nullptr;
            if (b->kind == BandKind::MasterData) {
                rows = b->rowCount;
                if (!b->dataSetName.isEmpty()) {
                    q = dataset(b->dataSetName);
                    rows = 0;
                    if (q) {
                        if (!q->isOpen()) q->open();
                        rows = q->recordCount();
                    }
                }
            }
            for (int row = 0; row < rows; ++row) {
                if (q) m_rows[q] = row;
                if (b->kind == BandKind::MasterData) m_ctx.line = row + 1;
                // Bands of a subreport take their design heights; nothing in them stretches.
                for (const auto& child : b->objects)
                    place(*child, x + b->left, y);
                y += b->height;
            }
            if (q) m_rows.erase(q);
        }
        // The line number of the band that holds the subreport is restored.
        m_ctx.line = savedLine;
        --m_subreportDepth;
    }

    void place(const ReportObject& o, double x, double y) {
        // The counting pass places nothing, so it neither counts items nor needs the object
        // copies.
        if (!m_emit || !o.visible) return;
        // The item limit applies to the whole report, across pages, and its message names the page
        // it was reached on.
        if (++m_items > kMaxPreparedItems)
            throw ReportError(
                QStringLiteral("Rapor %1 nesneyi geçiyor (%2. sayfada); hazırlanmadı. Kayıtları "
                               "süzüp parça parça yazdırın.")
                    .arg(QLocale(QLocale::Turkish).toString(kMaxPreparedItems))
                    .arg(m_pageNo));
        // A subreport object becomes the items of its page's bands, never an item of its own.
        if (o.className == QLatin1String("TfrxSubreport")) {
            placeSubreport(o, x + o.left, y + o.top);
            return;
        }
        PreparedItem item;
        item.rect = QRectF(x + o.left, y + o.top, o.width, o.height);
        const auto stretched = std::find_if(m_stretch.begin(), m_stretch.end(),
                                            [&](const Stretch& s) { return s.object == &o; });
        // The text already filled while measuring the band is moved in, so it is filled only once.
        if (stretched != m_stretch.end()) {
            item.rect.setHeight(stretched->height);
            item.text = std::move(stretched->text);
        } else if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::SysMemo || o.kind == ObjectKind::Rich)
            item.text = fillText(o.text, m_ctx, {o.displayKind, o.displayFormat});
        else if (o.kind == ObjectKind::BarCode) {
            QString e = o.expression.trimmed();
            // A bare expression is put in brackets: "Code" becomes "[Code]", and "[Code]" stays as
            // it is.
            if (!e.isEmpty() && !e.startsWith(QLatin1Char('['))) e = QLatin1Char('[') + e + QLatin1Char(']');
            // A bar code bound to a field prints the field, not the text it shows in the designer.
            if (e.isEmpty()) {
                QString field, ds;
                // DataSetName wins over DataSet in either order; DataSet is used only while no
                // dataset name is set. Field No of dataset Q gives [Q."No"].
                for (const auto& [k, v] : o.extra) {
                    if (k == QLatin1String("DataField"))
                        field = v;
                    else if (k == QLatin1String("DataSetName") ||
                             (k == QLatin1String("DataSet") && ds.isEmpty()))
                        ds = v;
                }
                if (!field.isEmpty() && !ds.isEmpty()) e = QStringLiteral("[%1.\"%2\"]").arg(ds, field);
            }
            // A bar code's text is filled without a display format.
            item.text = fillText(e.isEmpty() ? o.text : e, m_ctx);
        }
        // at() throws for an object that has no copy, so the output pass needs m_objects filled,
        // as prepare() does.
        item.object = std::shared_ptr<const ReportObject>(m_objects.at(&o));
        m_current.items.push_back(std::move(item));
    }

public:
    // Public so that prepare() can move the object copies in; keyed by the design object's
    // address.
    std::map<const ReportObject*, std::shared_ptr<ReportObject>> m_objects;

private:
    Report& m_r;
    bool m_emit;
    int m_total;
    const std::function<void(PreparedPage&&)>& m_sink;
    ExpressionContext m_ctx;
    // The row each query stands at while a band or an aggregate walks it; a query that is absent
    // is read at its own current row.
    std::map<db::DbQuery*, int> m_rows;
    struct FieldRef {
        db::DbQuery* query;
        int index;
    };
    // The cache of fieldText, keyed by dataset and field names.
    QHash<QString, FieldRef> m_fields;
    std::map<QString, const Band*> m_children;
    // A stretching memo of the band being measured: its filled text, the height it is drawn at,
    // and whether it reaches the band's bottom.
    struct Stretch {
        const ReportObject* object;
        QString text;
        double height;
        bool toBottom;
    };
    std::vector<Stretch> m_stretch; // the stretching memos of the band being placed
    // The top of the band last placed by emitPlain.
    double m_bandTop = 0;
    QHash<QString, QString> m_variables;
    QSet<QString> m_subreportPages;
    int m_subreportDepth = 0;
    // The band an aggregate uses when it names none.
    const Band* m_lastData = nullptr;
    bool m_inAggregate = false;
    const ReportPage* m_page = nullptr;
    const Band* m_title = nullptr;
    const Band* m_pageHeader = nullptr;
    const Band* m_columnHeader = nullptr;
    const Band* m_summary = nullptr;
    const Band* m_pageFooter = nullptr;
    // The group header printed again under the headers of each new page.
    const Band* m_repeatHeader = nullptr;
    // Page coordinates in 1/96 inch; m_cursor is where the next band's top goes.
    double m_left = 0, m_top = 0, m_bottom = 0, m_footerHeight = 0, m_cursor = 0;
    int m_columns = 1;
    int m_column = 0;
    double m_columnWidth = 0, m_columnTop = 0, m_columnBottom = 0, m_xOffset = 0;
    // True while nothing but headers is on the page.
    bool m_firstOfPage = true;
    bool m_firstPageOfDesign = true;
    int m_childDepth = 0;
    int m_pageNo = 0;
    qint64 m_items = 0;
    PreparedPage m_current;
};

// A pass that only counts pages. The total is 1 in the context, so a page total reads 1 while
// counting. The object copies are not needed, because nothing is placed.
int Report::countPages() {
    const std::function<void(PreparedPage &&)> none = [](PreparedPage&&) {};
    Layout count(*this, false, 1, none);
    return count.run();
}

int Report::prepare(const std::function<void(PreparedPage&&)>& sink, int knownTotal) {
    // Prepared pages share copies of the objects, so that the designer may change the design while
    // a preview still shows them.
    std::map<const ReportObject*, std::shared_ptr<ReportObject>> copies;
    // Copies are keyed by the design object's address, which place() looks up.
    for (const auto& o : allObjects(m_design))
        copies.emplace(o.get(), std::make_shared<ReportObject>(*o));
    int total = 1;
    bool counting = false;
    // Counting happens only if some object's text asks for the total pages; a caller that already
    // knows it passes knownTotal to skip that pass.
    for (const auto& o : allObjects(m_design))
        counting = counting || needsTotalPages(o->text);
    if (counting && knownTotal > 0) {
        total = knownTotal;
    } else if (counting) {
        // The counting pass gets the sink but never calls it, because its output flag is false.
        Layout count(*this, false, 1, sink);
        total = count.run();
    }
    Layout layout(*this, true, total, sink);
    layout.m_objects = std::move(copies);
    return layout.run();
}

// All pages are held in memory; one copy is kept in m_prepared and another is returned.
std::vector<PreparedPage> Report::preparePages() {
    std::vector<PreparedPage> pages;
    prepare([&](PreparedPage&& p) { pages.push_back(std::move(p)); });
    m_prepared = pages;
    return pages;
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// The frame bits are 1 for left, 2 for right, 4 for top and 8 for bottom. All four draw one
// rectangle with no brush, so no fill is painted over the text. The pen is at least 0.5 px before
// scaling.
void drawFrame(QPainter& p, const ReportObject& o, const QRectF& r, double scale) {
    if (!o.frameTyp) return;
    QPen pen(o.frameColor, std::max(0.5, o.frameWidth) * scale);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (p.pen() != pen) p.setPen(pen);
    if ((o.frameTyp & 15) == 15) {
        if (p.brush().style() != Qt::NoBrush) p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        return;
    }
    if (o.frameTyp & 1) p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.frameTyp & 2) p.drawLine(r.topRight(), r.bottomRight());
    if (o.frameTyp & 4) p.drawLine(r.topLeft(), r.topRight());
    if (o.frameTyp & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Fonts for a device and a scale, made once: a page draws the same few fonts many times.
QFont deviceFont(const FontSpec& f, QPainter& p, double scale) {
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    // The size makes up for the device's dpi. On the PDF's 600-dpi painter with scale 6.25, 10 pt
    // gives 10 * 6.25 * 96 / 600 = 10 pt; on a 96-dpi screen with scale 1 it is also 10 pt.
    const double size = f.sizePt * scale * 96.0 / dpi;
    const QString key = f.name + QLatin1Char('|') + QString::number(size, 'g', 8) + QLatin1Char('|') +
                        QString::number(f.style);
    thread_local QHash<QString, QFont> fonts;
    const auto it = fonts.constFind(key);
    if (it != fonts.constEnd()) return *it;
    // Past 256 fonts the whole cache is dropped.
    if (fonts.size() > 256) fonts.clear();
    QFont font = qfont(f);
    font.setPointSizeF(size);
    return *fonts.insert(key, font);
}

void drawText(QPainter& p, const ReportObject& o, const QRectF& r, const QString& text, double scale) {
    if (text.isEmpty()) return;
    // The painter's state is saved only for what needs it (a turn, a clip): every saved state costs
    // the PDF its pen and font again.
    const QFont font = deviceFont(o.font, p, scale);
    if (p.font() != font) p.setFont(font);
    if (p.pen().color() != o.font.color || p.pen().style() != Qt::SolidLine) p.setPen(o.font.color);
    // Plain means one unrotated line that is not justified. Only other text saves the painter
    // here.
    const bool plain = !o.rotation && o.hAlign != HAlign::Block && !text.contains(QLatin1Char('\n')) &&
                       !text.contains(QLatin1Char('\r'));
    if (!plain) p.save();
    QRectF box = r;
    // The text turns around the box's centre, counterclockwise on the page, as QPainter's positive
    // angles turn clockwise. At 90 or 270 degrees the box's width and height swap.
    if (o.rotation) {
        p.translate(r.center());
        p.rotate(-o.rotation);
        const bool turned = o.rotation == 90 || o.rotation == 270;
        const QSizeF s = turned ? QSizeF(r.height(), r.width()) : r.size();
        box = QRectF(QPointF(-s.width() / 2, -s.height() / 2), s);
    }
    // Gaps are scaled to the device like the box.
    box.adjust(o.gapX * scale, o.gapY * scale, -o.gapX * scale, -o.gapY * scale);
    Qt::Alignment a = o.hAlign == HAlign::Right    ? Qt::AlignRight
                      : o.hAlign == HAlign::Center ? Qt::AlignHCenter
                      : o.hAlign == HAlign::Block  ? Qt::AlignJustify
                                                   : Qt::AlignLeft;
    a |= o.vAlign == VAlign::Center   ? Qt::AlignVCenter
         : o.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                      : Qt::AlignTop;
    QTextOption opt(a);
    opt.setWrapMode(o.wordWrap ? kWrap : QTextOption::NoWrap);
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // One line that fits (or is not to be wrapped): placed by the font's metrics, clipped only when
    // it is too wide. The list rows of a report are nearly all of this kind.
    if (plain) {
        QFontMetricsF fm(p.font(), p.device());
        double w = fm.horizontalAdvance(t);
        // AutoShrink="FontSize": a line too wide for its box takes a smaller font, down to
        // AutoShrinkMinSize points, before anything is clipped.
        if (w > box.width() + 0.5 && !o.wordWrap && !o.extra.isEmpty()) {
            QString shrink, minimum;
            for (const auto& [k, v] : o.extra)
                if (k == QLatin1String("AutoShrink"))
                    shrink = v;
                else if (k == QLatin1String("AutoShrinkMinSize"))
                    minimum = v;
            if (shrink == QLatin1String("FontSize")) {
                FontSpec smaller = o.font;
                minimum.replace(QLatin1Char(','), QLatin1Char('.'));
                // The font shrinks by the ratio it is too wide, with 0.5% to spare. For example,
                // 10 pt, a box of 90 and text of 100 give 8.955 pt, but never less than
                // AutoShrinkMinSize or 1 pt.
                smaller.sizePt = std::max({o.font.sizePt * box.width() / w * 0.995, minimum.toDouble(), 1.0});
                p.setFont(deviceFont(smaller, p, scale));
                fm = QFontMetricsF(p.font(), p.device());
                w = fm.horizontalAdvance(t);
            }
        }
        // Text that fits, or that may not wrap, is drawn as one line here; too wide with wrapping
        // on, it falls through to the wrapped path.
        if (w <= box.width() + 0.5 || !o.wordWrap) {
            const bool clip = w > box.width() + 0.5;
            if (clip) {
                p.save();
                // The clip includes the gaps, so it is the object's whole rectangle.
                p.setClipRect(box.adjusted(-o.gapX * scale, -o.gapY * scale, o.gapX * scale, o.gapY * scale));
            }
            const double x = o.hAlign == HAlign::Right    ? box.right() - w
                             : o.hAlign == HAlign::Center ? box.left() + (box.width() - w) / 2
                                                          : box.left();
            // The baseline is the box's top plus the ascent, the vertical centre of the font's
            // height, or one descent above the bottom.
            const double y = o.vAlign == VAlign::Center
                                 ? box.top() + (box.height() - fm.height()) / 2 + fm.ascent()
                             : o.vAlign == VAlign::Bottom ? box.bottom() - fm.descent()
                                                          : box.top() + fm.ascent();
            p.drawText(QPointF(x, y), t);
            if (clip) p.restore();
            return;
        }
        p.save(); // a line to wrap
    }
    // From here on the painter state is the one saved before, and it is restored at the end.
    p.setClipRect(box.adjusted(-o.gapX * scale, -o.gapY * scale, o.gapX * scale, o.gapY * scale));
    if (o.vAlign == VAlign::Top || o.hAlign == HAlign::Block) {
        p.drawText(box, t, opt);
    } else {
        // drawText with a text option aligns vertically only as a whole block; do it ourselves.
        const QRectF need = p.boundingRect(QRectF(box.left(), box.top(), box.width(), 1e6), t, opt);
        QRectF placed = box;
        if (o.vAlign == VAlign::Center)
            placed.setTop(box.top() + (box.height() - need.height()) / 2);
        else
            placed.setTop(box.bottom() - need.height());
        placed.setHeight(need.height());
        p.drawText(placed, t, opt);
    }
    p.restore();
}

// CalcCheckSum is "True" in any case; if the key appears twice, the last one wins.
void drawBarcode(QPainter& p, const ReportObject& o, const QRectF& r, const QString& text, double scale) {
    bool checksum = false;
    for (const auto& [k, v] : o.extra)
        if (k == QLatin1String("CalcCheckSum"))
            checksum = v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    const std::optional<BarcodeSymbol> sym = encodeBarcode(o.barType, text.trimmed(), checksum);
    if (!sym) { // what cannot be coded is shown as text
        drawText(p, o, r, text, scale);
        return;
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (sym->matrix) {
        // Square modules, as large as the box allows, from its top left corner.
        const double module = std::min(r.width() / sym->width, r.height() / sym->rows);
        for (int row = 0; row < sym->rows; ++row)
            for (int c = 0; c < sym->width; ++c)
                if (sym->modules[size_t(row)][size_t(c)])
                    p.drawRect(QRectF(r.left() + c * module, r.top() + row * module, module, module));
        p.restore();
        return;
    }
    // In a linear code, the text takes one font height under the bars, and the bars take the rest,
    // at least 1.
    const bool withText = o.showText && !sym->text.isEmpty();
    QFont f = deviceFont(o.font, p, scale);
    const double textH = withText ? QFontMetricsF(f, p.device()).height() : 0;
    const double barsH = std::max(1.0, r.height() - textH);
    const double rowH = barsH / sym->rows;
    const double module = r.width() / sym->width;
    for (int row = 0; row < sym->rows; ++row) {
        const std::vector<bool>& m = sym->modules[size_t(row)];
        // Each run of dark modules is drawn as one rectangle: the row 1101 gives rectangles two
        // modules and one module wide.
        for (int i = 0; i < sym->width;) {
            if (!m[size_t(i)]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < sym->width && m[size_t(j)])
                ++j;
            p.drawRect(QRectF(r.left() + i * module, r.top() + row * rowH, (j - i) * module, rowH));
            i = j;
        }
    }
    if (withText) {
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(r.left(), r.top() + barsH, r.width(), textH), Qt::AlignHCenter | Qt::AlignTop,
                   sym->text);
    }
    p.restore();
}

} // namespace

// Item rectangles are in 1/96 inch, multiplied by scale (600/96 for the PDF). Text kinds draw
// without a saved state, so their pen and font carry over to the next item; the other kinds are
// wrapped in save and restore.
void Report::renderPage(QPainter& p, const PreparedPage& page, double scale) {
    for (const PreparedItem& item : page.items) {
        const ReportObject& o = *item.object;
        const QRectF r(item.rect.x() * scale, item.rect.y() * scale, item.rect.width() * scale,
                       item.rect.height() * scale);
        const bool text =
            o.kind == ObjectKind::Memo || o.kind == ObjectKind::SysMemo || o.kind == ObjectKind::Rich;
        if (!text) p.save();
        switch (o.kind) {
        // The line runs from the top-left corner to the bottom-right one: with zero height it is
        // horizontal, with zero width vertical.
        case ObjectKind::Line: {
            QPen pen(o.frameColor, std::max(0.5, o.frameWidth) * scale);
            p.setPen(pen);
            p.drawLine(r.topLeft(), r.topLeft() + QPointF(r.width(), r.height()));
            break;
        }
        case ObjectKind::Shape: {
            p.setPen(QPen(o.frameColor, std::max(0.5, o.frameWidth) * scale));
            // An invalid fill colour leaves the shape unfilled.
            p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
            if (o.shape == QLatin1String("skEllipse"))
                p.drawEllipse(r);
            else if (o.shape == QLatin1String("skRoundRectangle"))
                p.drawRoundedRect(r, 4 * scale, 4 * scale);
            else
                p.drawRect(r);
            break;
        }
        case ObjectKind::Picture: {
            if (o.fill.isValid()) p.fillRect(r, o.fill);
            if (!o.picture.isNull()) {
                QSizeF s = o.picture.size();
                // The picture is scaled to the box, keeping its aspect when asked, and centred in
                // it.
                s.scale(r.size(), o.keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
                const QRectF target(r.center() - QPointF(s.width() / 2, s.height() / 2), s);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(target, o.picture);
            }
            drawFrame(p, o, r, scale);
            break;
        }
        case ObjectKind::BarCode:
            if (o.fill.isValid()) p.fillRect(r, o.fill);
            drawBarcode(p, o, r, item.text, scale);
            break;
        // The text goes over the fill and under the frame. Kinds not listed in this switch draw
        // nothing.
        case ObjectKind::Memo:
        case ObjectKind::SysMemo:
        case ObjectKind::Rich:
            if (o.fill.isValid()) p.fillRect(r, o.fill);
            drawText(p, o, r, item.text, scale);
            drawFrame(p, o, r, scale);
            break;
        }
        if (!text) p.restore();
    }
}

namespace {

// The PDF is written beside its name and takes it only when every page is in it and the file
// reached the disk whole: a report that fails part way (too many pages, a dataset that breaks
// off, a disk that fills up) leaves the file that was there, or none.
class PdfOut {
public:
    // The writer's 600 dpi matches the scale that add() passes to renderPage.
    explicit PdfOut(const QString& path) : m_out(path) {
        if (!m_out.open())
            throw ReportError(
                QStringLiteral("PDF dosyası yazılamadı: %1 (%2)").arg(path, m_out.errorString()));
        m_writer = std::make_unique<QPdfWriter>(&m_out.device());
        m_writer->setResolution(600);
        m_writer->setCreator(QStringLiteral("KestaneYesilKart"));
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    ~PdfOut() {
        // A report given up part way: the painter lets go of the writer before the file goes.
        if (m_painter.isActive()) m_painter.end();
    }
    // The paper size is set for each page, so pages of different sizes can share one PDF. The
    // margins are set again after it. The first page begins the painter, and each later page
    // starts with newPage.
    void add(const PreparedPage& page) {
        m_writer->setPageSize(QPageSize(page.sizeMm, QPageSize::Millimeter));
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!m_painter.isActive()) {
            if (!m_painter.begin(m_writer.get())) fail(m_out.device().errorString());
        } else {
            m_writer->newPage();
        }
        // The scale is 600 / 96 = 6.25 device units per page pixel.
        Report::renderPage(m_painter, page, m_writer->resolution() / 96.0);
        // The writer does not say when the disk is full; the file does.
        if (m_out.device().error() != QFileDevice::NoError) fail(m_out.device().errorString());
    }
    // A report with no page fails, so it leaves no file. The file is committed only after the
    // painter has ended cleanly.
    void finish() {
        if (!m_painter.isActive()) fail(QStringLiteral("rapor boş"));
        if (!m_painter.end()) fail(m_out.device().errorString());
        if (!m_out.commit()) fail(m_out.errorString());
    }

private:
    // The painter ends before the temporary file is discarded; the throw carries the target path.
    [[noreturn]] void fail(const QString& why) {
        const QString path = m_out.target();
        if (m_painter.isActive()) m_painter.end();
        m_out.discard();
        throw ReportError(QStringLiteral("PDF dosyası yazılamadı: %1 (%2)").arg(path, why));
    }

    fileio::WholeFile m_out;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
};

} // namespace

// Pages go into the PDF as they are prepared and are not held in memory. If prepare throws, the
// file is never committed.
int Report::exportPdf(const QString& path) {
    PdfOut out(path);
    const int pages = prepare([&](PreparedPage&& p) { out.add(p); });
    out.finish();
    return pages;
}

// Writes pages prepared before, for example by preparePages, without laying the report out again.
void Report::writePdf(const QString& path, const std::vector<PreparedPage>& pages) {
    PdfOut out(path);
    for (const PreparedPage& p : pages)
        out.add(p);
    out.finish();
}

} // namespace ktn::report
