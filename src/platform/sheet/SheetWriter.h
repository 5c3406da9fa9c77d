#pragma once
// Writing a sheet of text cells, row after row: an .xlsx through libxlsxwriter in its
// constant-memory mode (each row goes to disk as soon as the next one starts, so memory stays the
// same however many rows there are), or a .csv (UTF-8 with BOM, ";" between cells, CRLF), the way
// a spreadsheet program in Turkey writes it.
//
// Every cell is written as text, never as a number or a date, so a spreadsheet program shows what
// the register holds ("01234" keeps its zero, "12345678901" all its digits). A cell longer than a
// spreadsheet cell can hold (32,767 characters) is cut, and the writer counts such cells.
//
// The file is written beside its name and takes the name only when close() finished it whole: a
// writer that fails, or that goes without close() (a reading that broke off), leaves the file
// that was there, or none.
#include "SheetReader.h"
#include "fileio/WholeFile.h"

#include <QFile>
#include <QStringEncoder>

#include <QList>
#include <QPair>

#include <memory>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace ktn::sheet {

inline constexpr int kMaxCellChars = 32767;

class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    // Writes the next row; the first row written is row 1. `heading` marks a heading row.
    virtual void writeRow(const QStringList& cells, bool heading = false) = 0;
    // One cell of the current row (columns from 1, ascending); endRow() finishes the row.
    virtual void writeCell(int column, QStringView text, bool heading = false) = 0;
    // The same for text already in UTF-8 (bytes[length] need not be a NUL).
    virtual void writeCellUtf8(int column, const char* bytes, qsizetype length, bool heading = false) = 0;
    virtual void endRow() = 0;
    // Finishes the file and puts it at its name; throws SheetError when it could not be written
    // whole (the name then keeps what it held).
    virtual void close() = 0;
    int rowsWritten() const { return m_rows; }
    int cellsCut() const { return m_cut; }

    // A writer for the path's extension: .csv gives CSV, anything else .xlsx. Throws SheetError
    // when the file cannot be created; the text is the system's.
    static std::unique_ptr<SheetWriter> create(const QString& path);

protected:
    int m_rows = 0;
    int m_cut = 0;
};

// An .xlsx sheet holds at most 1,048,576 rows: a longer list goes on in a sheet named as the
// first with " (2)", then " (3)", each starting with the first sheet's heading row again.
inline constexpr int kMaxSheetRows = 1048576;

class XlsxWriter : public SheetWriter {
public:
    // Column widths in characters, column A first (optional; set before the first row).
    explicit XlsxWriter(const QString& path, const QList<double>& columnWidths = {});
    // The rows of a sheet (tests: a few instead of kMaxSheetRows); 0 restores the default.
    static void setSheetRowsForTesting(int rows);
    int sheets() const { return int(m_sheetRowsWithCells.size()); }
    ~XlsxWriter() override;
    void writeRow(const QStringList& cells, bool heading = false) override;
    void writeCell(int column, QStringView text, bool heading = false) override;
    void writeCellUtf8(int column, const char* bytes, qsizetype length, bool heading = false) override;
    void endRow() override;
    void close() override;

private:
    fileio::WholeFile m_out;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_text = nullptr;
    lxw_format* m_heading = nullptr;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    bool m_rowOpen = false;
    bool m_rowHasCells = false;
    // Rows each sheet holds (a row without a cell is not written).
    std::vector<qint64> m_sheetRowsWithCells{0};
    int m_sheetRow = 0; // the current row's index on its sheet
    QList<double> m_widths;
    QList<QPair<int, QString>> m_headingCells; // the first row's, when it is a heading

    void addSheet(const QByteArray& name);
    void startRow(); // before the first cell of a row: a full sheet gives way to the next
    void put(int column, const char* utf8, bool heading);
};

// Whether a spreadsheet program opening a .csv would take the text as a formula: it begins with
// "=", "+", "-", "@", a tab or a carriage return and is not a plain number ("-5", "+3,5").
bool startsLikeFormula(QStringView text);

// Fields that start like a formula are written with an apostrophe before them ("'=1+1",
// "'+90 312 123 45 67", "'@x"), the form spreadsheet programs show as text and never evaluate; the
// apostrophe stays visible, the rest of the value reads as it was. Plain numbers stay as they are.
class CsvWriter : public SheetWriter {
public:
    explicit CsvWriter(const QString& path);
    void writeRow(const QStringList& cells, bool heading = false) override;
    void writeCell(int column, QStringView text, bool heading = false) override;
    void writeCellUtf8(int column, const char* bytes, qsizetype length, bool heading = false) override;
    void endRow() override;
    void close() override;

private:
    void writeCellText(QStringView text);

    fileio::WholeFile m_out;
    QByteArray m_line;
    int m_column = 0;
    int m_width = 0; // fields of the widest row so far
};

} // namespace ktn::sheet
