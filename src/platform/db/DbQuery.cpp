/*
 * Reads MySQL results into row stores and writes edited rows back to their one source table. A
 * plain statement either streams its rows on the connection's stream channel, fetched on demand by
 * next, setRecNo, locate and text, or is read whole on the main session. Keyed reading instead
 * takes a list of keys and reads rows by key in pages through KeyedRows, which keeps a bounded
 * number of pages plus every row saved through it. DbField converts between display text and the
 * server's bytes; editing copies the current row into m_buffer, marks assigned columns in
 * m_modified, and post writes them with prepared INSERT or UPDATE statements and reads the row
 * back. m_res, m_resSession and m_resOnStream describe the one open result and are cleared
 * together by endResult; DbDataSource relays the query's signals as dataChanged and stateChanged.
 */
#include "DbQuery.h"

#include "DbConnection.h"
#include "KeyReader.h"
#include "RowStore.h"
#include "SqlText.h"
#include "codec/TurkishCodec.h"

#include <errmsg.h>
#include <mysql.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <unordered_map>

namespace ktn::db {
namespace {

// Sends a statement whose rows are read as they come (mysql_use_result); the session and its result.
std::pair<st_mysql*, MYSQL_RES*> startResult(st_mysql* session, const QByteArray& sql) {
    // A failed send throws the session's error, and so does a statement that returns no result
    // set, so a caller that gets a return value always has a result to read.
    if (mysql_real_query(session, sql.constData(), sql.size()) != 0) throw DbConnection::errorOf(session);
    MYSQL_RES* res = mysql_use_result(session);
    // mysql_use_result returns null both on an error and for a statement without a result set;
    // mysql_errno tells the two apart.
    if (!res)
        throw mysql_errno(session)
            ? DbConnection::errorOf(session)
            : DbError(DbErrorKind::Server, QStringLiteral("Sorgu bir sonuç kümesi döndürmedi."));
    return {session, res};
}

// Maps the server's column type to the FieldType used for display and conversion. A blob-family
// column whose charset number is 63 becomes Blob and any other blob-family column becomes Memo;
// every type not listed here falls to Text.
FieldType typeOf(const MYSQL_FIELD& f) {
    switch (f.type) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldType::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return FieldType::DateTime;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
        return FieldType::SmallInt;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return FieldType::Integer;
    case MYSQL_TYPE_LONGLONG:
        return FieldType::BigInt;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldType::Float;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return f.charsetnr == 63 ? FieldType::Blob : FieldType::Memo;
    default:
        return FieldType::Text;
    }
}

// Memo counts as text, so empty and NULL are handled like Text by setAsString, clear and post's
// required check.
bool isTextual(FieldType t) {
    return t == FieldType::Text || t == FieldType::Memo;
}

// Turns a cell's bytes into what the user sees: dates are reordered to day.month.year, zero dates
// and dates of the wrong length show as empty, and every other type is decoded with the Latin-5
// codec.
QString display(FieldType type, const char* data, int length) {
    switch (type) {
    case FieldType::Date:
        // The day (characters 8-9), month (5-6) and year (0-3) are copied around two dots; a zero
        // date, or a value not exactly ten bytes long, gives an empty string.
        if (length == 10 && std::memcmp(data, "0000-00-00", 10) != 0) {
            // yyyy-MM-dd → dd.MM.yyyy
            char out[10] = {data[8], data[9], '.', data[5], data[6], '.', data[0], data[1], data[2], data[3]};
            return QString::fromLatin1(out, 10);
        }
        return {};
    case FieldType::DateTime:
        // Only the date part is reordered; b.mid(10) keeps the space, the time and anything after
        // it as they came, so yyyy-MM-dd hh:mm:ss shows as dd.MM.yyyy hh:mm:ss.
        if (length >= 19 && std::memcmp(data, "0000-00-00", 10) != 0) {
            QByteArray b(data, length);
            return QString::fromLatin1(b.mid(8, 2) + '.' + b.mid(5, 2) + '.' + b.left(4) + b.mid(10));
        }
        return {};
    default:
        return codec::fromLatin5(data, length);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keyed reading: the listing's keys, and the pages of rows read for them lately.

class KeyedRows final : public RowSource {
public:
    // load is called with a row number when that row has no record; DbQuery passes loadPage, which
    // reads the page holding the row and adds it through addPage. m_local, the store for rows
    // written by set, has the same column count as the pages.
    KeyedRows(int columns, int keyColumn, std::function<void(int)> load)
        : m_columns(columns), m_keyColumn(keyColumn), m_load(std::move(load)), m_local(columns, 64 * 1024) {}

    std::vector<qint64> keys;      // the listing's rows, in its order; negative: a row being inserted
    std::vector<qint64> lastFound; // the keys the last page read found

    // The number of keys, not of rows held, so the listing counts rows whose pages were never
    // read.
    int size() const override { return int(keys.size()); }
    int columns() const override { return m_columns; }
    int keyColumn() const { return m_keyColumn; }

    // A row saved or read back: its record is kept apart from the pages, for as long as the listing.
    void set(int row, const std::vector<RowValue>& values) override {
        // The row keeps its key unless the saved values carry a key that parses in the key column;
        // an inserted row, with its negative key, thus takes the server's key once saved.
        qint64 key = keys[size_t(row)];
        if (const RowValue& k = values[size_t(m_keyColumn)]; !k.null) {
            bool ok = false;
            const qint64 v = k.raw.trimmed().toLongLong(&ok);
            if (ok) key = v;
        }
        keys[size_t(row)] = key;
        // m_local only grows: each call appends a record, and m_where points the key at the newest
        // one.
        const int n = m_local.size();
        m_local.insertEmpty(n);
        m_local.set(n, values);
        m_where[key] = {&m_local, n};
    }
    // The new row gets the next key below zero (-1, then -2, ...), distinct from every earlier
    // inserted row; it has no record until set, so record returns an empty Where for it without
    // loading.
    void insertEmpty(int row) override { keys.insert(keys.begin() + row, --m_nextLocalKey); }
    // Only the key leaves the listing; its entry in m_where is left as it was.
    void remove(int row) override { keys.erase(keys.begin() + row); }
    bool isNull(int row, int col) const override {
        const Where w = record(row);
        // A row without a record reads as NULL in every column.
        return !w.store || w.store->isNull(w.index, col);
    }
    const char* cell(int row, int col, int* length) const override {
        const Where w = record(row);
        // No record (an inserted row not yet saved, or a page that could not be read): no bytes
        // and length 0.
        if (!w.store) {
            *length = 0;
            return nullptr;
        }
        return w.store->cell(w.index, col, length);
    }

    bool holds(qint64 key) const { return m_where.count(key) != 0; }
    // Counts keys that have a record, in pages and in m_local; this can be fewer or more than
    // size().
    int rowsHeld() const { return int(m_where.size()); }

    // Rows read from the server with their keys; the oldest pages beyond pagesKept are let go.
    void addPage(std::unique_ptr<RowStore> rows, std::vector<qint64> ids, int pagesKept) {
        // A key already pointing into m_local keeps that record, so a row saved through this
        // listing is not replaced by a page's copy read later.
        Page page{std::move(rows), std::move(ids)};
        for (size_t i = 0; i < page.ids.size(); ++i) {
            auto it = m_where.find(page.ids[i]);
            if (it == m_where.end() || it->second.store != &m_local)
                m_where[page.ids[i]] = {page.rows.get(), int(i)};
        }
        m_pages.push_back(std::move(page));
        // At least one page is kept even when pagesKept is below 1, and the page just added is at
        // the back, so it always survives. Example: pagesKept 3 with a fourth page added drops the
        // first.
        while (int(m_pages.size()) > std::max(1, pagesKept))
            dropOldestPage();
    }
    // Drops every page; the records in m_local stay reachable.
    void clearPages() {
        while (!m_pages.empty())
            dropOldestPage();
    }

private:
    // Where a key's record lives; a null store means none.
    struct Where {
        RowStore* store = nullptr;
        int index = 0;
    };
    struct Page {
        std::unique_ptr<RowStore> rows;
        std::vector<qint64> ids;
    };

    // A key is unmapped only while it still points into this page; keys remapped to a newer page
    // or to m_local keep their record.
    void dropOldestPage() {
        Page& p = m_pages.front();
        for (qint64 id : p.ids) {
            auto it = m_where.find(id);
            if (it != m_where.end() && it->second.store == p.rows.get()) m_where.erase(it);
        }
        m_pages.pop_front();
    }

    Where record(int row) const {
        // Reading the page may drop rows that are gone: the row then holds the next key.
        for (int attempt = 0; attempt < 4 && row >= 0 && row < size(); ++attempt) {
            const qint64 key = keys[size_t(row)];
            if (auto it = m_where.find(key); it != m_where.end()) return it->second;
            // Negative keys are unsaved inserted rows; no page holds them, so nothing is loaded.
            if (key < 0) return {};
            m_load(row);
        }
        // Still no record after the tries, or the row is out of range: treated as having none.
        return {};
    }

    int m_columns;
    int m_keyColumn;
    // Called by record to read a row's page; set to DbQuery::loadPage.
    std::function<void(int)> m_load;
    // Records from set; unlike pages, they are never dropped.
    RowStore m_local;
    // Pages in reading order, the oldest at the front, which is the one dropped first.
    std::deque<Page> m_pages;
    // Key to record; a key with no entry has to be read.
    std::unordered_map<qint64, Where> m_where;
    // Decremented before use, so the first inserted row gets -1.
    qint64 m_nextLocalKey = 0;
};

// ---------------------------------------------------------------------------------------------
// DbField

DbField::DbField(DbQuery* query, int index, FieldDef def, bool notNull)
    : m_query(query), m_index(index), m_def(std::move(def)), m_notNull(notNull) {}

// currentValue reads the edit buffer while editing, else the stored current row.
bool DbField::isNull() const {
    m_query->checkOpen();
    return m_query->currentValue(m_index).null;
}

QString DbField::asString() const {
    m_query->checkOpen();
    // While editing, the buffer is shown through the same display conversion as stored cells.
    if (m_query->isEditing()) {
        const auto& v = m_query->editValue(m_index);
        return v.null ? QString() : display(m_def.type, v.raw.constData(), int(v.raw.size()));
    }
    // No current row: an empty string.
    if (m_query->m_current < 0) return {};
    int len = 0;
    const char* p = m_query->m_rows->cell(m_query->m_current, m_index, &len);
    return p ? display(m_def.type, p, len) : QString();
}

QString DbField::oldAsString() const {
    m_query->checkOpen();
    // The row store is changed only by storeBuffer, so during an edit it still holds the value as
    // it was before; an inserted row has no earlier value.
    if (m_query->m_state == DbQuery::State::Insert || m_query->m_current < 0) return {};
    int len = 0;
    const char* p = m_query->m_rows->cell(m_query->m_current, m_index, &len);
    return p ? display(m_def.type, p, len) : QString();
}

// Parses only the first ten raw bytes as yyyy-MM-dd, so a DateTime's time is dropped; NULL, short
// or unparsable values give an invalid QDate.
QDate DbField::asDate() const {
    auto v = m_query->currentValue(m_index);
    if (v.null || v.raw.size() < 10) return {};
    return QDate::fromString(QString::fromLatin1(v.raw.left(10)), QStringLiteral("yyyy-MM-dd"));
}

qint64 DbField::asInteger() const {
    auto v = m_query->currentValue(m_index);
    // Surrounding spaces are trimmed; NULL or text that does not parse gives 0.
    return v.null ? 0 : v.raw.trimmed().toLongLong();
}

QByteArray DbField::asBytes() const {
    auto v = m_query->currentValue(m_index);
    // The raw bytes without the codec; NULL gives a null QByteArray.
    return v.null ? QByteArray() : v.raw;
}

// Converts user text to the bytes sent to the server for a column of this type. For dates and
// numbers an empty (after trimming) value returns a null QByteArray, which callers treat as SQL
// NULL; input that does not convert throws InvalidValue quoting the original text.
QByteArray DbField::toRaw(FieldType type, const QString& text, int size) {
    switch (type) {
    case FieldType::Text:
        // Text is cut to size characters before encoding when the column has a size; Memo and Blob
        // are never cut.
        return codec::toLatin5(size > 0 ? QStringView(text).left(size) : QStringView(text));
    case FieldType::Memo:
    case FieldType::Blob:
        return codec::toLatin5(text);
    case FieldType::Date:
    case FieldType::DateTime: {
        const QString t = text.trimmed();
        if (t.isEmpty()) return {};
        // yyyy-MM-dd is tried first on the first ten characters; otherwise the part before the
        // first space is tried as dd.MM.yyyy and then d.M.yyyy, and whatever follows that space is
        // taken as the time.
        QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        QString rest;
        if (!d.isValid()) {
            const QString datePart = t.section(QLatin1Char(' '), 0, 0);
            rest = t.section(QLatin1Char(' '), 1);
            for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy"}) {
                d = QDate::fromString(datePart, QLatin1String(fmt));
                if (d.isValid()) break;
            }
        } else {
            rest = t.mid(10).trimmed();
        }
        if (!d.isValid())
            throw DbError(DbErrorKind::InvalidValue,
                          QStringLiteral("'%1' geçerli bir tarih değil.").arg(text));
        // The server's DATE holds the years 1000 to 9999; outside them it would store a zero date.
        if (d.year() < 1000 || d.year() > 9999)
            throw DbError(
                DbErrorKind::InvalidValue,
                QStringLiteral("'%1' geçerli bir tarih değil (1000 ile 9999 yılları arasında olmalı).")
                    .arg(text));
        QByteArray raw = d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        // For a Date column any text after the date is ignored; only DateTime reads the time.
        if (type == FieldType::DateTime) {
            // A missing time becomes midnight; a given time must be hh:mm:ss, so hours and minutes
            // alone throw.
            QTime tm = rest.isEmpty() ? QTime(0, 0) : QTime::fromString(rest, QStringLiteral("hh:mm:ss"));
            if (!tm.isValid())
                throw DbError(DbErrorKind::InvalidValue,
                              QStringLiteral("'%1' geçerli bir tarih değil.").arg(text));
            raw += ' ' + tm.toString(QStringLiteral("hh:mm:ss")).toLatin1();
        }
        return raw;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: {
        const QString t = text.trimmed();
        if (t.isEmpty()) return {};
        bool ok = false;
        // Example: " 40000 " trims to 40000, which passes for Integer and BigInt but throws for
        // SmallInt's range of -32768 to 32767. toLongLong fails on values beyond qint64, so a too
        // large BigInt throws as well.
        qint64 v = t.toLongLong(&ok);
        if (ok && type == FieldType::SmallInt) ok = v >= -32768 && v <= 32767;
        if (ok && type == FieldType::Integer) ok = v >= INT32_MIN && v <= INT32_MAX;
        if (!ok)
            throw DbError(DbErrorKind::InvalidValue,
                          QStringLiteral("'%1' geçerli bir tam sayı değil.").arg(text));
        return QByteArray::number(v);
    }
    case FieldType::Float: {
        const QString t = text.trimmed();
        if (t.isEmpty()) return {};
        bool ok = false;
        // A decimal comma is accepted by turning every comma into a dot, so "3,5" reads as 3.5;
        // text with two separators then fails to parse and throws.
        double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            throw DbError(DbErrorKind::InvalidValue,
                          QStringLiteral("'%1' geçerli bir sayı değil.").arg(text));
        // Seventeen significant digits keep a double's value when the server parses the text back.
        return QByteArray::number(v, 'g', 17);
    }
    }
    // Reached only for a type value outside the enum's listed cases.
    return {};
}

void DbField::setAsString(const QString& value) {
    m_query->checkEditing();
    QByteArray raw = toRaw(m_def.type, value, m_def.size);
    // A null result from toRaw means SQL NULL, except for Text and Memo, which store an empty
    // string instead; only clear can make such a column NULL.
    if (raw.isNull() && isTextual(m_def.type)) raw = QByteArray(""); // text: empty, never null
    // assign marks the column modified and emits fieldChanged.
    m_query->assign(m_index, {raw.isNull(), raw});
}

void DbField::setAsDate(const QDate& value) {
    m_query->checkEditing();
    // An invalid date clears the field: NULL, or empty for a NOT NULL text column.
    if (!value.isValid()) {
        clear();
        return;
    }
    QByteArray raw = value.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    // DateTime gets midnight; any type other than Date gets the date as dd.MM.yyyy text through
    // toRaw, which a numeric column rejects with InvalidValue.
    if (m_def.type == FieldType::DateTime)
        raw += " 00:00:00";
    else if (m_def.type != FieldType::Date)
        raw = toRaw(m_def.type, value.toString(QStringLiteral("dd.MM.yyyy")), m_def.size);
    m_query->assign(m_index, {false, raw});
}

void DbField::setAsInteger(qint64 value) {
    // Goes through setAsString, so the type's checks apply: a value above 32767 throws for
    // SmallInt.
    setAsString(QString::number(value));
}

void DbField::setAsBytes(const QByteArray& value) {
    m_query->checkEditing();
    // The bytes go in without the codec; a null array becomes empty, never NULL, and only a Text
    // column with a size is cut, at that many bytes.
    QByteArray raw = value.isNull() ? QByteArray("") : value;
    if (m_def.type == FieldType::Text && m_def.size > 0) raw.truncate(m_def.size);
    m_query->assign(m_index, {false, raw});
}

void DbField::clear() {
    m_query->checkEditing();
    // A NOT NULL text column becomes empty rather than NULL; every other column becomes NULL,
    // which post rejects when the field is required.
    if (m_notNull && isTextual(m_def.type))
        m_query->assign(m_index, {false, QByteArray("")});
    else
        m_query->assign(m_index, {true, {}});
}

// ---------------------------------------------------------------------------------------------
// DbQuery

DbQuery::DbQuery(const QString& name, DbConnection* connection, QObject* parent)
    : QObject(parent), m_connection(connection) {
    setObjectName(name);
}

DbQuery::~DbQuery() {
    // Ending a result that is still open frees it and gives back the stream channel when it held
    // it.
    if (m_res) endResult(false);
}

void DbQuery::checkOpen() const {
    if (m_state == State::Inactive) throw DbError::closed();
}

void DbQuery::checkEditing() const {
    checkOpen();
    if (!isEditing()) throw DbError::notEditing();
}

void DbQuery::setSql(const QString& sql) {
    // Closing first keeps a changed statement from running against the old result's fields;
    // setting SQL also turns keyed reading off.
    close();
    m_sql = sql;
    m_keyedReading.reset();
}

void DbQuery::setKeyedReading(KeyedReading reading) {
    close();
    // While m_keyedReading is set, open reads by keys and pages instead of running m_sql.
    m_keyedReading = std::move(reading);
}

void DbQuery::setKeyedPage(int rows, int pagesKept) {
    // Read at every page load, not only at open, so new values also set the page bounds of an open
    // listing's later pages.
    m_pageRows = std::max(1, rows);
    m_pagesKept = std::max(1, pagesKept);
}

int DbQuery::rowsHeld() const {
    // For a keyed listing, the keys with a record in memory, which can be fewer than the keys
    // listed; otherwise every fetched row.
    if (m_keyed) return m_keyed->rowsHeld();
    return fetchedCount();
}

void DbQuery::setState(State s) {
    // Emits only on a change of state.
    if (m_state == s) return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

void DbQuery::setCurrent(int row) {
    // Emits only on a change; code elsewhere that assigns m_current directly emits
    // currentRowChanged itself where it does.
    if (m_current == row) return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

void DbQuery::readResultDescription(st_mysql_res* res) {
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* f = mysql_fetch_fields(res);
    // One table, named by the server for every column: the rows can be written back to it.
    QByteArray table = n ? QByteArray(f[0].org_table, int(f[0].org_table_length)) : QByteArray();
    QByteArray db = n ? QByteArray(f[0].db, int(f[0].db_length)) : QByteArray();
    // Any column from another table or database, or one without an original column name such as an
    // expression, clears table; so does a result with no columns, and an empty table leaves
    // m_table empty.
    for (unsigned i = 0; i < n && !table.isEmpty(); ++i)
        if (QByteArray(f[i].org_table, int(f[i].org_table_length)) != table ||
            QByteArray(f[i].db, int(f[i].db_length)) != db || f[i].org_name_length == 0)
            table.clear();

    // Built aside and moved in only after every declared field was found, so a failed description
    // leaves the earlier fields in place.
    std::vector<std::unique_ptr<DbField>> fields;
    std::vector<Column> columns;
    std::vector<bool> declaredFound(m_defs.size(), false);
    for (unsigned i = 0; i < n; ++i) {
        const QString name = codec::fromLatin5(f[i].name, qsizetype(f[i].name_length));
        FieldDef def;
        bool declared = false;
        // Declared definitions in m_defs are matched by name, case-insensitively; the first match
        // wins and its settings replace what the server reports.
        for (size_t d = 0; d < m_defs.size(); ++d) {
            if (m_defs[d].name.compare(name, Qt::CaseInsensitive) == 0) {
                def = m_defs[d];
                declaredFound[d] = true;
                declared = true;
                break;
            }
        }
        // Taken from the server even for declared fields; clear uses it to choose empty over NULL.
        const bool notNull = f[i].flags & NOT_NULL_FLAG;
        if (!declared) {
            def.name = name;
            def.type = typeOf(f[i]);
            // Only Text gets a size, the server's column length, which toRaw and setAsBytes use to
            // cut input.
            def.size = def.type == FieldType::Text ? int(f[i].length) : 0;
            // Required means NOT NULL, without a default and not auto-increment, so the server
            // would reject a row lacking the value.
            def.required =
                notNull && (f[i].flags & NO_DEFAULT_VALUE_FLAG) && !(f[i].flags & AUTO_INCREMENT_FLAG);
            // Undeclared columns are visible only when nothing is declared; with any declaration
            // the other columns are hidden.
            def.visible = m_defs.empty();
        }
        fields.push_back(std::make_unique<DbField>(this, int(i), def, notNull));
        columns.push_back({QByteArray(f[i].org_name, int(f[i].org_name_length)),
                           bool(f[i].flags & PRI_KEY_FLAG), bool(f[i].flags & AUTO_INCREMENT_FLAG)});
    }
    // A declared field the statement does not return throws, after all columns were seen.
    for (size_t d = 0; d < m_defs.size(); ++d)
        if (!declaredFound[d]) throw DbError::fieldNotFound(m_defs[d].name);

    m_fields = std::move(fields);
    m_columns = std::move(columns);
    // m_table is the quoted database and table names joined by a dot, or only the quoted table
    // when the server names no database.
    m_table = table.isEmpty() ? QString()
                              : quotedIdentifier(codec::fromLatin5(db)) + QLatin1Char('.') +
                                    quotedIdentifier(codec::fromLatin5(table));
    if (db.isEmpty() && !table.isEmpty()) m_table = quotedIdentifier(codec::fromLatin5(table));
    // The table's unquoted name, by which writeUpdate looks up an update note.
    m_orgTable = codec::fromLatin5(table);
    // A new, empty store replaces any earlier rows; m_keyed is reset here and set again by
    // readPage when describing a keyed listing.
    auto store = std::make_unique<RowStore>(int(n));
    m_store = store.get();
    m_keyed = nullptr;
    m_rows = std::move(store);
}

void DbQuery::open() {
    // Does nothing when already open; either path fills m_rows before the state changes.
    if (m_state != State::Inactive) return;
    if (m_keyedReading) {
        openKeyed();
    } else {
        openWhole();
    }
    m_buffer.clear();
    m_modified.clear();
    // The first row held, if any, becomes current; m_eof is true only for an empty result, and
    // m_bof starts true.
    m_current = m_rows->size() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    setState(State::Browse);
    Q_EMIT activeChanged(true);
    Q_EMIT currentRowChanged(m_current);
}

void DbQuery::openWhole() {
    const QByteArray sql = codec::toLatin5(m_sql);
    // The data layer opens a lost connection again and repeats this once when the statement
    // cannot have changed anything (a SELECT, say; not a REPAIR TABLE); on failure it gives the
    // stream channel back.
    auto start = [&](st_mysql* session) { return startResult(session, sql); };
    // The stream channel repeats what it lost: only a read goes there; anything else (REPAIR
    // TABLE, CALL) runs on the main session, which judges a loss by the statement.
    const bool onStream = m_streaming && !statementEffect(sql).changes;
    const auto [session, res] = onStream ? m_connection->performOnStream(this, start)
                                         : m_connection->perform(sql, StatementKind::Read, start);
    // The result's session and channel are recorded before any reading so that endResult, on a
    // failure below, frees and releases the right one.
    m_res = res;
    m_resSession = session;
    m_resOnStream = onStream;
    m_readFailed = false;
    m_readError.clear();
    try {
        readResultDescription(res);
        // On the stream only the first row is fetched and the rest come on demand; on the main
        // session the result is read whole at once.
        if (onStream)
            fetchRow();
        else
            fetchAll();
    } catch (...) {
        // Any failure leaves the query without fields or rows and still Inactive; endResult is
        // skipped when fetchRow has already ended the result.
        if (m_res) endResult(false);
        m_fields.clear();
        m_rows.reset();
        m_store = nullptr;
        throw;
    }
}

void DbQuery::openKeyed() {
    const KeyedReading& kr = *m_keyedReading;
    m_readFailed = false;
    m_readError.clear();
    try {
        // The rows' description first (no rows), then the keys, then the first page.
        readPage({}, true);
        // Keys given with the reading are copied; otherwise a keys statement is streamed and a
        // KeyReader takes the keys on its reading thread.
        if (kr.keys) {
            m_keyed->keys = *kr.keys;
        } else {
            const QByteArray sql = codec::toLatin5(kr.keysSql);
            auto [session, res] = m_connection->performOnStream(
                this, [&](st_mysql* session) { return startResult(session, sql); });
            m_res = res;
            m_resSession = session;
            m_resOnStream = true;
            // The callback only queues rowsReady onto the query's own thread; if the reader is
            // gone by the time it runs, nothing is emitted.
            m_keyReader = std::make_unique<KeyReader>(session, res, [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (m_keyReader) Q_EMIT rowsReady();
                    },
                    Qt::QueuedConnection);
            });
            // Passes one page's size as both max and atLeast before the first page of rows is read
            // below.
            takeKeys(size_t(m_pageRows), size_t(m_pageRows));
        }
        // The first page holds the first m_pageRows keys, or all when fewer; with no keys no page
        // is read and the listing stays empty.
        if (!m_keyed->keys.empty()) {
            std::vector<qint64> first(m_keyed->keys.begin(),
                                      m_keyed->keys.begin() +
                                          std::min<size_t>(m_keyed->keys.size(), size_t(m_pageRows)));
            readPage(first, false);
        }
    } catch (...) {
        if (m_res) endResult(false);
        m_fields.clear();
        m_rows.reset();
        // m_keyed pointed into the KeyedRows just reset with m_rows, so it is cleared too.
        m_keyed = nullptr;
        throw;
    }
}

// Reads the rows for keys by putting their comma-separated list in place of %1 in pageSql, with
// the whole result stored on the main session. With describe, the result also sets the fields and
// replaces m_rows with a new KeyedRows whose key column is found by name.
void DbQuery::readPage(const std::vector<qint64>& keys, bool describe) {
    QByteArray list;
    for (qint64 k : keys) {
        if (!list.isEmpty()) list += ',';
        list += QByteArray::number(k);
    }
    // With no keys %1 becomes NULL; open passes no keys only to read the description.
    if (list.isEmpty()) list = "NULL";
    // Every %1 in the text is replaced, not only the first.
    const QByteArray sql = codec::toLatin5(m_keyedReading->pageSql).replace("%1", list);
    MYSQL_RES* res = m_connection->perform(sql, StatementKind::Read, [&](st_mysql* session) {
        if (mysql_real_query(session, sql.constData(), sql.size()) != 0) throw DbConnection::errorOf(session);
        MYSQL_RES* r = mysql_store_result(session);
        if (!r)
            throw mysql_errno(session)
                ? DbConnection::errorOf(session)
                : DbError(DbErrorKind::Server, QStringLiteral("Sorgu bir sonuç kümesi döndürmedi."));
        return r;
    });
    // Frees the stored result on every way out, including the throws below.
    struct FreeResult {
        MYSQL_RES* r;
        ~FreeResult() { mysql_free_result(r); }
    } freeResult{res};
    if (describe) {
        readResultDescription(res);
        // When several fields match the key column's name, the last one wins.
        int keyColumn = -1;
        for (const auto& f : m_fields)
            if (f->fieldName().compare(m_keyedReading->keyColumn, Qt::CaseInsensitive) == 0)
                keyColumn = f->index();
        if (keyColumn < 0) throw DbError::fieldNotFound(m_keyedReading->keyColumn);
        // The KeyedRows gets the callback that loads pages, so reading a missing cell can run a
        // query.
        auto rows = std::make_unique<KeyedRows>(fieldCount(), keyColumn, [this](int row) { loadPage(row); });
        m_keyed = rows.get();
        // m_store stays null in keyed reading: rows arrive only as pages.
        m_store = nullptr;
        m_rows = std::move(rows);
    }
    const int keyColumn = m_keyed->keyColumn();
    auto store = std::make_unique<RowStore>(fieldCount(), 128 * 1024);
    std::vector<qint64> ids;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        store->append(row, mysql_fetch_lengths(res));
        // A row's key is parsed from its key column; a NULL key counts as 0.
        ids.push_back(row[keyColumn] ? std::strtoll(row[keyColumn], nullptr, 10) : 0);
    }
    // lastFound lists every key this read returned, so loadPage can tell which requested keys are
    // gone; an empty result adds no page.
    m_keyed->lastFound = ids;
    if (!ids.empty()) m_keyed->addPage(std::move(store), std::move(ids), m_pagesKept);
}

void DbQuery::loadPage(int row) {
    // After a failed read no page is loaded again until the query is opened anew, where
    // m_readFailed is reset.
    if (!m_keyed || m_readFailed) return;
    auto& keys = m_keyed->keys;
    // Pages are aligned to multiples of m_pageRows: with 100 rows a page, row 250 loads rows 200
    // to 299, or to the last key.
    const int start = row - row % m_pageRows;
    const int end = std::min(start + m_pageRows, int(keys.size()));
    std::vector<qint64> wanted;
    for (int r = start; r < end; ++r)
        if (keys[size_t(r)] >= 0 && !m_keyed->holds(keys[size_t(r)])) wanted.push_back(keys[size_t(r)]);
    if (wanted.empty()) return;
    try {
        readPage(wanted, false);
    } catch (const DbError& e) {
        // As when a reading of rows breaks off: the listing ends before this page, marked as
        // incomplete, and whoever shows it says why.
        keys.resize(size_t(start));
        // In Browse, a current row past the cut moves to the row before the page, or -1 when the
        // page was the first; an edited row keeps its index.
        if (m_current >= start && m_state == State::Browse) m_current = start - 1;
        m_readFailed = true;
        m_readError = e.message();
        // Also ends a key stream still open, marked failed.
        if (m_res) endResult(false, true);
        Q_EMIT readInterrupted(m_readError, false);
        return;
    }
    // Keys that found no row: deleted by someone else since the keys were read.
    std::vector<qint64> found = std::move(m_keyed->lastFound);
    // Sorted for the binary_search below.
    std::sort(found.begin(), found.end());
    bool vanished = false;
    // Walks backward so that erasing a row does not shift rows still to be checked; only keys that
    // were asked for and not found are removed.
    for (int r = end - 1; r >= start; --r) {
        const qint64 k = keys[size_t(r)];
        if (std::find(wanted.begin(), wanted.end(), k) == wanted.end() ||
            std::binary_search(found.begin(), found.end(), k))
            continue;
        if (m_current == r && isEditing()) continue; // the save will say the row is gone
        keys.erase(keys.begin() + r);
        if (m_current > r) --m_current;
        vanished = true;
    }
    // Keeps the current row in range after removals, -1 when no key is left.
    if (m_current >= int(keys.size())) m_current = int(keys.size()) - 1;
    // One queued notice covers any number of loads before the event loop runs; it reads m_current
    // when it fires and does nothing if the query closed meanwhile.
    if (vanished && !m_vanishPending) {
        m_vanishPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_vanishPending = false;
                if (!isOpen()) return;
                Q_EMIT rowsVanished();
                Q_EMIT currentRowChanged(m_current);
            },
            Qt::QueuedConnection);
    }
}

