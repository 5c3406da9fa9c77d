#pragma once
// One row of yesil_kart as a value, laid out by the table's declaration (Tables.h): for each
// column a text in the server's form (dates "yyyy-MM-dd") or null, the value it had when it was
// read, and whether it was set since. Whoever writes register rows builds one of these, sets its
// columns, and hands it to RegisterWriter; the save rules work on it (applySaveRules).
//
//   RegisterRecord r;                         // a new row: every column null
//   r.setText("sbTCKimlikNo", number);
//   RegisterRecord s = RegisterRecord::fromQuery(dm.ZQuery_Yesil_Kart); // the current row
//   s.setText("sbAd", "AYŞE");                // cut to the column's size; marked as set
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace ktn::db {
class DbQuery;
}

namespace ktn::data {

class RegisterRecord {
public:
    RegisterRecord(); // a new row: every column null, no id

    // The current row of a query over yesil_kart (its edit buffer while it is edited); a column
    // the query does not have stays null. A column whose value differs from the stored one
    // counts as set.
    static RegisterRecord fromQuery(const db::DbQuery& query);

    // Place of a column in the declaration (letter case ignored); -1 when there is none.
    static int columnIndex(QAnyStringView column);
    static int columnCount();
    static QString columnName(int index);
    // The column's declared size in characters (0: no limit).
    static int columnSize(int index);

    qint64 id() const { return m_id; } // 0: not on the server yet
    void setId(qint64 id) { m_id = id; }
    // Rows taken from a file carry their row number for messages (0: none).
    int sourceRow() const { return m_sourceRow; }
    void setSourceRow(int row) { m_sourceRow = row; }

    // A missing value reads as empty text. Throws std::out_of_range for a column not declared.
    QString text(QAnyStringView column) const;
    bool isNull(QAnyStringView column) const;
    // The value as it was read (empty for a new row).
    QString originalText(QAnyStringView column) const;
    // Cut to the column's declared size; an invalid date or a null value clears the column.
    void setText(QAnyStringView column, const QString& value);
    void setDate(QAnyStringView column, const QDate& date);
    void clear(QAnyStringView column);
    // The same by the column's place (columnIndex), for code that writes many records.
    QString text(int index) const { return m_values[size_t(index)].value_or(QString()); }
    QString originalText(int index) const { return m_original[size_t(index)]; }
    void setText(int index, const QString& value);
    bool isSet(int index) const { return m_set[size_t(index)]; }
    std::optional<QString> value(int index) const { return m_values[size_t(index)]; }

private:
    int indexOf(QAnyStringView column) const;

    std::vector<std::optional<QString>> m_values;
    std::vector<QString> m_original;
    std::vector<bool> m_set;
    qint64 m_id = 0;
    int m_sourceRow = 0;
};

} // namespace ktn::data
