/*
 * Prepares a report's pages, shows them in a modal preview window, and prints them or exports them
 * as PDF. showReport counts and prepares the pages, asking first for very long lists and showing a
 * progress dialog with İptal for long ones. It then hands the pages to a ReportPreview that owns
 * them, runs it modally or through the test hook, and trims freed memory afterwards. The preview
 * keeps the current page, the zoom and the last find hit (page and item index), and updatePage
 * pushes them into the ReportPageView, which draws one page at zoom × screen DPI / 96.
 */
#include "ReportPreview.h"

#include "MessageBoxes.h"
#include "db/DbError.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTranslator>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ktn::ui {

namespace {
// A function-local static, so the hook exists on first use; while it is empty, showReport runs the
// preview modally.
std::function<void(ReportPreview&)>& runHook() {
    static std::function<void(ReportPreview&)> hook;
    return hook;
}
// Grey margin around the paper, in widget pixels; sizeHint, paintEvent and the scroll to a find
// hit all add it.
constexpr int kPagePad = 16;
} // namespace

// The view only points into the preview's page vector and does not own the page. The fixed size
// lets the scroll area scroll over the whole page at this zoom.
void ReportPageView::setPage(const report::PreparedPage* page, double zoom, QRectF hit) {
    m_page = page;
    m_zoom = zoom;
    m_hit = hit;
    setFixedSize(sizeHint());
    update();
}

// Page sizes are in 1/96 inch, so multiplying by zoom × DPI / 96 gives widget pixels: width 800 at
// zoom 1.5 and 96 DPI gives 1200 + 32 = 1232.
QSize ReportPageView::sizeHint() const {
    if (!m_page) return {200, 200};
    const QSizeF s = m_page->sizePx() * m_zoom * logicalDpiX() / 96.0;
    return QSize(qCeil(s.width()) + 2 * kPagePad, qCeil(s.height()) + 2 * kPagePad);
}

