/*
 * Writes checked list rows into the register in groups. Saver keeps pointers to the rows added,
 * sends a group through RegisterWriter when it is full, retries a refused group row by row, and
 * asks the batch mark when an answer was lost. Any stop is thrown as Stop carrying its message.
 * writeRows checks the right, skips the chosen rows, reports progress, records the import in the
 * access log and fills ImportResult. importRows reopens the data module's register query around
 * writeRows and moves it to the last record written. importIdentityList reads a file and imports
 * every row it read.
 */
#include "ListImport.h"

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/RegisterWriter.h"
#include "db/DbError.h"
#include "login/Rights.h"

#include <QFileInfo>
#include <QLocale>

#include <vector>

namespace ktn::spreadsheet {

namespace {

using data::RegisterRecord;
using data::RegisterWriter;
using data::WriteOutcome;

RegisterRecord newRecord(const CheckedRow& row) {
    // The column indexes are looked up once and kept in these statics.
    static const int number = RegisterRecord::columnIndex(u"sbTCKimlikNo");
    static const int doctor = RegisterRecord::columnIndex(u"sbBagliDoktorAdi");
    RegisterRecord r;
    r.setSourceRow(row.sheetRow);
    r.setText(number, row.number);
    r.setText(doctor, row.doctor);
    return r;
}

// Why the import stopped, as the message to show.
struct Stop {
    QString message;
};

class Saver {
public:
    // A group size below 1 is taken as 1.
    Saver(db::DbConnection& c, const QString& fileName, int groupRows)
        : m_connection(c), m_writer(c), m_fileName(fileName), m_groupRows(qMax(1, groupRows)) {
        // A database made before the marks' table came gets its groups written without marks.
        try {
            // Marks are used only when the marks' table exists in the current database. A failed
            // query counts as no table.
            m_marks = c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                              "table_schema = DATABASE() AND table_name = '%1'")
                                   .arg(QLatin1String(data::kImportBatchTable))) != QLatin1String("0");
        } catch (const db::DbError&) {
            m_marks = false;
        }
    }

    // Adds a row; saves the group when it is full. Throws Stop.
    void add(const CheckedRow& row) {
        m_pending.push_back(&row);
        // For example, with groupRows 500 the 500th add sends the group.
        if (int(m_pending.size()) >= m_groupRows) flush();
    }

    void flush() {
        if (m_pending.empty()) return;
        std::vector<const CheckedRow*> group;
        // The swap empties m_pending before writing, so a Stop thrown below leaves nothing
        // pending.
        group.swap(m_pending);
        std::vector<RegisterRecord> records;
        records.reserve(group.size());
        for (const CheckedRow* r : group)
            records.push_back(newRecord(*r));
        // The batch spans the first and last sheet rows of the group. Rows skipped in between fall
        // inside that range although they are not written.
        data::ImportBatch batch{data::newBatchId(), m_fileName, group.front()->sheetRow,
                                group.back()->sheetRow};
        const data::WriteResult w = m_writer.insert(records, m_marks ? &batch : nullptr);
        switch (w.outcome) {
        case WriteOutcome::Saved:
            saved(records);
            return;
        case WriteOutcome::Unknown:
            unknown(group, batch, w);
            return;
        case WriteOutcome::Failed:
            break;
        }
        // A refusal: one statement is all or nothing, so the rows go one by one to keep those
        // before the refused one. Any other failure (the connection) stops at the group.
        if (!w.serverRefused() || group.size() == 1) {
            m_failedRow = group.front()->sheetRow;
            throw Stop{kMsgSatirHatasi.arg(m_failedRow).arg(w.message).arg(m_saved)};
        }
        for (const CheckedRow* r : group) {
            std::vector<RegisterRecord> one{newRecord(*r)};
            // Each single row gets its own batch id, so its mark can be asked alone.
            data::ImportBatch single{data::newBatchId(), m_fileName, r->sheetRow, r->sheetRow};
            const data::WriteResult w1 = m_writer.insert(one, m_marks ? &single : nullptr);
            if (w1.outcome == WriteOutcome::Saved) {
                saved(one);
                continue;
            }
            if (w1.outcome == WriteOutcome::Unknown) {
                unknown({r}, single, w1);
                continue;
            }
            // Rows after this one in the group are not tried.
            m_failedRow = r->sheetRow;
            throw Stop{kMsgSatirHatasi.arg(m_failedRow).arg(w1.message).arg(m_saved)};
        }
    }

    int saved() const { return m_saved; }
    quint64 lastId() const { return m_lastId; }
    int failedRow() const { return m_failedRow; }
    int unknownRecords() const { return m_unknown; }
    int unknownRow() const { return m_unknownRow; }

private:
    void saved(const std::vector<RegisterRecord>& records) {
        m_saved += int(records.size());
        m_lastId = quint64(records.back().id());
    }

