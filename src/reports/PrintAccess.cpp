/*
 * Writes the access-log row for a print command, taking the document's name from its kind and
 * reading the register query as it stands when called. The single-person sheet and the card pass
 * the current record's identity number. The listings pass the query's statement and row count.
 */
#include "PrintAccess.h"

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "db/DbField.h"

namespace ktn::reports {

QString documentName(ReportKind kind) {
    switch (kind) {
    case ReportKind::Iptal:
        return QStringLiteral("İptal Belgesi");
    case ReportKind::Form:
        return QStringLiteral("İstatistik Formu");
    case ReportKind::Karne:
        return QStringLiteral("Karne");
    case ReportKind::Tek:
        return QStringLiteral("Kişi Adresi");
    case ReportKind::Liste:
        return QStringLiteral("Kişi Adresi Listesi");
    case ReportKind::Telefon:
        return QStringLiteral("Telefon Defteri");
    case ReportKind::Ziyaret:
        return QStringLiteral("Ziyaretler");
    case ReportKind::Kurum:
        return QStringLiteral("Kurumlar");
    case ReportKind::Etiket:
        return QStringLiteral("Adres Etiketi");
    }
    // A value outside the enum gets an empty name.
    return {};
}

void logPrint(TDataModule1& dm, ReportKind kind) {
    // The statistics form returns before the query is read, so it never writes an access row.
    if (kind == ReportKind::Form) return;
    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    const bool open = q.isOpen();
    if (kind == ReportKind::Tek || kind == ReportKind::Karne) {
        QString number;
        // The number is left empty when the query is closed or has no rows, and the row is still
        // written.
        if (open && !q.isEmpty()) number = q.fieldByName(QStringLiteral("sbTCKimlikNo"))->asString();
        audit::recordPrint(dm.ZConnection1, documentName(kind), number);
        return;
    }
    // A closed query passes nullopt, not zero, so the log can tell "not open" apart from "no
    // rows".
    audit::recordPrint(dm.ZConnection1, documentName(kind), QString(), q.sql(),
                       open ? std::optional<qint64>(q.recordCount()) : std::nullopt);
}

} // namespace ktn::reports
