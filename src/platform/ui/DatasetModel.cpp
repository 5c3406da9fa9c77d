/*
 * Presents a db::DbQuery, reached through a DbDataSource, as a Qt table model that grows as the
 * query reads rows. m_rows counts the query rows the model has taken. While filters are set, m_map
 * lists the passing query rows in ascending order, and that list is what the view sees.
 * connectQuery wires the query's signals to syncRows, which turns growth into row inserts;
 * onActiveChanged and rebuildFilter rebuild with full resets. Rows come from the reset on open,
 * from the view's fetchMore and from idleFetch on a zero-interval timer that m_idleDelay can hold
 * back. Read errors all end in onReadError, queued when raised inside a reset or layout.
 */
#include "DatasetModel.h"

#include "db/DbError.h"
#include "db/DbField.h"
#include "db/DbQuery.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace ktn::ui {
namespace {

const QLocale& turkish() {
    static const QLocale l(QLocale::Turkish, QLocale::Turkey);
    return l;
}

// Upper-casing by Turkish rules pairs i with İ and ı with I, which makes filter matching ignore
// case.
QString fold(const QString& s) {
    return turkish().toUpper(s);
}

// Time budget for one idle tick, in milliseconds, checked between reads.
constexpr qint64 kIdleSliceMs = 12;

bool isDateField(const db::DbField* f) {
    return f && (f->type() == db::FieldType::Date || f->type() == db::FieldType::DateTime);
}

} // namespace

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {
    // An interval of 0 fires on every pass of the event loop while active.
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &DatasetModel::idleFetch);
    m_idleDelay.setSingleShot(true);
    // When a delay ends, idle reading restarts only if it is still on and the result still has
    // rows left.
    connect(&m_idleDelay, &QTimer::timeout, this, [this] {
        db::DbQuery* q = query();
        if (m_idleOn && q && q->isOpen() && !q->allFetched()) m_idle.start();
    });
}

db::DbQuery* DatasetModel::query() const {
    return m_source ? m_source->dataSet() : nullptr;
}

void DatasetModel::setDataSource(db::DbDataSource* source) {
    m_source = source;
    // Connecting before the reset ensures the reset reflects the new query, whether it is open or
    // closed.
    connectQuery();
    db::DbQuery* q = query();
    onActiveChanged(q && q->isOpen());
}

void DatasetModel::setColumns(const QList<Column>& columns) {
    beginResetModel();
    m_columns = columns;
    m_fieldIndex.assign(size_t(m_columns.size()), -1);
    // On a closed query every column maps to -1 until onActiveChanged maps the fields on open.
    if (db::DbQuery* q = query(); q && q->isOpen())
        for (int c = 0; c < m_columns.size(); ++c)
            if (db::DbField* f = q->findField(m_columns[c].fieldName)) m_fieldIndex[size_t(c)] = f->index();
    endResetModel();
}

int DatasetModel::columnOfField(const QString& fieldName) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

int DatasetModel::fieldIndex(int column) const {
    return column >= 0 && size_t(column) < m_fieldIndex.size() ? m_fieldIndex[size_t(column)] : -1;
}

void DatasetModel::setIdleFetch(bool on) {
    m_idleOn = on;
    if (!on) {
        m_idle.stop();
        m_idleDelay.stop();
    } else if (db::DbQuery* q = query(); q && q->isOpen() && !q->allFetched())
        m_idle.start();
}

