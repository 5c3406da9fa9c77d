/*
 * Reads the first worksheet of an .xls file into rows of cell texts. The file is read whole,
 * within maxXlsBytes. A stream that starts with a BIFF2-4 BOF record is read as it stands. Any
 * other file goes through Compound, which reads the OLE compound file (header, allocation table,
 * directory, mini stream) and hands over its "Workbook" or "Book" stream. BiffReader walks that
 * stream with Records: the globals give the code page, date system, formats, XF records, shared
 * strings and sheet offsets, and the worksheet's cell records fill a sorted map. At the sheet's
 * end, that map becomes SheetRows with notes.
 */
#include "XlsBook.h"

#include "NumberFormat.h"

#include "codec/TurkishCodec.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace ktn::sheet::detail {

namespace {

// Error texts name only the file, not its folder.
QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Little-endian read from unaligned bytes with no bounds check; callers make sure two bytes are
// there (bytes 09 08 give 0x0809).
quint16 u16(const char* p) {
    return quint16(uchar(p[0]) | (uchar(p[1]) << 8));
}
quint32 u32(const char* p) {
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16) |
           (quint32(uchar(p[3])) << 24);
}
double f64(const char* p) {
    double d;
    std::memcpy(&d, p, 8); // little-endian machines only, as everything this program runs on
    return d;
}

// --- the OLE compound file around BIFF5 and BIFF8 --------------------------------------------

class Compound {
public:
    // A sector shift of 9 or 12 gives 512- or 4096-byte sectors. The header's version 3 matters
    // later: only version 4 directory entries carry the high 32 bits of a stream's size.
    Compound(const QByteArray& file, const QString& path) : m_file(file), m_path(path) {
        if (file.size() < 512) damaged(QStringLiteral("başlık"));
        const char* h = file.constData();
        const int shift = u16(h + 0x1E);
        if (shift != 9 && shift != 12) damaged(QStringLiteral("sektör boyu"));
        m_sector = 1 << shift;
        const int miniShift = u16(h + 0x20);
        if (miniShift < 2 || miniShift > 12) damaged(QStringLiteral("küçük sektör boyu"));
        m_miniSector = 1 << miniShift;
        m_cutoff = u32(h + 0x38);
        m_v3 = u16(h + 0x1A) == 3;
        // The allocation table's own sectors: 109 in the header, the rest in a chain.
        std::vector<quint32> fatSectors;
        const quint32 fatCount = u32(h + 0x2C);
        // The count can be at most one more than the sectors the file holds, so a made-up count
        // cannot drive the loops or the reserve below far past the file.
        if (fatCount > quint32(file.size() / m_sector) + 1) damaged(QStringLiteral("FAT"));
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(u32(h + 0x4C + 4 * i));
        quint32 difat = u32(h + 0x44);
        // Values from 0xFFFFFFFA up are the format's markers (end of chain, free and so on), not
        // sector numbers; the guard refuses a DIFAT chain that runs on past fatCount sectors.
        for (quint32 guard = 0; difat < 0xFFFFFFFA && fatSectors.size() < fatCount; ++guard) {
            if (guard > fatCount) damaged(QStringLiteral("DIFAT"));
            const char* s = sectorData(difat);
            // Each DIFAT sector holds sector/4 − 1 FAT sector numbers (127 for 512-byte sectors),
            // and its last four bytes name the next DIFAT sector.
            const int per = m_sector / 4 - 1;
            for (int i = 0; i < per && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(u32(s + 4 * i));
            difat = u32(s + 4 * per);
        }
        // Entry s of the FAT is the sector that follows s in its chain; each FAT sector gives
        // sector/4 entries (128 for 512 bytes).
        m_fat.reserve(fatSectors.size() * size_t(m_sector / 4));
        for (quint32 s : fatSectors) {
            const char* d = sectorData(s);
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(d + 4 * i));
        }
        // Directory entries are 128 bytes each; a chain shorter than one entry leaves no root
        // entry to read.
        m_directory = chain(u32(h + 0x30), -1);
        if (m_directory.size() < 128) damaged(QStringLiteral("dizin"));
        const quint32 miniFatStart = u32(h + 0x3C);
        if (miniFatStart < 0xFFFFFFFA) {
            const QByteArray mf = chain(miniFatStart, -1);
            for (qsizetype i = 0; i + 4 <= mf.size(); i += 4)
                m_miniFat.push_back(u32(mf.constData() + i));
        }
        // The root entry's chain holds the small streams.
        const char* root = m_directory.constData();
        // The first directory entry is the root, and its start sector begins the mini stream,
        // which is read whole so miniChain can index into it.
        m_miniStream = chain(u32(root + 0x74), -1);
    }

    // The names of the streams and storages held.
    bool has(const QString& name) const { return entry(name) >= 0; }

