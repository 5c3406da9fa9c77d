#include "SaveRules.h"

#include "db/DbQuery.h"

namespace ktn::data {

QString fullName(const QString& ad, const QString& soyad) {
    return ad + QLatin1Char(' ') + soyad;
}

QString residenceAddress(const AddressParts& p) {
    const QString sp = QStringLiteral(" ");
    const QString slash = QStringLiteral(" / ");
    if (p.koy.isEmpty()) return p.mahalle + sp + p.csbm + sp + p.disKapiNo + slash + p.icKapiNo + sp + p.il;
    return p.koy + sp + p.mahalle + sp + p.csbm + sp + p.disKapiNo + slash + p.icKapiNo + slash + p.il;
}

void applySaveRules(db::DbQuery& q) {
    auto text = [&q](const char* name) { return q.fieldByName(QLatin1String(name))->asString(); };
    q.fieldByName(QStringLiteral("adi_soyadi"))->setAsString(fullName(text("sbAd"), text("sbSoyad")));
    auto oldText = [&q](const char* name) { return q.fieldByName(QLatin1String(name))->oldAsString(); };
    auto partsFrom = [](const auto& get) {
        return AddressParts{get("sbadrKoyAdresi_Koy"),      get("sbadrKoyAdresi_Mahalle"),
                            get("sbadrKoyAdresi_Csbm"),     get("sbadrKoyAdresi_DisKapiNo"),
                            get("sbadrKoyAdresi_IcKapiNo"), get("sbadrKoyAdresi_Il")};
    };
    db::DbField* address = q.fieldByName(QStringLiteral("ysIkametAdresi"));
    const QString current = address->asString();
    // Compared as stored: the field's size cuts a long composed address.
    const QString derivedBefore =
        residenceAddress(partsFrom(oldText)).left(address->def().size > 0 ? address->def().size : -1);
    const bool derived = current.isEmpty() || current == derivedBefore;
    if (derived) address->setAsString(residenceAddress(partsFrom(text)));
}

} // namespace ktn::data
