#pragma once
// The access log (table erisim_kayitlari): who queried the central identity service for which
// identity number and with what answer, who printed whose documents, who exported or imported
// which file. One INSERT per query, print command, export and import, on the connection's main
// session: inside the transaction of the work when one is open, otherwise committed at once.
// The acting user is the one the change history names (the session variable set at login, or
// the database account). A failed write throws DbError with failedText(): the caller stops the
// work and says so, as with the change history; nothing is skipped silently. The program never
// changes or deletes these rows.
#include "db/DbConnection.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ktn::audit {

inline constexpr const char* kAccessLogTable = "erisim_kayitlari";

inline const QString kQuery = QStringLiteral("Sorgu");
inline const QString kPrint = QStringLiteral("Yazdırma");
inline const QString kExport = QStringLiteral("Dışa Aktarma");
inline const QString kImport = QStringLiteral("İçe Aktarma");

enum class Answer { Found, NotFound, Error };
QString answerText(Answer answer); // "Bulundu", "Bulunamadı", "Hata"

struct Entry {
    QString kind; // kQuery, kPrint, kExport, kImport
    QString tcKimlikNo;
    QString answer;
    QString document;
    QString file;
    QString filter;
    std::optional<qint64> rows;
};

// Writes the row. Throws db::DbError whose message is failedText(the server's text).
void record(db::DbConnection& connection, const Entry& entry);
void recordQuery(db::DbConnection& connection, const QString& tcKimlikNo, Answer answer);
// A print: the identity number of one person, or the listing's filter and its row count.
void recordPrint(db::DbConnection& connection, const QString& document, const QString& tcKimlikNo,
                 const QString& filter = QString(), std::optional<qint64> rows = std::nullopt);
void recordExport(db::DbConnection& connection, const QString& file, const QString& filter, qint64 rows);
void recordImport(db::DbConnection& connection, const QString& file, qint64 rowsAdded);

// "Erişim kaydı yazılamadı; işlem durduruldu: <why>"
QString failedText(const QString& why);

// One row as read back.
struct LogRow {
    qint64 id = 0;
    QString time; // dd.MM.yyyy HH:mm:ss
    QString user;
    QString kind;
    QString tcKimlikNo;
    QString answer;
    QString document;
    QString file;
    QString filter;
    QString rows; // empty when none was recorded
};

struct Filter {
    QDate from; // both days included; a null date leaves that side open
    QDate to;
    QString user;       // exact; empty: everyone
    QString tcKimlikNo; // exact; empty: every number
};

// The rows the filter selects, oldest first. Throws DbError.
std::vector<LogRow> readLog(db::DbConnection& connection, const Filter& filter);

// The column headers of the window, the listing and the exports.
QStringList logColumns();
QStringList logValues(const LogRow& row);

// Writes the rows under the headers to an .xlsx file (text cells). Throws sheet::SheetError.
void exportLog(const std::vector<LogRow>& rows, const QString& path);

} // namespace ktn::audit