// Independent of the screen: one image pixel is 1/96 inch times the zoom, and the dots-per-metre
// values record 96 DPI in the image.
QImage ReportPageView::render() const {
    if (!m_page) return {};
    const QSizeF s = m_page->sizePx() * m_zoom;
    QImage img(s.toSize(), QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(96 / 0.0254));
    img.setDotsPerMeterY(qRound(96 / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    report::Report::renderPage(p, *m_page, m_zoom);
    return img;
}

// The paper sits at (kPagePad, kPagePad) with a shadow 3 px down and right. The painter is moved
// to the paper's corner so renderPage and the hit rectangle, both in page units, share one scale.
void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    if (!m_page) return;
    const double scale = m_zoom * logicalDpiX() / 96.0;
    const QSizeF s = m_page->sizePx() * scale;
    const QRectF paper(kPagePad, kPagePad, s.width(), s.height());
    p.fillRect(paper.translated(3, 3), QColor(60, 60, 60));
    p.fillRect(paper, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(paper.topLeft());
    report::Report::renderPage(p, *m_page, scale);
    if (!m_hit.isNull()) {
        const QRectF h(m_hit.x() * scale, m_hit.y() * scale, m_hit.width() * scale, m_hit.height() * scale);
        p.fillRect(h, QColor(255, 200, 0, 90));
        p.setPen(QPen(QColor(230, 120, 0), 2));
        p.drawRect(h);
    }
}

ReportPreview::ReportPreview(std::vector<report::PreparedPage> pages, QWidget* parent)
    : QDialog(parent), m_pages(std::move(pages)) {
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowTitle(QStringLiteral("Önizleme"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(true);

    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    m_print = button(QStringLiteral("&Yazdır"), "btnYazdir");
    m_pdf = button(QStringLiteral("&PDF Olarak Kaydet"), "btnPdf");
    bar->addSpacing(12);
    auto* zoomOut = button(QStringLiteral("−"), "btnUzaklas");
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbYakinlik"));
    // Each item shows e.g. "%125" and carries the factor 1.25 as data, which setZoom and
    // updatePage use.
    for (int z : {25, 50, 75, 100, 125, 150, 200, 300, 400})
        m_zoomBox->addItem(QStringLiteral("%%1").arg(z), z / 100.0);
    // Index 3 is the 100 entry, matching the default m_zoom of 1.0.
    m_zoomBox->setCurrentIndex(3);
    bar->addWidget(m_zoomBox);
    auto* zoomIn = button(QStringLiteral("+"), "btnYakinlas");
    bar->addSpacing(12);
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("edBul"));
    m_findEdit->setPlaceholderText(QStringLiteral("Aranacak metin"));
    m_findEdit->setClearButtonEnabled(true);
    bar->addWidget(m_findEdit);
    m_find = button(QStringLiteral("&Bul"), "btnBul");
    bar->addSpacing(12);
    m_first = button(QStringLiteral("|◀"), "btnIlkSayfa");
    m_prev = button(QStringLiteral("◀"), "btnOncekiSayfa");
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("edSayfa"));
    // At least 1, so the range stays valid when there are no pages.
    m_pageBox->setRange(1, std::max(1, pageCount()));
    bar->addWidget(m_pageBox);
    m_pageOf = new QLabel(this);
    bar->addWidget(m_pageOf);
    m_next = button(QStringLiteral("▶"), "btnSonrakiSayfa");
    m_last = button(QStringLiteral("▶|"), "btnSonSayfa");
    bar->addStretch(1);
    auto* close = button(QStringLiteral("&Kapat"), "btnKapat");

    // Created without a parent; setWidget below gives the scroll area ownership of it.
    m_view = new ReportPageView;
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);

    m_warnings = newWarningsLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_warnings);
    layout->addWidget(m_scroll, 1);

    connect(m_print, &QPushButton::clicked, this, [this] { printReport(); });
    connect(m_pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    // The buttons step by a factor of 1.25 (1.0 → 1.25 → 1.5625); setZoom clamps the result.
    connect(zoomOut, &QPushButton::clicked, this, [this] { setZoom(m_zoom / 1.25); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { setZoom(m_zoom * 1.25); });
    connect(m_zoomBox, &QComboBox::activated, this,
            [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    connect(m_find, &QPushButton::clicked, this, [this] {
        if (!findNext(m_findEdit->text()))
            showMessage(this, QStringLiteral("\"%1\" bulunamadı.").arg(m_findEdit->text()));
    });
    // Enter in the find box acts as the Bul button.
    connect(m_findEdit, &QLineEdit::returnPressed, m_find, &QPushButton::click);
    connect(m_first, &QPushButton::clicked, this, [this] { setPage(0); });
    connect(m_prev, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { setPage(pageCount() - 1); });
    // Only a real change of page calls setPage. updatePage also blocks this box's signals while it
    // sets the value, so the two do not call each other.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != m_page) setPage(v - 1);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Draws page 0 and sets the navigation buttons for it.
    updatePage();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setRunHook(std::function<void(ReportPreview&)> hook) {
    runHook() = std::move(hook);
}

void ReportPreview::setWarnings(const QStringList& warnings) {
    m_warnings->setText(warnings.join(QLatin1Char('\n')));
    m_warnings->setVisible(!warnings.isEmpty());
}

namespace {
// Preparation given up with İptal.
struct PreparationCancelled {};
} // namespace

void ReportPreview::showReport(QWidget* parent, report::Report& report) {
    // Earlier prepared pages are dropped before counting and preparing again.
    report.clearPrepared();
    std::vector<report::PreparedPage> pages;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the wait cursor on every way out of this block, exceptions included, before the
        // preview or any message appears.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // A long listing is counted first and prepared only when the person wants it, with its
        // progress and İptal; the pages belong to the preview alone and go with it.
        const int total = report.countPages();
        // Above 500 pages the person is asked first; the normal cursor shows during the question,
        // and the count is written with Turkish digit grouping (e.g. 1.250).
        if (total > kAskAbovePages) {
            QApplication::restoreOverrideCursor();
            const bool yes = askYesNo(
                parent, kAskManyPages.arg(QLocale(QLocale::Turkish, QLocale::Turkey).toString(total)));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (!yes) return;
        }
        std::unique_ptr<QProgressDialog> progress;
        // Above 50 pages the progress dialog opens at once (minimum duration 0).
        if (total > kProgressAbovePages) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("Sayfalar hazırlanıyor..."),
                                                         QStringLiteral("İptal"), 0, total, parent);
            progress->setObjectName(QStringLiteral("dlgSayfaHazirlama"));
            progress->setWindowTitle(QStringLiteral("Önizleme"));
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->setValue(0);
        }
        pages.reserve(size_t(total));
        try {
            report.prepare(
                [&](report::PreparedPage&& page) {
                    pages.push_back(std::move(page));
                    // Every 10 pages and at the last one, the bar moves and events are processed
                    // so an İptal click is seen. Cancelling throws out of the callback and through
                    // prepare to the catch below.
                    if (progress && (pages.size() % 10 == 0 || int(pages.size()) == total)) {
                        progress->setValue(std::min(total, int(pages.size())));
                        QCoreApplication::processEvents();
                        if (progress->wasCanceled()) throw PreparationCancelled{};
                    }
                },
                total);
        } catch (const PreparationCancelled&) {
            // Swapping with an empty vector frees its capacity too, not just its elements, so
            // releaseFreedMemory has the blocks to hand back.
            std::vector<report::PreparedPage>().swap(pages);
            releaseFreedMemory();
            return;
        }
    }
    {
        // An inner scope, so the preview and the pages it owns are destroyed before the memory is
        // trimmed.
        ReportPreview preview(std::move(pages), parent);
        preview.setWarnings(report::designWarnings(report.design()));
        if (runHook()) {
            runHook()(preview);
        } else {
            preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
            preview.exec();
        }
    }
    releaseFreedMemory();
}

// Word-wrapped and selectable so the text can be copied; it stays hidden until
// ReportPreview::setWarnings gives it a text.
QLabel* newWarningsLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblUyarilar"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(QStringLiteral("QLabel { color: #8a1c1c; background: #fff4e5; padding: 4px; }"));
    label->hide();
    return label;
}

// Only on glibc; elsewhere this does nothing.
void releaseFreedMemory() {
#ifdef __GLIBC__
    // The pages of a long listing are many small blocks: hand them back to the system.
    malloc_trim(0);
#endif
}

// The cursor is restored before any message box. Exceptions other than the three caught here pass
// on to the caller.
bool runReportCommand(QWidget* parent, const std::function<report::Report&()>& command) {
    report::Report* r = nullptr;
    QString message;
    bool error = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        r = &command();
    } catch (const report::NothingToPrint& e) {
        message = e.message();
        error = false;
    } catch (const report::ReportError& e) {
        message = e.message();
    } catch (const db::DbError& e) {
        message = e.message();
    }
    QApplication::restoreOverrideCursor();
    // r stays null only when the command threw one of the caught exceptions.
    if (!r) {
        if (error)
            showError(parent, message);
        else
            showMessage(parent, message);
        return false;
    }
    // Errors raised while preparing the pages are shown as errors, and the function returns false.
    try {
        ReportPreview::showReport(parent, *r);
        return true;
    } catch (const report::ReportError& e) {
        showError(parent, e.message());
    } catch (const db::DbError& e) {
        showError(parent, e.message());
    }
    return false;
}

void ReportPreview::setPage(int page) {
    // Kept within the pages: with 5 pages, 7 becomes 4 and -1 becomes 0; with no pages the page is
    // 0. Nothing is redrawn when the page does not change.
    page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (page != m_page) {
        m_page = page;
        updatePage();
    }
}

void ReportPreview::setZoom(double zoom) {
    // Always redraws, so the zoom box is brought back in line even when the value is unchanged.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updatePage();
}

void ReportPreview::updatePage() {
    const report::PreparedPage* page = m_pages.empty() ? nullptr : &m_pages[size_t(m_page)];
    QRectF hit;
    // The find mark is shown only on the page of the hit, and only while its item index is still
    // valid.
    if (m_hitPage == m_page && page && m_hitItem >= 0 && m_hitItem < int(page->items.size()))
        hit = page->items[size_t(m_hitItem)].rect;
    m_view->setPage(page, m_zoom, hit);
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_page + 1);
    m_pageOf->setText(QStringLiteral("/ %1").arg(pageCount()));
    m_first->setEnabled(m_page > 0);
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    m_last->setEnabled(m_page + 1 < pageCount());
    // Rounded to a whole percent before matching the list data: 1.25 finds the "%125" item, while
    // 1.5625 gives 156, which is not in the list.
    const int z = qRound(m_zoom * 100);
    const int i = m_zoomBox->findData(z / 100.0);
    if (i >= 0)
        m_zoomBox->setCurrentIndex(i);
    else
        m_zoomBox->setEditText(QStringLiteral("%%1").arg(z));
    // Scrolls so the centre of the hit, in widget pixels plus the padding, is visible with margins
    // of 50 and 80.
    if (!hit.isNull()) {
        const double scale = m_zoom * logicalDpiX() / 96.0;
        m_scroll->ensureVisible(int(hit.center().x() * scale) + kPagePad,
                                int(hit.center().y() * scale) + kPagePad, 50, 80);
    }
}