    // The group's statement was sent and its answer lost: it is never sent again. The server's
    // mark says whether it is there; only then does the import go on.
    void unknown(const std::vector<const CheckedRow*>& group, const data::ImportBatch& batch,
                 const data::WriteResult& w) {
        // kGrupTablosuYok is the text used when there are no marks to ask. batchState may replace
        // it with its own error.
        QString askError = kGrupTablosuYok;
        const auto state =
            m_marks ? m_writer.batchState(batch.id, &askError) : RegisterWriter::BatchState::NotKnown;
        // A present group counts as saved. lastId drops to 0, so importRows does not try to locate
        // a record.
        if (state == RegisterWriter::BatchState::Present) {
            m_saved += int(group.size());
            m_lastId = 0; // its ids are not known here
            return;
        }
        // Only an absent or unanswerable group is recorded as unknown. The two cases give
        // different texts.
        m_unknown = int(group.size());
        m_unknownRow = batch.firstRow;
        const QString first = group.front()->number;
        const QString what = state == RegisterWriter::BatchState::Absent
                                 ? kGrupBulunamadi.arg(batch.firstRow).arg(first)
                                 : kGrupSorulamadi.arg(batch.firstRow).arg(first, askError);
        throw Stop{kMsgBilinmiyor.arg(batch.firstRow).arg(batch.lastRow).arg(w.message, what).arg(m_saved)};
    }

    db::DbConnection& m_connection;
    RegisterWriter m_writer;
    QString m_fileName;
    int m_groupRows;
    bool m_marks = false;
    std::vector<const CheckedRow*> m_pending;
    int m_saved = 0;
    quint64 m_lastId = 0;
    int m_failedRow = 0;
    int m_unknown = 0;
    int m_unknownRow = 0;
};

} // namespace

ImportResult writeRows(db::DbConnection& connection, const ImportCheck& list, const QString& fileName,
                       ImportProgress* progress, int groupRows, const QSet<int>& skipRows, quint64* lastId) {
    ImportResult result;
    // A refusal returns before anything is written or logged.
    if (!login::may(login::Right::Import)) {
        result.error = login::refusalText(login::Right::Import, login::currentSession().role);
        return result;
    }
    // No rows, an error and no readError means the file was not opened or was refused over the
    // limit. Nothing is written or logged.
    if (list.rows.empty() && !list.ok() && list.readError.isEmpty()) {
        result.error = list.error; // the file could not be opened
        return result;
    }
    // Only the file name, without its folder, goes into the batch marks.
    Saver saver(connection, QFileInfo(fileName).fileName(), groupRows);
    try {
        for (const CheckedRow& row : list.rows) {
            // Skipped rows still advance lastSheetRow and are reported to progress.
            if (skipRows.contains(row.sheetRow))
                ++result.skipped;
            else
                saver.add(row);
            result.lastSheetRow = row.sheetRow;
            // A false answer from progress cancels the loop. Rows already added are still sent by
            // the flush below.
            if (progress && !progress->rowRead(row.sheetRow, saver.saved())) {
                result.cancelled = true;
                break;
            }
        }
        // This sends the last, partly filled group and may throw Stop.
        saver.flush();
        // The sheet broke off: what was read before it is saved; the message names the row.
        if (!result.cancelled && !list.readError.isEmpty()) {
            result.failedRow = list.failedRow;
            result.error = kMsgSatirHatasi.arg(list.failedRow).arg(list.readError).arg(saver.saved());
        }
    } catch (const Stop& stop) {
        result.failedRow = saver.failedRow();
        result.error = stop.message;
    }
    // The access log is written after a stop too, with the count actually saved. A logging error
    // is added to any earlier error on a new line.
    result.added = saver.saved();
    try {
        audit::recordImport(connection, fileName, result.added);
    } catch (const db::DbError& e) {
        result.error = result.error.isEmpty() ? e.message() : result.error + QLatin1Char('\n') + e.message();
    }
    result.unknown = saver.unknownRecords();
    result.unknownRow = saver.unknownRow();
    if (lastId) *lastId = saver.lastId();
    return result;
}

ImportResult importRows(TDataModule1& dm, const ImportCheck& list, const QString& fileName,
                        ImportProgress* progress, int groupRows, const QSet<int>& skipRows) {
    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    // An unopened file goes straight to writeRows for its error, without touching the query.
    if (list.rows.empty() && !list.ok() && list.readError.isEmpty())
        return writeRows(dm.ZConnection1, list, fileName);
    // Reopen the register with the statement it has.
    if (q.isOpen()) q.close();
    q.open();
    quint64 lastId = 0;
    ImportResult result = writeRows(dm.ZConnection1, list, fileName, progress, groupRows, skipRows, &lastId);
    // The register shows the new records and stands on the last one.
    try {
        q.close();
        q.open();
        // The query is moved only when an id is known and it has an id field.
        if (lastId > 0 && q.findField(QStringLiteral("id")))
            q.locate(QStringLiteral("id"), QString::number(lastId));
    } catch (const db::DbError& e) {
        // A refresh error is shown only when the write itself reported none.
        if (result.error.isEmpty()) result.error = e.message();
    }
    return result;
}

ImportResult importIdentityList(TDataModule1& dm, const QString& path, ImportProgress* progress,
                                int groupRows) {
    // No check and no skip set are passed: every row read is offered to the writer, under the list
    // row limit.
    return importRows(dm, readImportFile(path, listRowLimit(dm.ZConnection1)), path, progress, groupRows);
}

} // namespace ktn::spreadsheet
