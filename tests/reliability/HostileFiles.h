#pragma once
// Hostile files made on the spot, of any size, without holding their contents: workbooks whose
// zip members expand a thousandfold (a deflate block of one repeated piece, written again and
// again), with sizes in their headers that lie if asked; .csv files of nothing but separators;
// report templates with too many objects, huge pictures and fonts, and long bar codes. The tests
// make them small; tests/reliability/limits.sh makes them at the sizes found in the field.
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <zlib.h>

namespace ktn::test::hostile {

// A raw deflate stream of prefix + unit × count + suffix, built from pieces that each start
// afresh (full flush), so that one compressed unit can be written `count` times.
struct Deflated {
    QByteArray data;
    quint32 crc = 0;
    quint64 size = 0;
};

inline QByteArray deflatePiece(const QByteArray& bytes, bool last) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(bytes.size())) + 64), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

inline Deflated repeatedDeflate(const QByteArray& prefix, const QByteArray& unit, qint64 count,
                                const QByteArray& suffix) {
    // A unit of about a megabyte compresses to a kilobyte or so.
    const qint64 perPiece = qMax<qint64>(1, (1 << 20) / qMax<qsizetype>(1, unit.size()));
    const QByteArray piece = unit.repeated(qsizetype(qMin(perPiece, qMax<qint64>(count, 1))));
    const qint64 unitsPerPiece = qMin(perPiece, qMax<qint64>(count, 1));
    Deflated d;
    auto add = [&d](const QByteArray& raw, const QByteArray& packed, qint64 times) {
        const quint32 crcOne =
            quint32(crc32(0, reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size())));
        for (qint64 i = 0; i < times; ++i) {
            d.data += packed;
            d.crc = quint32(crc32_combine(d.crc, crcOne, z_off_t(raw.size())));
            d.size += quint64(raw.size());
        }
    };
    add(prefix, deflatePiece(prefix, false), 1);
    if (count > 0) {
        add(piece, deflatePiece(piece, false), count / unitsPerPiece);
        const QByteArray rest = unit.repeated(qsizetype(count % unitsPerPiece));
        if (!rest.isEmpty()) add(rest, deflatePiece(rest, false), 1);
    }
    add(suffix, deflatePiece(suffix, true), 1);
    return d;
}

inline Deflated plainDeflate(const QByteArray& bytes) {
    return repeatedDeflate(bytes, {}, 0, {});
}

struct ZipMember {
    QByteArray name;
    Deflated content;
    quint64 declaredSize = 0; // what the headers say the member expands to; 0: the truth
};

inline void put16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void put32(QByteArray& b, quint32 v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A zip of deflated members, written by hand so that its headers can lie.
inline bool writeZip(const QString& path, const QList<ZipMember>& members) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray central;
    quint32 offset = 0;
    for (const ZipMember& m : members) {
        const quint32 size = quint32(m.declaredSize ? m.declaredSize : m.content.size);
        QByteArray local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0);
        put16(local, 8);
        put16(local, 0);
        put16(local, 0x21);
        put32(local, m.content.crc);
        put32(local, quint32(m.content.data.size()));
        put32(local, size);
        put16(local, quint32(m.name.size()));
        put16(local, 0);
        local += m.name;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 8);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, m.content.crc);
        put32(central, quint32(m.content.data.size()));
        put32(central, size);
        put16(central, quint32(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name;
        if (f.write(local) != local.size() || f.write(m.content.data) != m.content.data.size()) return false;
        offset += quint32(local.size() + m.content.data.size());
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint32(members.size()));
    put16(end, quint32(members.size()));
    put32(end, quint32(central.size()));
    put32(end, offset);
    put16(end, 0);
    return f.write(central) == central.size() && f.write(end) == end.size() && f.flush();
}

inline const QByteArray kSheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
inline const QByteArray kSheetEnd = "</sheetData></worksheet>";

