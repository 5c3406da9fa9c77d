#include "SaveRules.h"

#include "db/DbQuery.h"

#include <utility>

namespace ktn::data {
namespace {

// The form an earlier version composed, separators beside empty parts and all ("   /  "): rows
// saved with it are still composed, not typed.
QString earlierResidenceAddress(const AddressParts& p) {
    const QString sp = QStringLiteral(" ");
    const QString slash = QStringLiteral(" / ");
    if (p.koy.isEmpty()) return p.mahalle + sp + p.csbm + sp + p.disKapiNo + slash + p.icKapiNo + sp + p.il;
    return p.koy + sp + p.mahalle + sp + p.csbm + sp + p.disKapiNo + slash + p.icKapiNo + slash + p.il;
}

} // namespace

QString fullName(const QString& ad, const QString& soyad) {
    return ad + QLatin1Char(' ') + soyad;
}

QString residenceAddress(const AddressParts& p) {
    // Each part with the separator that stands before it; an empty part goes with its separator,
    // and the first part written has none, so that no separator is left beside an empty part.
    const QString sp = QStringLiteral(" ");
    const QString slash = QStringLiteral(" / ");
    const std::pair<QString, const QString&> town[] = {
        {p.mahalle, sp}, {p.csbm, sp}, {p.disKapiNo, sp}, {p.icKapiNo, slash}, {p.il, sp}};
    const std::pair<QString, const QString&> village[] = {
        {p.koy, sp}, {p.mahalle, sp}, {p.csbm, sp}, {p.disKapiNo, sp}, {p.icKapiNo, slash}, {p.il, slash}};
    QString out;
    auto compose = [&out](const auto& parts) {
        for (const auto& [part, before] : parts) {
            const QString text = part.trimmed();
            if (text.isEmpty()) continue;
            if (!out.isEmpty()) out += before;
            out += text;
        }
    };
    if (p.koy.trimmed().isEmpty())
        compose(town);
    else
        compose(village);
    return out;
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
    const bool derived = current.isEmpty() || current == derivedBefore ||
                         current == earlierResidenceAddress(partsFrom(oldText))
                                        .left(address->def().size > 0 ? address->def().size : -1);
    if (derived) address->setAsString(residenceAddress(partsFrom(text)));
}

} // namespace ktn::data
