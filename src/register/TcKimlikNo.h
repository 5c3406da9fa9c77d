#pragma once
// The check of a Turkish identity number (TC Kimlik No): eleven digits whose last two are check
// digits over the ones before them.
#include <QString>
#include <QStringView>

namespace ktn::reg {

// True when text is exactly eleven decimal digits and its tenth and eleventh digits are the
// check digits of the first nine. A leading 0 is allowed. Anything that is not eleven digits
// (letters, blanks, a sign) is simply not valid.
bool TCKimlikNoGecerliMi(QStringView text);

// The two check digits (tenth, eleventh) that belong to nine leading digits, 0 ≤ first9 < 10^9.
struct CheckDigits {
    int c10;
    int c11;
};
CheckDigits tcKimlikCheckDigits(qint64 first9);

} // namespace ktn::reg