// Moves keys from the reader into the listing and returns how many came. At the keys' end the
// result is ended: fully on success; on an error the session is cut, the listing marked incomplete
// and the error thrown.
int DbQuery::takeKeys(size_t max, size_t atLeast) {
    if (!m_res || !m_keyReader) return 0;
    const KeyReader::Taken t = m_keyReader->take(m_keyed->keys, max, atLeast);
    if (t.end) {
        if (t.error) {
            endResult(false, true);
            // As when a reading of rows breaks off (fetchRow).
            m_readFailed = true;
            m_readError = t.error->message();
            // Emitted only while open; the second argument is false while finishStream reads the
            // rest for another query.
            if (m_state != State::Inactive) Q_EMIT readInterrupted(m_readError, !m_finishing);
            throw *t.error;
        }
        endResult(true);
    }
    return int(t.count);
}

bool DbQuery::fetchWouldWait() const {
    // True only while a key reader is running; a plain streamed result never reports that it would
    // wait.
    return m_res && m_keyReader && m_keyReader->wouldWait();
}

bool DbQuery::rowsStillComing() const {
    return m_res && m_keyReader && !m_keyReader->ended();
}

bool DbQuery::fetchRow() {
    // Reads one more row from the open result; false when none is open or the rows have ended.
    // With a key reader one key is taken through takeKeys instead.
    if (!m_res) return false;
    if (m_keyReader) return takeKeys(1, 1) > 0;
    MYSQL_ROW row = mysql_fetch_row(m_res);
    // No row: either the rows' end or a read error, told apart by mysql_errno.
    if (!row) {
        const bool failed = mysql_errno(m_resSession) != 0;
        DbError e = failed ? DbConnection::errorOf(m_resSession) : DbError(DbErrorKind::Server, {});
        // A clean end is ended fully; a failure is ended as failed, which cuts a stream session. e
        // is thrown only on failure.
        endResult(!failed, failed);
        if (failed) {
            // The rows held are only the first part of the result: say so to whoever shows them
            // or relies on them being whole, and to the caller. (While opening, only the caller
            // hears of it: the query does not open.)
            m_readFailed = true;
            m_readError = e.message();
            if (m_state != State::Inactive) Q_EMIT readInterrupted(m_readError, !m_finishing);
            throw e;
        }
        return false;
    }
    // In keyed mode each streamed row is one key, read from column 0; otherwise the row is
    // appended to the plain store.
    if (m_keyed)
        m_keyed->keys.push_back(row[0] ? std::strtoll(row[0], nullptr, 10) : 0);
    else
        m_store->append(row, mysql_fetch_lengths(m_res));
    return true;
}

