#pragma once
// Conversions between QString and the two Turkish single-byte character sets the system meets:
// ISO 8859-9 (latin5, the database wire) and Windows-1254 (the settings file). They agree on
// 0x00-0x7F and 0xA0-0xFF; Windows-1254 also has printable characters in 0x80-0x9F.
// A character that the set cannot hold is written as '?', as the database server does.
#include <QByteArray>
#include <QString>

namespace ktn::codec {

// latin5 (ISO 8859-9)
QByteArray toLatin5(QStringView text);
QString fromLatin5(const char* data, qsizetype size);
inline QString fromLatin5(const QByteArray& bytes) {
    return fromLatin5(bytes.constData(), bytes.size());
}
// true when every character of text has a latin5 byte
bool fitsLatin5(QStringView text);

// Windows-1254
QByteArray toWindows1254(QStringView text);
QString fromWindows1254(const char* data, qsizetype size);
inline QString fromWindows1254(const QByteArray& bytes) {
    return fromWindows1254(bytes.constData(), bytes.size());
}

} // namespace ktn::codec
