#pragma once
// The rows of an identity-number list as the import and its check read them: from row 2 on (row 1
// holds the captions), until a gap in the row numbers or a row whose column A is empty (a formula
// there whose value the file does not hold is not empty: its row is read, and the check names it).
//
//   ListRows rows(*reader);
//   sheet::SheetRow row;
//   while (rows.next(row)) use(row.number, row.cells.value(0), row.cells.value(1));
//
// A reading error passes through as sheet::SheetError; failedRow() then names the row that could
// not be read (the one after the last row read). A list longer than its row limit (the program's
// own, the definition TANIM_LISTE_SATIR_SINIRI) is such an error at the first row past it.
#include "sheet/SheetReader.h"

#include <QLocale>

#include <algorithm>

namespace ktn::spreadsheet {

inline constexpr int kDefaultListRowLimit = 200'000;
inline const QString kListRowLimitKey = QStringLiteral("TANIM_LISTE_SATIR_SINIRI");
inline const QString kMsgSatirSiniri = QStringLiteral(
    "Liste en çok %1 satır olabilir (tanım TANIM_LISTE_SATIR_SINIRI); dosyada daha fazlası var. "
    "Hiçbir kayıt eklenmedi; listeyi bölüp parça parça aktarın.");

class ListRows {
public:
    explicit ListRows(sheet::SheetReader& reader, int maxRows = kDefaultListRowLimit)
        : m_reader(reader), m_maxRows(maxRows) {}

    bool next(sheet::SheetRow& row) {
        while (m_reader.next(row)) {
            if (row.number < 2) continue;
            // A formula in column A whose value the file does not hold is a fault of its row,
            // not the end of the list.
            const bool unstoredA =
                std::any_of(row.notes.cbegin(), row.notes.cend(), [](const sheet::CellNote& n) {
                    return n.column == 1 && n.kind == sheet::CellNoteKind::NoStoredValue;
                });
            if (row.number != m_expected || (row.cells.value(0).isEmpty() && !unstoredA)) {
                m_current = row.number;
                return false;
            }
            if (m_expected - 1 > m_maxRows) {
                m_overLimit = true;
                throw sheet::SheetError(kMsgSatirSiniri.arg(QLocale(QLocale::Turkish).toString(m_maxRows)));
            }
            m_current = row.number;
            ++m_expected;
            return true;
        }
        return false;
    }
    // True after next() refused a row past the row limit.
    bool overLimit() const { return m_overLimit; }
    // The number of the last row the reader gave (0 before the first).
    int currentRow() const { return m_current; }
    int failedRow() const { return m_current ? m_current + 1 : 2; }

private:
    sheet::SheetReader& m_reader;
    int m_maxRows;
    bool m_overLimit = false;
    int m_expected = 2;
    int m_current = 0;
};

} // namespace ktn::spreadsheet
