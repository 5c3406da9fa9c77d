/*
 * Shows the monthly statistics in a window of their own. open() reads them once, and after that
 * the window builds its chart and table from the stored MonthlyStatistics without going back to
 * the database. makeChart builds a fresh chart each time one is needed, for the screen, the PNG
 * and the PDF, so all three draw the same bars, axes and labels. renderChart lays that chart out
 * at a given size in an off-screen scene and paints it onto any painter. Both saves write through
 * fileio::WholeFile and commit only after every earlier step has succeeded.
 */
#include "MonthlyStatisticsWindow.h"

#include "data/DataModule.h"
#include "db/DbError.h"
#include "fileio/WholeFile.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace ktn;
using reports::kMonthlySeriesCount;

namespace {

const QLocale& turkish() {
    // One static Turkish locale serves both the number formatting and the range text, so figures
    // use a dot for thousands, e.g. 1200 is written "1.200".
    static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    return tr;
}

// The series' colours: applications blue, grants green, refusals orange, cancellations grey,
// deaths dark red.
const QColor kColours[kMonthlySeriesCount] = {QColor(0x2f, 0x6f, 0xb5), QColor(0x3a, 0x9a, 0x4a),
                                              QColor(0xe0, 0x8a, 0x1e), QColor(0x8c, 0x8c, 0x8c),
                                              QColor(0x8e, 0x24, 0x2a)};

// Up to this many months each bar group has its month's name under it; beyond, the axis names
// the years.
constexpr int kMonthLabelsUpTo = 24;

// A step of 1, 2 or 5 times a power of ten, so that about five steps reach the top.
qint64 niceStep(qint64 top) {
    // Worked example: top 1200 gives raw 240 and power 100. Then 100 and 200 fall short and 500 is
    // taken. For top 3, raw is clamped to 1, power is 1, and the step is 1.
    const double raw = std::max(1.0, double(top) / 5.0);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * power >= raw) return std::max<qint64>(1, qint64(f * power));
    return qint64(10 * power);
}

QString number(qint64 n) {
    // Used for the table, the PDF and the chart's scale alike, so all three show the same figures.
    return turkish().toString(n);
}

} // namespace

MonthlyStatisticsWindow* MonthlyStatisticsWindow::open(QWidget* parent, TDataModule1& dm, const QDate& from,
                                                       const QDate& to) {
    reports::MonthlyStatistics stats;
    QString error;
    // The wait cursor covers only the read. It is restored before any message box, so the message
    // appears with the normal cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        stats = reports::monthlyStatistics(dm.ZConnection1, from, to);
    } catch (const reports::MonthlyRangeError& e) {
        // A range error's message is already written for the user and is shown as it stands.
        // Database errors get a heading line added in front.
        error = e.message;
    } catch (const db::DbError& e) {
        error = QStringLiteral("Aylık istatistik okunamadı.\n") + e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        ui::showError(parent, error);
        // On any error no window is made, and the caller gets nullptr.
        return nullptr;
    }
    auto* w = new MonthlyStatisticsWindow(std::move(stats), parent);
    // The window deletes itself when closed. Callers must not keep the returned pointer past that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

