#pragma once
// One-dimensional bar codes as rows of modules ('1' bar, '0' space), quiet zones not included.
#include <QString>

#include <optional>
#include <vector>

namespace ktn::report {

// Code 128: digits of even length in code set C, anything else printable in code set B.
// Nothing for characters outside ASCII 32..126.
std::optional<QString> code128Modules(const QString& text);
// EAN-13 from 12 digits (the check digit is added) or 13 digits (the check digit must fit).
std::optional<QString> ean13Modules(const QString& digits);
int ean13CheckDigit(const QString& twelveDigits);

// A bar code of any kind the templates name, encoded by libzint: rows of modules (a linear code
// has one row, drawn the full height), and the text printed under it.
struct BarcodeSymbol {
    int rows = 0, width = 0;
    std::vector<std::vector<bool>> modules;
    bool matrix = false; // square modules (QR, Data Matrix, Aztec, PDF417...)
    QString text;
};
// The libzint symbology for a template's bar type (bcCode39, bcCodeQR, ...); 0 for a kind this
// engine cannot draw.
int barcodeSymbology(const QString& barType);
// Longest text a bar code is made of (no kind holds more); a longer one is printed as text.
inline constexpr int kMaxBarcodeText = 8000;
// Encodes the text; nothing when the kind is unknown or the text cannot be coded in it. Code 128
// switches code sets where that makes the symbol shorter.
std::optional<BarcodeSymbol> encodeBarcode(const QString& barType, const QString& text,
                                           bool checksum = false);

} // namespace ktn::report
