/*
 * Counts yesil_kart records per calendar month for five series over an inclusive date range and
 * renders the result as CSV or as an aligned text table. checkMonthlyRange rejects bad ranges
 * before any query runs. monthlyStatistics first makes one slot per month of the range, then runs
 * one grouped query per series and places each returned row in its slot by month index. totals and
 * largest summarize the filled slots, and monthlyCsv and monthlyText only read them.
 */
#include "MonthlyStatistics.h"

#include "StatisticsCounts.h"
#include "db/DbConnection.h"
#include "db/DbField.h"
#include "db/DbQuery.h"

#include <QLocale>

#include <algorithm>

namespace ktn::reports {

namespace {

// VefatEden breaks out of the switch to the final return, so every path yields a definition.
const StatisticsCount& definition(MonthlySeries series) {
    switch (series) {
    case MonthlySeries::Basvuran:
        return kBasvuranSayisi;
    case MonthlySeries::Verilen:
        return kVerilen;
    case MonthlySeries::Reddedilen:
        return kRedEdilen;
    case MonthlySeries::IptalEdilen:
        return kIptalEdilen;
    case MonthlySeries::VefatEden:
        break;
    }
    return kVefatEden;
}

// Gives a single running month number, so subtracting two of them counts months across year ends:
// March 2024 gives 24290 and January 2025 gives 24300, ten months apart.
int monthIndex(int year, int month) {
    return year * 12 + (month - 1);
}

} // namespace

QString monthlySeriesCaption(int series) {
    static const QStringList captions = {QStringLiteral("Başvuran"), QStringLiteral("Verilen"),
                                         QStringLiteral("Reddedilen"), QStringLiteral("İptal Edilen"),
                                         QStringLiteral("Vefat Eden")};
    // An index outside the five captions yields an empty string rather than failing.
    return captions.value(series);
}

QString monthLabel(int year, int month) {
    static const QStringList names = {QStringLiteral("Oca"), QStringLiteral("Şub"), QStringLiteral("Mar"),
                                      QStringLiteral("Nis"), QStringLiteral("May"), QStringLiteral("Haz"),
                                      QStringLiteral("Tem"), QStringLiteral("Ağu"), QStringLiteral("Eyl"),
                                      QStringLiteral("Eki"), QStringLiteral("Kas"), QStringLiteral("Ara")};
    // A month outside 1..12 gets an empty name, so only " 2024" is returned.
    return names.value(month - 1) + QLatin1Char(' ') + QString::number(year);
}

QString MonthCounts::key() const {
    // Year and month are zero-padded, so year 2024 and month 3 give "2024-03".
    return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

MonthlyFigures MonthlyStatistics::totals() const {
    MonthlyFigures t{};
    for (const MonthCounts& m : months)
        for (int i = 0; i < kMonthlySeriesCount; ++i)
            t[size_t(i)] += m.counts[size_t(i)];
    return t;
}

qint64 MonthlyStatistics::largest() const {
    qint64 most = 0;
    for (const MonthCounts& m : months)
        most = std::max(most, *std::max_element(m.counts.begin(), m.counts.end()));
    return most;
}

void checkMonthlyRange(const QDate& from, const QDate& to) {
    if (!from.isValid() || !to.isValid()) throw MonthlyRangeError{kInvalidDate};
    if (to < from) throw MonthlyRangeError{kEndBeforeStart};
    // The count is inclusive of both ends, so January to December of one year is 12 months, which
    // is compared with kMaxMonths.
    if (monthIndex(to.year(), to.month()) - monthIndex(from.year(), from.month()) + 1 > kMaxMonths)
        throw MonthlyRangeError{kRangeTooLong};
}

QString monthlyStatisticsSql(MonthlySeries series, const QDate& from, const QDate& to) {
    const StatisticsCount& c = definition(series);
    const QString column = c.column.toString();
    // extract(year_month …) yields a yyyymm integer per row, and "order by null" lets MySQL skip
    // sorting the groups. Row order does not matter because each row is placed by its month index.
    return QStringLiteral("select extract(year_month from %1), count(*) from yesil_kart where ").arg(column) +
           statisticsCondition(c, from, to) + QStringLiteral(" group by 1 order by null");
}

MonthlyStatistics monthlyStatistics(db::DbConnection& connection, const QDate& from, const QDate& to) {
    checkMonthlyRange(from, to);
    MonthlyStatistics stats;
    stats.from = from;
    stats.to = to;
    const int first = monthIndex(from.year(), from.month());
    const int count = monthIndex(to.year(), to.month()) - first + 1;
    // Every month of the range gets a slot up front, so a month with no matching rows keeps its
    // default counts.
    stats.months.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        // This reverses monthIndex: 24290 / 12 = 2024, and 24290 % 12 + 1 = 3.
        stats.months[size_t(i)].year = (first + i) / 12;
        stats.months[size_t(i)].month = (first + i) % 12 + 1;
    }
    db::DbQuery q(QStringLiteral("MonthlyStatistics"), &connection);
    // The same query object is reused for each series in enum order, and it is closed before the
    // next SQL is set.
    for (int s = 0; s < kMonthlySeriesCount; ++s) {
        q.setSql(monthlyStatisticsSql(MonthlySeries(s), from, to));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const qint64 yearMonth = q.field(0)->asInteger(); // 202403
            // For example, 202403 splits into year 2024 and month 3, and its offset from the first
            // month selects the slot.
            const int i = monthIndex(int(yearMonth / 100), int(yearMonth % 100)) - first;
            if (i < 0 || i >= count) continue; // the range's condition keeps every row inside
            stats.months[size_t(i)].counts[size_t(s)] = q.field(1)->asInteger();
        }
        q.close();
    }
    return stats;
}