int DbQuery::fetchMore(int count) {
    // Fetches up to count more rows or keys, emits rowsFetched with the range that came and
    // returns its size; 0 when nothing is open. Example: with 10 rows held and 5 fetched it emits
    // rowsFetched(10, 14) and returns 5.
    if (!m_res || count <= 0) return 0;
    const int first = m_rows->size();
    try {
        if (m_keyReader) {
            // What came, or the next key to come.
            takeKeys(size_t(count), 1);
        } else {
            // Stops early at the end of the rows.
            while (count-- > 0 && fetchRow()) {
            }
        }
    } catch (const DbError&) {
        // The rows that did come are held: say so before the error goes up.
        if (m_rows->size() > first) Q_EMIT rowsFetched(first, m_rows->size() - 1);
        throw;
    }
    const int last = m_rows->size() - 1;
    if (last >= first) Q_EMIT rowsFetched(first, last);
    return last - first + 1;
}

void DbQuery::fetchAll() {
    if (!m_res) return;
    const int first = m_rows->size();
    if (m_keyReader) {
        // takeKeys ends the result, setting m_res to null, when the keys run out, which ends this
        // loop.
        while (m_res)
            takeKeys(SIZE_MAX, SIZE_MAX);
    } else {
        while (fetchRow()) {
        }
    }
    if (m_state != State::Inactive && m_rows->size() > first) Q_EMIT rowsFetched(first, m_rows->size() - 1);
}

