#include "SheetWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <cstdio>
#include <cstring>

#include <xlsxwriter.h>
#include <zip.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ktn::sheet {

namespace {

const QByteArray kFirstSheet = "Sayfa1";
int g_sheetRows = kMaxSheetRows;

// libxlsxwriter does not see every failed write (of its temporary files, or of the workbook's
// last bytes): the file is read back before it takes its name. It must be a whole zip whose
// sheet holds `rows` rows and ends as a sheet ends. Empty when it does; otherwise why not.
QString checkWorkbook(const QString& path, const std::vector<qint64>& sheetRows) {
    int err = 0;
    // Without ZIP_CHECKCONS: with the ZIP64 extensions the zip's local headers leave the sizes to the
    // data descriptors, which that check takes for an inconsistency. What matters is checked below:
    // the central directory is there, and each sheet reads to its end (its CRC checked) as it must.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) return QStringLiteral("Çalışma kitabı eksik yazıldı.");
    QString why;
    for (size_t s = 0; s < sheetRows.size() && why.isEmpty(); ++s) {
        const qint64 rows = sheetRows[s];
        const QByteArray member = "xl/worksheets/sheet" + QByteArray::number(qulonglong(s + 1)) + ".xml";
        zip_file_t* sheet = zip_fopen(za, member.constData(), 0);
        if (!sheet) {
            why = QStringLiteral("Çalışma kitabında sayfa yok.");
        } else {
            static const QByteArray rowTag = "<row ";
            static const QByteArray end = "</worksheet>";
            QByteArray buffer(1 << 16, Qt::Uninitialized);
            QByteArray tail; // the stream's last bytes: a tag may span two blocks, and the end is there
            qint64 found = 0;
            zip_int64_t n = 0;
            while ((n = zip_fread(sheet, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
                // The carried bytes are shorter than a tag, so no tag is counted twice.
                const QByteArray block =
                    tail.right(rowTag.size() - 1) + QByteArray::fromRawData(buffer.constData(), qsizetype(n));
                for (qsizetype at = block.indexOf(rowTag); at >= 0; at = block.indexOf(rowTag, at + 1))
                    ++found;
                tail = (tail + block).right(64);
            }
            if (n < 0 || !tail.trimmed().endsWith(end))
                why = QStringLiteral("Çalışma kitabının sayfası eksik yazıldı.");
            else if (found != rows)
                why = QStringLiteral("Çalışma kitabının sayfası eksik yazıldı (%1 / %2 satır).")
                          .arg(found)
                          .arg(rows);
            zip_fclose(sheet);
        }
    }
    zip_discard(za);
    return why;
}

// libxlsxwriter's codes in Turkish words; a failed file operation names a full disk when that is
// the cause.
QString xlsxErrorText(lxw_error rc, const QString& path) {
    switch (rc) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Çalışma kitabı yazılamadı: bellek yetmedi.");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_PARAMETER_ERROR: {
        const QStorageInfo disk(QFileInfo(path).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024)
            return QStringLiteral("Çalışma kitabı yazılamadı: diskte yer kalmadı (%1).").arg(disk.rootPath());
        const QStorageInfo temp(QDir::tempPath());
        if (temp.isValid() && temp.bytesAvailable() < 1024 * 1024)
            return QStringLiteral("Çalışma kitabı yazılamadı: geçici dosyaların diskinde yer kalmadı (%1).")
                .arg(temp.rootPath());
        return QStringLiteral("Çalışma kitabı ya da geçici dosyası yazılamadı (kod %1).").arg(int(rc));
    }
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Hücre metni çok uzun.");
    default:
        return QStringLiteral("Çalışma kitabı yazılamadı (kod %1).").arg(int(rc));
    }
}

// libxlsxwriter prints its own English lines on standard error when a file operation fails;
// what went wrong is told through xlsxErrorText instead, so they are held back while the
// workbook is closed (where they arise).
class QuietStandardError {
public:
    QuietStandardError() {
#ifdef Q_OS_UNIX
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
#endif
    }
    ~QuietStandardError() {
#ifdef Q_OS_UNIX
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
#endif
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int m_saved = -1;
};

} // namespace

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path) {
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return std::make_unique<CsvWriter>(path);
    return std::make_unique<XlsxWriter>(path);
}

// --- .xlsx ----------------------------------------------------------------------------------

