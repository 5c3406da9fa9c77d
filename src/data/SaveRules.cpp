#include "SaveRules.h"

#include "db/DbQuery.h"

namespace ktn::data {

QString fullName(const QString& ad, const QString& soyad) { return ad + QLatin1Char(' ') + soyad; }

QString residenceAddress(const AddressParts& p) {
    const QString sp = QStringLiteral(" ");
    const QString slash = QStringLiteral(" / ");
    if (p.koy.isEmpty())
        return p.mahalle + sp + p.csbm + sp + p.disKapiNo + slash + p.icKapiNo + sp + p.il;
    return p.koy + sp + p.mahalle + sp + p.csbm + sp + p.disKapiNo + slash + p.icKapiNo + slash + p.il;
}

void applySaveRules(db::DbQuery& q) {
    auto text = [&q](const char* name) { return q.fieldByName(QLatin1String(name))->asString(); };
    q.fieldByName(QStringLiteral("adi_soyadi"))->setAsString(fullName(text("sbAd"), text("sbSoyad")));
    if (text("ysIkametAdresi").isEmpty()) {
        AddressParts parts{text("sbadrKoyAdresi_Koy"),      text("sbadrKoyAdresi_Mahalle"),
                           text("sbadrKoyAdresi_Csbm"),     text("sbadrKoyAdresi_DisKapiNo"),
                           text("sbadrKoyAdresi_IcKapiNo"), text("sbadrKoyAdresi_Il")};
        q.fieldByName(QStringLiteral("ysIkametAdresi"))->setAsString(residenceAddress(parts));
    }
}

} // namespace ktn::data