bool ReportPreview::findNext(const QString& text) {
    if (text.isEmpty() || m_pages.empty()) return false;
    // A new text restarts on the current page at item 0 (m_hitItem -1 + 1); the same text
    // continues after the last hit.
    if (text != m_lastFind) {
        m_lastFind = text;
        m_hitPage = m_page;
        m_hitItem = -1;
    }
    // Turkish letter case: "kişi" finds "KİŞİ".
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    const QString wanted = tr.toLower(text);
    int page = m_hitPage < 0 ? m_page : m_hitPage;
    int item = m_hitItem + 1;
    // Up to pageCount + 1 pages are visited, so the starting page is searched again from item 0.
    // With 3 pages, a search starting on page 1 at item 5 covers page 1 from item 5, then pages 2
    // and 0, then page 1 from item 0.
    for (int visited = 0; visited <= pageCount(); ++visited) {
        const auto& items = m_pages[size_t(page)].items;
        for (; item < int(items.size()); ++item) {
            if (tr.toLower(items[size_t(item)].text).contains(wanted)) {
                m_hitPage = page;
                m_hitItem = item;
                // m_page is set directly, not through setPage, and updatePage then redraws the
                // page and marks the hit.
                m_page = page;
                updatePage();
                return true;
            }
        }
        page = (page + 1) % pageCount();
        item = 0;
    }
    // Not found: the mark is cleared, and the next search with the same text starts on the current
    // page at item 0.
    m_hitPage = -1;
    m_hitItem = -1;
    updatePage();
    return false;
}

