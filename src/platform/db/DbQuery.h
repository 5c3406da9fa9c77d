#pragma once
// A named, updatable result set: an SQL text, a current row, and typed fields.
//
//   q.close(); q.setSql("select * from yesil_kart where ..."); q.open();
//   for (q.first(); !q.eof(); q.next()) use(q.fieldByName("adi_soyadi")->asString());
//   q.edit(); q.fieldByName("ili")->setAsString("ANKARA"); q.post();
//
// Rows are kept as the server's latin5 bytes and converted when a field is read. A streaming
// query reads its rows on the connection's stream channel as they are asked for, so the first
// rows of a large result are there at once; recordCount(), last() and append() read the rest.
// Saved rows go to the server at once through prepared statements: by the table's primary key
// when the result holds it, otherwise by matching every original value (one row at most).
// The SQL text is sent as it stands; a colon in it is not a parameter.
//
// Keyed reading (a listing larger than memory should hold): the query reads only the keys of its
// rows, in the listing's order, on the stream channel on a thread of its own (KeyReader), and
// reads the rows themselves a page at a time by those keys on the main session as they are asked
// for, keeping a few pages. Keys that came are taken by fetchMore(); rowsReady() says that some
// are there to take. sql() stays
// the listing's own statement. A row whose key no longer finds it (another workstation deleted
// it) is dropped from the listing when its page is read (rowsVanished).
#include "DbError.h"
#include "DbField.h"
#include "RowStore.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace ktn::db {

class DbConnection;
class KeyedRows;
class KeyReader;

// How a query reads its rows by key (setKeyedReading).
struct KeyedReading {
    QString keysSql;   // one column, the keys in the listing's order (read on the stream channel)
    QString pageSql;   // the rows of some keys: "%1" stands for the keys, separated by commas
    QString keyColumn; // the key's column in pageSql's rows
    // Keys already known (read beforehand): keysSql is not run.
    std::optional<std::vector<qint64>> keys;
};

class DbQuery : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    DbQuery(const QString& name, DbConnection* connection, QObject* parent = nullptr);
    ~DbQuery() override;

    QString name() const { return objectName(); }
    DbConnection* connection() const { return m_connection; }

    // Fields the query always has, in any order; result columns not declared here become hidden
    // fields. Without declarations every column is a field typed from the server's description.
    void setFieldDefs(std::vector<FieldDef> defs) { m_defs = std::move(defs); }
    const std::vector<FieldDef>& fieldDefs() const { return m_defs; }
    // Read the rows on the stream channel as they are needed (large results).
    void setStreaming(bool on) { m_streaming = on; }
    bool streaming() const { return m_streaming; }

    void setSql(const QString& sql); // closes the query first; ends keyed reading
    const QString& sql() const { return m_sql; }
    // Reads the rows of sql() by their keys from the next open() on (see above); closes the
    // query first. Needs the stream channel (setStreaming) unless the keys are given.
    void setKeyedReading(KeyedReading reading);
    bool keyed() const { return m_keyedReading.has_value(); }
    // Rows per page of keyed reading, and pages kept.
    void setKeyedPage(int rows, int pagesKept);
    // Keyed reading: the rows held in memory now (the pages kept), for measuring.
    int rowsHeld() const;

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    // Runs the SQL text as a statement without rows (the query stays closed).
    quint64 execSql();

    // Navigation. eof() is true after next() found no further row, bof() after prior() found no
    // earlier one; on an empty result both are.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty();
    int recordCount(); // reads the whole result; throws DbError::incomplete() after a failed read
    int recNo() const { return m_current + 1; } // 1-based; 0 on an empty result
    void setRecNo(int recNo);
    // Moves to the first row (from the start) whose field equals the text; false leaves the row.
    bool locate(const QString& fieldName, const QString& value);

    // Rows already read, and reading more (for grids). fetchMore returns the rows read.
    int fetchedCount() const;
    // No more rows will come: the result was read to its end, or its reading broke off.
    bool allFetched() const { return m_res == nullptr; }
    int fetchMore(int count);
    // Whether fetchMore would wait for rows still on their way (keyed reading: no key has come
    // since the last take). rowsReady() follows when they are there.
    bool fetchWouldWait() const;
    // Keyed reading: whether keys are still being read from the server (fetchAll, last() and
    // recordCount() would wait for them).
    bool rowsStillComing() const;
    // Forward-only reading (an export of the whole register): forgets the rows read so far, so
    // that memory stays flat however long the result; the next fetchMore puts the following rows
    // at index 0. The current row goes with them. Throws while a row is being edited.
    void discardFetchedRows();
    // Whether a read of this result failed (the connection was lost, the statement was stopped):
    // the rows held then are only the first part of the result. The failing read threw its error
    // and readInterrupted() was signalled; reopening the query clears it.
    bool readFailed() const { return m_readFailed; }
    const QString& readError() const { return m_readError; }
    // Whether the result is whole or can still become whole by reading on: false after a failed
    // read. A command that needs every row checks it (checkComplete throws DbError::incomplete()).
    bool isComplete() const { return !m_readFailed; }
    void checkComplete() const;

    // Editing. edit() on an empty result starts an insert.
    void edit();
    void append();
    void post();
    void cancel();
    void remove(); // deletes the current row on the server
    void refresh();
    // Reads the current row again from the server by its key (another writer saved it); an edit
    // in progress is dropped. A row no longer there keeps what it showed.
    void reloadRow();
    // The edits of the current row are what the server now holds (another writer saved exactly
    // them): they become the row's stored values without a statement to the server.
    void keepSaved();
    // A saved change reads its row back, so that the row shows what the server now holds; when
    // the server's row differed from the one this query had read (another session saved it in
    // the meantime), savedOverOtherSave is signalled after the save. With this on, the row is
    // also read just before the update, so that another session's save of a field this save
    // overwrites is noticed too.
    void setCheckOtherSaves(bool on) { m_checkOtherSaves = on; }

    std::function<void(DbQuery&)> beforePost;

    const std::vector<std::unique_ptr<DbField>>& fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    DbField* field(int index) const { return m_fields.at(size_t(index)).get(); }
    DbField* findField(const QString& name) const;   // letter case ignored; nullptr when absent
    DbField* fieldByName(const QString& name) const; // throws DbError when absent

    // A row's value without moving the current row (grids); row counts from 0.
    QString text(int row, int fieldIndex);
    bool isNull(int row, int fieldIndex);
    int currentRow() const { return m_current; }
    // The row being inserted is not in the result yet.
    bool isInsertRow(int row) const { return m_state == State::Insert && row == m_current; }
    bool canModify() const { return !m_table.isEmpty(); }
    const QString& tableName() const { return m_table; }