    // A stream's bytes, or empty when there is none of that name.
    QByteArray stream(const QString& name) const {
        const int e = entry(name);
        if (e < 0) return {};
        const char* d = m_directory.constData() + 128 * e;
        const quint32 start = u32(d + 0x74);
        qint64 size = u32(d + 0x78);
        if (!m_v3) size |= qint64(u32(d + 0x7C)) << 32;
        if (size > m_file.size()) damaged(name);
        if (size < m_cutoff) return miniChain(start, size);
        return chain(start, size);
    }

private:
    // Throws kErrDamaged naming the file and the structure that did not hold.
    [[noreturn]] void damaged(const QString& what) const {
        throw SheetError(kErrDamaged.arg(fileName(m_path), what));
    }
    // The header takes the first sector, so sector n starts at (n + 1) × sector size: with
    // 512-byte sectors, sector 0 is at byte 512 and sector 3 at byte 2048.
    const char* sectorData(quint32 n) const {
        const qint64 at = (qint64(n) + 1) * m_sector;
        if (n >= 0xFFFFFFFA || at + m_sector > m_file.size()) damaged(QStringLiteral("sektör %1").arg(n));
        return m_file.constData() + at;
    }
    // The bytes of a chain of sectors; size < 0 for the whole chain. A chain longer than the file
    // has sectors visits one twice (a loop in a damaged or made-up file): refused before it grows.
    QByteArray chain(quint32 start, qint64 size) const {
        QByteArray out;
        quint32 s = start;
        const size_t fileSectors = size_t(m_file.size() / m_sector);
        // The guard allows at most as many steps as the file has sectors, and s must index the FAT
        // before it is followed.
        for (size_t guard = 0; s < 0xFFFFFFFA; ++guard) {
            if (guard >= fileSectors || s >= m_fat.size()) damaged(QStringLiteral("zincir"));
            out.append(sectorData(s), m_sector);
            // Stops as soon as the size is reached, so links past the stream's last sector are
            // never followed.
            if (size >= 0 && out.size() >= size) break;
            s = m_fat[s];
        }
        if (size >= 0) {
            if (out.size() < size) damaged(QStringLiteral("akış kısa"));
            // Drops the padding of the last sector.
            out.truncate(size);
        }
        return out;
    }
    // Mini sector s lies at s × mini sector size in the mini stream (sector 5 at byte 320 with
    // 64-byte mini sectors); the guard is the mini stream's count of mini sectors.
    QByteArray miniChain(quint32 start, qint64 size) const {
        QByteArray out;
        quint32 s = start;
        const size_t miniSectors = size_t(m_miniStream.size() / m_miniSector);
        for (size_t guard = 0; s < 0xFFFFFFFA && out.size() < size; ++guard) {
            const qint64 at = qint64(s) * m_miniSector;
            if (guard >= miniSectors || s >= m_miniFat.size() || at + m_miniSector > m_miniStream.size())
                damaged(QStringLiteral("küçük zincir"));
            out.append(m_miniStream.constData() + at, m_miniSector);
            s = m_miniFat[s];
        }
        if (out.size() < size) damaged(QStringLiteral("akış kısa"));
        out.truncate(size);
        return out;
    }
    // Each entry stores its name as UTF-16 at offset 0, its byte length with the closing NUL at
    // 0x40, and its type at 0x42, where 0 marks an unused entry. "Book" has length 10: five
    // characters, four read. Returns the first match's index, or −1 when there is none.
    int entry(const QString& name) const {
        for (qsizetype i = 0; i + 128 <= m_directory.size(); i += 128) {
            const char* d = m_directory.constData() + i;
            const int len = u16(d + 0x40);
            if (len < 2 || len > 64 || d[0x42] == 0) continue;
            const QString n = QString::fromUtf16(reinterpret_cast<const char16_t*>(d), len / 2 - 1);
            if (n.compare(name, Qt::CaseInsensitive) == 0) return int(i / 128);
        }
        return -1;
    }

    // A reference: the Compound must not outlive the bytes it was built from.
    const QByteArray& m_file;
    QString m_path;
    // Defaults only; the constructor sets each of these from the header.
    int m_sector = 512, m_miniSector = 64;
    quint32 m_cutoff = 4096;
    bool m_v3 = true;
    std::vector<quint32> m_fat, m_miniFat;
    QByteArray m_directory, m_miniStream;
};

// --- BIFF records ----------------------------------------------------------------------------

struct Record {
    quint16 id = 0;
    QByteArray data;
};

// Walks BIFF records: a 2-byte id, a 2-byte length, then the data. Each record's data is a view
// into the stream, so the stream must outlive every Record taken from it. A record whose length
// runs past the end ends the walk as if the stream ended there, without an error.
class Records {
public:
    Records(const QByteArray& stream, qsizetype at = 0) : m_s(stream), m_at(at) {}
    bool next(Record& r) {
        if (m_at + 4 > m_s.size()) return false;
        r.id = u16(m_s.constData() + m_at);
        const quint16 len = u16(m_s.constData() + m_at + 2);
        if (m_at + 4 + len > m_s.size()) return false;
        r.data = QByteArray::fromRawData(m_s.constData() + m_at + 4, len);
        m_at += 4 + len;
        return true;
    }
    // The next record's id without taking it; 0 at the end.
    quint16 peek() const { return m_at + 4 <= m_s.size() ? u16(m_s.constData() + m_at) : 0; }
    qsizetype position() const { return m_at; }

private:
    const QByteArray& m_s;
    qsizetype m_at;
};