std::pair<int, int> ReportPreview::printedRange(const QPrinter& printer) const {
    const int last = pageCount() - 1;
    switch (printer.printRange()) {
    case QPrinter::CurrentPage:
        return {m_page, m_page};
    case QPrinter::PageRange:
        // The dialog's pages are 1-based, and 0 means unset. With 10 pages, "3 to 20" gives {2,
        // 9}, and "from 3" with no end runs to the last page.
        if (printer.fromPage() > 0)
            return {std::clamp(printer.fromPage() - 1, 0, last),
                    std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, 0, last)};
        return {0, last};
    case QPrinter::AllPages:
    case QPrinter::Selection:
        break;
    }
    return {0, last};
}

void ReportPreview::printTo(QPrinter& printer) {
    QPainter painter;
    const auto [first, last] = printedRange(printer);
    for (size_t i = size_t(first); int(i) <= last && i < m_pages.size(); ++i) {
        // Each page sets its own paper size, with no margins, before painting begins or before
        // newPage, so that page comes out at its own size, drawn from the paper's corner.
        printer.setPageSize(QPageSize(m_pages[i].sizeMm, QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        printer.setFullPage(true);
        if (int(i) == first) {
            if (!painter.begin(&printer)) {
                showError(this, QStringLiteral("Yazıcı kullanılamıyor."));
                return;
            }
        } else {
            printer.newPage();
        }
        // Page units are 1/96 inch, so a 1200 DPI printer draws at a scale of 12.5.
        report::Report::renderPage(painter, m_pages[i], printer.resolution() / 96.0);
    }
    painter.end();
}

namespace {
// Qt's print dialog in Turkish, when the program has not loaded Qt's Turkish texts yet.
void ensureQtTurkish() {
    // Checked once per run. If "Print" already comes back translated, a translator is in place and
    // nothing is added; the new translator belongs to the application object.
    static bool done = false;
    if (done) return;
    done = true;
    if (QCoreApplication::translate("QPrintDialog", "Print") != QLatin1String("Print")) return;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (t->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(t);
    else
        delete t;
}
} // namespace

void ReportPreview::printReport() {
    ensureQtTurkish();
    // Starts on the system's default printer at high resolution; the two options offer printing
    // the current page and a page range in the dialog.
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Yazdır"));
    dialog.setMinMax(1, std::max(1, pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted) return;
    printTo(printer);
}

void ReportPreview::exportPdf() {
    // The file dialog opens in the user's Documents folder.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = chooseSaveFile(this, QStringLiteral("PDF Olarak Kaydet"), dir,
                                  QStringLiteral("PDF dosyaları (*.pdf)"));
    if (path.isEmpty()) return;
    // ".pdf" is added only when missing, in any letter case, so "rapor.PDF" stays as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    try {
        // The cursor is restored on both the normal path and the error path.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        report::Report::writePdf(path, m_pages);
        QApplication::restoreOverrideCursor();
    } catch (const report::ReportError& e) {
        QApplication::restoreOverrideCursor();
        showError(this, e.message());
        return;
    }
    showMessage(this, QStringLiteral("Rapor kaydedildi: %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace ktn::ui
