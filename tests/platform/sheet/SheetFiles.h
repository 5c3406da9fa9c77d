#pragma once
// Small workbooks built by hand for tests: a zip of given parts, and an .xlsx around a sheet's
// XML, for the cases a spreadsheet program would never write.
#include "TestFiles.h"

#include <QList>
#include <QPair>
#include <QtTest>

#include <zip.h>

namespace ktn::test {

using ZipParts = QList<QPair<QString, QByteArray>>;

inline bool makeZip(const QString& path, const ZipParts& parts) {
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& [name, bytes] : parts) {
        // libzip reads the buffer when the archive is closed; keep a copy alive until then.
        auto* copy = static_cast<char*>(malloc(size_t(qMax<qsizetype>(bytes.size(), 1))));
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(bytes.size()), 1);
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

inline QByteArray sheetXml(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// An .xlsx whose first sheet holds the rows given (the XML inside <sheetData>).
inline bool makeXlsx(const QString& path, const QByteArray& rows, const QByteArray& sharedStrings = {},
                     const QByteArray& styles = {}) {
    ZipParts parts{
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml(rows)},
    };
    if (!sharedStrings.isEmpty())
        parts.append(
            {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst "
                                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                         sharedStrings + "</sst>"});
    if (!styles.isEmpty())
        parts.append(
            {"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet "
                              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                  styles + "</styleSheet>"});
    return makeZip(path, parts);
}

} // namespace ktn::test
