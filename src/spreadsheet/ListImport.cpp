#include "ListImport.h"

#include "ListRows.h"

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "login/Rights.h"
#include "sheet/SheetReader.h"

#include <QStringList>

#include <vector>

namespace ktn::spreadsheet {

namespace {

// One record as it will be inserted: the columns the new row holds after the save rules.
struct Record {
    int sheetRow = 0;
    QStringList columns; // quoted identifiers
    QStringList values;  // quoted literals
};

// Makes the record on the register query the way the window appends one (the save rules run
// on it) and takes the values it would send, without keeping the row.
Record makeRecord(db::DbQuery& q, int sheetRow, const QString& number, const QString& doctor) {
    Record r;
    r.sheetRow = sheetRow;
    q.append();
    try {
        q.fieldByName(QStringLiteral("sbTCKimlikNo"))->setAsString(number);
        q.fieldByName(QStringLiteral("sbBagliDoktorAdi"))->setAsString(doctor);
        if (q.beforePost) q.beforePost(q);
        for (const auto& f : q.fields()) {
            if (f->isNull()) continue;
            r.columns << db::quotedIdentifier(f->fieldName());
            r.values << db::quoted(f->asString());
        }
    } catch (...) {
        q.cancel();
        throw;
    }
    q.cancel();
    return r;
}

QString insertStatement(const QStringList& columns, const std::vector<Record>& rows, size_t from, size_t to) {
    QString sql = QStringLiteral("INSERT INTO yesil_kart (%1) VALUES ").arg(columns.join(QLatin1Char(',')));
    for (size_t i = from; i < to; ++i) {
        if (i > from) sql += QLatin1Char(',');
        sql += QLatin1Char('(') + rows[i].values.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return sql;
}

class Saver {
public:
    Saver(db::DbConnection& c, int groupRows) : m_connection(c), m_groupRows(qMax(1, groupRows)) {}

    // Adds a record; saves the group when it is full. Throws the failing row's error after the
    // rows before it were saved.
    void add(Record r) {
        if (!m_pending.empty() && r.columns != m_pending.front().columns) flush();
        m_pending.push_back(std::move(r));
        if (int(m_pending.size()) >= m_groupRows) flush();
    }

    void flush() {
        if (m_pending.empty()) return;
        std::vector<Record> group;
        group.swap(m_pending);
        try {
            m_connection.execute(insertStatement(group.front().columns, group, 0, group.size()));
            m_lastId = m_connection.lastInsertId() + group.size() - 1;
            m_saved += int(group.size());
            return;
        } catch (const db::DbError&) {
            // One statement is all or nothing: save the rows one by one to keep those before the
            // failing one.
        }
        for (const Record& r : group) {
            try {
                m_connection.execute(insertStatement(r.columns, group, size_t(&r - group.data()),
                                                     size_t(&r - group.data()) + 1));
            } catch (const db::DbError& e) {
                m_failedRow = r.sheetRow;
                throw;
            }
            m_lastId = m_connection.lastInsertId();
            ++m_saved;
        }
    }

    int saved() const { return m_saved; }
    quint64 lastId() const { return m_lastId; }
    int failedRow() const { return m_failedRow; }

private:
    db::DbConnection& m_connection;
    int m_groupRows;
    std::vector<Record> m_pending;
    int m_saved = 0;
    quint64 m_lastId = 0;
    int m_failedRow = 0;
};

} // namespace

ImportResult importIdentityList(TDataModule1& dm, const QString& path, ImportProgress* progress,
                                int groupRows, const QSet<int>& skipRows) {
    ImportResult result;
    if (!login::may(login::Right::Import)) {
        result.error = login::refusalText(login::Right::Import, login::currentSession().role);
        return result;
    }
    std::unique_ptr<sheet::SheetReader> reader;
    try {
        reader = sheet::SheetReader::open(path);
    } catch (const sheet::SheetError& e) {
        result.error = e.message();
        return result;
    }

    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    // Reopen the register with the statement it has.
    if (q.isOpen()) q.close();
    q.open();

    Saver saver(dm.ZConnection1, groupRows);
    ListRows rows(*reader);
    try {
        sheet::SheetRow row;
        while (rows.next(row)) {
            if (skipRows.contains(row.number))
                ++result.skipped;
            else
                saver.add(makeRecord(q, row.number, row.cells.value(0), row.cells.value(1)));
            result.lastSheetRow = row.number;
            if (progress && !progress->rowRead(row.number, saver.saved())) {
                result.cancelled = true;
                break;
            }
        }
        saver.flush();
    } catch (const sheet::SheetError& e) {
        // The sheet broke off: what was read before stays.
        // The row after the last one read could not be read.
        const int failed = rows.failedRow();
        try {
            saver.flush();
            result.failedRow = failed;
            result.error = kMsgSatirHatasi.arg(failed).arg(e.message()).arg(saver.saved());
        } catch (const db::DbError& dbe) {
            result.failedRow = saver.failedRow();
            result.error = kMsgSatirHatasi.arg(saver.failedRow()).arg(dbe.message()).arg(saver.saved());
        }
    } catch (const db::DbError& e) {
        result.failedRow = saver.failedRow() ? saver.failedRow() : rows.currentRow();
        result.error = kMsgSatirHatasi.arg(result.failedRow).arg(e.message()).arg(saver.saved());
    }
    result.added = saver.saved();
    try {
        audit::recordImport(dm.ZConnection1, path, result.added);
    } catch (const db::DbError& e) {
        result.error = result.error.isEmpty() ? e.message() : result.error + QLatin1Char('\n') + e.message();
    }

    // The register shows the new records and stands on the last one.
    try {
        q.close();
        q.open();
        if (saver.lastId() > 0 && q.findField(QStringLiteral("id")))
            q.locate(QStringLiteral("id"), QString::number(saver.lastId()));
    } catch (const db::DbError& e) {
        if (result.error.isEmpty()) result.error = e.message();
    }
    return result;
}

} // namespace ktn::spreadsheet