void DbQuery::discardFetchedRows() {
    // Frees the rows read so far; the result stays open, so later fetches continue after the
    // dropped rows, with the listing starting again at index 0.
    checkOpen();
    if (isEditing())
        throw DbError(DbErrorKind::Server,
                      QStringLiteral("Düzenlenen satır varken okunan satırlar bırakılamaz."));
    if (m_keyed) {
        m_keyed->keys.clear();
        // In a keyed listing the records in m_local are kept.
        m_keyed->clearPages();
    } else {
        auto store = std::make_unique<RowStore>(m_rows->columns());
        m_store = store.get();
        m_rows = std::move(store);
    }
    // No current row afterward; currentRowChanged is not emitted here.
    m_current = -1;
}

int DbQuery::fetchedCount() const {
    return m_rows ? m_rows->size() : 0;
}

void DbQuery::checkComplete() const {
    // Set when a reading broke off; cleared by close and at each open.
    if (m_readFailed) throw DbError::incomplete();
}

void DbQuery::finishStream() {
    // Another query needs the channel: read the rest now. A failure there is not the taker's:
    // this query keeps it (readFailed, readInterrupted) for whoever shows its rows.
    m_finishing = true;
    try {
        fetchAll();
    } catch (const DbError&) {
        // If fetchAll failed before the result ended, it is ended here; the error is kept in
        // m_readError and not thrown.
        if (m_res) endResult(false);
    }
    m_finishing = false;
}