MonthlyStatisticsWindow::MonthlyStatisticsWindow(reports::MonthlyStatistics stats, QWidget* parent)
    : QWidget(parent, Qt::Window), m_stats(std::move(stats)) {
    setObjectName(QStringLiteral("frmAylikIstatistik"));
    setWindowTitle(QStringLiteral("Aylık İstatistik"));

    m_view = new QChartView(makeChart(), this);
    m_view->setObjectName(QStringLiteral("grafik"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumHeight(300);

    const int rows = int(m_stats.months.size());
    // One row per month plus a totals row. One column for the month plus one per series.
    m_table = new QTableWidget(rows + 1, kMonthlySeriesCount + 1, this);
    m_table->setObjectName(QStringLiteral("tablo"));
    QStringList header = {QStringLiteral("Ay")};
    for (int s = 0; s < kMonthlySeriesCount; ++s)
        header << reports::monthlySeriesCaption(s);
    m_table->setHorizontalHeaderLabels(header);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto put = [&](int row, int col, const QString& text, bool bold) {
        auto* item = new QTableWidgetItem(text);
        // The month column is aligned left and the figures right, so numbers of different lengths
        // line up by their last digit.
        item->setTextAlignment(Qt::AlignVCenter | (col == 0 ? Qt::AlignLeft : Qt::AlignRight));
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        m_table->setItem(row, col, item);
    };
    for (int r = 0; r < rows; ++r) {
        const reports::MonthCounts& m = m_stats.months[size_t(r)];
        put(r, 0, reports::monthLabel(m.year, m.month), false);
        for (int s = 0; s < kMonthlySeriesCount; ++s)
            put(r, s + 1, number(m.counts[size_t(s)]), false);
    }
    // The totals row goes in the last row, after every month, in bold.
    put(rows, 0, QStringLiteral("Toplam"), true);
    // The totals are computed by MonthlyStatistics itself, not summed from the table's texts.
    const reports::MonthlyFigures totals = m_stats.totals();
    for (int s = 0; s < kMonthlySeriesCount; ++s)
        put(rows, s + 1, number(totals[size_t(s)]), true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->resizeRowsToContents();

    m_saveImage = new QPushButton(QStringLiteral("Resim Olarak Kaydet"), this);
    m_saveImage->setObjectName(QStringLiteral("btnResimKaydet"));
    m_savePdf = new QPushButton(QStringLiteral("PDF Olarak Kaydet"), this);
    m_savePdf->setObjectName(QStringLiteral("btnPdfKaydet"));
    auto* close = new QPushButton(QStringLiteral("Kapat"), this);
    close->setObjectName(QStringLiteral("btnKapat"));
    connect(m_saveImage, &QPushButton::clicked, this, [this] { saveImageClick(); });
    connect(m_savePdf, &QPushButton::clicked, this, [this] { savePdfClick(); });
    // this->close is written out because the local variable named close hides the member.
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });

    // The range text here matches the one in the chart title and the PDF, since all three come
    // from rangeText().
    auto* title = new QLabel(QStringLiteral("<b>Aylık İstatistik</b>  ") + rangeText(), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_saveImage);
    buttons->addWidget(m_savePdf);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_view, 3);
    layout->addWidget(m_table, 2);
    layout->addLayout(buttons);
    // Escape closes it, as it closes a dialog.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    // This is only the starting size; the chart takes three parts of the height and the table two.
    resize(1100, 640);
}

QString MonthlyStatisticsWindow::rangeText() const {
    const QString f = QStringLiteral("dd.MM.yyyy");
    // For example, 5 March 2024 to 31 December 2024 reads "05.03.2024 – 31.12.2024".
    return turkish().toString(m_stats.from, f) + QStringLiteral(" – ") + turkish().toString(m_stats.to, f);
}

