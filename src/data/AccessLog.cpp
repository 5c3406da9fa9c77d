/*
 * Writes and reads the access log. Each record helper fills an Entry in field order and passes it
 * to record, which builds one INSERT from quoted literals. If the INSERT fails, record throws
 * again with failedText in front of the server's message. readLog turns a Filter into a WHERE
 * clause and reads each row back as text into a LogRow. logColumns and logValues give nine headers
 * and nine values in matching order; exportLog writes them to an .xlsx sheet.
 */
#include "AccessLog.h"

#include "db/DbError.h"
#include "db/DbField.h"
#include "db/DbQuery.h"
#include "db/SqlText.h"
#include "sheet/SheetWriter.h"

namespace ktn::audit {

namespace {

// The user the change history names: the login's session variable, else the database account.
const QString kActingUser = QStringLiteral("COALESCE(@kestane_kullanici, SUBSTRING_INDEX(USER(), '@', 1))");

// Every value reaches the SQL as a quoted literal, never as raw text.
QString text(const QString& value) {
    return db::quoted(value);
}

} // namespace

QString answerText(Answer answer) {
    switch (answer) {
    case Answer::Found:
        return QStringLiteral("Bulundu");
    case Answer::NotFound:
        return QStringLiteral("Bulunamadı");
    case Answer::Error:
        return QStringLiteral("Hata");
    }
    // Covers a value outside the three enumerators, for example an integer cast to Answer.
    return QStringLiteral("Hata");
}

QString failedText(const QString& why) {
    return QStringLiteral("Erişim kaydı yazılamadı; işlem durduruldu: ") + why;
}

void record(db::DbConnection& connection, const Entry& e) {
    // LEFT cuts the user to 250 characters, the identity number and document to 40, and the file
    // to 255; kind and answer are not cut. An empty filter and an absent row count become NULL, so
    // readLog's COALESCE returns them as empty text. rows = 12 is written as 12.
    const QString sql =
        QStringLiteral(
            "INSERT INTO `erisim_kayitlari` (`zaman`, `kullanici`, `islem`, `sbTCKimlikNo`, `sonuc`, "
            "`belge`, `dosya`, `kosul`, `satir_sayisi`) VALUES (NOW(), LEFT(%1, 250), %2, LEFT(%3, 40), "
            "%4, LEFT(%5, 40), LEFT(%6, 255), %7, %8)")
            .arg(kActingUser, text(e.kind), text(e.tcKimlikNo), text(e.answer), text(e.document),
                 text(e.file), e.filter.isEmpty() ? QStringLiteral("NULL") : text(e.filter),
                 e.rows ? QString::number(*e.rows) : QStringLiteral("NULL"));
    try {
        connection.execute(sql);
    } catch (const db::DbError& err) {
        // The error kind and server code are kept, so only the message changes for callers that
        // check them.
        throw db::DbError(err.kind(), failedText(err.message()), err.serverCode());
    }
}

void recordQuery(db::DbConnection& connection, const QString& tcKimlikNo, Answer answer) {
    record(connection, {kQuery, tcKimlikNo, answerText(answer), {}, {}, {}, std::nullopt});
}

void recordPrint(db::DbConnection& connection, const QString& document, const QString& tcKimlikNo,
                 const QString& filter, std::optional<qint64> rows) {
    record(connection, {kPrint, tcKimlikNo, {}, document, {}, filter, rows});
}

void recordExport(db::DbConnection& connection, const QString& file, const QString& filter, qint64 rows) {
    record(connection, {kExport, {}, {}, {}, file, filter, rows});
}

void recordImport(db::DbConnection& connection, const QString& file, qint64 rowsAdded) {
    record(connection, {kImport, {}, {}, {}, file, {}, rowsAdded});
}

std::vector<LogRow> readLog(db::DbConnection& connection, const Filter& f) {
    // The always-true first condition lets every other condition be joined with AND. An empty
    // Filter therefore selects every row.
    QStringList where{QStringLiteral("1 = 1")};
    if (f.from.isValid())
        where << QStringLiteral("`zaman` >= %1").arg(text(f.from.toString(QStringLiteral("yyyy-MM-dd"))));
    if (f.to.isValid())
        where << QStringLiteral("`zaman` < %1 + INTERVAL 1 DAY")
                     .arg(text(f.to.toString(QStringLiteral("yyyy-MM-dd"))));
    if (!f.user.isEmpty()) where << QStringLiteral("`kullanici` = %1").arg(text(f.user));
    if (!f.tcKimlikNo.isEmpty()) where << QStringLiteral("`sbTCKimlikNo` = %1").arg(text(f.tcKimlikNo));
    db::DbQuery q(QStringLiteral("AccessLog"), &connection);
    q.setSql(QStringLiteral("SELECT `id`, DATE_FORMAT(`zaman`, '%d.%m.%Y %H:%i:%s'), `kullanici`, `islem`, "
                            "`sbTCKimlikNo`, `sonuc`, `belge`, `dosya`, COALESCE(`kosul`, ''), "
                            "COALESCE(`satir_sayisi`, '') FROM `erisim_kayitlari` WHERE ") +
             where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY `id`"));
    q.open();
    std::vector<LogRow> out;
    // Fields are read by position, so indexes 0 to 9 must follow the SELECT's column order.
    for (q.first(); !q.eof(); q.next()) {
        LogRow r;
        r.id = q.field(0)->asInteger();
        r.time = q.field(1)->asString();
        r.user = q.field(2)->asString();
        r.kind = q.field(3)->asString();
        r.tcKimlikNo = q.field(4)->asString();
        r.answer = q.field(5)->asString();
        r.document = q.field(6)->asString();
        r.file = q.field(7)->asString();
        r.filter = q.field(8)->asString();
        r.rows = q.field(9)->asString();
        out.push_back(std::move(r));
    }
    q.close();
    return out;
}

QStringList logColumns() {
    return {QStringLiteral("Zaman"),        QStringLiteral("Kullanıcı"), QStringLiteral("İşlem"),
            QStringLiteral("TC Kimlik No"), QStringLiteral("Sonuç"),     QStringLiteral("Belge"),
            QStringLiteral("Dosya"),        QStringLiteral("Koşul"),     QStringLiteral("Satır Sayısı")};
}

QStringList logValues(const LogRow& r) {
    return {r.time, r.user, r.kind, r.tcKimlikNo, r.answer, r.document, r.file, r.filter, r.rows};
}

void exportLog(const std::vector<LogRow>& rows, const QString& path) {
    // Nine widths, one for each logColumns header, in the same order.
    sheet::XlsxWriter writer(path, {20, 16, 14, 14, 12, 20, 30, 40, 12});
    writer.writeRow(logColumns(), true);
    for (const LogRow& r : rows)
        writer.writeRow(logValues(r));
    writer.close();
}

} // namespace ktn::audit