void DbQuery::detachStream() {
    // Ends the result without reading the rest: endResult(false) stops the statement or cuts the
    // session as described there.
    if (m_res) endResult(false);
}

void DbQuery::endResult(bool fully, bool failed) {
    // Frees the open result and, for one on the stream channel, gives the channel back with
    // whether its session can be used again. fully means every row was read; failed means a read
    // broke off.
    if (!m_res) return;
    // Keys read to their end that were not all taken: the session has nothing left to send.
    if (!fully && !failed && m_keyReader && m_keyReader->readWhole()) fully = true;
    bool usable = fully;
    if (failed && m_resOnStream) {
        // A read failed: whatever the session's state, a new one is cheaper than finding out
        // (a killed session may still take a KILL QUERY and then fail the next statement).
        usable = false;
        ::shutdown(int(mysql_get_socket(m_resSession)), SHUT_RDWR);
    } else if (!fully) {
        // Rows are still on their way. Reading them all off the wire could take long; stop the
        // statement on the server instead, so only what is already in transit is read away and
        // the session stays usable: only when the main session reached the stream's server,
        // since another server's thread of that number is someone else's. Without that, cut
        // the session. A result on the main session is small by choice: read it away.
        usable = !m_resOnStream || m_connection->killStreamQuery();
        if (!usable) ::shutdown(int(mysql_get_socket(m_resSession)), SHUT_RDWR);
    }
    // The reading thread is the session's only user until it is over.
    if (m_keyReader) {
        // Joined before mysql_free_result, so the thread is done with the result before it is
        // freed.
        m_keyReader->stopAndJoin();
        m_keyReader.reset();
    }
    mysql_free_result(m_res);
    // From here fully carries whether the session is usable, which is what releaseStream is told.
    fully = usable;
    m_res = nullptr;
    if (m_resOnStream) m_connection->releaseStream(this, fully);
    m_resSession = nullptr;
    m_resOnStream = false;
}

void DbQuery::close() {
    // Drops the result, rows, fields and any edit without posting it; m_sql and the keyed-reading
    // settings stay, so open runs the same reading again.
    if (m_state == State::Inactive) return;
    if (m_res) endResult(false);
    m_buffer.clear();
    m_modified.clear();
    m_rows.reset();
    m_store = nullptr;
    m_keyed = nullptr;
    m_fields.clear();
    m_columns.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_readFailed = false;
    m_readError.clear();
    setState(State::Inactive);
    Q_EMIT activeChanged(false);
}

quint64 DbQuery::execSql() {
    // Closes the query and hands m_sql to the connection's execute, returning what it returns.
    close();
    return m_connection->execute(m_sql);
}

// --- navigation -------------------------------------------------------------------------------

void DbQuery::first() {
    checkOpen();
    // A pending edit is posted first; if post throws, the position is unchanged.
    if (isEditing()) post();
    setCurrent(m_rows->size() > 0 ? 0 : -1);
    m_bof = true;
    m_eof = m_current < 0;
}

