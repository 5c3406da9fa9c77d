/*
 * Turns text into bar code modules in two ways. code128Modules and ean13Modules build a '1'/'0'
 * string by hand from the width and pattern tables, adding start, check and stop symbols or guard
 * patterns. encodeBarcode hands any kind a template names to libzint, picked through
 * barcodeSymbology, and unpacks the symbol's bit rows into a BarcodeSymbol. The hand-built
 * functions and the libzint path share no state.
 */
#include "Barcode.h"

#include <QHash>
#include <QList>

#include <zint.h>

#include <memory>

namespace ktn::report {

namespace {

// Bar and space widths of the 107 symbols (the stop symbol has seven elements).
const char* const kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
// These are the symbol values of the start codes for code sets B and C and of the stop code, used
// as indices into kCode128.
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;

// Each digit of the symbol's entry is a run width in modules, read in turn as bar, space, bar and
// so on, so a bar always comes first. Each run is appended as that many '1' or '0' characters.
void append(QString& out, int symbol) {
    bool bar = true;
    for (const char* w = kCode128[symbol]; *w; ++w) {
        out += QString(*w - '0', bar ? QLatin1Char('1') : QLatin1Char('0'));
        bar = !bar;
    }
}

const char* const kEanL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kEanParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// An empty string passes; callers reject empty text or check the length themselves.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

std::optional<QString> code128Modules(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QList<int> symbols;
    // Code set C packs two digits into one symbol: '1234' gives Start C, 12, 34. An odd count of
    // digits such as '123' goes through code set B instead, one symbol per character.
    if (allDigits(text) && text.size() % 2 == 0) {
        symbols.append(kStartC);
        for (int i = 0; i < text.size(); i += 2)
            symbols.append(text.mid(i, 2).toInt());
    } else {
        symbols.append(kStartB);
        for (QChar c : text) {
            if (c.unicode() < 32 || c.unicode() > 126) return std::nullopt;
            // In code set B a character's value is its code minus 32, so 'A' (65) gives 33. Any
            // character outside 32..126 makes the whole result empty.
            symbols.append(c.unicode() - 32);
        }
    }
    // Reduced at every step: the weighted sum of a long text does not fit an int.
    int sum = symbols[0] % 103;
    // Each symbol is weighted by its position, and the start symbol is counted in once. For
    // '1234': 105 mod 103 = 2, then 2 + 12×1 = 14, then 14 + 34×2 = 82, so 82 is the check symbol.
    for (qsizetype i = 1; i < symbols.size(); ++i)
        sum = int((sum + qint64(symbols[i]) * (i % 103)) % 103);
    symbols.append(sum);
    symbols.append(kStop);
    QString out;
    for (int s : symbols)
        append(out, s);
    return out;
}

int ean13CheckDigit(const QString& d) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (d[i].unicode() - '0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

std::optional<QString> ean13Modules(const QString& digitsIn) {
    QString d = digitsIn.trimmed();
    // Blanks around the digits are dropped; anything other than 12 or 13 digits gives nothing.
    if (!allDigits(d) || (d.size() != 12 && d.size() != 13)) return std::nullopt;
    const int check = ean13CheckDigit(d);
    if (d.size() == 13 && d[12].unicode() - '0' != check) return std::nullopt;
    if (d.size() == 12) d += QChar('0' + check);
    // The first digit is not drawn as bars. It chooses which of the six left-hand digits use the L
    // pattern and which use the G pattern.
    const char* parity = kEanParity[d[0].unicode() - '0'];
    QString out = QStringLiteral("101");
    for (int i = 1; i <= 6; ++i) {
        QString l = QLatin1String(kEanL[d[i].unicode() - '0']);
        if (parity[i - 1] == 'G') { // the reversed complement of L
            QString g;
            for (int k = l.size() - 1; k >= 0; --k)
                g += l[k] == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
            l = g;
        }
        out += l;
    }
    // The left and right halves, seven modules per digit, sit between the outer guards '101' and
    // the centre guard '01010', 95 modules in all. Right-hand digits are the complement of their L
    // pattern.
    out += QStringLiteral("01010");
    for (int i = 7; i <= 12; ++i) {
        const QString l = QLatin1String(kEanL[d[i].unicode() - '0']);
        for (QChar c : l)
            out += c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    }
    out += QStringLiteral("101");
    return out;
}

int barcodeSymbology(const QString& barTypeIn) {
    static const QHash<QString, int> kinds = {
        {QStringLiteral("bccode39"), BARCODE_CODE39},
        {QStringLiteral("bccode39extended"), BARCODE_EXCODE39},
        {QStringLiteral("bccode93"), BARCODE_CODE93},
        {QStringLiteral("bccode93extended"), BARCODE_CODE93},
        {QStringLiteral("bccode128"), BARCODE_CODE128},
        {QStringLiteral("bccode128a"), BARCODE_CODE128},
        {QStringLiteral("bccode128b"), BARCODE_CODE128},
        {QStringLiteral("bccode128c"), BARCODE_CODE128},
        {QStringLiteral("bccodeean128"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128a"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128b"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean128c"), BARCODE_GS1_128},
        {QStringLiteral("bccodeean13"), BARCODE_EANX},
        {QStringLiteral("bccodeean8"), BARCODE_EANX},
        {QStringLiteral("bccodeupc_a"), BARCODE_UPCA},
        {QStringLiteral("bccodeupc_e0"), BARCODE_UPCE},
        {QStringLiteral("bccodeupc_e1"), BARCODE_UPCE},
        {QStringLiteral("bccode_2_5_interleaved"), BARCODE_C25INTER},
        {QStringLiteral("bccode_2_5_industrial"), BARCODE_C25IND},
        {QStringLiteral("bccode_2_5_matrix"), BARCODE_C25STANDARD},
        {QStringLiteral("bccodeitf14"), BARCODE_ITF14},
        {QStringLiteral("bccodecodabar"), BARCODE_CODABAR},
        {QStringLiteral("bccodemsi"), BARCODE_MSI_PLESSEY},
        {QStringLiteral("bccode11"), BARCODE_CODE11},
        {QStringLiteral("bccodepostnet"), BARCODE_POSTNET},
        {QStringLiteral("bccodeqr"), BARCODE_QRCODE},
        {QStringLiteral("bccodepdf417"), BARCODE_PDF417},
        {QStringLiteral("bccodedatamatrix"), BARCODE_DATAMATRIX},
        {QStringLiteral("bccodeaztec"), BARCODE_AZTEC},
    };
    // The name is matched without regard to case or surrounding blanks. Several names share one
    // symbology (the Code 128 subsets, EAN-8 with EAN-13), and any name not listed gives 0.
    QString t = barTypeIn.trimmed().toLower();
    if (t.isEmpty()) return BARCODE_CODE128; // no kind given: the designer's default
    return kinds.value(t, 0);
}

std::optional<BarcodeSymbol> encodeBarcode(const QString& barType, const QString& textIn, bool checksum) {
    const int kind = barcodeSymbology(barType);
    if (!kind || textIn.isEmpty() || textIn.size() > kMaxBarcodeText) return std::nullopt;
    // ZBarcode_Delete frees the symbol on every return path, including the early ones after a
    // failed encoding.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) return std::nullopt;
    sym->symbology = kind;
    sym->input_mode = UNICODE_MODE;
    QString text = textIn;
    if (kind == BARCODE_GS1_128) {
        sym->input_mode = GS1_MODE | GS1PARENS_MODE;
        // GS1 mode reads application identifiers in parentheses; text that does not start with '('
        // is encoded as plain Code 128.
        if (!text.startsWith(QLatin1Char('(')))
            sym->symbology = BARCODE_CODE128; // no application identifiers
    }
    if (kind == BARCODE_CODE39 && checksum) sym->option_2 = 1;
    if (kind == BARCODE_CODABAR) {
        const QString ends = QStringLiteral("ABCDabcd");
        // Codabar needs a start and stop character from A to D, so unless both ends are one, the
        // text is wrapped. '12345' becomes 'A12345B', and 'A123' becomes 'AA123B' because only its
        // first end qualifies.
        if (!ends.contains(text.front()) || !ends.contains(text.back()))
            text = QLatin1Char('A') + text + QLatin1Char('B');
    }
    // The template's name is checked to tell EAN-8 from EAN-13, since both share one symbology.
    if (kind == BARCODE_EANX && barType.compare(QLatin1String("bcCodeEAN8"), Qt::CaseInsensitive) == 0 &&
        text.size() == 8)
        text.chop(1); // zint adds the check digit
    // A full EAN-13 or UPC-A number loses its last digit so that libzint supplies the check digit
    // itself.
    if ((kind == BARCODE_EANX && text.size() == 13) || (kind == BARCODE_UPCA && text.size() == 12))
        text.chop(1);
    const QByteArray utf8 = text.toUtf8();
    const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                   int(utf8.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still used.
    if (rc >= ZINT_ERROR) return std::nullopt;
    BarcodeSymbol out;
    out.rows = sym->rows;
    out.width = sym->width;
    // A symbol with no rows or columns, or one larger than these bounds, gives nothing rather than
    // a drawing.
    if (out.rows <= 0 || out.width <= 0 || out.rows > 200 || out.width > 144 * 8) return std::nullopt;
    out.matrix = kind == BARCODE_QRCODE || kind == BARCODE_PDF417 || kind == BARCODE_DATAMATRIX ||
                 kind == BARCODE_AZTEC;
    out.modules.assign(size_t(out.rows), std::vector<bool>(size_t(out.width)));
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.width; ++c)
            out.modules[size_t(r)][size_t(c)] = (sym->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    out.text = QString::fromUtf8(reinterpret_cast<const char*>(sym->text));
    // When libzint gives no human-readable text, a linear code prints the caller's text and a
    // matrix code prints none.
    if (out.text.isEmpty() && !out.matrix) out.text = textIn;
    return out;
}

} // namespace ktn::report
