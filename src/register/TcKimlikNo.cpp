#include "TcKimlikNo.h"

namespace ktn::reg {

CheckDigits tcKimlikCheckDigits(qint64 first9) {
    // d[1] is the leftmost of the nine digits, d[9] the rightmost.
    int d[10] = {};
    for (int i = 9; i >= 1; --i) {
        d[i] = int(first9 % 10);
        first9 /= 10;
    }
    const int odd = d[1] + d[3] + d[5] + d[7] + d[9];
    const int even = d[2] + d[4] + d[6] + d[8];
    // Weights 3 and 1 alternately, 3 on the digit just before the check digit; the check digit
    // brings the sum up to the next multiple of ten.
    const int c10 = (10 - (3 * odd + even) % 10) % 10;
    const int c11 = (10 - (3 * (c10 + even) + odd) % 10) % 10;
    return {c10, c11};
}

bool TCKimlikNoGecerliMi(QStringView text) {
    if (text.size() != 11) return false;
    qint64 n = 0;
    for (QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
        n = n * 10 + (ch.unicode() - '0');
    }
    const qint64 first9 = n / 100;
    const auto c = tcKimlikCheckDigits(first9);
    return n == first9 * 100 + c.c10 * 10 + c.c11;
}

} // namespace ktn::reg