void DbQuery::next() {
    checkOpen();
    if (isEditing()) post();
    // Moves to a row already held, or fetches one more; at the end only m_eof is set and the
    // current row stays.
    if (m_current + 1 < m_rows->size() || fetchRow()) {
        setCurrent(m_current + 1);
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
}

void DbQuery::prior() {
    checkOpen();
    if (isEditing()) post();
    // At the first row only m_bof is set; nothing is fetched backward.
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

void DbQuery::last() {
    checkOpen();
    if (isEditing()) post();
    // Reads the whole result first, so the row reached is the result's last.
    fetchAll();
    setCurrent(m_rows->size() - 1);
    m_eof = true;
    m_bof = m_current < 0;
}

bool DbQuery::isEmpty() {
    checkOpen();
    // Looks only at rows already held, without fetching; open fetched the first row, so a
    // non-empty result shows at least one.
    return m_rows->size() == 0;
}

int DbQuery::recordCount() {
    checkOpen();
    // Reads the whole result, so on a stream this waits for every row.
    fetchAll();
    checkComplete(); // the rows of a broken-off reading are not the result's number
    return m_rows->size();
}

void DbQuery::setRecNo(int recNo) {
    checkOpen();
    if (isEditing()) post();
    // recNo is 1-based; rows are fetched until that many are held, and an out-of-range number
    // leaves the position unchanged.
    while (recNo > m_rows->size() && fetchRow()) {
    }
    if (recNo < 1 || recNo > m_rows->size()) return;
    setCurrent(recNo - 1);
    m_bof = m_eof = false;
}

bool DbQuery::locate(const QString& fieldName, const QString& value) {
    checkOpen();
    // An unknown field name throws before any pending edit is posted.
    DbField* f = fieldByName(fieldName);
    if (isEditing()) post();
    bool isKey = false;
    const qint64 key = value.trimmed().toLongLong(&isKey);
    // A keyed listing searched by its key column compares keys, so a value of " 42 " finds key 42.
    if (m_keyed && isKey && f->index() == m_keyed->keyColumn()) {
        // By the listing's keys: no row needs reading to find it.
        for (int row = 0;; ++row) {
            if (row >= m_rows->size() && !fetchRow()) return false;
            if (m_keyed->keys[size_t(row)] != key) continue;
            setCurrent(row);
            m_bof = m_eof = false;
            return true;
        }
    }
    // Otherwise the first row whose displayed text equals value exactly, fetching as it goes;
    // dates compare as dd.MM.yyyy, and in keyed mode each text call may load a page.
    for (int row = 0;; ++row) {
        if (row >= m_rows->size() && !fetchRow()) return false;
        if (text(row, f->index()) == value) {
            setCurrent(row);
            m_bof = m_eof = false;
            return true;
        }
    }
}

// --- values -----------------------------------------------------------------------------------

DbQuery::Value DbQuery::storedValue(int row, int col) const {
    // Copies a stored cell; a negative row or no rows gives a NULL Value.
    if (row < 0 || !m_rows) return {};
    int len = 0;
    if (m_rows->isNull(row, col)) return {};
    const char* p = m_rows->cell(row, col, &len);
    return {false, QByteArray(p, len)};
}

DbQuery::Value DbQuery::currentValue(int col) const {
    checkOpen();
    // While editing this is the buffer, whatever row the caller means.
    if (isEditing()) return m_buffer[size_t(col)];
    return storedValue(m_current, col);
}

QString DbQuery::text(int row, int fieldIndex) {
    checkOpen();
    const FieldType type = m_fields[size_t(fieldIndex)]->type();
    // The row being edited shows its buffer; any other row is fetched if not yet held and shown
    // through display.
    if (isEditing() && row == m_current) {
        const auto& v = m_buffer[size_t(fieldIndex)];
        return v.null ? QString() : display(type, v.raw.constData(), int(v.raw.size()));
    }
    while (row >= m_rows->size() && fetchRow()) {
    }
    // Rows out of range and NULL cells give an empty string.
    if (row < 0 || row >= m_rows->size() || m_rows->isNull(row, fieldIndex)) return {};
    int len = 0;
    const char* p = m_rows->cell(row, fieldIndex, &len);
    return display(type, p, len);
}

bool DbQuery::isNull(int row, int fieldIndex) {
    checkOpen();
    if (isEditing() && row == m_current) return m_buffer[size_t(fieldIndex)].null;
    // Does not fetch: a row not yet read counts as NULL.
    return row < 0 || row >= m_rows->size() || m_rows->isNull(row, fieldIndex);
}

void DbQuery::assign(int col, Value v) {
    checkEditing();
    // Marking the column is what makes writeInsert and writeUpdate send it.
    m_buffer[size_t(col)] = std::move(v);
    m_modified[size_t(col)] = true;
    Q_EMIT fieldChanged(m_fields[size_t(col)].get());
}

DbField* DbQuery::findField(const QString& name) const {
    // Case-insensitive; the first field with the name wins.
    for (const auto& f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

DbField* DbQuery::fieldByName(const QString& name) const {
    checkOpen();
    if (DbField* f = findField(name)) return f;
    throw DbError::fieldNotFound(name);
}

// --- editing ----------------------------------------------------------------------------------

void DbQuery::edit() {
    checkOpen();
    if (isEditing()) return;
    // An empty result turns edit into append.
    if (m_rows->size() == 0) {
        append();
        return;
    }
    if (!canModify())
        throw DbError(DbErrorKind::ReadOnly, QStringLiteral("Bu sorgunun satırları değiştirilemez."));
    // The buffer starts as a copy of the current row with no column marked, so post writes only
    // the columns assigned afterward.
    m_buffer.assign(m_fields.size(), {});
    for (size_t c = 0; c < m_fields.size(); ++c)
        m_buffer[c] = storedValue(m_current, int(c));
    m_modified.assign(m_fields.size(), false);
    setState(State::Edit);
}

void DbQuery::append() {
    checkOpen();
    if (isEditing()) post();
    if (!canModify()) throw DbError(DbErrorKind::ReadOnly, QStringLiteral("Bu sorguya satır eklenemez."));
    // Every row is read first so the new row goes at the end of the whole result; in a keyed
    // listing this reads every key.
    fetchAll();
    // Kept so cancel can go back to the row that was current.
    m_rowBeforeInsert = m_current;
    const int row = m_rows->size();
    // In a keyed listing insertEmpty gives the row a new negative key.
    m_rows->insertEmpty(row);
    m_buffer.assign(m_fields.size(), {});
    m_modified.assign(m_fields.size(), false);
    m_current = row;
    m_bof = m_eof = false;
    setState(State::Insert);
    Q_EMIT rowInserted(row);
    Q_EMIT currentRowChanged(row);
}

void DbQuery::cancel() {
    // Does nothing outside editing.
    if (!isEditing()) return;
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows->remove(row);
        // The row current before the insert comes back, or the last row if that index is now past
        // the end.
        m_current = m_rowBeforeInsert < m_rows->size() ? m_rowBeforeInsert : m_rows->size() - 1;
        m_buffer.clear();
        m_modified.clear();
        setState(State::Browse);
        Q_EMIT rowRemoved(row);
        Q_EMIT currentRowChanged(m_current);
    } else {
        m_buffer.clear();
        m_modified.clear();
        setState(State::Browse);
        Q_EMIT rowChanged(m_current);
    }
    // Both flags are true only when no row is current.
    m_eof = m_bof = m_current < 0;
}

void DbQuery::post() {
    checkOpen();
    if (!isEditing()) return;
    // beforePost runs first and may still assign fields or throw, leaving the edit open.
    if (beforePost) beforePost(*this);
    for (const auto& f : m_fields) {
        const auto& v = m_buffer[size_t(f->index())];
        // A required text field fails on NULL and on empty text; other types fail only on NULL.
        if (f->required() && (v.null || (isTextual(f->type()) && v.raw.isEmpty())))
            throw DbError::requiredField(f->fieldName());
    }
    std::optional<DbError> readBack;
    bool othersSaved = false;
    if (m_state == State::Insert)
        readBack = writeInsert();
    else
        readBack = writeUpdate(othersSaved);
    // The write functions leave the server's values in m_buffer, and they become the row's stored
    // values here.
    storeBuffer(m_current);
    m_buffer.clear();
    m_modified.clear();
    setState(State::Browse);
    Q_EMIT rowChanged(m_current);
    if (othersSaved) Q_EMIT savedOverOtherSave(m_current);
    // The row is saved either way; a retry must not save it twice, so this is said only now.
    if (readBack)
        throw DbError(
            readBack->kind(),
            QStringLiteral("Kayıt kaydedildi, ancak sunucudan geri okunamadı: %1").arg(readBack->message()),
            readBack->serverCode());
}

namespace {

// The values of a statement's question marks, as the server's bytes.
struct StatementParams {
    // Three parallel vectors, one entry per question mark in the order they appear in the
    // statement.
    std::vector<QByteArray> raws;
    std::vector<bool> nulls;
    std::vector<bool> binary;

    void add(const QByteArray& raw, bool null, bool isBinary) {
        raws.push_back(raw);
        nulls.push_back(null);
        binary.push_back(isBinary);
    }
};

DbError statementError(MYSQL_STMT* st) {
    return DbConnection::errorOf(st);
}

// Runs the main session's prepared statement for sql with the values bound; throws the server's
// error. The statement is returned with its result (if any) still to be read.
MYSQL_STMT* executePrepared(DbConnection* connection, const QByteArray& sqlLatin5,
                            const StatementParams& params) {
    MYSQL_STMT* st = nullptr;
    try {
        // The statement is taken from the connection, which keeps prepared statements for reuse.
        st = connection->preparedStatement(sqlLatin5);
    } catch (const DbError& e) {
        // Preparing runs nothing: a loss there is one before the statement was sent.
        if (!DbConnection::isConnectionLost(e.serverCode())) throw;
        // A lost connection while preparing is reported as CR_SERVER_GONE_ERROR, whichever loss
        // code came.
        throw DbError(e.kind(), e.message(), CR_SERVER_GONE_ERROR);
    }
    const size_t n = params.raws.size();
    // binds, isNull and lengths are read by mysql_stmt_execute, which runs before they go out of
    // scope.
    std::vector<MYSQL_BIND> binds(n);
    std::vector<my_bool> isNull(n);
    std::vector<unsigned long> lengths(n);
    for (size_t i = 0; i < n; ++i) {
        std::memset(&binds[i], 0, sizeof(MYSQL_BIND));
        isNull[i] = params.nulls[i];
        lengths[i] = static_cast<unsigned long>(params.raws[i].size());
        // Blob columns bind as BLOB and others as STRING; both carry their bytes with an explicit
        // length.
        binds[i].buffer_type = params.binary[i] ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
        binds[i].buffer = const_cast<char*>(params.raws[i].constData());
        binds[i].buffer_length = lengths[i];
        binds[i].length = &lengths[i];
        binds[i].is_null = &isNull[i];
    }
    // With no parameters binding is skipped.
    if (n && mysql_stmt_bind_param(st, binds.data())) throw statementError(st);
    if (mysql_stmt_execute(st)) throw statementError(st);
    return st;
}

// A write through the data layer, which repeats it on a new connection when it cannot have
// reached the server.
quint64 run(DbConnection* connection, const QString& sql, const StatementParams& params) {
    // The text is converted with the Latin-5 codec once; each attempt runs the prepared statement
    // through executePrepared and returns the affected-row count.
    const QByteArray text = codec::toLatin5(sql);
    return connection->perform(text, StatementKind::Write, [&](st_mysql*) {
        MYSQL_STMT* st = executePrepared(connection, text, params);
        const quint64 affected = mysql_stmt_affected_rows(st);
        // Frees any result so the reused statement can run again.
        mysql_stmt_free_result(st);
        return affected;
    });
}

} // namespace

QString DbQuery::whereByRow(int row, std::vector<Value>& params) const {
    // Finds the row as stored: by its key columns when the result has any, else by every column
    // with LIMIT 1. <=> is null-safe equality, so a NULL cell matches NULL; values go into params
    // in column order, matching the question marks.
    QStringList parts;
    bool hasKey = false;
    for (const auto& c : m_columns)
        hasKey = hasKey || c.key;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (hasKey && !m_columns[c].key) continue;
        parts << quotedIdentifier(codec::fromLatin5(m_columns[c].orgName)) + QStringLiteral(" <=> ?");
        params.push_back(storedValue(row, int(c)));
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")) +
           (hasKey ? QString() : QStringLiteral(" LIMIT 1"));
}

std::optional<DbError> DbQuery::writeInsert() {
    QStringList cols, marks;
    StatementParams params;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        // Only assigned columns are sent; the others take the server's defaults.
        if (!m_modified[c]) continue;
        cols << quotedIdentifier(codec::fromLatin5(m_columns[c].orgName));
        marks << QStringLiteral("?");
        params.add(m_buffer[c].raw, m_buffer[c].null, m_fields[c]->type() == FieldType::Blob);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    run(m_connection, sql, params);
    const quint64 id = m_connection->lastInsertId();
    bool keyKnown = false;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        // An unassigned auto-increment column takes the id the insert produced, when it is not 0.
        if (m_columns[c].autoIncrement && !m_modified[c] && id) {
            m_buffer[c] = {false, QByteArray::number(id)};
            m_modified[c] = true;
        }
        // keyKnown follows the last key column: the read-back is tried only when that column is
        // non-null.
        if (m_columns[c].key) keyKnown = !m_buffer[c].null;
    }
    // Stored before the read-back because whereByRow reads stored values; in a keyed listing set
    // also gives the row its server key.
    storeBuffer(m_current);
    // Read back what the server filled in (defaults, numbers).
    std::optional<DbError> failed;
    if (keyKnown) {
        try {
            // A failed read-back is returned, not thrown: the row is already inserted.
            rereadRow(m_current);
        } catch (const DbError& e) {
            failed = e;
        }
    }
    // The buffer is refreshed from the store so post stores the values read back.
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_buffer[c] = storedValue(m_current, int(c));
    return failed;
}

std::optional<DbError> DbQuery::writeUpdate(bool& othersSaved) {
    QStringList sets;
    StatementParams params;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_modified[c]) continue;
        sets << quotedIdentifier(codec::fromLatin5(m_columns[c].orgName)) + QStringLiteral("=?");
        params.add(m_buffer[c].raw, m_buffer[c].null, m_fields[c]->type() == FieldType::Blob);
    }
    // Nothing assigned: no statement and no read-back.
    if (sets.isEmpty()) return std::nullopt;
    // The row as this query read it, to tell another session's save from ours afterwards.
    std::vector<Value> asRead(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        asRead[c] = storedValue(m_current, int(c));
    // With onlyUnsaved, columns this save wrote are skipped, since they are meant to differ.
    auto differs = [&](const std::vector<Value>& server, bool onlyUnsaved) {
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (onlyUnsaved && m_modified[c]) continue;
            if (server[c].null != asRead[c].null || server[c].raw != asRead[c].raw) return true;
        }
        return false;
    };
    // Another session's save of a field this one changes too is overwritten by the update
    // ("the last saved field wins"); only a read just before can see it.
    if (m_checkOtherSaves)
        if (const auto server = readRow(m_current)) othersSaved = differs(*server, false);
    // The WHERE values come from the stored row as read, so the update finds the row unless
    // another session changed its key columns, or any column for a result without a key.
    std::vector<Value> where;
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(m_table, sets.join(QLatin1Char(','))) +
                  whereByRow(m_current, where);
    // WHERE values are bound as BLOB whatever the column's type.
    for (const auto& w : where)
        params.add(w.raw, w.null, true);
    // The note for the table's triggers travels in the statement itself (see setUpdateNote).
    if (const UpdateNote* note = m_connection->updateNote(m_orgTable)) {
        // The assigned column names and the key value (of the last key column) go to
        // note->describe; its text is assigned to the session variable note->variable inside the
        // WHERE, and as a bound string it is never NULL, so the condition stays true.
        QStringList columns;
        QString key;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (m_modified[c]) columns << codec::fromLatin5(m_columns[c].orgName);
            if (m_columns[c].key) key = codec::fromLatin5(storedValue(m_current, int(c)).raw);
        }
        sql += QStringLiteral(" AND (@%1 := ?) IS NOT NULL").arg(note->variable);
        params.add(codec::toLatin5(note->describe(columns, key)), false, false);
    }
    // No affected row is taken to mean the row is gone.
    if (run(m_connection, sql, params) == 0)
        throw DbError(
            DbErrorKind::RowChanged,
            QStringLiteral("Kayıt sunucuda bulunamadı; başka bir kullanıcı tarafından silinmiş olabilir."));
    // Saved. The row now shows what the server holds: the update changed only our columns, so
    // fields another session saved meanwhile are read back with it.
    storeBuffer(m_current);
    std::optional<DbError> failed;
    try {
        // The server's row replaces the stored one; comparing it again, without our own columns,
        // catches others' saves that landed between the check and the update, or without the
        // check.
        if (const auto server = readRow(m_current)) {
            othersSaved = othersSaved || differs(*server, true);
            m_rows->set(m_current, *server);
        }
    } catch (const DbError& e) {
        failed = e;
    }
    // The buffer is refreshed from the store so post stores the server's values.
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_buffer[c] = storedValue(m_current, int(c));
    return failed;
}