// Bytes read across a record and the CONTINUE records after it (shared strings).
class Segments {
public:
    // Parts are kept in the order added: the SST record first, then each CONTINUE record.
    void add(const QByteArray& d) { m_parts.push_back(d); }
    bool atEnd() const { return m_part >= m_parts.size(); }
    bool atSegmentStart() const { return m_at == 0; }
    // Steps past used-up parts without telling the caller; boundaryAhead is the call that tells.
    bool byte(uchar& b) {
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
        if (m_part >= m_parts.size()) return false;
        b = uchar(m_parts[m_part][m_at++]);
        return true;
    }
    // False when the bytes run out before n are skipped.
    bool skip(qint64 n) {
        uchar b;
        for (qint64 i = 0; i < n; ++i)
            if (!byte(b)) return false;
        return true;
    }
    // True when the next byte starts a new segment (a string's characters then carry a new
    // option byte).
    bool boundaryAhead() {
        // Moves past at most one finished part (the body returns on its first pass) and answers
        // true. A BIFF8 string that goes on in a CONTINUE record starts that record with a fresh
        // option byte whose bit 0 says whether its characters are 8 or 16 bits.
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
            return true;
        }
        return false;
    }

private:
    std::vector<QByteArray> m_parts;
    size_t m_part = 0;
    qsizetype m_at = 0;
};

using Kind = NumberKind;

// BIFF error codes as Turkish error texts; 0x2A and any code not listed give #YOK.
QString errorText(int code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#BOŞ!");
    case 0x07:
        return QStringLiteral("#SAYI/0!");
    case 0x0F:
        return QStringLiteral("#DEĞER!");
    case 0x17:
        return QStringLiteral("#BAŞV!");
    case 0x1D:
        return QStringLiteral("#AD?");
    case 0x24:
        return QStringLiteral("#SAYI!");
    default:
        return QStringLiteral("#YOK");
    }
}

// 8-bit text of BIFF2-5 in the workbook's code page.
class CodePage {
public:
    // Turns a CODEPAGE value into a QStringDecoder name. 1254, 857 and every value not listed keep
    // the name empty, so decode falls back to the program's Windows-1254 table.
    void set(int cp) {
        m_cp = cp;
        m_decoderName.clear();
        switch (cp) {
        case 1254:
        case 857:
            return; // Turkish: our own table (857 differs only in letters a list never holds)
        case 367:
        case 1200:
        case 1252:
        case 0x8001:
            m_decoderName = "windows-1252";
            return;
        case 10000:
        case 0x8000:
            m_decoderName = "macintosh";
            return;
        case 10081:
            m_decoderName = "x-mac-turkish";
            return;
        default:
            if (cp >= 1250 && cp <= 1258)
                m_decoderName = "windows-" + QByteArray::number(cp);
            else if (cp == 437 || cp == 850 || cp == 852 || cp == 866)
                m_decoderName = "IBM" + QByteArray::number(cp);
            else if (cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950)
                m_decoderName = "windows-" + QByteArray::number(cp);
        }
    }
    // A name this Qt build cannot decode also falls back to the Windows-1254 table.
    QString decode(const char* p, qsizetype n) const {
        if (!m_decoderName.isEmpty()) {
            QStringDecoder d(m_decoderName.constData());
            if (d.isValid()) return d.decode(QByteArrayView(p, n));
        }
        return codec::fromWindows1254(p, n);
    }

private:
    // A workbook without a code page record was written in its machine's ANSI code page.
    // LibreOffice reads such a BIFF5 file as Windows-1252 (its default outside the system
    // encoding); this program reads it as Windows-1254, the code page of the Turkish machines its
    // lists come from. The two differ only in six letters (Ğ İ Ş ğ ı ş against Ð Ý Þ ð ý þ), and
    // of those a Turkish list holds only the first.
    int m_cp = 1254;
    QByteArray m_decoderName;
};

// One cell as read. Its flags become the row's notes in rows().
struct Cell {
    QString text;
    // A formula whose text result has no STRING record after it.
    bool noValue = false;
    bool boolean = false;
    bool zero = false; // a formula whose stored value is 0 in all its bits
};

// Keeps what the globals defined (formats, XFs, shared strings, code page, date system) for the
// sheet's cells, and gathers the cells in m_cells. That state is never cleared, so each file needs
// a reader of its own.
class BiffReader {
public:
    BiffReader(const QString& path, const SheetLimits& limits) : m_path(path), m_limits(limits) {}

