/*
 * Sorts a cell's number format into number, date, date-time or time. It works either from a format
 * code's text or from a built-in format number; the .xlsx reader uses the code for formats its
 * styles define and the number for the rest.
 */
#include "NumberFormat.h"

namespace ktn::sheet {

// Builds a lower-case copy of the first section's format letters, then looks for d or y (date) and
// h or s (time). An m alone decides nothing, so "mm:ss" is a time and "mm" a number.
NumberKind kindOfFormatCode(const QString& code) {
    QString plain;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        // Bracketed parts count only as elapsed hours, minutes or seconds: "[h]:mm" becomes
        // "h:mm", a time, while colours and other tags add nothing. An unclosed bracket ends the
        // scan.
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inside == u"h" || inside == u"hh" || inside == u"m" || inside == u"mm" || inside == u"s" ||
                inside == u"ss")
                plain += u'h';
            if (end < 0) break;
            i = end;
            continue;
        }
        if (c == u';') break; // the first section decides
        plain += c.toLower();
    }
    plain.remove(QLatin1String("general"));
    const bool date = plain.contains(u'd') || plain.contains(u'y');
    const bool time = plain.contains(u'h') || plain.contains(u's');
    if (date) return time ? NumberKind::DateTime : NumberKind::Date;
    return time ? NumberKind::Time : NumberKind::Number;
}

// Only these ranges of ids give dates or times; every other id is a number.
NumberKind kindOfBuiltinFormat(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return NumberKind::Date;
    if (id == 22) return NumberKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) return NumberKind::Time;
    return NumberKind::Number;
}

} // namespace ktn::sheet