// An .xlsx around a sheet (and shared strings) given as deflated members.
inline bool writeXlsx(const QString& path, const Deflated& sheet, quint64 declaredSheetSize = 0,
                      const Deflated* sharedStrings = nullptr) {
    QList<ZipMember> members{
        {"[Content_Types].xml", plainDeflate("<?xml version=\"1.0\"?><Types/>"), 0},
        {"xl/workbook.xml",
         plainDeflate("<?xml version=\"1.0\"?><workbook "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
         0},
        {"xl/_rels/workbook.xml.rels",
         plainDeflate(
             "<?xml version=\"1.0\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/></Relationships>"),
         0},
        {"xl/worksheets/sheet1.xml", sheet, declaredSheetSize},
    };
    if (sharedStrings) members.append({"xl/sharedStrings.xml", *sharedStrings, 0});
    return writeZip(path, members);
}

// An .xls (compound file) whose allocation table sends every sector to itself: 109 table sectors
// of 4 KB (450 KB in all) describe 111,616 sectors, so a chain followed until the table's size
// grows to 457 MB before anything notices the loop.
inline bool xlsLoopingChain(const QString& path) {
    QByteArray file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.append(QByteArray(16, '\0')); // class id
    put16(file, 0x3E);                 // minor version
    put16(file, 4);                    // major version: 4 KB sectors
    put16(file, 0xFFFE);               // byte order
    put16(file, 12);                   // sector shift
    put16(file, 6);                    // small sector shift
    file.append(QByteArray(6, '\0'));
    put32(file, 1);          // directory sectors
    put32(file, 109);        // table sectors
    put32(file, 0);          // the directory starts at sector 0 ...
    put32(file, 0);          // transaction
    put32(file, 4096);       // small stream cutoff
    put32(file, 0xFFFFFFFE); // no small-stream table
    put32(file, 0);
    put32(file, 0xFFFFFFFE); // no further table sectors
    put32(file, 0);
    for (quint32 i = 0; i < 109; ++i)
        put32(file, i);
    file.append(QByteArray(4096 - file.size(), '\0'));
    for (quint32 i = 0; i < 109 * 1024; ++i)
        put32(file, i); // ... and each sector is followed by itself
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(file) == file.size();
}

// A zip bomb: `rows` rows of a short text cell, with headers that say the sheet is a kilobyte.
inline bool xlsxBomb(const QString& path, qint64 rows) {
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>10000000146</t></is></c></row>";
    return writeXlsx(path, repeatedDeflate(kSheetStart, row, rows, kSheetEnd), 1024);
}

// Shared strings that are all empty, `count` of them, and a sheet of one row.
inline bool xlsxEmptySharedStrings(const QString& path, qint64 count) {
    const Deflated sst = repeatedDeflate(
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">",
        "<si/>", count, "</sst>");
    const Deflated sheet =
        plainDeflate(kSheetStart + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + kSheetEnd);
    return writeXlsx(path, sheet, 0, &sst);
}

// A caption row, then `rows` rows whose column A is a text of `chars` characters.
inline bool xlsxHugeCells(const QString& path, qint64 rows, int chars) {
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>" + QByteArray(chars, 'A') + "</t></is></c></row>";
    return writeXlsx(path,
                     repeatedDeflate(kSheetStart + "<row><c t=\"inlineStr\"><is><t>TC</t></is></c></row>",
                                     row, rows, kSheetEnd));
}

// A caption row, then one cell of `chars` characters: the XML parser holds a text whole until it ends.
inline bool xlsxLongText(const QString& path, qint64 chars) {
    return writeXlsx(path,
                     repeatedDeflate(kSheetStart + "<row><c t=\"inlineStr\"><is><t>TC</t></is></c></row>"
                                                   "<row><c t=\"inlineStr\"><is><t>",
                                     "A", chars, "</t></is></c></row>" + kSheetEnd));
}

// A .csv of nothing but separators.
inline bool csvOfSeparators(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray block(1 << 20, ';');
    for (qint64 left = bytes; left > 0; left -= block.size())
        if (f.write(block.constData(), qMin<qint64>(left, block.size())) < 0) return false;
    return f.flush();
}

// A report template: one A4 page with a data band of `rows` rows (RowCount, no dataset) holding
// `objects` memos, each with `text`; `more` is put inside the band as it stands (pictures, bar
// codes), `font` on every memo.
inline QByteArray templateWithBand(int objects, int rows, const QByteArray& text = "x",
                                   const QByteArray& more = {}, const QByteArray& font = {}) {
    QByteArray band =
        "<TfrxMasterData Name=\"Veri\" Left=\"0\" Top=\"100\" Width=\"718\" Height=\"20\" RowCount=\"" +
        QByteArray::number(rows) + "\">";
    for (int i = 0; i < objects; ++i)
        band += "<TfrxMemoView Name=\"M" + QByteArray::number(i) + "\" Left=\"" +
                QByteArray::number(i % 700) + "\" Top=\"0\" Width=\"18\" Height=\"18\" " + font + " Text=\"" +
                text + "\"/>";
    band += more + "</TfrxMasterData>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.0\"><TfrxReportPage "
           "Name=\"Page1\" "
           "PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
           "BottomMargin=\"10\">" +
           band + "</TfrxReportPage></TfrxReport>";
}

// A picture object of a PNG of the given size, stretched over the object.
inline QByteArray pictureObject(QSize pixels, QSizeF object) {
    QImage img(pixels, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
    }
    return "<TfrxPictureView Name=\"Resim\" Left=\"0\" Top=\"0\" Width=\"" +
           QByteArray::number(object.width()) + "\" Height=\"" + QByteArray::number(object.height()) +
           "\" KeepAspectRatio=\"False\" Picture.PropData=\"" + png.toHex().toUpper() + "\"/>";
}

} // namespace ktn::test::hostile