void DbQuery::rereadRow(int row) {
    // When the row is found, its server values replace the stored ones.
    if (auto values = readRow(row)) m_rows->set(row, *values);
    // Nothing: the row is not readable by its key (changed on the way in); it keeps what it had.
}

// Selects every column of the row that whereByRow finds, through a prepared statement, returning
// the values as bytes, or nullopt when no row matches.
std::optional<std::vector<DbQuery::Value>> DbQuery::readRow(int row) {
    QStringList cols;
    for (const auto& c : m_columns)
        cols << quotedIdentifier(codec::fromLatin5(c.orgName));
    std::vector<Value> where;
    const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), m_table) +
                        whereByRow(row, where);
    StatementParams params;
    for (const auto& w : where)
        params.add(w.raw, w.null, true);
    // The data layer opens a lost connection again and repeats the read once.
    const QByteArray text = codec::toLatin5(sql);
    MYSQL_STMT* st = m_connection->perform(
        text, StatementKind::Read, [&](st_mysql*) { return executePrepared(m_connection, text, params); });
    // The statement is kept for reuse: leave it without a pending result whatever happens.
    struct FreeResult {
        MYSQL_STMT* st;
        ~FreeResult() { mysql_stmt_free_result(st); }
    } freeResult{st};
    const size_t cols_n = m_columns.size();
    // The first fetch binds no buffers, only NULL flags and lengths, so each column's length is
    // learned; each column is then fetched into a buffer of that size.
    std::vector<MYSQL_BIND> out(cols_n);
    std::vector<my_bool> outNull(cols_n);
    std::vector<unsigned long> outLen(cols_n);
    for (size_t i = 0; i < cols_n; ++i) {
        std::memset(&out[i], 0, sizeof(MYSQL_BIND));
        out[i].buffer_type = MYSQL_TYPE_STRING;
        out[i].is_null = &outNull[i];
        out[i].length = &outLen[i];
    }
    if (mysql_stmt_bind_result(st, out.data())) throw statementError(st);
    const int rc = mysql_stmt_fetch(st);
    // 1 is an error; MYSQL_DATA_TRUNCATED is expected, since no buffer was bound.
    if (rc == 1) throw statementError(st);
    if (rc == 0 || rc == MYSQL_DATA_TRUNCATED) {
        std::vector<Value> values(cols_n);
        for (size_t i = 0; i < cols_n; ++i) {
            if (outNull[i]) continue;
            QByteArray buf(qsizetype(outLen[i]), Qt::Uninitialized);
            MYSQL_BIND b;
            std::memset(&b, 0, sizeof b);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = buf.data();
            b.buffer_length = outLen[i];
            unsigned long got = 0;
            b.length = &got;
            // An empty value needs no fetch: its buffer already has length 0.
            if (outLen[i] && mysql_stmt_fetch_column(st, &b, unsigned(i), 0)) throw statementError(st);
            values[i] = {false, buf};
        }
        // One row by key; anything further is read away so the statement can run again.
        int more = 0;
        // Further rows are read away; an error there throws even though a row was read.
        while ((more = mysql_stmt_fetch(st)) == 0 || more == MYSQL_DATA_TRUNCATED) {
        }
        if (more == 1) throw statementError(st);
        return values;
    }
    // MYSQL_NO_DATA: no row of that key.
    return std::nullopt;
}

