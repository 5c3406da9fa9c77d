#pragma once
// A typed field of a query: fixed name, type, size and display label. It reads and writes the
// query's current row.
#include <QByteArray>
#include <QDate>
#include <QString>

namespace ktn::db {

class DbQuery;

enum class FieldType { Text, Date, DateTime, Memo, Blob, SmallInt, Integer, BigInt, Float };

// What a data module declares of a field. Size counts characters of a text field.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;
    QString label; // empty: the name is shown
    bool required = false;
    bool visible = true;
};

inline FieldDef textField(const QString& name, int size, const QString& label = {}, bool required = false) {
    return {name, FieldType::Text, size, label, required, true};
}
inline FieldDef dateField(const QString& name, const QString& label = {}) {
    return {name, FieldType::Date, 0, label, false, true};
}

class DbField {
public:
    DbField(DbQuery* query, int index, FieldDef def, bool notNull);

    const QString& fieldName() const { return m_def.name; }
    QString displayLabel() const { return m_def.label.isEmpty() ? m_def.name : m_def.label; }
    FieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    bool required() const { return m_def.required; }
    bool visible() const { return m_def.visible; }
    int index() const { return m_index; }
    const FieldDef& def() const { return m_def; }

    bool isNull() const;
    // Text: as stored. Date: dd.MM.yyyy. Numbers: decimal. Null: empty text.
    QString asString() const;
    QDate asDate() const;       // null or not a date: an invalid QDate
    qint64 asInteger() const;   // null or not a number: 0
    QByteArray asBytes() const; // the raw bytes (latin5 text, blob data)
    // The value the row had before the edit under way (as asString); empty on a new row.
    QString oldAsString() const;

    // Text is cut to the field's size. Empty text clears a date or number field. A date takes
    // dd.MM.yyyy or yyyy-MM-dd.
    void setAsString(const QString& value);
    void setAsDate(const QDate& value); // an invalid date clears the field
    void setAsInteger(qint64 value);
    void setAsBytes(const QByteArray& value);
    // Null; a text column that cannot hold null becomes empty text.
    void clear();

    // The text a value is sent to the server as, or a null QByteArray for null.
    static QByteArray toRaw(FieldType type, const QString& text, int size);

private:
    friend class DbQuery;
    DbQuery* m_query;
    int m_index;
    FieldDef m_def;
    bool m_notNull;
};

} // namespace ktn::db