XlsxWriter::XlsxWriter(const QString& path, const QList<double>& columnWidths) : m_out(path) {
    // A path that cannot be written fails here, with the system's reason, not at the end.
    if (!m_out.create()) throw SheetError(m_out.errorString());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // A full sheet of the register (1,048,576 rows of 96 text cells) is about 6 GB of XML: beyond
    // 4 GB a member of the zip container needs the ZIP64 extensions, without which the workbook
    // cannot be closed and the whole export fails at its end.
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(QFile::encodeName(m_out.partPath()).constData(), &options);
    if (!m_book) throw SheetError(QStringLiteral("Çalışma kitabı oluşturulamadı"));
    m_text = workbook_add_format(m_book);
    format_set_num_format(m_text, "@");
    m_heading = workbook_add_format(m_book);
    format_set_num_format(m_heading, "@");
    format_set_bold(m_heading);
    m_widths = columnWidths;
    try {
        addSheet(kFirstSheet);
    } catch (const SheetError&) {
        workbook_close(m_book);
        m_book = nullptr;
        throw;
    }
}

void XlsxWriter::setSheetRowsForTesting(int rows) {
    g_sheetRows = rows > 0 ? rows : kMaxSheetRows;
}

void XlsxWriter::addSheet(const QByteArray& name) {
    m_sheet = workbook_add_worksheet(m_book, name.constData());
    if (!m_sheet) throw SheetError(QStringLiteral("Çalışma sayfası için geçici dosya açılamadı"));
    for (int c = 0; c < m_widths.size(); ++c)
        worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), m_widths[c], m_text);
    worksheet_freeze_panes(m_sheet, 1, 0);
}

void XlsxWriter::startRow() {
    if (m_rowOpen) return;
    m_rowOpen = true;
    if (m_sheetRow < g_sheetRows) return;
    // The sheet is full: the list goes on in the next one, under the same heading.
    m_sheetRowsWithCells.push_back(0);
    addSheet(kFirstSheet + " (" + QByteArray::number(qulonglong(m_sheetRowsWithCells.size())) + ")");
    m_sheetRow = 0;
    if (!m_headingCells.isEmpty()) {
        for (const auto& [column, text] : std::as_const(m_headingCells))
            put(column, text.toUtf8().constData(), true);
        ++m_sheetRowsWithCells.back();
        m_sheetRow = 1;
    }
}

void XlsxWriter::put(int column, const char* utf8, bool heading) {
    const lxw_error rc = worksheet_write_string(m_sheet, lxw_row_t(m_sheetRow), lxw_col_t(column - 1), utf8,
                                                heading ? m_heading : m_text);
    if (rc != LXW_NO_ERROR) throw SheetError(xlsxErrorText(rc, m_out.partPath()));
}

XlsxWriter::~XlsxWriter() {
    if (m_book) workbook_close(m_book);
}

void XlsxWriter::writeCell(int column, QStringView text, bool heading) {
    if (!m_book) throw SheetError(QStringLiteral("Çalışma kitabı kapalı"));
    startRow();
    if (heading && m_rows == 0) m_headingCells.append({column, text.toString()});
    if (text.isEmpty()) return;
    if (text.size() > kMaxCellChars) {
        text = text.left(kMaxCellChars);
        if (text.back().isHighSurrogate()) text.chop(1);
        ++m_cut;
    }
    const qsizetype need = text.size() * 3 + 1;
    if (m_buffer.size() < need) m_buffer.resize(need);
    char* end = m_encoder.appendToBuffer(m_buffer.data(), text);
    *end = '\0';
    put(column, m_buffer.constData(), heading);
    m_rowHasCells = true;
}

void XlsxWriter::writeCellUtf8(int column, const char* bytes, qsizetype length, bool heading) {
    if (!m_book) throw SheetError(QStringLiteral("Çalışma kitabı kapalı"));
    startRow();
    if (heading && m_rows == 0 && length > 0)
        m_headingCells.append({column, QString::fromUtf8(bytes, length)});
    if (length <= 0) return;
    if (length > kMaxCellChars) {
        // Count characters (not continuation bytes) and cut after the last one that fits.
        qsizetype chars = 0, cut = length;
        for (qsizetype i = 0; i < length; ++i) {
            if ((uchar(bytes[i]) & 0xC0) != 0x80 && ++chars > kMaxCellChars) {
                cut = i;
                break;
            }
        }
        if (cut < length) {
            length = cut;
            ++m_cut;
        }
    }
    if (m_buffer.size() < length + 1) m_buffer.resize(length + 1);
    memcpy(m_buffer.data(), bytes, size_t(length));
    m_buffer[length] = '\0';
    put(column, m_buffer.constData(), heading);
    m_rowHasCells = true;
}

