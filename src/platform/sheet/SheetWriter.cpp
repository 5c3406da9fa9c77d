#include "SheetWriter.h"

#include <QFileInfo>

#include <cstring>

#include <xlsxwriter.h>

namespace ktn::sheet {

namespace {

// Opens the file for writing once, so that a path that cannot be written fails at once with the
// system's reason instead of at the end.
void probeWritable(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw SheetError(f.errorString());
}

} // namespace

std::unique_ptr<SheetWriter> SheetWriter::create(const QString& path) {
    if (QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return std::make_unique<CsvWriter>(path);
    return std::make_unique<XlsxWriter>(path);
}

// --- .xlsx ----------------------------------------------------------------------------------

XlsxWriter::XlsxWriter(const QString& path, const QList<double>& columnWidths) : m_path(path) {
    probeWritable(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_book) throw SheetError(QStringLiteral("Çalışma kitabı oluşturulamadı"));
    m_sheet = workbook_add_worksheet(m_book, "Sayfa1");
    if (!m_sheet) {
        workbook_close(m_book);
        m_book = nullptr;
        throw SheetError(QStringLiteral("Çalışma sayfası için geçici dosya açılamadı"));
    }
    m_text = workbook_add_format(m_book);
    format_set_num_format(m_text, "@");
    m_heading = workbook_add_format(m_book);
    format_set_num_format(m_heading, "@");
    format_set_bold(m_heading);
    for (int c = 0; c < columnWidths.size(); ++c)
        worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), columnWidths[c], m_text);
    worksheet_freeze_panes(m_sheet, 1, 0);
}

XlsxWriter::~XlsxWriter() {
    if (m_book) workbook_close(m_book);
}

void XlsxWriter::writeCell(int column, QStringView text, bool heading) {
    if (!m_book) throw SheetError(QStringLiteral("Çalışma kitabı kapalı"));
    m_rowOpen = true;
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
    const lxw_error rc = worksheet_write_string(m_sheet, lxw_row_t(m_rows), lxw_col_t(column - 1),
                                                m_buffer.constData(), heading ? m_heading : m_text);
    if (rc != LXW_NO_ERROR) throw SheetError(QString::fromUtf8(lxw_strerror(rc)));
}

void XlsxWriter::writeCellUtf8(int column, const char* bytes, qsizetype length, bool heading) {
    if (!m_book) throw SheetError(QStringLiteral("Çalışma kitabı kapalı"));
    m_rowOpen = true;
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
    const lxw_error rc = worksheet_write_string(m_sheet, lxw_row_t(m_rows), lxw_col_t(column - 1),
                                                m_buffer.constData(), heading ? m_heading : m_text);
    if (rc != LXW_NO_ERROR) throw SheetError(QString::fromUtf8(lxw_strerror(rc)));
}

void XlsxWriter::endRow() {
    ++m_rows;
    m_rowOpen = false;
}

void XlsxWriter::writeRow(const QStringList& cells, bool heading) {
    for (int c = 0; c < cells.size(); ++c)
        writeCell(c + 1, cells[c], heading);
    endRow();
}

void XlsxWriter::close() {
    if (!m_book) return;
    if (m_rowOpen) endRow();
    const lxw_error rc = workbook_close(m_book);
    m_book = nullptr;
    if (rc != LXW_NO_ERROR) throw SheetError(QString::fromUtf8(lxw_strerror(rc)));
}

// --- .csv -----------------------------------------------------------------------------------

CsvWriter::CsvWriter(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw SheetError(m_file.errorString());
    m_file.write("\xEF\xBB\xBF");
}

void CsvWriter::writeCell(int column, QStringView text, bool) {
    while (m_column < column - 1) {
        if (m_column > 0) m_line += ';';
        ++m_column;
    }
    if (m_column > 0) m_line += ';';
    ++m_column;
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
    if (m_file.write(m_line) != m_line.size()) throw SheetError(m_file.errorString());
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
    if (!m_file.isOpen()) return;
    if (m_column > 0) endRow();
    if (!m_file.flush()) throw SheetError(m_file.errorString());
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) throw SheetError(m_file.errorString());
}

} // namespace ktn::sheet
