#pragma once
// Whole numbers in Turkish words, in capital letters and without spaces, as the cancellation
// certificate prints the number of cards: 12 → "ONİKİ", 1001 → "BİNBİR".
#include <QString>

namespace ktn::reg {

// The words for the whole part of x (rounded), "SIFIR" for 0. Covers up to 18 digits
// (KATRİLYON); callers pass row counts.
QString RakamiYaziyaCevir(double x);
// The same for a whole number, exact over all 18 digits (0 .. 999 999 999 999 999 999); empty
// text outside that range.
QString wholeNumberInWords(qint64 n);
// Words for 0..999; empty text for 0.
QString UcBasamakYaziyaCevir(int n);

} // namespace ktn::reg
