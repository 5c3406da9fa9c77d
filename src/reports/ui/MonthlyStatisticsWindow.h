#pragma once
// "Aylık İstatistik": the statistics form's counts month by month between the two dates of the
// register window's " Form Sorgulama" group, as grouped bars (applications, grants, refusals,
// cancellations, deaths) with the figures in a table under the chart; saves the chart as a PNG
// picture and the chart with the table as a PDF.
#include "reports/MonthlyStatistics.h"

#include <QWidget>

class QChart;
class QChartView;
class QPainter;
class QPushButton;
class QTableWidget;
class TDataModule1;

class MonthlyStatisticsWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the statistics and opens the window (a window of its own, deleted when closed).
    // A wrong range or a database error is shown to the user and opens nothing (nullptr).
    static MonthlyStatisticsWindow* open(QWidget* parent, TDataModule1& dm, const QDate& from,
                                         const QDate& to);

    MonthlyStatisticsWindow(ktn::reports::MonthlyStatistics stats, QWidget* parent = nullptr);

    const ktn::reports::MonthlyStatistics& statistics() const { return m_stats; }
    QChartView* chartView() const { return m_view; }
    QTableWidget* table() const { return m_table; }

    // "Resim Olarak Kaydet", "PDF Olarak Kaydet": ask for the file, then write it.
    void saveImageClick();
    void savePdfClick();
    // Write the files without asking; false when the file could not be written.
    bool saveImage(const QString& path) const;
    bool savePdf(const QString& path) const;

    // The picture's size in pixels.
    static constexpr QSize kImageSize{1400, 800};

private:
    // A chart of the statistics; the window shows one and each saved file draws a fresh one.
    QChart* makeChart() const;
    // Draws a fresh chart, laid out for the size, into the painter's rectangle.
    // fontPt, when given, is the size of the chart's texts (the title a little larger) as they
    // are to come out on the target.
    void renderChart(QPainter& painter, const QRectF& target, const QSize& layoutSize,
                     double fontPt = 0) const;
    QString rangeText() const;

    ktn::reports::MonthlyStatistics m_stats;
    QChartView* m_view = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_saveImage = nullptr;
    QPushButton* m_savePdf = nullptr;
};
