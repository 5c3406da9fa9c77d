/*
 * Turns a date or a date-time into text by a Delphi-style pattern. The pattern is scanned left to
 * right, and each run of one letter, in either case, is handled as one token. Quoted text is
 * copied without its quotes, and any other character is copied as it stands. An m run that follows
 * an h run gives minutes rather than the month.
 */
#include "PergelSysUtil.h"

namespace ktn::reg {
namespace {

// Indexed by dayOfWeek() - 1, since QDate numbers Monday as 1 and Sunday as 7.
const char16_t* const kShortDays[7] = {u"Pzt", u"Sal", u"Çar", u"Per", u"Cum", u"Cmt", u"Paz"};
const char16_t* const kLongDays[7] = {u"Pazartesi", u"Salı",      u"Çarşamba", u"Perşembe",
                                      u"Cuma",      u"Cumartesi", u"Pazar"};
// Indexed by month() - 1, with January as 1.
const char16_t* const kShortMonths[12] = {u"Oca", u"Şub", u"Mar", u"Nis", u"May", u"Haz",
                                          u"Tem", u"Ağu", u"Eyl", u"Eki", u"Kas", u"Ara"};
const char16_t* const kLongMonths[12] = {u"Ocak",   u"Şubat",   u"Mart",  u"Nisan", u"Mayıs", u"Haziran",
                                         u"Temmuz", u"Ağustos", u"Eylül", u"Ekim",  u"Kasım", u"Aralık"};

// Pads to at least two digits but never cuts: 5 gives "05" and 123 stays "123".
QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatDateTime(const QString& pattern, const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool afterHour = false; // an m that follows an hour means minutes
    const qsizetype n = pattern.size();
    // Length of the run of c that starts at i, compared in lower case, so "MMM" and "mmm" are the
    // same token.
    auto run = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < n && pattern[j].toLower() == c)
            ++j;
        return j - i;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar ch = pattern[i];
        const QChar lc = ch.toLower();
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(ch, i + 1);
            // An unclosed quote takes the rest of the pattern as literal text. i then goes past n
            // and the loop ends.
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const qsizetype len = run(i, lc);
        if (lc == QLatin1Char('d')) {
            // Four or more d letters all give the long day name.
            if (len == 1)
                out += QString::number(d.day());
            else if (len == 2)
                out += two(d.day());
            else if (len == 3)
                out += QString::fromUtf16(kShortDays[d.dayOfWeek() - 1]);
            else
                out += QString::fromUtf16(kLongDays[d.dayOfWeek() - 1]);
            afterHour = false;
        } else if (lc == QLatin1Char('m')) {
            // Only one or two m letters after an hour mean minutes, so "hh mmm" still gives the
            // short month name.
            if (afterHour && len <= 2)
                out += len == 1 ? QString::number(t.minute()) : two(t.minute());
            else if (len == 1)
                out += QString::number(d.month());
            else if (len == 2)
                out += two(d.month());
            else if (len == 3)
                out += QString::fromUtf16(kShortMonths[d.month() - 1]);
            else
                out += QString::fromUtf16(kLongMonths[d.month() - 1]);
            afterHour = false;
        } else if (lc == QLatin1Char('y')) {
            // One or two y letters give year % 100, so 2009 gives "09". Three or more give the
            // year padded to four digits.
            out +=
                len <= 2 ? two(d.year() % 100) : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
        } else if (lc == QLatin1Char('h')) {
            out += len == 1 ? QString::number(t.hour()) : two(t.hour());
            afterHour = true;
        } else if (lc == QLatin1Char('n')) {
            out += len == 1 ? QString::number(t.minute()) : two(t.minute());
            afterHour = false;
        } else if (lc == QLatin1Char('s')) {
            out += len == 1 ? QString::number(t.second()) : two(t.second());
            afterHour = false;
        } else if (lc == QLatin1Char('z')) {
            // z and zz give the milliseconds unpadded, and three or more z give three digits, so 7
            // ms becomes "007". z leaves afterHour unchanged.
            out += len < 3 ? QString::number(t.msec())
                           : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
        } else {
            // Other characters, such as ':' in "hh:mm", leave afterHour as it is, so the m after
            // them still means minutes.
            out += pattern.mid(i, len);
        }
        // Each branch consumes the whole run, so "dddddd" is one long day name, not two tokens.
        i += len;
    }
    return out;
}

QString FormatDateTime(const QString& pattern, const QDate& value) {
    // A bare date is formatted as midnight, so h, n and s give zero.
    return FormatDateTime(pattern, QDateTime(value, QTime(0, 0)));
}

} // namespace ktn::reg