    // `bare` is true for a stream that opens with a BIFF2-4 BOF. A BOF's second field is the
    // substream type: 0x0100 workbook globals, 0x10 worksheet. A BOF shorter than 4 bytes counts
    // as a worksheet.
    std::vector<SheetRow> read(const QByteArray& stream, bool bare) {
        Records recs(stream);
        Record r;
        if (!recs.next(r) || !isBof(r.id)) damaged(QStringLiteral("BOF"));
        bofVersion(r);
        if (bare) {
            // BIFF2-4: one sheet, or a BIFF4 workbook whose sheets follow its globals.
            const quint16 type = r.data.size() >= 4 ? u16(r.data.constData() + 2) : 0x10;
            if (type == 0x0100) {
                readGlobals(recs);
                return readFollowingSheet(recs);
            }
            if (type != 0x10) throw SheetError(kErrNoSheet.arg(fileName(m_path)));
            return readSheet(recs, true);
        }
        const std::vector<quint32> sheetOffsets = readGlobals(recs);
        // The first worksheet named in the globals, found at its offset; when the offsets are
        // wrong, the first worksheet substream that follows.
        for (quint32 at : sheetOffsets) {
            // An offset with no room for a BOF record and its version and type fields (8 bytes) is
            // passed over.
            if (at + 8 > quint32(stream.size())) continue;
            Records s(stream, at);
            Record bof;
            // The globals listed worksheets only, so the first offset that holds a BOF is read as
            // the sheet.
            if (s.next(bof) && isBof(bof.id)) {
                bofVersion(bof);
                return readSheet(s);
            }
        }
        // recs stands where readGlobals stopped, after the globals' EOF, so the search starts at
        // the substreams that follow.
        return readFollowingSheet(recs);
    }

private:
    // The first worksheet substream that follows in the stream (other substreams skipped).
    std::vector<SheetRow> readFollowingSheet(Records& recs) {
        Record s;
        while (recs.next(s)) {
            if (!isBof(s.id)) continue;
            bofVersion(s);
            if (sheetType(s) == 0x10) return readSheet(recs);
            skipSubstream(recs);
        }
        throw SheetError(kErrNoSheet.arg(fileName(m_path)));
    }
    [[noreturn]] void damaged(const QString& what) const {
        throw SheetError(kErrDamaged.arg(fileName(m_path), what));
    }
    // BOF record ids of BIFF5/8, BIFF4, BIFF3 and BIFF2.
    static bool isBof(quint16 id) { return id == 0x0809 || id == 0x0409 || id == 0x0209 || id == 0x0009; }
    static quint16 sheetType(const Record& r) {
        return r.data.size() >= 4 ? u16(r.data.constData() + 2) : 0x10;
    }
    // Each BOF sets the version again. 0x0809 is BIFF8 when its version field is at least 0x0600
    // (0x0600 gives 8, 0x0500 gives 5).
    void bofVersion(const Record& r) {
        if (r.id == 0x0009)
            m_biff = 2;
        else if (r.id == 0x0209)
            m_biff = 3;
        else if (r.id == 0x0409)
            m_biff = 4;
        else
            m_biff = r.data.size() >= 2 && u16(r.data.constData()) >= 0x0600 ? 8 : 5;
    }
    // Counts nested BOF and EOF (0x000A) records, and stops after the EOF that closes the
    // substream or at the stream's end.
    void skipSubstream(Records& recs) {
        Record r;
        int depth = 1;
        while (depth > 0 && recs.next(r)) {
            if (isBof(r.id)) ++depth;
            if (r.id == 0x000A) --depth;
        }
    }