void DatasetModel::connectQuery() {
    // The old query's connections are dropped so a replaced source no longer drives this model.
    for (const auto& c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    db::DbQuery* q = query();
    if (!q) return;
    m_conns << connect(q, &db::DbQuery::activeChanged, this, &DatasetModel::onActiveChanged);
    m_conns << connect(q, &db::DbQuery::rowsFetched, this, [this](int, int) { syncRows(); });
    // A read by someone else (a command, the navigator) failed: they report it and the footer
    // changes; when nobody hears of it (the rest read for another query), the grid reports it.
    m_conns << connect(q, &db::DbQuery::readInterrupted, this,
                       [this](const QString& message, bool callerReports) {
                           m_idle.stop();
                           m_idleDelay.stop();
                           Q_EMIT totalChanged();
                           // Queued so the report is made after this signal's handling is over.
                           if (!callerReports)
                               QMetaObject::invokeMethod(
                                   this, [this, message] { onReadError(message); }, Qt::QueuedConnection);
                       });
    // Rows another workstation deleted left a keyed listing: the rows after them moved up. A
    // count taken before may or may not have held them, so it is no longer shown as exact.
    m_conns << connect(q, &db::DbQuery::rowsVanished, this, [this] {
        db::DbQuery* q = query();
        if (!q || !q->isOpen()) return;
        // A count taken elsewhere may have included the vanished rows, so it becomes unknown
        // unless everything has been read.
        if (!q->allFetched()) m_knownTotal = -1;
        if (isFiltered()) {
            rebuildFilter();
            return;
        }
        syncRows();
        // Rows after the gap moved up, so every shown cell is refreshed.
        if (m_rows > 0) Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    });
    // Keys of a keyed listing came on their own thread: take them in idle time.
    m_conns << connect(q, &db::DbQuery::rowsReady, this, [this] {
        // Does not cut short a running delay or restart an active timer.
        if (m_idleOn && !m_idleDelay.isActive() && !m_idle.isActive()) m_idle.start();
    });
    m_conns << connect(q, &db::DbQuery::rowInserted, this, &DatasetModel::onRowInserted);
    m_conns << connect(q, &db::DbQuery::rowRemoved, this, &DatasetModel::onRowRemoved);
    m_conns << connect(q, &db::DbQuery::rowChanged, this, &DatasetModel::onRowChanged);
    m_conns << connect(q, &db::DbQuery::currentRowChanged, this, [this](int row) {
        syncRows(); // navigation may have read rows without telling
        Q_EMIT currentRowChanged(modelRow(row));
    });
    m_conns << connect(q, &db::DbQuery::stateChanged, this, [this](db::DbQuery::State) {
        // A state change of the current row repaints its cells and its vertical header.
        const int r = currentModelRow();
        if (r >= 0) {
            Q_EMIT headerDataChanged(Qt::Vertical, r, r);
            Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
        }
    });
    m_conns << connect(q, &db::DbQuery::fieldChanged, this, [this](db::DbField* f) {
        const int r = currentModelRow();
        if (r < 0 || !f) return;
        for (int c = 0; c < m_columns.size(); ++c)
            if (fieldIndex(c) == f->index()) Q_EMIT dataChanged(index(r, c), index(r, c));
    });
}

void DatasetModel::onActiveChanged(bool open) {
    db::DbQuery* q = query();
    beginResetModel();
    // rowsFetched signals raised by the reads below reach syncRows, which returns early while
    // m_inReset is set, so no inserts are issued inside the reset.
    m_inReset = true;
    m_rows = 0;
    m_map.clear();
    m_fieldIndex.assign(size_t(m_columns.size()), -1);
    if (open && q) {
        for (int c = 0; c < m_columns.size(); ++c)
            if (db::DbField* f = q->findField(m_columns[c].fieldName)) m_fieldIndex[size_t(c)] = f->index();
        takeRowsInReset(m_fetchChunk);
    } else {
        // A known total is dropped only on close, so one set before opening survives the open.
        m_knownTotal = -1;
    }
    m_inReset = false;
    endResetModel();
    m_idleDelay.stop();
    if (open && q && !q->allFetched() && m_idleOn)
        m_idle.start();
    else
        m_idle.stop();
    Q_EMIT totalChanged();
    // Reports -1 when the query's current row is not shown.
    if (q && open) Q_EMIT currentRowChanged(modelRow(q->currentRow()));
}

void DatasetModel::takeRowsInReset(int atLeast) {
    db::DbQuery* q = query();
    try {
        if (isFiltered()) {
            // A read of 0 rows ends the loop, so a query that gives nothing yet is not fully
            // fetched cannot loop forever.
            while (!q->allFetched())
                if (q->fetchMore(50'000) == 0) break;
        } else if (q->fetchedCount() < atLeast) {
            // For example, atLeast 100 with 30 rows fetched reads 70 more; rebuildFilter passes 0,
            // so nothing is read when unfiltered.
            q->fetchMore(atLeast - q->fetchedCount());
        }
    } catch (const db::DbError& e) {
        // The rows read so far are shown, marked as incomplete; the error follows the reset.
        QMetaObject::invokeMethod(
            this, [this, m = e.message()] { onReadError(m); }, Qt::QueuedConnection);
    }
    m_rows = q->fetchedCount();
    // Rows are pushed in ascending order, which the binary search in modelRow relies on.
    if (isFiltered())
        for (int r = 0; r < m_rows; ++r)
            if (rowMatches(r)) m_map.push_back(r);
}

void DatasetModel::syncRows() {
    db::DbQuery* q = query();
    if (m_inReset || !q || !q->isOpen()) return;
    const int n = q->fetchedCount();
    if (isFiltered()) {
        // Only rows past m_rows are tested. With m_rows 100, 150 fetched and 3 matches, three rows
        // are appended at the end of the map, and m_rows becomes 150 even when none match.
        if (n > m_rows) {
            const int first = int(m_map.size());
            std::vector<int> added;
            for (int r = m_rows; r < n; ++r)
                if (rowMatches(r)) added.push_back(r);
            m_rows = n;
            if (!added.empty()) {
                beginInsertRows({}, first, first + int(added.size()) - 1);
                m_map.insert(m_map.end(), added.begin(), added.end());
                endInsertRows();
            }
        }
    } else if (n > m_rows) {
        beginInsertRows({}, m_rows, n - 1);
        m_rows = n;
        endInsertRows();
    } else if (n < m_rows) {
        beginRemoveRows({}, n, m_rows - 1);
        m_rows = n;
        endRemoveRows();
    }
    if (q->allFetched()) m_idle.stop();
    Q_EMIT totalChanged();
}

void DatasetModel::onRowInserted(int row) {
    db::DbQuery* q = query();
    if (!q) return;
    if (isFiltered()) {
        rebuildFilter();
        return;
    }
    // A single row is inserted in place only when the query gained exactly one row within or just
    // after the shown range. With 10 shown, 11 fetched and row 4 inserted, the view gets row 4.
    // Any other case is left to syncRows, which catches up by count.
    if (q->fetchedCount() == m_rows + 1 && row <= m_rows) {
        beginInsertRows({}, row, row);
        ++m_rows;
        endInsertRows();
    }
    syncRows();
}

void DatasetModel::onRowRemoved(int row) {
    db::DbQuery* q = query();
    if (!q) return;
    // A known total is lowered only while it is positive, so -1 and kUnknownTotal stay as they
    // are, and only while rows remain unread.
    if (m_knownTotal > 0 && !q->allFetched()) --m_knownTotal;
    if (isFiltered()) {
        rebuildFilter();
        return;
    }
    if (row < m_rows) {
        beginRemoveRows({}, row, row);
        --m_rows;
        endRemoveRows();
    }
    syncRows();
}

void DatasetModel::onRowChanged(int row) {
    if (isFiltered()) {
        const int mr = modelRow(row);
        // A changed row that is not shown, or no longer matches, can only be placed by a full
        // rebuild.
        if (mr < 0 || !rowMatches(row)) {
            rebuildFilter();
            return;
        }
    }
    const int r = modelRow(row);
    if (r < 0) return;
    Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Vertical, r, r);
}

void DatasetModel::idleFetch() {
    db::DbQuery* q = query();
    // Nothing to read, or a keyed listing's keys still on their way (rowsReady starts it again).
    if (!q || !q->isOpen() || q->allFetched() || q->fetchWouldWait()) {
        m_idle.stop();
        return;
    }
    // A chunk per tick, in slices, and never much longer than a frame: the window keeps painting
    // and answering keys while the rest of a large result comes in.
    QElapsedTimer t;
    t.start();
    // A keyed listing takes keys that have already come (read on their own thread), 8 bytes each:
    // what costs here is the view's taking the rows.
    const int chunk = q->keyed() ? m_idleChunk * 100 : m_idleChunk;
    // Small reads: a server slow to send (its pages coming from disk) holds each one up, and the
    // slice's time is only looked at between them.
    const int step = q->keyed() ? 50'000 : 250;
    try {
        // Stops at the chunk, the end of the result, a read that would wait, or 12 ms. The default
        // chunk of 2000 in steps of 250 means at most 8 reads per tick; a keyed listing gets
        // 200,000 in steps of 50,000.
        for (int read = 0;
             read < chunk && !q->allFetched() && !q->fetchWouldWait() && t.elapsed() < kIdleSliceMs;)
            read += q->fetchMore(std::min(step, chunk - read));
    } catch (const db::DbError& e) {
        // Called directly because a timer tick is not inside a reset or layout.
        onReadError(e.message()); // the grid shows what was read, marked as incomplete
    }
}

void DatasetModel::onReadError(const QString& message) {
    m_idle.stop();
    m_idleDelay.stop();
    // Rows read before the failure are taken before the grid is told.
    syncRows();
    Q_EMIT totalChanged();
    Q_EMIT readFailed(message);
}

bool DatasetModel::readInterrupted() const {
    db::DbQuery* q = query();
    return q && q->isOpen() && q->readFailed();
}

// syncRows afterwards makes sure the view receives what was read.
void DatasetModel::fetchAll() {
    db::DbQuery* q = query();
    if (!q || !q->isOpen()) return;
    try {
        while (!q->allFetched())
            if (q->fetchMore(50'000) == 0) break;
    } catch (const db::DbError& e) {
        onReadError(e.message());
        return;
    }
    syncRows();
}

void DatasetModel::fetchFor(int ms) {
    db::DbQuery* q = query();
    if (!q || !q->isOpen()) return;
    QElapsedTimer t;
    t.start();
    try {
        // Reads in 100-row steps so the time limit is checked often.
        while (!q->allFetched() && t.elapsed() < ms)
            if (q->fetchMore(100) == 0) break;
    } catch (const db::DbError& e) {
        onReadError(e.message());
    }
}

void DatasetModel::deferIdleFetch(int ms) {
    // Only a running idle read is held back; m_idleDelay's handler restarts it if it is still
    // needed.
    if (!m_idle.isActive()) return;
    m_idle.stop();
    m_idleDelay.start(ms);
}

void DatasetModel::setKnownTotal(qint64 total) {
    m_knownTotal = total;
    Q_EMIT totalChanged();
}

qint64 DatasetModel::totalCount() const {
    db::DbQuery* q = query();
    if (!q || !q->isOpen()) return 0;
    // Order matters: the filtered count comes first, then the full count only when everything was
    // read without a failure, else m_knownTotal, which is -1, kUnknownTotal or a count.
    if (isFiltered()) return qint64(m_map.size());
    if (q->allFetched() && !q->readFailed()) return q->fetchedCount();
    return m_knownTotal;
}

int DatasetModel::queryRow(int modelRow) const {
    if (modelRow < 0) return -1;
    if (isFiltered()) return size_t(modelRow) < m_map.size() ? m_map[size_t(modelRow)] : -1;
    return modelRow < m_rows ? modelRow : -1;
}

int DatasetModel::modelRow(int queryRow) const {
    if (queryRow < 0) return -1;
    if (isFiltered()) {
        // With m_map {2, 5, 9}, query row 5 gives model row 1 and query row 6 gives -1.
        auto it = std::lower_bound(m_map.begin(), m_map.end(), queryRow);
        return it != m_map.end() && *it == queryRow ? int(it - m_map.begin()) : -1;
    }
    return queryRow < m_rows ? queryRow : -1;
}

int DatasetModel::currentModelRow() const {
    db::DbQuery* q = query();
    return q && q->isOpen() ? modelRow(q->currentRow()) : -1;
}

// --- filters ----------------------------------------------------------------------------------

bool DatasetModel::wildcardMatch(const QString& patternIn, const QString& textIn) {
    // Matches the whole text, with only '*' special. star remembers the last '*' and mark the text
    // position it was last tried against; on a mismatch the star takes one more character. For
    // "A*C" and "ABC": A matches, * sets mark 1, C fails on B, so the match resumes at 2 and C
    // matches.
    const QString p = fold(patternIn);
    const QString t = fold(textIn);
    qsizetype pi = 0, ti = 0, star = -1, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] != QLatin1Char('*') && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            star = pi++;
            mark = ti;
        } else if (star >= 0) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest.
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

QString DatasetModel::filterText(int queryRow, int column) const {
    db::DbQuery* q = query();
    const int fi = fieldIndex(column);
    if (!q || !q->isOpen() || fi < 0) return {};
    const QString t = q->text(queryRow, fi);
    // Day is at 0–1, month at 3–4, year at 6–9, and any time part from 10 on is appended, so text
    // order follows date order.
    if (isDateField(q->field(fi)) && t.size() >= 10) // dd.MM.yyyy → yyyy-mm-dd
        return t.mid(6, 4) + QLatin1Char('-') + t.mid(3, 2) + QLatin1Char('-') + t.left(2) + t.mid(10);
    return t;
}

bool DatasetModel::rowMatches(int queryRow) const {
    db::DbQuery* q = query();
    // The row being edited stays visible even when its text stops matching, until it changes
    // again.
    if (q && q->isEditing() && q->currentRow() == queryRow) return true; // the row being typed stays
    // All column filters must match.
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it)
        if (!wildcardMatch(it.value(), filterText(queryRow, it.key()))) return false;
    return true;
}

void DatasetModel::rebuildFilter() {
    db::DbQuery* q = query();
    beginResetModel();
    m_inReset = true;
    m_map.clear();
    m_rows = 0;
    // takeRowsInReset(0) reads every row while filtered and, unfiltered, takes only what is
    // already read.
    if (q && q->isOpen()) takeRowsInReset(0);
    m_inReset = false;
    endResetModel();
    Q_EMIT filterChanged();
    Q_EMIT totalChanged();
    if (q && q->isOpen()) Q_EMIT currentRowChanged(modelRow(q->currentRow()));
}

void DatasetModel::setFilter(int column, const QString& pattern) {
    // Out-of-range columns are ignored; any other call rebuilds even when the pattern is
    // unchanged.
    if (column < 0 || column >= m_columns.size()) return;
    if (pattern.isEmpty())
        m_filters.remove(column);
    else
        m_filters.insert(column, pattern);
    rebuildFilter();
}

QString DatasetModel::filter(int column) const {
    return m_filters.value(column);
}

void DatasetModel::clearFilters() {
    if (m_filters.isEmpty()) return;
    m_filters.clear();
    rebuildFilter();
}

QStringList DatasetModel::distinctValues(int column, int max) {
    fetchAll();
    db::DbQuery* q = query();
    if (!q || !q->isOpen() || fieldIndex(column) < 0) return {};
    QSet<QString> seen;
    const int n = q->fetchedCount();
    // Stops once max distinct texts are collected, so for a larger column these are the first ones
    // in query order.
    for (int r = 0; r < n && seen.size() < max; ++r)
        seen.insert(filterText(r, column));
    QStringList out(seen.begin(), seen.end());
    QCollator coll(turkish());
    // Sorted by Turkish collation rather than by code point.
    std::sort(out.begin(), out.end(),
              [&](const QString& a, const QString& b) { return coll.compare(a, b) < 0; });
    return out;
}

// --- QAbstractItemModel -----------------------------------------------------------------------

int DatasetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return isFiltered() ? int(m_map.size()) : m_rows;
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Column& col = m_columns[index.column()];
    if (role != Qt::DisplayRole && role != Qt::CheckStateRole && role != Qt::ToolTipRole) return {};
    // A check-box column answers CheckStateRole and ToolTipRole, and a text column answers
    // DisplayRole and ToolTipRole; ToolTipRole on a check-box column still ends empty below.
    if ((role == Qt::CheckStateRole) != col.checkBox && role != Qt::ToolTipRole) return {};
    db::DbQuery* q = query();
    const int fi = fieldIndex(index.column());
    const int qr = queryRow(index.row());
    if (!q || !q->isOpen() || fi < 0 || qr < 0) return {};
    const QString t = q->text(qr, fi);
    if (col.checkBox) {
        if (role == Qt::CheckStateRole) return t == col.checkedValue ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::CheckStateRole) return {};
    return t;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size()) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            const Column& c = m_columns[section];
            if (!c.caption.isEmpty()) return c.caption;
            if (db::DbQuery* q = query(); q && q->isOpen())
                if (db::DbField* f = q->findField(c.fieldName)) return f->displayLabel();
            return c.fieldName;
        }
        return {};
    }
    // Vertical headers show an empty label.
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Items are never editable through the model.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
    db::DbQuery* q = query();
    return !parent.isValid() && q && q->isOpen() && !q->allFetched();
}

void DatasetModel::fetchMore(const QModelIndex& parent) {
    db::DbQuery* q = query();
    // Keys still on their way come with rowsReady: the view does not wait for them.
    if (parent.isValid() || !q || !q->isOpen() || q->fetchWouldWait()) return;
    try {
        q->fetchMore(m_fetchChunk);
    } catch (const db::DbError& e) {
        // The view asks from inside its layout: tell it once that is over.
        QMetaObject::invokeMethod(
            this, [this, m = e.message()] { onReadError(m); }, Qt::QueuedConnection);
    }
}

} // namespace ktn::ui
