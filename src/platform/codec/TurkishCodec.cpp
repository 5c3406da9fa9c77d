/*
 * Two 256-entry decoding tables are built once, on first use: latin5 is the identity map with its
 * six Turkish letters replaced, and Windows-1254 copies it and overrides 0x80-0x9F. Decoding is
 * then one table lookup per byte. Encoding searches instead: latin5Byte maps each character, and
 * cp1254Byte builds on it for the 0x80-0x9F block. The shared encode template writes '?' for
 * anything unmapped, and one '?' for a whole surrogate pair.
 */
#include "TurkishCodec.h"

#include <array>

namespace ktn::codec {
namespace {

// The six places where ISO 8859-9 differs from ISO 8859-1.
constexpr char16_t kLatin5Diff[][2] = {
    {0xD0, 0x011E}, // Ğ
    {0xDD, 0x0130}, // İ
    {0xDE, 0x015E}, // Ş
    {0xF0, 0x011F}, // ğ
    {0xFD, 0x0131}, // ı
    {0xFE, 0x015F}, // ş
};

// Windows-1254, 0x80-0x9F; 0 where the code page has no character.
constexpr char16_t kCp1254High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178,
};

struct Tables {
    std::array<char16_t, 256> latin5ToUnicode{};
    std::array<char16_t, 256> cp1254ToUnicode{};
    Tables() {
        for (int i = 0; i < 256; ++i)
            latin5ToUnicode[i] = char16_t(i);
        for (const auto& d : kLatin5Diff)
            latin5ToUnicode[d[0]] = d[1];
        cp1254ToUnicode = latin5ToUnicode;
        for (int i = 0; i < 32; ++i)
            cp1254ToUnicode[0x80 + i] = kCp1254High[i] ? kCp1254High[i] : char16_t(0x80 + i);
    }
};

const Tables& tables() {
    // Function-local static: built on the first call, with initialization that C++11 makes
    // thread-safe.
    static const Tables t;
    return t;
}

// Byte for a character in latin5, or -1.
inline int latin5Byte(char16_t c) {
    if (c < 0x80) return c;
    if (c < 0x100) {
        switch (c) {
        case 0xD0:
        case 0xDD:
        case 0xDE:
        case 0xF0:
        case 0xFD:
        case 0xFE:
            // U+00D0 gives -1 because byte 0xD0 decodes to Ğ, so it could not round-trip.
            return -1; // these bytes mean Turkish letters in latin5
        default:
            return c;
        }
    }
    for (const auto& d : kLatin5Diff)
        if (d[1] == c) return d[0];
    return -1;
}

inline int cp1254Byte(char16_t c) {
    int b = latin5Byte(c);
    // Latin5 bytes outside 0x80-0x9F are shared by both sets; one inside that block is kept only
    // where Windows-1254 leaves the position unassigned.
    if (b >= 0 && (b < 0x80 || b > 0x9F)) return b;
    if (c >= 0x80 && c <= 0x9F) // the five unassigned bytes stand for themselves, as on Windows
        return kCp1254High[c - 0x80] == 0 ? int(c) : -1;
    for (int i = 0; i < 32; ++i)
        if (kCp1254High[i] && kCp1254High[i] == c) return 0x80 + i;
    return -1;
}

template <typename ByteOf> QByteArray encode(QStringView text, ByteOf byteOf) {
    QByteArray out;
    // At most one byte per UTF-16 unit; surrogate pairs shrink the output, hence the truncate at
    // the end.
    out.resize(text.size());
    char* p = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // one character outside the set, one replacement
            p[n++] = '?';
            continue;
        }
        // A lone surrogate reaches byteOf, which has no byte for it, so it becomes '?'.
        int b = byteOf(c);
        p[n++] = b < 0 ? '?' : char(b);
    }
    out.truncate(n);
    return out;
}

QString decode(const char* data, qsizetype size, const std::array<char16_t, 256>& table) {
    // Each byte yields exactly one QChar, so the output length equals the input length.
    QString out(size, Qt::Uninitialized);
    QChar* d = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i)
        d[i] = QChar(table[s[i]]);
    return out;
}

} // namespace

QByteArray toLatin5(QStringView text) {
    return encode(text, latin5Byte);
}

QString fromLatin5(const char* data, qsizetype size) {
    return decode(data, size, tables().latin5ToUnicode);
}

bool fitsLatin5(QStringView text) {
    // Checks each UTF-16 unit, so a surrogate pair fails here, while toLatin5 would write '?' for
    // it.
    for (QChar c : text)
        if (latin5Byte(c.unicode()) < 0) return false;
    return true;
}

QByteArray toWindows1254(QStringView text) {
    return encode(text, cp1254Byte);
}

QString fromWindows1254(const char* data, qsizetype size) {
    return decode(data, size, tables().cp1254ToUnicode);
}

} // namespace ktn::codec