    // A BIFF8 string: its length of 1 or 2 bytes, then an option byte and the characters.
    QString unicodeString(const QByteArray& d, qsizetype at, int lengthBytes,
                          qsizetype* end = nullptr) const {
        if (at + lengthBytes + 1 > d.size()) return {};
        const int n = lengthBytes == 1 ? uchar(d[at]) : u16(d.constData() + at);
        at += lengthBytes;
        const uchar opts = uchar(d[at++]);
        if (opts & 0x08) at += 2;
        if (opts & 0x04) at += 4;
        QString s;
        if (opts & 0x01) {
            const qsizetype n2 = qMin<qsizetype>(n, (d.size() - at) / 2);
            s = QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData() + at), n2);
            at += 2 * n2;
        } else {
            const qsizetype n1 = qMin<qsizetype>(n, d.size() - at);
            // 8-bit characters are Unicode code points below 256, which Latin-1 maps one to one.
            s = QString::fromLatin1(d.constData() + at, n1);
            at += n1;
        }
        if (end) *end = at;
        return s;
    }
    // A string of BIFF2-5: its length of 1 or 2 bytes, then the bytes in the code page.
    QString byteString(const QByteArray& d, qsizetype at, int lengthBytes) const {
        if (at + lengthBytes > d.size()) return {};
        const int n = lengthBytes == 1 ? uchar(d[at]) : u16(d.constData() + at);
        at += lengthBytes;
        return m_codePage.decode(d.constData() + at, qMin<qsizetype>(n, d.size() - at));
    }
    // A LABEL's length takes one byte in BIFF2 and two in BIFF3 to 8.
    QString labelString(const QByteArray& d, qsizetype at) const {
        return m_biff == 8 ? unicodeString(d, at, 2) : byteString(d, at, m_biff == 2 ? 1 : 2);
    }

    // Reads up to the globals' EOF and returns the BIFF5/8 sheet offsets in BOUNDSHEET order. Ids
    // handled: 0x0042 CODEPAGE, 0x0022 DATEMODE (1 means the 1904 date system), 0x001E/0x041E
    // FORMAT, XF in its four versions, 0x00FC SST.
    std::vector<quint32> readGlobals(Records& recs) {
        std::vector<quint32> sheets;
        Record r;
        while (recs.next(r)) {
            const char* d = r.data.constData();
            const qsizetype n = r.data.size();
            switch (r.id) {
            case 0x000A:
                return sheets;
            case 0x002F: // FILEPASS
                throw SheetError(kErrEncrypted.arg(fileName(m_path)));
            case 0x0042:
                if (n >= 2) m_codePage.set(u16(d));
                break;
            case 0x0022:
                if (n >= 2) m_date1904 = u16(d) == 1;
                break;
            case 0x001E:
            case 0x041E:
                readFormat(r);
                break;
            case 0x0043:
            case 0x0243:
            case 0x0443:
            case 0x00E0:
                readXf(r);
                break;
            case 0x0085: // BOUNDSHEET: the offset of the sheet's BOF, its kind
                // Byte 5 is the sheet's kind; only kind 0, a worksheet, is kept, so charts and
                // macro sheets are never opened.
                if (n >= 6 && uchar(d[5]) == 0) sheets.push_back(u32(d));
                break;
            case 0x00FC:
                // readSst also takes the CONTINUE records after the SST from recs, so this loop
                // never sees them.
                readSst(recs, r);
                break;
            default:
                break;
            }
        }
        return sheets;
    }

    // BIFF5 and BIFF8 FORMAT records carry their own index. Those of BIFF2-4 are numbered in the
    // order they come, so the third one in a BIFF3 file is format 2. Only the kind of the format
    // code is kept, number, date or time, through kindOfFormatCode.
    void readFormat(const Record& r) {
        const QByteArray& d = r.data;
        int index = m_nextFormat++;
        QString code;
        if (m_biff == 8) {
            if (d.size() < 5) return;
            index = u16(d.constData());
            code = unicodeString(d, 2, 2);
        } else if (m_biff == 5) {
            if (d.size() < 3) return;
            index = u16(d.constData());
            code = byteString(d, 2, 1);
        } else if (m_biff == 4) {
            // BIFF4 puts two bytes before the format string.
            code = byteString(d, 2, 1);
        } else {
            code = byteString(d, 0, 1);
        }
        m_formats.insert(index, kindOfFormatCode(code));
    }

    // The format index sits at offset 2 (16 bits) in 0x00E0, in byte 1 in 0x0243 and 0x0443, and
    // in the low 6 bits of byte 2 in 0x0043.
    void readXf(const Record& r) {
        const char* d = r.data.constData();
        int format = 0;
        if (r.id == 0x00E0 && r.data.size() >= 4)
            format = u16(d + 2);
        else if ((r.id == 0x0243 || r.id == 0x0443) && r.data.size() >= 2)
            format = uchar(d[1]);
        else if (r.id == 0x0043 && r.data.size() >= 3)
            format = uchar(d[2]) & 0x3F;
        // Pushed even from a short record, so each later XF keeps its place: the XF number is the
        // index in m_xfFormats.
        m_xfFormats.push_back(format);
    }

    Kind kindOfXf(int xf) const {
        // A BIFF2 cell's format comes in as −1 − format (format 4 as −5), which this turns back.
        if (m_biff == 2 && xf < 0) return formatKind(-1 - xf); // BIFF2 cells name their format
        // An XF number past the table reads as a plain number.
        if (xf < 0 || xf >= int(m_xfFormats.size())) return Kind::Number;
        return formatKind(m_xfFormats[size_t(xf)]);
    }
    Kind formatKind(int format) const {
        const auto it = m_formats.constFind(format);
        if (it != m_formats.cend()) return *it;
        // A format with no FORMAT record is taken as built-in from BIFF5 on; earlier versions
        // write every format out.
        return m_biff >= 5 ? kindOfBuiltinFormat(format) : Kind::Number;
    }

    // The first 8 bytes hold the total count and then the unique count. Each string has a 2-byte
    // character count, an option byte, an optional run count and extension size, its characters,
    // and then 4 bytes per run plus the extension bytes, which are skipped. Data that runs out
    // ends the table early, and a LABELSST past its end is then reported as damaged.
    void readSst(Records& recs, const Record& first) {
        Segments seg;
        seg.add(first.data);
        Record c;
        while (recs.peek() == 0x003C && recs.next(c))
            seg.add(c.data);
        uchar b[8];
        for (int i = 0; i < 8; ++i)
            if (!seg.byte(b[i])) return;
        const quint32 unique = u32(reinterpret_cast<const char*>(b + 4));
        // The reserve is capped at 2^20 strings, so a made-up count cannot claim memory before any
        // string is read.
        m_sst.reserve(int(qMin<quint32>(unique, 1u << 20)));
        for (quint32 i = 0; i < unique && !seg.atEnd(); ++i) {
            uchar h[3];
            if (!seg.byte(h[0]) || !seg.byte(h[1]) || !seg.byte(h[2])) break;
            const int n = h[0] | (h[1] << 8);
            uchar opts = h[2];
            int runs = 0;
            qint64 ext = 0;
            if (opts & 0x08) {
                uchar x[2];
                if (!seg.byte(x[0]) || !seg.byte(x[1])) break;
                runs = x[0] | (x[1] << 8);
            }
            if (opts & 0x04) {
                uchar x[4];
                for (uchar& v : x)
                    if (!seg.byte(v)) return;
                ext = u32(reinterpret_cast<const char*>(x));
            }
            QString s;
            s.reserve(n);
            for (int k = 0; k < n; ++k) {
                if (seg.boundaryAhead()) {
                    uchar o;
                    if (!seg.byte(o)) break;
                    // Only bit 0 comes from the new option byte; the string's run and extension
                    // flags stay as read.
                    opts = uchar((opts & ~0x01) | (o & 0x01));
                }
                uchar lo, hi = 0;
                if (!seg.byte(lo)) break;
                if ((opts & 0x01) && !seg.byte(hi)) break;
                // An 8-bit character has a high byte of 0.
                s += QChar(char16_t(lo | (hi << 8)));
            }
            if (s.size() > m_limits.maxCellChars)
                throw SheetError(kErrTooLarge.arg(fileName(m_path), QStringLiteral("hücre")));
            m_sst.append(s);
            if (!seg.skip(qint64(runs) * 4 + ext)) break;
        }
    }

    // A cell's XF gives its kind: a plain number goes through numberText, a date or time through
    // serialDateText in the workbook's date system.
    QString numberCell(double v, int xf) const {
        const Kind k = kindOfXf(xf);
        if (k == Kind::Number) return numberText(v);
        // A time format shows the time of day alone while no whole day is in it (to the second).
        const bool timeOnly = k == Kind::Time && v < 1 && std::llround(v * 86400.0) < 86400;
        return serialDateText(v, m_date1904, timeOnly);
    }
    // With bit 1 set, bits 2-31 are a signed 30-bit integer; otherwise they are the high 30 bits
    // of a double whose low 34 bits are zero. Bit 0 divides by 100. For example, 0x192 gives 402
    // >> 2 = 100, and 0x193 gives 100 / 100 = 1.
    static double rkValue(quint32 rk) {
        double v;
        if (rk & 0x02) {
            v = double(qint32(rk) >> 2);
        } else {
            const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
            std::memcpy(&v, &bits, 8);
        }
        return (rk & 0x01) ? v / 100.0 : v;
    }

    // A row at or past maxRows stops the reading; a column at or past maxColumns is dropped
    // without an error. A later record for the same cell replaces the earlier one.
    void put(int row, int col, const Cell& cell) {
        if (row < 0 || col < 0) return;
        if (row >= m_limits.maxRows)
            throw SheetError(kErrTooLarge.arg(fileName(m_path), QStringLiteral("satır %1").arg(row + 1)));
        if (col >= m_limits.maxColumns) return;
        // An empty text is no cell, unless it stands for a formula with no stored value.
        if (cell.text.isEmpty() && !cell.noValue) return;
        m_cells[row][col] = cell;
    }

    // The value a formula stored: a number, a boolean, an error, an empty text, or "a STRING
    // record follows".
    Cell formulaCell(const char* result, Records& recs, int xf) {
        Cell c;
        // A number when the last two of the eight result bytes are not 0xFFFF; otherwise byte 0
        // names the type: 0 text, 1 boolean, 2 error, 3 empty.
        if (u16(result + 6) != 0xFFFF) {
            c.text = numberCell(f64(result), xf);
            // Some programs store 0 for a formula whose result is text: the preview says so.
            c.zero = std::all_of(result, result + 8, [](char b) { return b == 0; });
            return c;
        }
        switch (uchar(result[0])) {
        case 0: {
            // Text: the STRING record after it (SHRFMLA, ARRAY or TABLE may come between).
            while (recs.peek() == 0x04BC || recs.peek() == 0x0221 || recs.peek() == 0x0021 ||
                   recs.peek() == 0x0236) {
                Record skip;
                recs.next(skip);
            }
            // STRING is 0x0207 from BIFF3 on and 0x0007 in BIFF2, with a one-byte length. It is
            // taken from recs, so the sheet loop never reads it as a cell.
            if (recs.peek() == 0x0207 || recs.peek() == 0x0007) {
                Record s;
                recs.next(s);
                c.text = s.id == 0x0007 ? byteString(s.data, 0, 1) : labelString(s.data, 0);
            } else {
                // With no STRING record, the cell is noted instead of passing silently as empty.
                c.noValue = true;
            }
            return c;
        }
        case 1:
            c.text = result[2] ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
            c.boolean = true;
            return c;
        case 2:
            c.text = errorText(uchar(result[2]));
            return c;
        default:
            return c; // an empty text
        }
    }

    // Reads until the sheet's EOF. Cell records start with the row at offset 0 and the column at
    // 2; from BIFF3 on the XF number is at 4. A bare sheet carries the globals' records among its
    // cells, and these are read only then.
    std::vector<SheetRow> readSheet(Records& recs, bool bareSheet = false) {
        Record r;
        std::vector<std::array<int, 4>> merges; // first row, last row, first column, last column
        while (recs.next(r)) {
            const char* d = r.data.constData();
            const qsizetype n = r.data.size();
            const bool b2 = m_biff == 2;
            // BIFF2 cells: row, column, three attribute bytes (format in the second).
            const int xf2 = n >= 7 ? -1 - (uchar(d[5]) & 0x3F) : -1;
            auto xfOf = [&](qsizetype at) { return b2 ? xf2 : (n >= at + 2 ? int(u16(d + at)) : -1); };
            switch (r.id) {
            case 0x000A:
                return rows(merges);
            case 0x002F:
                throw SheetError(kErrEncrypted.arg(fileName(m_path)));
            case 0x0042: // bare BIFF2-4 sheets carry the globals' records themselves
                if (bareSheet && n >= 2) m_codePage.set(u16(d));
                break;
            case 0x0022:
                if (bareSheet && n >= 2) m_date1904 = u16(d) == 1;
                break;
            case 0x001E:
            case 0x041E:
                if (bareSheet) readFormat(r);
                break;
            case 0x0043:
            case 0x0243:
            case 0x0443:
            case 0x00E0:
                if (bareSheet) readXf(r);
                break;
            case 0x00FD: // LABELSST
                if (n >= 10) {
                    const quint32 i = u32(d + 6);
                    // An index past the shared strings means a damaged file, not an empty cell.
                    if (i >= quint32(m_sst.size())) damaged(QStringLiteral("ortak metin %1").arg(i));
                    put(u16(d), u16(d + 2), {m_sst.at(int(i))});
                }
                break;
            case 0x0004: // BIFF2 LABEL
                // After the three attribute bytes comes a string with a one-byte length.
                if (n >= 8) put(u16(d), u16(d + 2), {byteString(r.data, 7, 1)});
                break;
            case 0x0204: // LABEL
            case 0x00D6: // RSTRING
                // For RSTRING, the formatting runs after the string are not read.
                if (n >= 8) put(u16(d), u16(d + 2), {labelString(r.data, 6)});
                break;
            case 0x0002: // BIFF2 INTEGER
                // A 16-bit unsigned value at offset 7.
                if (n >= 9) put(u16(d), u16(d + 2), {numberCell(u16(d + 7), xfOf(0))});
                break;
            case 0x0003: // BIFF2 NUMBER
                if (n >= 15) put(u16(d), u16(d + 2), {numberCell(f64(d + 7), xfOf(0))});
                break;
            case 0x0203: // NUMBER
                if (n >= 14) put(u16(d), u16(d + 2), {numberCell(f64(d + 6), xfOf(4))});
                break;
            case 0x027E: // RK
                if (n >= 10) put(u16(d), u16(d + 2), {numberCell(rkValue(u32(d + 6)), xfOf(4))});
                break;
            case 0x00BD: // MULRK
                if (n >= 6) {
                    const int row = u16(d);
                    int col = u16(d + 2);
                    // After the row and first column come 6-byte pairs of XF and RK; the last 2
                    // bytes name the last column and stay out of the loop. With n = 18, pairs at 4
                    // and 10 give two columns.
                    for (qsizetype at = 4; at + 6 <= n - 2; at += 6, ++col)
                        put(row, col, {numberCell(rkValue(u32(d + at + 2)), u16(d + at))});
                }
                break;
            case 0x0005:
            case 0x0205: { // BOOLERR
                // The value byte comes first and then a flag byte, where nonzero makes the value
                // an error code.
                const qsizetype at = b2 ? 7 : 6;
                if (n >= at + 2) {
                    Cell c;
                    if (d[at + 1]) {
                        c.text = errorText(uchar(d[at]));
                    } else {
                        c.text = d[at] ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
                        c.boolean = true;
                    }
                    put(u16(d), u16(d + 2), c);
                }
                break;
            }
            case 0x0006:
            case 0x0206:
            case 0x0406: { // FORMULA
                // The 8-byte result is at offset 6 (7 in BIFF2). For BIFF2, xfOf gives the coded
                // format.
                const qsizetype at = b2 ? 7 : 6;
                if (n < at + 8) break;
                const Cell c = formulaCell(d + at, recs, xfOf(4));
                put(u16(d), u16(d + 2), c);
                // "=A3" alone: its value is that cell's, whatever was stored.
                if (c.zero && m_biff >= 5 && n >= 27 && u16(d + 20) == 5 &&
                    (uchar(d[22]) == 0x24 || uchar(d[22]) == 0x44 || uchar(d[22]) == 0x64)) {
                    const int row = m_biff == 8 ? u16(d + 23) : (u16(d + 23) & 0x3FFF);
                    const int col = m_biff == 8 ? (u16(d + 25) & 0x3FFF) : uchar(d[25]);
                    m_references.push_back({u16(d), u16(d + 2), row, col});
                }
                break;
            }
            case 0x00E5: // MERGEDCELLS
                // After a 2-byte count come 8-byte ranges: first row, last row, first column, last
                // column.
                for (qsizetype at = 2; at + 8 <= n; at += 8)
                    merges.push_back({u16(d + at), u16(d + at + 2), u16(d + at + 4), u16(d + at + 6)});
                break;
            default:
                break;
            }
        }
        return rows(merges); // a sheet cut off before its end: what was read
    }

    // Runs once, after every cell is read, so a reference may point below itself.
    std::vector<SheetRow> rows(const std::vector<std::array<int, 4>>& merges) {
        // A "=A3" cell that stored 0 takes the named cell's value and flags, unless that cell is
        // missing or is itself such a formula; only one step is taken. If B5 holds "=A3" stored as
        // 0 and A3 holds "Ankara", B5 reads "Ankara".
        for (const auto& r : m_references) {
            const auto target = m_cells.find(r[2]);
            if (target == m_cells.end()) continue;
            const auto cell = target->second.find(r[3]);
            if (cell == target->second.end() || cell->second.zero) continue;
            m_cells[r[0]][r[1]] = cell->second;
        }
        // A cell under a merged range other than its first is read as empty; a value it still
        // holds is noted.
        for (const auto& m : merges) {
            for (auto it = m_cells.lower_bound(m[0]); it != m_cells.end() && it->first <= m[1]; ++it) {
                for (auto c = it->second.lower_bound(m[2]); c != it->second.end() && c->first <= m[3]; ++c) {
                    if (it->first == m[0] && c->first == m[2]) continue;
                    c->second = Cell{QString(), false, false};
                    m_hidden[it->first].push_back(c->first);
                }
            }
        }
        std::vector<SheetRow> out;
        // Rows come in ascending order from the std::map. A cell with text is padded to its place
        // with empty strings, so a row with text in columns 0 and 3 gives ["x", "", "", "y"].
        // Blank cells are never appended, so no trailing empty cells are appended.
        for (auto& [row, cols] : m_cells) {
            SheetRow sr;
            sr.number = row + 1;
            for (auto& [col, cell] : cols) {
                if (!cell.text.isEmpty()) {
                    while (sr.cells.size() < col)
                        sr.cells.append(QString());
                    sr.cells.append(cell.text);
                }
                if (cell.noValue) sr.notes.append({col + 1, CellNoteKind::NoStoredValue});
                if (cell.boolean) sr.notes.append({col + 1, CellNoteKind::Boolean});
                if (cell.zero) sr.notes.append({col + 1, CellNoteKind::ZeroFormula});
            }
            for (int col : m_hidden.value(row))
                sr.notes.append({col + 1, CellNoteKind::HiddenUnderMerge});
            // A row is kept when it has text or a note, so a row where only a formula had no
            // stored value still shows its note.
            if (!sr.cells.isEmpty() || !sr.notes.isEmpty()) out.push_back(std::move(sr));
        }
        return out;
    }

    QString m_path;
    SheetLimits m_limits;
    // Set by each BOF read.
    int m_biff = 8;
    bool m_date1904 = false;
    CodePage m_codePage;
    QHash<int, Kind> m_formats;
    // Next index for BIFF2-4 FORMAT records, which carry none.
    int m_nextFormat = 0;
    std::vector<int> m_xfFormats;
    QStringList m_sst;
    // Row, then column, both 0-based and kept sorted.
    std::map<int, std::map<int, Cell>> m_cells;
    std::vector<std::array<int, 4>> m_references; // row, column of "=A3" and the row, column named
    // Row to the columns blanked under a merged range.
    QHash<int, QList<int>> m_hidden;
};

} // namespace