QString monthlyCsv(const MonthlyStatistics& stats) {
    QString out = kMonthlyCsvHeader + QLatin1Char('\n');
    for (const MonthCounts& m : stats.months) {
        out += m.key();
        for (qint64 n : m.counts)
            out += QLatin1Char(';') + QString::number(n);
        out += QLatin1Char('\n');
    }
    return out;
}

QString monthlyText(const MonthlyStatistics& stats) {
    // Turkish grouping separates thousands with a dot, so 1234 is shown as "1.234".
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);
    QStringList header = {QStringLiteral("Ay")};
    for (int i = 0; i < kMonthlySeriesCount; ++i)
        header << monthlySeriesCaption(i);
    std::vector<QStringList> rows;
    for (const MonthCounts& m : stats.months) {
        QStringList row = {monthLabel(m.year, m.month)};
        for (qint64 n : m.counts)
            row << tr.toString(n);
        rows.push_back(row);
    }
    QStringList total = {QStringLiteral("Toplam")};
    for (qint64 n : stats.totals())
        total << tr.toString(n);
    // A column's width is the widest of its header, its total and every row's cell.
    std::vector<qsizetype> width(size_t(header.size()));
    for (int c = 0; c < header.size(); ++c) {
        width[size_t(c)] = std::max(header[c].size(), total[c].size());
        for (const QStringList& r : rows)
            width[size_t(c)] = std::max(width[size_t(c)], r[c].size());
    }
    auto line = [&](const QStringList& cells) {
        // The month column is left-justified and each count is right-justified, with two spaces
        // before each count.
        QString s = cells[0].leftJustified(width[0]);
        for (int c = 1; c < cells.size(); ++c)
            s += QStringLiteral("  ") + cells[c].rightJustified(width[size_t(c)]);
        return s + QLatin1Char('\n');
    };
    // The dashed rule matches each column's width with the same two-space gaps, and it is drawn
    // under the header and again above the total.
    QString rule;
    for (size_t c = 0; c < width.size(); ++c)
        rule +=
            QString(width[c], QLatin1Char('-')) + (c + 1 < width.size() ? QStringLiteral("  ") : QString());
    QString out = line(header) + rule + QLatin1Char('\n');
    for (const QStringList& r : rows)
        out += line(r);
    out += rule + QLatin1Char('\n') + line(total);
    return out;
}

} // namespace ktn::reports