QChart* MonthlyStatisticsWindow::makeChart() const {
    // The caller owns the new chart: the chart view takes it on screen, and the scene takes it
    // when printing.
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    chart->setTitle(QStringLiteral("Aylık İstatistik (%1)").arg(rangeText()));
    chart->legend()->setAlignment(Qt::AlignBottom);

    const int n = int(m_stats.months.size());
    auto* series = new QBarSeries;
    // Each series gets one bar set, holding one value per month in the order of months, so bar i
    // of every set belongs to month i.
    for (int s = 0; s < kMonthlySeriesCount; ++s) {
        auto* set = new QBarSet(reports::monthlySeriesCaption(s));
        set->setColor(kColours[s]);
        set->setBorderColor(kColours[s].darker(120));
        for (const reports::MonthCounts& m : m_stats.months)
            set->append(qreal(m.counts[size_t(s)]));
        series->append(set);
    }
    chart->addSeries(series);

    // Up to 24 months, each bar group is labelled by its own month name.
    if (n <= kMonthLabelsUpTo) {
        auto* x = new QBarCategoryAxis;
        QStringList labels;
        for (const reports::MonthCounts& m : m_stats.months)
            labels << reports::monthLabel(m.year, m.month);
        x->append(labels);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
    } else {
        // A label per year (per few years over a long range), centred under its months.
        auto* x = new QCategoryAxis;
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
        const int firstYear = m_stats.months.front().year, lastYear = m_stats.months.back().year;
        const int years = lastYear - firstYear + 1;
        // The number of years per label grows with the range: up to 15 years gives one per year,
        // up to 40 gives 5, up to 100 gives 10, and beyond that 25.
        const int per = years <= 15 ? 1 : years <= 40 ? 5 : years <= 100 ? 10 : 25;
        x->setStartValue(-0.5);
        for (int i = 0; i < n; ++i) {
            const reports::MonthCounts& m = m_stats.months[size_t(i)];
            // A block ends at the last month, or at a December that closes a block counted from
            // the first year. Example: months from November 2020 to February 2023 (28 months, one
            // year per label) end blocks at i=1, 13, 25 and 27, labelled 2020, 2021, 2022 and
            // 2023.
            const bool blockEnd = i + 1 == n || (m.month == 12 && (m.year - firstYear + 1) % per == 0);
            if (!blockEnd) continue;
            // With 5 years per label and a first year of 2000, December 2004 closes a block
            // labelled "2000–2004". The final, shorter block is labelled from its start year up to
            // its own year.
            const int blockStart = firstYear + (m.year - firstYear) / per * per;
            x->append(per == 1 ? QString::number(m.year)
                               : QStringLiteral("%1–%2").arg(blockStart).arg(m.year),
                      i + 0.5);
        }
        x->setRange(-0.5, n - 0.5);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
    }

    // The scale in whole numbers, written the Turkish way ("1.200"), from 0 to a step above the
    // highest bar.
    auto* y = new QCategoryAxis;
    // Example: a largest figure of 1200 gives a step of 500 and a top of (1200/500+1)×500 = 1500,
    // with labels at 0, 500, 1000 and 1500. When every figure is 0 it is treated as 1, which gives
    // a step of 1 and a top of 2.
    const qint64 step = niceStep(std::max<qint64>(1, m_stats.largest()));
    // The top is always at least one step above the largest bar, even when the largest is an exact
    // multiple: 1000 with step 500 gives 1500.
    const qint64 top = (std::max<qint64>(1, m_stats.largest()) / step + 1) * step;
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->setStartValue(0);
    for (qint64 v = 0; v <= top; v += step)
        y->append(number(v), double(v));
    y->setRange(0, double(top));
    y->setTitleText(QStringLiteral("Kişi"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    return chart;
}

void MonthlyStatisticsWindow::renderChart(QPainter& painter, const QRectF& target, const QSize& layoutSize,
                                          double fontPt) const {
    // The scene owns the chart once it is added and deletes it when this method returns, so each
    // render uses a chart of its own.
    QGraphicsScene scene;
    QChart* chart = makeChart();
    // A fontPt of 0, as the image save uses, keeps makeChart's own fonts and single-line month
    // labels.
    if (fontPt > 0) {
        QFont text = chart->titleFont();
        text.setBold(false);
        text.setPointSizeF(fontPt);
        QFont title = text;
        title.setBold(true);
        title.setPointSizeF(fontPt + 2);
        chart->setTitleFont(title);
        chart->legend()->setFont(text);
        for (QAbstractAxis* axis : chart->axes()) {
            axis->setLabelsFont(text);
            axis->setTitleFont(text);
            // The year under the month's name, so that narrow bars keep whole labels.
            if (auto* months = qobject_cast<QBarCategoryAxis*>(axis)) {
                QStringList twoLines = months->categories();
                for (QString& label : twoLines)
                    label.replace(QLatin1Char(' '), QLatin1String("<br>"));
                months->setCategories(twoLines);
            }
        }
    }
    scene.addItem(chart);
    // The chart is laid out in layoutSize units. render then scales that whole area onto target,
    // which is how the PDF fits a page-width layout into its rectangle.
    chart->setGeometry(QRectF(QPointF(0, 0), layoutSize));
    chart->layout()->activate();
    // The axes and the bars' figures are laid out on posted events: deliver them before drawing.
    QCoreApplication::sendPostedEvents();
    scene.render(&painter, target, QRectF(QPointF(0, 0), layoutSize));
}

bool MonthlyStatisticsWindow::saveImage(const QString& path) const {
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780); // 96 dpi, as the chart's fonts are laid out
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The painter is closed by the end of this block, so the image is complete before it is
        // encoded.
        renderChart(p, QRectF(QPointF(0, 0), kImageSize), kImageSize);
    }
    // Encoded in memory first: Qt's PNG writer loses a copy of the image when the device fails
    // under it (a full disk), and the file's own write says what went wrong the same.
    QByteArray png;
    {
        QBuffer buffer(&png);
        // An encoding failure returns false before the file is touched.
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    }
    // Written beside its name and renamed when whole: a failure leaves the picture that was there.
    fileio::WholeFile out(path);
    // The result is false if the file cannot be opened, if fewer bytes are written than the PNG
    // holds, or if the commit fails.
    return out.open() && out.device().write(png) == png.size() && out.commit();
}