void XlsxWriter::endRow() {
    startRow(); // an empty row takes its place too
    ++m_rows;
    ++m_sheetRow;
    if (m_rowHasCells) ++m_sheetRowsWithCells.back();
    m_rowOpen = m_rowHasCells = false;
}

void XlsxWriter::writeRow(const QStringList& cells, bool heading) {
    for (int c = 0; c < cells.size(); ++c)
        writeCell(c + 1, cells[c], heading);
    endRow();
}

void XlsxWriter::close() {
    if (!m_book) return;
    if (m_rowOpen) endRow();
    lxw_error rc = LXW_NO_ERROR;
    {
        QuietStandardError quiet;
        rc = workbook_close(m_book);
    }
    m_book = nullptr;
    if (rc != LXW_NO_ERROR) {
        m_out.discard();
        throw SheetError(xlsxErrorText(rc, m_out.partPath()));
    }
    if (const QString why = checkWorkbook(m_out.partPath(), m_sheetRowsWithCells); !why.isEmpty()) {
        m_out.discard();
        throw SheetError(why);
    }
    if (!m_out.commit()) throw SheetError(m_out.errorString());
}

// --- .csv -----------------------------------------------------------------------------------

bool startsLikeFormula(QStringView text) {
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    if (c == u'=' || c == u'@' || c == u'\t' || c == u'\r') return true;
    if (c != u'+' && c != u'-') return false;
    // A sign, digits and at most one decimal separator: a number, not a formula.
    qsizetype i = 1, digits = 0;
    bool separator = false;
    for (; i < text.size(); ++i) {
        const QChar d = text[i];
        if (d.isDigit() && d.unicode() < 128)
            ++digits;
        else if ((d == u',' || d == u'.') && !separator && digits > 0)
            separator = true;
        else
            return true;
    }
    return digits == 0 || text.back() == u',' || text.back() == u'.';
}

CsvWriter::CsvWriter(const QString& path) : m_out(path) {
    if (!m_out.open()) throw SheetError(m_out.errorString());
    if (m_out.device().write("\xEF\xBB\xBF") != 3) throw SheetError(m_out.device().errorString());
}

void CsvWriter::writeCell(int column, QStringView text, bool) {
    while (m_column < column - 1) {
        if (m_column > 0) m_line += ';';
        ++m_column;
    }
    if (m_column > 0) m_line += ';';
    ++m_column;
    if (startsLikeFormula(text)) {
        const QString safe = QLatin1Char('\'') + text.toString();
        writeCellText(safe);
        return;
    }
    writeCellText(text);
}

void CsvWriter::writeCellText(QStringView text) {
    const bool quote = text.contains(u';') || text.contains(u'"') || text.contains(u'\n') ||
                       text.contains(u'\r') ||
                       (!text.isEmpty() && (text.front() == u' ' || text.back() == u' '));
    if (!quote) {
        m_line += text.toUtf8();
        return;
    }
    QString q = text.toString();
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    m_line += '"' + q.toUtf8() + '"';
}

void CsvWriter::writeCellUtf8(int column, const char* bytes, qsizetype length, bool heading) {
    writeCell(column, QString::fromUtf8(bytes, length), heading);
}

void CsvWriter::endRow() {
    // Every row has as many fields as the widest row before it (the heading): a reader that
    // counts fields finds the empty ones at the end too.
    for (; m_column < m_width; ++m_column)
        m_line += m_column > 0 ? ";" : "";
    m_width = qMax(m_width, m_column);
    m_line += "\r\n";
    if (m_out.device().write(m_line) != m_line.size()) throw SheetError(m_out.device().errorString());
    m_line.clear();
    m_column = 0;
    ++m_rows;
}

void CsvWriter::writeRow(const QStringList& cells, bool heading) {
    for (int c = 0; c < cells.size(); ++c)
        writeCell(c + 1, cells[c], heading);
    endRow();
}

void CsvWriter::close() {
    if (m_out.committed()) return;
    if (m_column > 0) endRow();
    if (!m_out.commit()) throw SheetError(m_out.errorString());
}

} // namespace ktn::sheet
