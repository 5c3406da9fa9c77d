#pragma once
// The rows of an identity-number list as the import and its check read them: from row 2 on (row 1
// holds the captions), until a gap in the row numbers or a row whose column A is empty.
//
//   ListRows rows(*reader);
//   sheet::SheetRow row;
//   while (rows.next(row)) use(row.number, row.cells.value(0), row.cells.value(1));
//
// A reading error passes through as sheet::SheetError; failedRow() then names the row that could
// not be read (the one after the last row read).
#include "sheet/SheetReader.h"

namespace ktn::spreadsheet {

class ListRows {
public:
    explicit ListRows(sheet::SheetReader& reader) : m_reader(reader) {}

    bool next(sheet::SheetRow& row) {
        while (m_reader.next(row)) {
            if (row.number < 2) continue;
            m_current = row.number;
            if (row.number != m_expected || row.cells.value(0).isEmpty()) return false;
            ++m_expected;
            return true;
        }
        return false;
    }
    // The number of the last row the reader gave (0 before the first).
    int currentRow() const { return m_current; }
    int failedRow() const { return m_current ? m_current + 1 : 2; }

private:
    sheet::SheetReader& m_reader;
    int m_expected = 2;
    int m_current = 0;
};

} // namespace ktn::spreadsheet