bool MonthlyStatisticsWindow::savePdf(const QString& path) const {
    // Written beside its name and renamed when whole (QPdfWriter does not report a full disk; the
    // file's own state and size do).
    fileio::WholeFile out(path);
    // If the file cannot be opened, nothing is drawn.
    if (!out.open()) return false;
    QPdfWriter pdf(&out.device());
    pdf.setTitle(QStringLiteral("Aylık İstatistik"));
    pdf.setCreator(QCoreApplication::applicationName());
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    pdf.setResolution(96); // the chart is laid out in the screen's units
    QPainter p;
    if (!p.begin(&pdf)) return false;
    // The paint rectangle is moved to the origin, so every drawing coordinate below starts at the
    // top-left corner inside the margins, in 96-dpi pixels.
    const QRectF page =
        QRectF(pdf.pageLayout()
                   .paintRectPixels(pdf.resolution())
                   .translated(-pdf.pageLayout().paintRectPixels(pdf.resolution()).topLeft()));

    QFont titleFont = p.font();
    titleFont.setPointSizeF(13);
    titleFont.setBold(true);
    QFont body = p.font();
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);

    double y = 0;
    p.setFont(titleFont);
    const double titleH = QFontMetricsF(titleFont).height();
    p.drawText(QRectF(0, y, page.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Aylık İstatistik"));
    p.setFont(body);
    // The range is drawn in the same band as the title, aligned right, in the body font.
    p.drawText(QRectF(0, y, page.width(), titleH), Qt::AlignRight | Qt::AlignVCenter, rangeText());
    y += titleH + 8;

    // The chart, laid out at the page's width so that its texts keep their size on paper.
    const QSize layout(qRound(page.width()), qRound(page.width() * 0.62));
    const double chartH = layout.height();
    renderChart(p, QRectF(0, y, page.width(), chartH), layout, 8.5);
    y += chartH + 12;

    // The table: the month, then the five figures; the header again on each further page.
    const double rowH = QFontMetricsF(body).height() + 6;
    // The month takes 22 percent of the width, and the five figures share the rest equally.
    const double monthW = page.width() * 0.22;
    const double figW = (page.width() - monthW) / kMonthlySeriesCount;
    // Each call draws one row at y, moves y down by a row, and draws a grey rule under it. The pen
    // is reset to black for the next texts.
    auto row = [&](const QStringList& cells, const QFont& font, bool shaded) {
        if (shaded) p.fillRect(QRectF(0, y, page.width(), rowH), QColor(0xee, 0xee, 0xee));
        p.setFont(font);
        p.drawText(QRectF(4, y, monthW - 8, rowH), Qt::AlignLeft | Qt::AlignVCenter, cells[0]);
        for (int c = 1; c < cells.size(); ++c)
            p.drawText(QRectF(monthW + (c - 1) * figW, y, figW - 6, rowH), Qt::AlignRight | Qt::AlignVCenter,
                       cells[c]);
        y += rowH;
        p.setPen(QColor(0xbb, 0xbb, 0xbb));
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
        p.setPen(Qt::black);
    };
    QStringList header = {QStringLiteral("Ay")};
    for (int s = 0; s < kMonthlySeriesCount; ++s)
        header << reports::monthlySeriesCaption(s);
    row(header, bold, true);
    auto cells = [](const QString& first, const reports::MonthlyFigures& f) {
        QStringList c = {first};
        for (qint64 n : f)
            c << number(n);
        return c;
    };
    for (const reports::MonthCounts& m : m_stats.months) {
        // A row that would pass the page's bottom starts a new page instead, and the header is
        // drawn again at its top.
        if (y + rowH > page.height()) {
            pdf.newPage();
            y = 0;
            row(header, bold, true);
        }
        row(cells(reports::monthLabel(m.year, m.month), m.counts), body, false);
    }
    // The same check runs before the totals row, so the totals never run off the page.
    if (y + rowH > page.height()) {
        pdf.newPage();
        y = 0;
        row(header, bold, true);
    }
    row(cells(QStringLiteral("Toplam"), m_stats.totals()), bold, true);
    // The file is committed only if the painter ends without error. A failed end skips the commit.
    return p.end() && out.commit();
}

void MonthlyStatisticsWindow::saveImageClick() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // For a range from 2024-03-05 to 2024-12-31 the suggested name is
    // Aylik_Istatistik_2024-03_2024-12.png, placed in the documents folder.
    const QString name = QStringLiteral("Aylik_Istatistik_%1_%2.png")
                             .arg(m_stats.from.toString(QStringLiteral("yyyy-MM")),
                                  m_stats.to.toString(QStringLiteral("yyyy-MM")));
    QString path = ui::chooseSaveFile(this, QStringLiteral("Resim Olarak Kaydet"), QDir(dir).filePath(name),
                                      QStringLiteral("PNG resmi (*.png)"));
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty()) return;
    // A name typed without a suffix gets ".png" added. A name typed with a different suffix keeps
    // it.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    if (!saveImage(path))
        ui::showError(this, QStringLiteral("Resim kaydedilemedi:\n%1").arg(QDir::toNativeSeparators(path)));
}

void MonthlyStatisticsWindow::savePdfClick() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = QStringLiteral("Aylik_Istatistik_%1_%2.pdf")
                             .arg(m_stats.from.toString(QStringLiteral("yyyy-MM")),
                                  m_stats.to.toString(QStringLiteral("yyyy-MM")));
    QString path = ui::chooseSaveFile(this, QStringLiteral("PDF Olarak Kaydet"), QDir(dir).filePath(name),
                                      QStringLiteral("PDF belgesi (*.pdf)"));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    // The wait cursor covers the whole PDF write and is restored before any error message is
    // shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = savePdf(path);
    QApplication::restoreOverrideCursor();
    if (!ok)
        ui::showError(this, QStringLiteral("PDF kaydedilemedi:\n%1").arg(QDir::toNativeSeparators(path)));
}
