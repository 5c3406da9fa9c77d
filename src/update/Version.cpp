/*
 * Converts version text to and from Version values, which count ten-thousandths, and builds
 * download size texts. parseVersion walks the text by hand with the locale's decimal point, so it
 * can round at the fifth decimal and reject everything else; versionText writes the value back
 * without trailing zeros.
 */
#include "Version.h"

#include <limits>

namespace ktn::update {

UpdateError::UpdateError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

Version parseVersion(const QString& text, const QLocale& locale) {
    // Every rejection throws UpdateError quoting the untrimmed text; the Version return type only
    // lets the lambda stand where a value is expected.
    const auto fail = [&]() -> Version {
        throw UpdateError(QStringLiteral("'%1' geçerli bir ondalık sayı değil.").arg(text));
    };
    const QString t = text.trimmed();
    const QString point = locale.decimalPoint();
    bool negative = false;
    qsizetype i = 0;
    // Only one leading ASCII sign is taken, so "+7" gives 70000 and "--7" fails at the end check.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        i = 1;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    // The unicode() < 128 test keeps non-ASCII digits out, since isDigit accepts them but
    // subtracting '0' would not give their value.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        // Tested before multiplying so that whole * 10000 plus the largest fraction and the
        // rounding step still fits a qint64.
        if (whole > (std::numeric_limits<qint64>::max() / 10000 - 9) / 10) fail();
        whole = whole * 10 + (t[i].unicode() - '0');
        ++wholeDigits;
    }
    qint64 fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t.mid(i, point.size()) == point) {
        i += point.size();
        for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
            const int d = t[i].unicode() - '0';
            // Four digits are kept and the fifth alone decides rounding; later digits are only
            // skipped. "1.99995" gives 19999 + 1 = 20000.
            if (fractionDigits < 4)
                fraction = fraction * 10 + d;
            else if (fractionDigits == 4)
                roundUp = d >= 5;
            ++fractionDigits;
        }
    }
    // At least one digit is needed on either side: with a comma decimal point "12," reads as
    // 120000, while "," or "-" fail.
    if (i != t.size() || wholeDigits + fractionDigits == 0) fail();
    // Pads a short fraction: "1.5" gives fraction 5, then 5000, so the result is 15000.
    for (int k = std::min(fractionDigits, 4); k < 4; ++k)
        fraction *= 10;
    const Version v = whole * 10000 + fraction + (roundUp ? 1 : 0);
    return negative ? -v : v;
}

QString versionText(Version version, const QLocale& locale) {
    const bool negative = version < 0;
    // Negating version + 1 keeps the smallest qint64 from overflowing when it is made positive.
    const quint64 v = negative ? quint64(-(version + 1)) + 1 : quint64(version);
    QString out = locale.toString(qulonglong(v / 10000));
    out.remove(locale.groupSeparator());
    // Padded to four digits before zeros are chopped: a remainder of 500 becomes "0500", then
    // "05".
    QString fraction = QStringLiteral("%1").arg(v % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty()) out += locale.decimalPoint() + fraction;
    return negative ? locale.negativeSign() + out : out;
}

static QString sizePart(qint64 bytes, bool megabytes) {
    // Integer division truncates: 1025 bytes give "1 KB", and 1048577 bytes with megabytes give "1
    // MB".
    if (bytes <= 1024) return QStringLiteral("%1 Bytes").arg(bytes);
    if (!megabytes || bytes <= 1048576) return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 MB").arg(bytes / 1048576);
}

QString sizeText(qint64 received, qint64 total, bool megabytes) {
    return sizePart(received, megabytes) + QLatin1Char('/') + sizePart(total, megabytes);
}

} // namespace ktn::update
