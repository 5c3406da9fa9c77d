/*
 * Spells whole numbers as capital Turkish words with no spaces. wholeNumberInWords cuts the
 * decimal digits into three-digit groups from the left. It spells each nonzero group with
 * UcBasamakYaziyaCevir and adds the scale word for that group's place. RakamiYaziyaCevir rounds a
 * double and passes it on.
 */
#include "TurkishWords.h"

#include <cmath>

namespace ktn::reg {
namespace {

const char16_t* const kUnits[10] = {u"",    u"BİR",  u"İKİ",  u"ÜÇ",    u"DÖRT",
                                    u"BEŞ", u"ALTI", u"YEDİ", u"SEKİZ", u"DOKUZ"};
const char16_t* const kTens[10] = {u"",     u"ON",     u"YİRMİ",  u"OTUZ",   u"KIRK",
                                   u"ELLİ", u"ALTMIŞ", u"YETMİŞ", u"SEKSEN", u"DOKSAN"};
// By the index of a three-digit group counted from the right.
const char16_t* const kScales[6] = {u"", u"BİN", u"MİLYON", u"MİLYAR", u"TRİLYON", u"KATRİLYON"};

QString word(const char16_t* w) {
    return QString::fromUtf16(w);
}

} // namespace

QString UcBasamakYaziyaCevir(int n) {
    if (n <= 0 || n > 999) return {};
    const int h = n / 100, t = n / 10 % 10, u = n % 10;
    QString out;
    // A hundreds digit of 1 gives "YÜZ" alone, not "BİRYÜZ". For example, 105 gives "YÜZ" + "" +
    // "BEŞ", which is "YÜZBEŞ".
    if (h == 1)
        out += QStringLiteral("YÜZ");
    else if (h > 1)
        out += word(kUnits[h]) + QStringLiteral("YÜZ");
    out += word(kTens[t]);
    out += word(kUnits[u]);
    return out;
}

QString RakamiYaziyaCevir(double x) {
    const double whole = std::round(x);
    // The negated test also sends negative values and NaN to "SIFIR".
    if (!(whole >= 1.0)) return QStringLiteral("SIFIR"); // 0 (and anything the range leaves out)
    if (whole >= 1e18) return {};
    return wholeNumberInWords(qint64(whole));
}

QString wholeNumberInWords(qint64 n) {
    if (n < 0 || n > 999'999'999'999'999'999LL) return {};
    if (n == 0) return QStringLiteral("SIFIR");
    const QString s = QString::number(n);
    if (s.size() < 4) return UcBasamakYaziyaCevir(int(n));
    QString out;
    // The first group takes whatever is left over. For 1001, groups is 2: g=1 takes len 1 ("1",
    // "BİN"), then g=0 takes "001" ("BİR"), giving "BİNBİR".
    const int groups = int((s.size() + 2) / 3);
    int pos = 0;
    for (int g = groups - 1; g >= 0; --g) {
        const int len = int(s.size()) - g * 3 - pos;
        const int v = s.mid(pos, len).toInt();
        pos += len;
        if (v == 0) continue;
        if (v == 1 && g == 1)
            out += word(kScales[1]); // "BİN", not "BİRBİN"
        else
            out += UcBasamakYaziyaCevir(v) + word(kScales[g]);
    }
    return out;
}

} // namespace ktn::reg
