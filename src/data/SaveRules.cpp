#include "SaveRules.h"

#include "RegisterRecord.h"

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

void applySaveRules(RegisterRecord& r) {
    r.setText("adi_soyadi", fullName(r.text("sbAd"), r.text("sbSoyad")));
    auto partsFrom = [](const auto& get) {
        return AddressParts{get("sbadrKoyAdresi_Koy"),      get("sbadrKoyAdresi_Mahalle"),
                            get("sbadrKoyAdresi_Csbm"),     get("sbadrKoyAdresi_DisKapiNo"),
                            get("sbadrKoyAdresi_IcKapiNo"), get("sbadrKoyAdresi_Il")};
    };
    const QString current = r.text("ysIkametAdresi");
    // Compared as stored: the column's size cuts a long composed address.
    RegisterRecord before;
    before.setText("ysIkametAdresi",
                   residenceAddress(partsFrom([&r](const char* c) { return r.originalText(c); })));
    if (current.isEmpty() || current == before.text("ysIkametAdresi"))
        r.setText("ysIkametAdresi", residenceAddress(partsFrom([&r](const char* c) { return r.text(c); })));
}

void applySaveRules(db::DbQuery& q) {
    RegisterRecord r = RegisterRecord::fromQuery(q);
    applySaveRules(r);
    // The name is assigned always, so that a save while the row is not being edited is refused.
    q.fieldByName(QStringLiteral("adi_soyadi"))->setAsString(r.text("adi_soyadi"));
    db::DbField* address = q.fieldByName(QStringLiteral("ysIkametAdresi"));
    if (address->isNull() || address->asString() != r.text("ysIkametAdresi"))
        address->setAsString(r.text("ysIkametAdresi"));
}

} // namespace ktn::data
