#include "RegisterListing.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"

#include <algorithm>

namespace ktn::reg {
namespace {

qint64 tableCount(TDataModule1& dm) {
    bool ok = false;
    const qint64 n =
        dm.ZConnection1.scalar(QStringLiteral("select count(*) from yesil_kart")).toLongLong(&ok);
    return ok ? n : -1;
}

} // namespace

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

qint64 listAll(TDataModule1& dm) {
    reopen(dm.ZQuery_Yesil_Kart, listAllStatement());
    return dm.ZQuery_Yesil_Kart.allFetched() ? dm.ZQuery_Yesil_Kart.fetchedCount() : tableCount(dm);
}

qint64 listWithLimit(TDataModule1& dm, const QString& limitText, const QString& orderText) {
    const QString sql = limitedListingStatement(limitText, orderText); // checks the limit
    const quint64 limit = parseRecordLimit(limitText);
    data::writeSetting(dm, data::setting::kayit_limiti, limitText);
    data::writeSetting(dm, data::setting::kayit_limiti_siralama, orderText);
    reopen(dm.ZQuery_Yesil_Kart, sql);
    if (dm.ZQuery_Yesil_Kart.allFetched()) return dm.ZQuery_Yesil_Kart.fetchedCount();
    const qint64 all = tableCount(dm);
    return all < 0 ? -1 : qint64(std::min<quint64>(quint64(all), limit));
}

qint64 search(TDataModule1& dm, const QString& caption, MatchMode mode, const QString& value,
              const QString& limitText) {
    const auto sql = searchStatement(caption, mode, value, limitText);
    if (!sql)
        throw db::DbError(db::DbErrorKind::InvalidValue,
                          QStringLiteral("Bilinmeyen arama alanı: \"%1\".").arg(caption));
    reopen(dm.ZQuery_Yesil_Kart, *sql);
    if (dm.ZQuery_Yesil_Kart.allFetched()) return dm.ZQuery_Yesil_Kart.fetchedCount();
    // The whole table counts cheaply; a search's rows are capped by its limit and come soon.
    return caption == kTumKayitlar ? tableCount(dm) : -1;
}

bool loadHistory(TDataModule1& dm) {
    if (!dm.ZQuery_Yesil_Kart.isOpen()) return false;
    const QString tc = dm.ZQuery_Yesil_Kart.fieldByName(QStringLiteral("sbTCKimlikNo"))->asString();
    reopen(dm.ZQuery_Yesil_Kart_Basvurular, historyStatement(tc));
    return true;
}

} // namespace ktn::reg
