/*
 * Builds SQL text for inserting, updating and archiving register rows, sends it through the shared
 * connection, and turns each db::DbError into a WriteResult value instead of letting it escape.
 * insert and archiveAndUpdate hand their statements to inTransaction as a lambda. inTransaction
 * opens a DbTransaction, runs the lambda, commits, and retries once on server code 1213. update
 * calls writeUpdate directly with no transaction around it and retries the same way. writeUpdate
 * throws rowGone when its UPDATE matches no row, which undoes any statement run before it in the
 * same transaction. batchState counts import marks, so that a caller can learn after an Unknown
 * whether a group reached the server.
 */
#include "RegisterWriter.h"

#include "SaveRules.h"
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"

#include <QStringList>
#include <QUuid>

namespace ktn::data {
namespace {

// The server's error number for a transaction it ended in a deadlock or a cluster conflict; both
// retry loops below try such a write exactly once more.
constexpr unsigned kDeadlock = 1213;

// An absent value becomes the bare keyword NULL and a present one a quoted literal, so the column
// gets SQL NULL only when the optional is empty.
QString literal(const std::optional<QString>& v) {
    return v ? db::quoted(*v) : QStringLiteral("NULL");
}

// Thrown inside a transaction when an UPDATE finds no row.
db::DbError rowGone() {
    // Kind RowChanged is neither OutcomeUnknown nor code 1213, so update and inTransaction both
    // report it as Failed without a retry; thrown inside inTransaction, it also keeps that
    // transaction from being committed.
    return db::DbError(
        db::DbErrorKind::RowChanged,
        QStringLiteral("Kayıt sunucuda bulunamadı; başka bir kullanıcı tarafından silinmiş olabilir."));
}

} // namespace

// Without braces a UUID string is 36 characters, which fits the 40 characters of
// aktarim_grubu.grup.
QString newBatchId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The trailing return covers a value outside the three enumerators, for which the text is empty.
QString outcomeText(const WriteResult& r) {
    switch (r.outcome) {
    case WriteOutcome::Saved:
        return QStringLiteral("Kaydedildi");
    case WriteOutcome::Failed:
        return QStringLiteral("Kaydedilemedi: %1").arg(r.message);
    case WriteOutcome::Unknown:
        return QStringLiteral("Kaydedilip kaydedilmediği bilinmiyor: %1").arg(r.message);
    }
    return {};
}

// Each pass builds a fresh DbTransaction and calls statements from its start, so after a 1213 the
// lambda runs a second time and must give the same result when run again.
WriteResult RegisterWriter::inTransaction(const std::function<void()>& statements) {
    for (int attempt = 0;; ++attempt) {
        bool committing = false;
        try {
            db::DbTransaction transaction(m_connection);
            statements();
            // Set just before the commit, so that an error caught after this point is judged as
            // coming from the commit itself.
            committing = true;
            transaction.commit();
            // A default WriteResult is Saved, with an empty message and code 0.
            return {};
        } catch (const db::DbError& e) {
            // Before the commit nothing is on the server: the server rolls an unfinished
            // transaction back, also when its session is lost. The commit itself is unknown once
            // it was sent and its answer did not come; a refusal of it is a failure.
            if (committing && e.kind() != db::DbErrorKind::Server)
                return {WriteOutcome::Unknown, e.message(), e.serverCode(), e.kind()};
            // A deadlock or a cluster's conflict rolled the whole transaction back: once more.
            if (e.serverCode() == kDeadlock && attempt == 0) continue;
            // Any other error, or a second 1213, ends the loop as Failed.
            return {WriteOutcome::Failed, e.message(), e.serverCode(), e.kind()};
        }
    }
}

// Only the front record decides which columns are written, and every record is read at those
// columns alone; a column set only on a later record is left out. For two records with columns 0
// and 3 set, the text is INSERT INTO yesil_kart (name0,name3) VALUES (a,b),(c,d).
WriteResult RegisterWriter::insert(std::vector<RegisterRecord>& records, const ImportBatch* batch) {
    // An empty vector writes nothing and reports Saved.
    if (records.empty()) return {};
    // The rules run before any SQL is built, so their derived values are the ones sent.
    for (RegisterRecord& r : records)
        applySaveRules(r);
    std::vector<int> columns;
    QStringList names;
    for (int i = 0; i < RegisterRecord::columnCount(); ++i)
        if (records.front().isSet(i)) {
            columns.push_back(i);
            names << db::quotedIdentifier(RegisterRecord::columnName(i));
        }
    QString sql = QStringLiteral("INSERT INTO yesil_kart (%1) VALUES ").arg(names.join(QLatin1Char(',')));
    // Only a capacity hint of about 80 characters per row; the string still grows past it when a
    // row is longer.
    sql.reserve(sql.size() + qsizetype(records.size()) * 80);
    for (size_t r = 0; r < records.size(); ++r) {
        sql += r ? QStringLiteral(",(") : QStringLiteral("(");
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c) sql += QLatin1Char(',');
            sql += literal(records[r].value(columns[c]));
        }
        sql += QLatin1Char(')');
    }
    // Read only when the result is Saved; the defaults stand if the transaction fails before the
    // lambda assigns them.
    qint64 first = 0, step = 1;
    WriteResult result = inTransaction([&] {
        m_connection.execute(sql);
        // Taken as the id of the first inserted row; the other rows follow it by step.
        first = qint64(m_connection.lastInsertId());
        // A cluster numbers rows in steps of its size: the ids are first, first + step, ...
        step = qMax<qint64>(
            1, m_connection.scalar(QStringLiteral("SELECT @@auto_increment_increment")).toLongLong());
        // The mark goes in the same transaction as the rows, so it is committed exactly when they
        // are, and batchState relies on that. The file name keeps its last 250 characters to fit
        // dosya. The user is the session variable when it is set, and otherwise the account part
        // of USER().
        if (batch)
            m_connection.execute(
                QStringLiteral(
                    "INSERT INTO %1 (grup, dosya, ilk_satir, son_satir, kayit_sayisi, ilk_kayit_id, "
                    "zaman, kullanici) VALUES (%2, %3, %4, %5, %6, %7, NOW(), "
                    "COALESCE(@kestane_kullanici, SUBSTRING_INDEX(USER(), '@', 1)))")
                    .arg(QLatin1String(kImportBatchTable), db::quoted(batch->id),
                         db::quoted(batch->fileName.right(250)))
                    .arg(batch->firstRow)
                    .arg(batch->lastRow)
                    .arg(qint64(records.size()))
                    .arg(first));
    });
    // Ids are set only on Saved. With first 101 and step 2, three records get 101, 103 and 105.
    if (result.saved())
        for (size_t r = 0; r < records.size(); ++r)
            records[r].setId(first + qint64(r) * step);
    return result;
}

