#include "RegisterListing.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"

#include <algorithm>

namespace ktn::reg {
namespace {

const QString kTableCount = QStringLiteral("select count(*) from yesil_kart");

Listing opened(TDataModule1& dm, QString countSql = {}, qint64 cap = -1) {
    Listing l;
    if (dm.ZQuery_Yesil_Kart.allFetched()) {
        l.total = dm.ZQuery_Yesil_Kart.fetchedCount();
    } else {
        l.countSql = std::move(countSql);
        l.cap = cap;
    }
    return l;
}

} // namespace

QString tableCountStatement() {
    return kTableCount;
}

Listing listAllPlan() {
    Listing l;
    l.countSql = kTableCount;
    return l;
}

qint64 countNow(TDataModule1& dm, const Listing& listing) {
    if (listing.total >= 0) return listing.total;
    if (listing.countSql.isEmpty()) return -1;
    bool ok = false;
    const qint64 n = dm.ZConnection1.scalar(listing.countSql).toLongLong(&ok);
    return ok ? listing.fromCount(n) : -1;
}

RegisterSettings readRegisterSettings(TDataModule1& dm) {
    RegisterSettings s;
    s.kayitLimiti = data::readSetting(dm, data::setting::kayit_limiti);
    s.kayitLimitiSiralama = data::readSetting(dm, data::setting::kayit_limiti_siralama);
    s.ilKodu = data::readSetting(dm, data::setting::TANIM_IL_KODU);
    s.ilceKodu = data::readSetting(dm, data::setting::TANIM_ILCE_KODU);
    return s;
}

void reopen(db::DbQuery& query, const QString& sql) {
    query.close();
    query.setSql(sql);
    query.open();
}

Listing listAll(TDataModule1& dm) {
    reopen(dm.ZQuery_Yesil_Kart, listAllStatement());
    return opened(dm, kTableCount);
}

Listing listWithLimit(TDataModule1& dm, const QString& limitText, const QString& orderText) {
    const QString sql = limitedListingStatement(limitText, orderText); // checks the limit
    const quint64 limit = parseRecordLimit(limitText);
    data::writeSetting(dm, data::setting::kayit_limiti, limitText);
    data::writeSetting(dm, data::setting::kayit_limiti_siralama, orderText);
    reopen(dm.ZQuery_Yesil_Kart, sql);
    return opened(dm, kTableCount, qint64(std::min<quint64>(limit, quint64(INT64_MAX))));
}

Listing search(TDataModule1& dm, const QString& caption, MatchMode mode, const QString& value,
               const QString& limitText) {
    const auto sql = searchStatement(caption, mode, value, limitText);
    if (!sql)
        throw db::DbError(db::DbErrorKind::InvalidValue,
                          QStringLiteral("Bilinmeyen arama alanı: \"%1\".").arg(caption));
    reopen(dm.ZQuery_Yesil_Kart, *sql);
    // The whole table counts cheaply; a search's rows are capped by its limit and come soon.
    return opened(dm, caption == kTumKayitlar ? kTableCount : QString());
}

bool loadHistory(TDataModule1& dm) {
    if (!dm.ZQuery_Yesil_Kart.isOpen()) return false;
    const QString tc = dm.ZQuery_Yesil_Kart.fieldByName(QStringLiteral("sbTCKimlikNo"))->asString();
    reopen(dm.ZQuery_Yesil_Kart_Basvurular, historyStatement(tc));
    return true;
}

} // namespace ktn::reg
