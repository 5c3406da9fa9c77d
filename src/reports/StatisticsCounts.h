#pragma once
// The counts of the statistics form, each as the date column it is taken by and the condition
// the rows must meet besides the date. The form's statement and the monthly statistics are both
// built from these, so that a month's figures always add up to the form's.
#include <QDate>
#include <QString>
#include <QStringView>

namespace ktn::reports {

struct StatisticsCount {
    QStringView column;    // the date that falls between the two dates
    QStringView condition; // as it stands in the statement, after the date range
};

inline constexpr StatisticsCount kBasvuranSayisi{u"ysTarih", u""};
inline constexpr StatisticsCount kVerilen{u"ysVerilisTarihi",
                                          u" and ysKarar =\"VERİLEN\"  and ysIptalNedeni =\"\""};
inline constexpr StatisticsCount kTeslimAlan{
    u"ysVerilisTarihi", u" and ysVerilmeDurumu=\"TESLİM ALAN\"  and ysIptalNedeni =\"\""};
inline constexpr StatisticsCount kTeslimAlmayan{
    u"ystarih", u" and ysVerilmeDurumu=\"TESLİM ALMAYAN\"  and ysIptalNedeni =\"\""};
inline constexpr StatisticsCount kRedEdilen{u"ysTarih", u" and ysKarar =\"RED\"  and ysIptalNedeni =\"\" "};
inline constexpr StatisticsCount kIptalEdilen{u"ysIptalTarihi", u" and ysIptalNedeni <>\"\" "};
inline constexpr StatisticsCount kVefatEden{u"ysIptalTarihi", u" and ysIptalNedeni =\"VEFAT\" "};

// The rows of yesil_kart a count takes between the two dates (both included): the text after
// "where", e.g. `ysTarih between "2009-03-05" and "2009-12-31" and ysKarar ="RED" ...`.
QString statisticsCondition(const StatisticsCount& count, const QDate& d1, const QDate& d2);

} // namespace ktn::reports
