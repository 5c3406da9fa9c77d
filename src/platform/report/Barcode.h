#pragma once
// One-dimensional bar codes as rows of modules ('1' bar, '0' space), quiet zones not included.
#include <QString>

#include <optional>

namespace ktn::report {

// Code 128: digits of even length in code set C, anything else printable in code set B.
// Nothing for characters outside ASCII 32..126.
std::optional<QString> code128Modules(const QString& text);
// EAN-13 from 12 digits (the check digit is added) or 13 digits (the check digit must fit).
std::optional<QString> ean13Modules(const QString& digits);
int ean13CheckDigit(const QString& twelveDigits);

} // namespace ktn::report
