#pragma once
// The report object: one design at a time (loaded from a template file or built in), datasets
// bound by their user names, prepared pages, and PDF output.
//
//   Report r;
//   r.bindDataset("frxDBDatasetYesilKart", &dm.ZQuery_Yesil_Kart);
//   r.loadFromFile(path);                 // a missing file keeps the design held before
//   r.setMemoText("Memo7", officer);      // throws ReportError when the design lacks it
//   r.exportPdf("out.pdf");              // or preparePages() for a preview
//
// Bands have the height the template gives them. A master data band prints once per row of its
// dataset; the rows are read by position, so the query's current row stays where it was, and a
// query that was closed is opened and left open. An object outside a data band reads the current
// row of the dataset it names.
#include "ReportModel.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace ktn::db {
class DbQuery;
}

namespace ktn::report {

struct PreparedItem {
    std::shared_ptr<const ReportObject> object;
    QRectF rect; // on the page, in 1/96 inch
    QString text;
};

struct PreparedPage {
    QSizeF sizeMm;
    std::vector<PreparedItem> items;
    QSizeF sizePx() const { return sizeMm * kPxPerMm; }
};

inline const QString kMissingObject = QStringLiteral("Rapor şablonunda \"%1\" nesnesi bulunamadı.");
inline constexpr int kMaxPages = 50000;
// Objects a prepared report may hold in all (a page's items, on every page): beyond this a
// template with thousands of objects on a data band, or a listing of too many rows, is refused
// before it takes the machine's memory and hours of drawing.
inline constexpr int kMaxPreparedItems = 1'000'000;

class Report {
public:
    Report();
    ~Report();

    const ReportDesign& design() const { return m_design; }
    ReportDesign& design() { return m_design; }
    void setDesign(ReportDesign design) { m_design = std::move(design); }
    // The file the design came from, empty for a design not loaded from a file.
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& f) { m_fileName = f; }

    // Reads a template file. A missing file returns false and keeps the design, unless
    // raiseOnMissing; a file that cannot be read as a template throws ReportError and keeps it too.
    bool loadFromFile(const QString& path, bool raiseOnMissing = false);
    void loadFromText(const QByteArray& xml);
    // Writes the design as a template file; throws ReportError when it cannot be written.
    void saveToFile(const QString& path) const;

    std::shared_ptr<ReportObject> findObject(const QString& name) const;
    // Replaces the whole text of a named object; ReportError (kMissingObject) when there is none.
    void setMemoText(const QString& name, const QString& text);

    // Datasets by their user names; none of them is closed by a report.
    void bindDataset(const QString& userName, db::DbQuery* query);

    // Prepares the report page by page; each page goes to the sink and is not kept. Returns the
    // number of pages. [TotalPages#] is right on every page (a counting pass goes first).
    // knownTotal, when countPages() gave it, spares the counting pass.
    int prepare(const std::function<void(PreparedPage&&)>& sink, int knownTotal = 0);
    // The number of pages the report takes, without keeping any.
    int countPages();
    std::vector<PreparedPage> preparePages();
    // The last pages preparePages made; the preview keeps its own and leaves this empty.
    const std::vector<PreparedPage>& preparedPages() const { return m_prepared; }
    void clearPrepared() { m_prepared.clear(); }

    // Writes the report to a PDF file, page by page. Returns the number of pages.
    int exportPdf(const QString& path);
    // Writes pages already prepared.
    static void writePdf(const QString& path, const std::vector<PreparedPage>& pages);

    // Draws a prepared page with its top left corner at the painter's origin; scale is device
    // pixels per 1/96 inch.
    static void renderPage(QPainter& painter, const PreparedPage& page, double scale);

    // The time the next report shows as [Date] and [Time]; the current time when not set.
    void setNow(const QDateTime& now) { m_now = now; }

private:
    class Layout;
    ReportDesign m_design;
    QString m_fileName;
    QHash<QString, QPointer<db::DbQuery>> m_datasets;
    std::vector<PreparedPage> m_prepared;
    QDateTime m_now;
};

} // namespace ktn::report