void DbQuery::reloadRow() {
    checkOpen();
    // Any edit is dropped first, an inserted row being removed; a row no longer found keeps its
    // values.
    cancel();
    if (m_current < 0 || m_current >= m_rows->size()) return;
    rereadRow(m_current);
    Q_EMIT rowChanged(m_current);
}

void DbQuery::keepSaved() {
    checkOpen();
    // Only in Edit: the buffer becomes the stored row and editing ends without writing to the
    // server.
    if (m_state != State::Edit) return;
    storeBuffer(m_current);
    m_buffer.clear();
    m_modified.clear();
    setState(State::Browse);
    Q_EMIT rowChanged(m_current);
}

void DbQuery::storeBuffer(int row) {
    // In a keyed listing set also records the row apart from the pages, keeping it for as long as
    // the listing.
    m_rows->set(row, m_buffer);
}

void DbQuery::remove() {
    checkOpen();
    // An inserted row is only cancelled; nothing is sent.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An edit is dropped, so the WHERE uses the row as stored.
    if (m_state == State::Edit) cancel();
    if (m_current < 0)
        throw DbError(DbErrorKind::Closed, QStringLiteral("Boş bir veri kümesinde bu işlem yapılamaz."));
    if (!canModify())
        throw DbError(DbErrorKind::ReadOnly, QStringLiteral("Bu sorgunun satırları silinemez."));
    std::vector<Value> where;
    const QString sql = QStringLiteral("DELETE FROM %1").arg(m_table) + whereByRow(m_current, where);
    StatementParams params;
    for (const auto& w : where)
        params.add(w.raw, w.null, true);
    // The row is removed locally whatever the affected count; only an error from run stops it.
    run(m_connection, sql, params);
    const int row = m_current;
    m_rows->remove(row);
    // The next row moves up into the index; at the end one more row is fetched, else the last row
    // becomes current.
    if (m_current >= m_rows->size() && !fetchRow()) m_current = m_rows->size() - 1;
    m_eof = m_bof = m_current < 0;
    Q_EMIT rowRemoved(row);
    Q_EMIT currentRowChanged(m_current);
}

void DbQuery::refresh() {
    checkOpen();
    // Any edit is posted first, so the reread result includes it.
    if (isEditing()) post();
    // Come back to the same row: by its key when the result has one, else by its position.
    std::vector<Value> key;
    std::vector<int> keyCols;
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].key) {
            keyCols.push_back(int(c));
            key.push_back(storedValue(m_current, int(c)));
        }
    const int oldRow = m_current;
    close();
    open();
    if (m_current < 0) return;
    // Searches from the top, fetching as far as needed, until the row with the same key values is
    // found.
    if (!keyCols.empty() && oldRow >= 0) {
        for (int row = 0;; ++row) {
            if (row >= m_rows->size() && !fetchRow()) break;
            // For a keyed listing with one non-null key column, the stored key's trimmed text is
            // compared with the key's number, so " 7" matches key 7 without reading a page.
            if (m_keyed && keyCols.size() == 1 && !key[0].null) {
                // By the listing's keys: no row needs reading to find it.
                if (QByteArray::number(m_keyed->keys[size_t(row)]) != key[0].raw.trimmed()) continue;
                setCurrent(row);
                m_bof = m_eof = false;
                return;
            }
            bool same = true;
            for (size_t k = 0; k < keyCols.size() && same; ++k) {
                Value v = storedValue(row, keyCols[k]);
                same = v.null == key[k].null && v.raw == key[k].raw;
            }
            if (same) {
                setCurrent(row);
                m_bof = m_eof = false;
                return;
            }
        }
    }
    // The old position, 1-based for setRecNo; when the result is now shorter it leaves the first
    // row current.
    setRecNo(oldRow + 1);
}

// ---------------------------------------------------------------------------------------------
// DbDataSource

DbDataSource::DbDataSource(const QString& name, DbQuery* dataSet, QObject* parent)
    : QObject(parent), m_dataSet(dataSet) {
    // Turns the query's signals into two: dataChanged with a field for one field's change or
    // nullptr for the whole row, and stateChanged for both state changes and opening or closing.
    setObjectName(name);
    connect(dataSet, &DbQuery::fieldChanged, this, [this](DbField* f) { Q_EMIT dataChanged(f); });
    auto whole = [this] { Q_EMIT dataChanged(nullptr); };
    connect(dataSet, &DbQuery::currentRowChanged, this, whole);
    // A change to a row other than the current one is not passed on.
    connect(dataSet, &DbQuery::rowChanged, this, [this](int row) {
        if (row == m_dataSet->currentRow()) Q_EMIT dataChanged(nullptr);
    });
    connect(dataSet, &DbQuery::activeChanged, this, [this, whole] {
        Q_EMIT stateChanged();
        whole();
    });
    connect(dataSet, &DbQuery::stateChanged, this, [this] { Q_EMIT stateChanged(); });
}

} // namespace ktn::db
