#pragma once
// The one way register rows reach the server outside the register window's own saves: the list
// import, the lookups, "&Yeni Başvuru Aç", the cancellation print's counts and the command line.
// Each write runs the save rules on its records and goes in one transaction (an update of one
// record is one statement, a transaction of its own); what it returns says whether it is on the
// server:
//
//   Saved   — committed;
//   Failed  — not on the server (the server refused it, or the connection broke before the
//             commit, which the server then rolled back); message holds the server's text;
//   Unknown — the connection broke after the commit (or the single statement) was sent: it may
//             or may not have taken effect. Never write it again blindly and never count it as saved or
//             failed.
//
// A transaction the server ends with a deadlock or a cluster conflict (1213) before it took
// effect is tried once more.
//
//   RegisterWriter w(dm.ZConnection1);
//   std::vector<RegisterRecord> group = ...;
//   const WriteResult r = w.insert(group, batch); // ids filled on Saved
#include "RegisterRecord.h"
#include "db/DbError.h"

#include <QString>

#include <functional>
#include <vector>

namespace ktn::db {
class DbConnection;
}

namespace ktn::data {

enum class WriteOutcome { Saved, Failed, Unknown };

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::Saved;
    QString message;                                // the server's or the connection's text; empty when saved
    unsigned code = 0;                              // the server's error number, when there is one
    db::DbErrorKind kind = db::DbErrorKind::Server; // the error's kind, when not saved
    // The failure as the data layer's error (kind OutcomeUnknown when unknown).
    db::DbError error() const {
        return {outcome == WriteOutcome::Unknown ? db::DbErrorKind::OutcomeUnknown : kind, message, code};
    }
    bool serverRefused() const { return outcome == WriteOutcome::Failed && code > 0 && code < 2000; }
    bool saved() const { return outcome == WriteOutcome::Saved; }
};

// An import group's mark: a row of aktarim_grubu written in the group's transaction, so that after
// an unknown outcome the server can be asked whether the group is in the register.
struct ImportBatch {
    QString id;       // unique; newBatchId()
    QString fileName; // for the clerk who looks the group up
    int firstRow = 0; // sheet rows of the group
    int lastRow = 0;
};
QString newBatchId();

// The register table's name and the import marks' table.
inline constexpr const char* kImportBatchTable = "aktarim_grubu";

class RegisterWriter {
public:
    explicit RegisterWriter(db::DbConnection& connection) : m_connection(connection) {}

    // Inserts the records as one multi-row statement (the save rules run on each first); on
    // Saved each record's id is set. With a batch, its mark goes in the same transaction. Every
    // record must have the same columns set (new records made the same way do).
    WriteResult insert(std::vector<RegisterRecord>& records, const ImportBatch* batch = nullptr);
    // Writes the columns set on a record that is on the server (by id), after the save rules.
    // A record no longer on the server fails.
    WriteResult update(RegisterRecord& record);
    // The register row's application is archived as a new history row and the row updated, both
    // or neither ("&Yeni Başvuru Aç"); history holds the history row's columns and values.
    WriteResult archiveAndUpdate(const std::vector<std::pair<QString, std::optional<QString>>>& history,
                                 RegisterRecord& record);

    // Whether the mark of a batch is on the server: true, false, or the error of asking.
    enum class BatchState { Present, Absent, NotKnown };
    BatchState batchState(const QString& batchId, QString* error = nullptr);

private:
    WriteResult inTransaction(const std::function<void()>& statements);
    void writeUpdate(RegisterRecord& record);

    db::DbConnection& m_connection;
};

// "Kaydedildi", "Kaydedilemedi: …", "Kaydedilip kaydedilmediği bilinmiyor: …" for a summary line.
QString outcomeText(const WriteResult& result);

} // namespace ktn::data