// BIFF2-4 BOF id, a data length of 4 to 16, and a substream type at offset 6 of worksheet, chart,
// macro sheet or workbook globals (0x10, 0x20, 0x40, 0x100). The BIFF5/8 id 0x0809 is not
// accepted, so those files go through the compound file.
bool looksLikeBareBiff(const QByteArray& head) {
    if (head.size() < 8) return false;
    const quint16 id = u16(head.constData());
    const quint16 len = u16(head.constData() + 2);
    if (id != 0x0009 && id != 0x0209 && id != 0x0409) return false;
    const quint16 type = u16(head.constData() + 6);
    return len >= 4 && len <= 16 && (type == 0x10 || type == 0x20 || type == 0x40 || type == 0x100);
}

std::vector<SheetRow> readXlsFirstSheet(const QString& path, const SheetLimits& limits) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw SheetError(kErrNotFound.arg(fileName(path)));
    // The size is checked before readAll, so a file that is too large is never loaded.
    if (f.size() > limits.maxXlsBytes)
        throw SheetError(kErrTooLarge.arg(fileName(path), QStringLiteral(".xls")));
    const QByteArray file = f.readAll();
    BiffReader biff(path, limits);
    if (looksLikeBareBiff(file)) return biff.read(file, true);
    // A password-protected Office file is a compound file holding an "EncryptedPackage"; its
    // name is looked for in the bytes too, for a compound file too broken to be read.
    static const QByteArray encrypted = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    // If the compound file cannot be read but its bytes name an "EncryptedPackage", the error says
    // the file is password-protected rather than damaged.
    std::unique_ptr<Compound> compound;
    try {
        compound = std::make_unique<Compound>(file, path);
    } catch (const SheetError&) {
        if (file.contains(encrypted)) throw SheetError(kErrEncrypted.arg(fileName(path)));
        throw;
    }
    // `file` outlives cf, which holds a reference to it.
    const Compound& cf = *compound;
    if (cf.has(QStringLiteral("EncryptedPackage")) || cf.has(QStringLiteral("EncryptionInfo")))
        throw SheetError(kErrEncrypted.arg(fileName(path)));
    // "Workbook" is the BIFF8 stream name and "Book" the BIFF5 one.
    QByteArray stream = cf.stream(QStringLiteral("Workbook"));
    if (stream.isEmpty()) stream = cf.stream(QStringLiteral("Book"));
    if (stream.isEmpty()) {
        // A Word or PowerPoint file is reported as not a workbook; any other compound file without
        // a workbook stream, as a format that cannot be read.
        if (cf.has(QStringLiteral("WordDocument")) || cf.has(QStringLiteral("PowerPoint Document")))
            throw SheetError(kErrNotWorkbook.arg(fileName(path)));
        throw SheetError(kErrNotSupported.arg(fileName(path), QStringLiteral("çalışma kitabı akışı yok")));
    }
    return biff.read(stream, false);
}

} // namespace ktn::sheet::detail
