#pragma once
// The report preview: a modal, maximised window over the prepared pages with print (the system's
// default printer), PDF export, zoom, find and page navigation; under its tool bar what the
// template asks for that cannot be printed (report::designWarnings).
//
// Tests replace the modal run with a hook that receives the built window (setRunHook) and act on
// it through its buttons; message boxes go through the seam in MessageBoxes.h.
#include "report/Report.h"

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace ktn::ui {

class ReportPageView;

inline constexpr int kAskAbovePages = 500;
inline constexpr int kProgressAbovePages = 50;
inline const QString kAskManyPages = QStringLiteral("Liste %1 sayfa tutacak. Yine de hazırlansın mı?");

// Gives the memory freed by a closed preview back to the system where the C library can.
void releaseFreedMemory();
// The strip that names what a template cannot print (its design warnings), for the preview and
// the designer alike; hidden until it has a text.
QLabel* newWarningsLabel(QWidget* parent);

class ReportPreview : public QDialog {
public:
    ReportPreview(std::vector<report::PreparedPage> pages, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Prepares the report (earlier prepared pages are dropped) and shows the preview modally. A
    // report of more than kAskAbovePages pages is prepared only after a yes to kAskManyPages;
    // preparation shows its progress and can be given up. The pages go when the preview closes.
    static void showReport(QWidget* parent, report::Report& report);
    // Instead of the modal run: tests look at and work the window, then return.
    static void setRunHook(std::function<void(ReportPreview&)> hook);

    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_page; } // 0-based
    void setPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom); // 1.0 = 100 %
    const std::vector<report::PreparedPage>& pages() const { return m_pages; }

    // Commands of the tool bar.
    void printReport(); // the print dialog, then the chosen printer
    // The pages the printer is set up for (all, a range, the current one), to that printer.
    void printTo(QPrinter& printer);
    // First and last page (0-based) that printTo prints.
    std::pair<int, int> printedRange(const QPrinter& printer) const;
    void exportPdf();                   // asks for a file name
    bool findNext(const QString& text); // from the page after the last hit; false: not found

    QPushButton* printButton() const { return m_print; }
    QPushButton* pdfButton() const { return m_pdf; }
    QLineEdit* findEdit() const { return m_findEdit; }
    QPushButton* findButton() const { return m_find; }
    QSpinBox* pageBox() const { return m_pageBox; }
    QComboBox* zoomBox() const { return m_zoomBox; }
    ReportPageView* pageView() const { return m_view; }
    // What the template asks for that the report cannot print, shown under the tool bar.
    void setWarnings(const QStringList& warnings);
    QLabel* warningsLabel() const { return m_warnings; }

private:
    void updatePage();

    std::vector<report::PreparedPage> m_pages;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_hitPage = -1;
    int m_hitItem = -1;
    QString m_lastFind;
    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageOf = nullptr;
    QLabel* m_warnings = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QPushButton* m_find = nullptr;
};

// Runs a print command (with the wait cursor) and shows the report it returns in the preview. A
// database or report error is shown as an error, "nothing to print" as a message; then no preview
// opens. Returns true when the preview was shown.
bool runReportCommand(QWidget* parent, const std::function<report::Report&()>& command);

// One page drawn at the preview's zoom, with the find hit marked.
class ReportPageView : public QWidget {
public:
    explicit ReportPageView(QWidget* parent = nullptr) : QWidget(parent) {}
    void setPage(const report::PreparedPage* page, double zoom, QRectF hit);
    QSize sizeHint() const override;
    // The page as a picture at the view's zoom (tests, thumbnails).
    QImage render() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const report::PreparedPage* m_page = nullptr;
    double m_zoom = 1.0;
    QRectF m_hit;
};

} // namespace ktn::ui