Q_SIGNALS:
    void activeChanged(bool open);
    void stateChanged(ktn::db::DbQuery::State state);
    void currentRowChanged(int row);
    void fieldChanged(ktn::db::DbField* field);
    void rowsFetched(int first, int last);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    // A read of further rows failed; the message is the database's error. callerReports is
    // false when no caller hears of it (the rest was being read because another query took the
    // stream channel): whoever shows the rows should then report it.
    void readInterrupted(const QString& message, bool callerReports);
    // The row just saved had been changed by another session since this query read it; it now
    // shows the server's row (what this save set, and the rest as the other session left it).
    void savedOverOtherSave(int row);
    // Keyed reading: rows whose keys no longer found them were dropped from the listing (the
    // following rows moved up). Sent once the read that found it is over (queued).
    void rowsVanished();
    // Keyed reading: keys came that fetchMore can take without waiting, or the keys ended.
    void rowsReady();

private:
    friend class DbField;
    friend class DbConnection;

    struct Column {
        QByteArray orgName;
        bool key = false;
        bool autoIncrement = false;
    };
    using Value = RowValue;

    void checkOpen() const;
    void checkEditing() const;
    void readResultDescription(st_mysql_res* res);
    bool fetchRow(); // one more row from the stream; false at the end
    // Keyed reading: takes at most max keys that came, waiting for atLeast; the number taken.
    int takeKeys(size_t max, size_t atLeast);
    void fetchAll();
    void finishStream();
    void detachStream();
    void endResult(bool fully, bool failed = false);
    void setCurrent(int row);
    void setState(State s);
    Value storedValue(int row, int col) const;
    const Value& editValue(int col) const { return m_buffer[size_t(col)]; }
    Value currentValue(int col) const;
    void assign(int col, Value v);
    std::optional<DbError> writeInsert();                  // an error of reading the saved row back
    std::optional<DbError> writeUpdate(bool& othersSaved); // an error of reading the saved row back
    void storeBuffer(int row);
    QString whereByRow(int row, std::vector<Value>& params) const;
    void rereadRow(int row);
    std::optional<std::vector<Value>> readRow(int row); // the server's row by key; none when gone
    void openWhole();
    void openKeyed();
    // Keyed reading: reads the page of the listing holding row (rows not held yet).
    void loadPage(int row);
    // Runs a page statement for the keys; returns the rows read, keyed.
    void readPage(const std::vector<qint64>& keys, bool describe);

    DbConnection* m_connection;
    QString m_sql;
    std::vector<FieldDef> m_defs;
    bool m_streaming = false;
    bool m_checkOtherSaves = false;

    State m_state = State::Inactive;
    std::vector<std::unique_ptr<DbField>> m_fields;
    std::vector<Column> m_columns;
    QString m_table;
    QString m_orgTable; // the table's own name, as the server reports it
    std::unique_ptr<RowSource> m_rows;
    RowStore* m_store = nullptr;  // m_rows when every row is held
    KeyedRows* m_keyed = nullptr; // m_rows in keyed reading
    std::optional<KeyedReading> m_keyedReading;
    int m_pageRows = 100;
    int m_pagesKept = 24;
    bool m_vanishPending = false;
    st_mysql_res* m_res = nullptr;
    std::unique_ptr<KeyReader> m_keyReader; // reads m_res on its thread (keyed reading)
    st_mysql* m_resSession = nullptr;
    bool m_resOnStream = false;
    bool m_readFailed = false;
    bool m_finishing = false; // reading the rest for another query (finishStream)
    QString m_readError;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;

    std::vector<Value> m_buffer;
    std::vector<bool> m_modified;
    int m_rowBeforeInsert = -1;
};

// The named object windows bind their grids and editors to. It passes on what its query says:
// dataChanged(field) when a field was assigned (field set) or the current row changed or was
// reloaded (field null), and stateChanged when the query opened, closed or changed its mode.
class DbDataSource : public QObject {
    Q_OBJECT
public:
    DbDataSource(const QString& name, DbQuery* dataSet, QObject* parent = nullptr);
    DbQuery* dataSet() const { return m_dataSet; }

Q_SIGNALS:
    void dataChanged(ktn::db::DbField* field);
    void stateChanged();

private:
    DbQuery* m_dataSet;
};

} // namespace ktn::db
