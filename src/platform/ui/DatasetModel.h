#pragma once
// A table model over a query of the data layer, for the data grid.
//
// A large result never holds the window up: the model shows the rows read so far, reads more as
// the view scrolls (canFetchMore/fetchMore) and reads the rest in idle time, a chunk per timer
// tick, so the row count becomes exact soon without blocking. It never asks the query for
// recordCount() on open.
//
// Column filters ("*" as wildcard, dates compared as yyyy-mm-dd, letter case ignored) work on
// the query's rows: while a filter is set the model reads every row and shows the matching ones.
//
// A read that fails on the way (the connection lost, the statement stopped on the server) ends
// the rows: the model says so with readFailed(message) for the grid to show, and from then on
// readInterrupted() is true until the query opens again.
#include "db/DbQuery.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace ktn::db {
class DbDataSource;
class DbQuery;
class DbField;
} // namespace ktn::db

namespace ktn::ui {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString fieldName;
        QString caption; // empty: the field's display label
        bool visible = true;
        bool checkBox = false; // shown as a check box, checked for checkedValue
        QString checkedValue = QStringLiteral("Evet");
    };

    explicit DatasetModel(QObject* parent = nullptr);

    void setDataSource(db::DbDataSource* source);
    db::DbDataSource* dataSource() const { return m_source; }
    db::DbQuery* query() const;

    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    int columnOfField(const QString& fieldName) const;

    // Rows read per idle tick (at most; a tick also stops after a few milliseconds), and whether
    // idle reading runs at all.
    void setIdleChunk(int rows) { m_idleChunk = rows; }
    void setIdleFetch(bool on);
    // Reads rows now for at most ms milliseconds (a small result is then whole at its first paint).
    void fetchFor(int ms);
    // Holds the idle reading of the current result back for a while: when its count comes from
    // elsewhere, the first paint and that count go first.
    void deferIdleFetch(int ms);
    // Rows read at once when the query opens and on each fetchMore of the view.
    void setFetchChunk(int rows) { m_fetchChunk = rows; }

    // A known total that will not come: the count over the statement failed.
    static constexpr qint64 kUnknownTotal = -2;
    // The number of rows of the whole result when a caller knows it before all are read (a
    // count over the same statement); -1 clears it, kUnknownTotal marks a failed count. Dropped
    // when the query closes.
    void setKnownTotal(qint64 total);
    qint64 knownTotal() const { return m_knownTotal; }
    // The footer count: rows shown while a filter is set; otherwise the whole result's rows when
    // known (all read, or a known total), else -1 (still counting) or kUnknownTotal.
    qint64 totalCount() const;
    bool totalExact() const { return totalCount() >= 0; }
    // The reading of the current result broke off: the rows shown are only its first part.
    bool readInterrupted() const;

    // Model row ↔ query row (they differ while a filter is set); -1 when not shown.
    int queryRow(int modelRow) const;
    int modelRow(int queryRow) const;
    int currentModelRow() const;

    // Column filters. An empty pattern removes the column's filter.
    void setFilter(int column, const QString& pattern);
    QString filter(int column) const;
    void clearFilters();
    bool isFiltered() const { return !m_filters.isEmpty(); }
    // The text a filter compares for a cell: dates as yyyy-mm-dd, the rest as shown.
    QString filterText(int queryRow, int column) const;
    // Distinct filter texts of a column over every row (reads them all), sorted.
    QStringList distinctValues(int column, int max = 1000);
    static bool wildcardMatch(const QString& pattern, const QString& text);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Reads every remaining row now.
    void fetchAll();

Q_SIGNALS:
    void totalChanged();
    void currentRowChanged(int modelRow);
    void filterChanged();
    // A read the model started failed; the message is the database's error. Sent once per
    // result, after the model's state is updated.
    void readFailed(const QString& message);

private:
    void connectQuery();
    void onActiveChanged(bool open);
    void syncRows();
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void idleFetch();
    void onReadError(const QString& message);
    // Inside a reset: reads every row while a filter is set, else at least atLeast rows, and
    // takes what the query holds.
    void takeRowsInReset(int atLeast);
    void rebuildFilter();
    bool rowMatches(int queryRow) const;
    int fieldIndex(int column) const;

    QPointer<db::DbDataSource> m_source;
    QList<QMetaObject::Connection> m_conns;
    QList<Column> m_columns;
    std::vector<int> m_fieldIndex; // per column, -1 when the result lacks the field
    int m_rows = 0;                // rows the model shows (no filter)
    qint64 m_knownTotal = -1;
    int m_idleChunk = 2000;
    int m_fetchChunk = 100;
    bool m_idleOn = true;
    QTimer m_idle;
    QTimer m_idleDelay;
    QMap<int, QString> m_filters;
    std::vector<int> m_map; // query rows shown, while filtered
    bool m_inReset = false; // rows read inside a reset are counted by the reset
};

} // namespace ktn::ui