// Writes col=value for each set column of the record, and record.id() picks the row.
void RegisterWriter::writeUpdate(RegisterRecord& record) {
    QStringList sets, columns;
    for (int i = 0; i < RegisterRecord::columnCount(); ++i)
        if (record.isSet(i)) {
            sets << db::quotedIdentifier(RegisterRecord::columnName(i)) + QLatin1Char('=') +
                        literal(record.value(i));
            columns << RegisterRecord::columnName(i);
        }
    // With no set column, no statement is sent and nothing is thrown, so update reports Saved.
    if (sets.isEmpty()) return;
    const QString key = QString::number(record.id());
    QString sql =
        QStringLiteral("UPDATE yesil_kart SET %1 WHERE id = %2").arg(sets.join(QLatin1Char(',')), key);
    // The history's triggers compare the columns the statement names (see ChangeHistory.h).
    if (const db::UpdateNote* note = m_connection.updateNote(QStringLiteral("yesil_kart")))
        sql += QStringLiteral(" AND (@%1 := %2) IS NOT NULL")
                   .arg(note->variable, db::quoted(note->describe(columns, key)));
    // Zero affected rows is taken to mean the row is gone, and is thrown as rowGone.
    if (m_connection.execute(sql) == 0) throw rowGone();
}

// The save rules run once, before the loop, so a retry sends the same values.
WriteResult RegisterWriter::update(RegisterRecord& record) {
    applySaveRules(record);
    // One statement is a transaction of its own: sent alone, without a begin and a commit around
    // it. A loss after it was sent is unknown (the data layer's OutcomeUnknown).
    for (int attempt = 0;; ++attempt) {
        try {
            writeUpdate(record);
            return {};
        } catch (const db::DbError& e) {
            // Only the connection's OutcomeUnknown becomes Unknown here; every other kind is a
            // failure.
            if (e.kind() == db::DbErrorKind::OutcomeUnknown)
                return {WriteOutcome::Unknown, e.message(), e.serverCode(), e.kind()};
            if (e.serverCode() == kDeadlock && attempt == 0) continue;
            return {WriteOutcome::Failed, e.message(), e.serverCode(), e.kind()};
        }
    }
}

// The history insert and writeUpdate share one transaction: if writeUpdate throws rowGone, the
// history row is not committed either.
WriteResult
RegisterWriter::archiveAndUpdate(const std::vector<std::pair<QString, std::optional<QString>>>& history,
                                 RegisterRecord& record) {
    applySaveRules(record);
    QStringList names, values;
    for (const auto& [column, value] : history) {
        names << db::quotedIdentifier(column);
        values << literal(value);
    }
    return inTransaction([&] {
        m_connection.execute(QStringLiteral("INSERT INTO yesil_kart_basvurular (%1) VALUES (%2)")
                                 .arg(names.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
        writeUpdate(record);
    });
}

// Counts the mark rows that carry batchId; any count above zero is Present.
RegisterWriter::BatchState RegisterWriter::batchState(const QString& batchId, QString* error) {
    try {
        const QString n =
            m_connection.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE grup = %2")
                                    .arg(QLatin1String(kImportBatchTable), db::quoted(batchId)));
        return n.toInt() > 0 ? BatchState::Present : BatchState::Absent;
    } catch (const db::DbError& e) {
        // error is written only when a pointer was given. Any DbError, a lost connection included,
        // gives NotKnown rather than Absent.
        if (error) *error = e.message();
        return BatchState::NotKnown;
    }
}

} // namespace ktn::data
