#pragma once
// The statistics form's counts month by month: applications, grants, refusals, cancellations and
// deaths for every month between two dates, with the form's own definitions (StatisticsCounts.h),
// so that the months of a range add up to the form's counts for that range. Each count is one
// statement grouped by month; months without rows are there with zeros.
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace ktn::db {
class DbConnection;
}

namespace ktn::reports {

// The five series, in the order of the chart, the table and the CSV columns.
enum class MonthlySeries { Basvuran, Verilen, Reddedilen, IptalEdilen, VefatEden };
inline constexpr int kMonthlySeriesCount = 5;
using MonthlyFigures = std::array<qint64, kMonthlySeriesCount>;

// The series' captions, shortened from the statistics form's ("Başvuran Sayısı" ...).
QString monthlySeriesCaption(int series);
// "Oca 2024": the month as the chart and the table label it.
QString monthLabel(int year, int month);

struct MonthCounts {
    int year = 0;
    int month = 0; // 1..12
    MonthlyFigures counts{};
    QString key() const; // "2024-03"
};

struct MonthlyStatistics {
    QDate from;
    QDate to;
    std::vector<MonthCounts> months; // every month from `from` to `to`, oldest first
    MonthlyFigures totals() const;
    qint64 largest() const; // the largest single figure (the chart's scale)
};

// A range the monthly statistics refuse; the message is for the user.
struct MonthlyRangeError {
    QString message;
};
inline const QString kInvalidDate = QStringLiteral("Tarih geçersiz.");
inline const QString kEndBeforeStart = QStringLiteral("Bitiş tarihi başlangıç tarihinden önce olamaz.");
// Far more months than a chart or a table can show (a year typed wrong, e.g. 9999).
inline constexpr int kMaxMonths = 2400;
inline const QString kRangeTooLong =
    QStringLiteral("Aylık istatistik en çok 200 yıllık bir tarih aralığı için hazırlanabilir.");
// Throws MonthlyRangeError for an invalid date, an end before the start or too long a range.
void checkMonthlyRange(const QDate& from, const QDate& to);

// The statement of one series: the month (202403) and its count, one row per month that has rows.
QString monthlyStatisticsSql(MonthlySeries series, const QDate& from, const QDate& to);

// Runs the five statements. Throws MonthlyRangeError, or db::DbError from the database.
MonthlyStatistics monthlyStatistics(db::DbConnection& connection, const QDate& from, const QDate& to);

// "ay;basvuran;verilen;reddedilen;iptal;vefat", then one line per month ("2024-03;12;4;1;0;2").
inline const QString kMonthlyCsvHeader = QStringLiteral("ay;basvuran;verilen;reddedilen;iptal;vefat");
QString monthlyCsv(const MonthlyStatistics& stats);
// A table to read: a line per month with its label, the totals last; Turkish number format.
QString monthlyText(const MonthlyStatistics& stats);

} // namespace ktn::reports
