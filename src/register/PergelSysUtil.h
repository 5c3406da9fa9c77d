#pragma once
// Date and time to text with the pattern letters the program has always used (Delphi style):
//   d dd ddd dddd   day, two-digit day, short and long Turkish day name
//   m mm mmm mmmm   month, two-digit month, short and long Turkish month name
//                   (m right after h or hh means minutes)
//   yy yyyy         two- and four-digit year
//   h hh n nn s ss  hour, minutes, seconds; z zzz milliseconds
//   "..." '...'     literal text;  any other character stands for itself
// The register formats dates for SQL with "yyyy-mm-dd": FormatDateTime("yyyy-mm-dd", 5 March
// 2009) is "2009-03-05".
#include <QDateTime>
#include <QString>

namespace ktn::reg {

QString FormatDateTime(const QString& pattern, const QDateTime& value);
QString FormatDateTime(const QString& pattern, const QDate& value);

} // namespace ktn::reg
