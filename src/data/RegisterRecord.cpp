/*
 * Lays a yesil_kart row out as three parallel vectors over the declared columns other than id: the
 * current value (an empty optional is null), the value as read, and a set flag. fromQuery fills
 * all three from a query's current row. The setters normalize what they store: dates are kept only
 * when they parse as "yyyy-MM-dd", and text is cut to the declared size. Access by name goes
 * through a case-insensitive search and throws for an undeclared column.
 */
#include "RegisterRecord.h"

#include "Tables.h"
#include "codec/TurkishCodec.h"
#include "db/DbQuery.h"

#include <stdexcept>

namespace ktn::data {
namespace {

// The declared columns but the key, which a record carries as its id.
const std::vector<const ColumnDecl*>& columns() {
    // Built once, on the first call; every record's slot indices follow this order.
    static const std::vector<const ColumnDecl*> out = [] {
        std::vector<const ColumnDecl*> v;
        for (const auto& c : yesilKartTable().columns)
            if (qstrcmp(c.name, "id") != 0) v.push_back(&c);
        return v;
    }();
    return out;
}

} // namespace

// All three vectors have one slot per column, so an index from columnIndex is valid in each.
RegisterRecord::RegisterRecord()
    : m_values(columns().size()), m_original(columns().size()), m_set(columns().size(), false) {}

int RegisterRecord::columnCount() {
    return int(columns().size());
}

QString RegisterRecord::columnName(int index) {
    return QLatin1String(columns().at(size_t(index))->name);
}

int RegisterRecord::columnSize(int index) {
    return columns().at(size_t(index))->size;
}

int RegisterRecord::columnIndex(QAnyStringView column) {
    const auto& all = columns();
    // A linear search ignoring case, so "SBAD" finds sbAd.
    for (size_t i = 0; i < all.size(); ++i)
        if (QAnyStringView::compare(column, QLatin1String(all[i]->name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int RegisterRecord::indexOf(QAnyStringView column) const {
    const int i = columnIndex(column);
    if (i < 0) throw std::out_of_range("yesil_kart has no such column");
    return i;
}

RegisterRecord RegisterRecord::fromQuery(const db::DbQuery& query) {
    RegisterRecord r;
    if (const db::DbField* id = query.findField(QStringLiteral("id"))) r.m_id = id->asInteger();
    for (size_t i = 0; i < columns().size(); ++i) {
        const db::DbField* f = query.findField(QLatin1String(columns()[i]->name));
        if (!f) continue;
        // A null field leaves the slot empty; any other value is decoded from Latin-5 bytes.
        if (!f->isNull()) r.m_values[i] = codec::fromLatin5(f->asBytes());
        // The shown forms compare the edited value with the stored one for every type.
        const QString stored = f->oldAsString();
        // Set when the edit buffer differs from the stored value, for example "ALI" edited to
        // "ALİ".
        r.m_set[i] = f->asString() != stored;
        // Date columns keep no original text.
        r.m_original[i] = f->type() == db::FieldType::Date ? QString() : stored;
    }
    return r;
}

QString RegisterRecord::text(QAnyStringView column) const {
    return m_values[size_t(indexOf(column))].value_or(QString());
}

bool RegisterRecord::isNull(QAnyStringView column) const {
    return !m_values[size_t(indexOf(column))].has_value();
}

QString RegisterRecord::originalText(QAnyStringView column) const {
    return m_original[size_t(indexOf(column))];
}

void RegisterRecord::setText(QAnyStringView column, const QString& value) {
    setText(indexOf(column), value);
}

void RegisterRecord::setText(int index, const QString& value) {
    const size_t i = size_t(index);
    const ColumnDecl& decl = *columns().at(i);
    if (decl.type == db::FieldType::Date) {
        // Only the first ten characters are parsed, so a trailing time is dropped. Empty or
        // unparsable text makes the column null.
        const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            m_values[i] = date.toString(QStringLiteral("yyyy-MM-dd"));
        else
            m_values[i].reset();
    } else {
        // With size 5, "ABCDEFG" becomes "ABCDE"; a size of 0 never cuts.
        m_values[i] = decl.size > 0 && value.size() > decl.size ? value.left(decl.size) : value;
    }
    // Marked as set even when the value did not change.
    m_set[i] = true;
}

void RegisterRecord::setDate(QAnyStringView column, const QDate& date) {
    const size_t i = size_t(indexOf(column));
    if (date.isValid())
        m_values[i] = date.toString(QStringLiteral("yyyy-MM-dd"));
    else
        m_values[i].reset();
    m_set[i] = true;
}

void RegisterRecord::clear(QAnyStringView column) {
    const size_t i = size_t(indexOf(column));
    // Text columns hold empty text, never null (as the table declares them).
    if (columns()[i]->type == db::FieldType::Date)
        m_values[i].reset();
    else
        m_values[i] = QStringLiteral("");
    m_set[i] = true;
}

} // namespace ktn::data
