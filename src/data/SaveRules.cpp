#include "SaveRules.h"

#include "RegisterRecord.h"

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

void applySaveRules(RegisterRecord& r) {
    // Places of the columns the rules read and write, found once.
    static const struct Columns {
        int ad = RegisterRecord::columnIndex(u"sbAd");
        int soyad = RegisterRecord::columnIndex(u"sbSoyad");
        int name = RegisterRecord::columnIndex(u"adi_soyadi");
        int address = RegisterRecord::columnIndex(u"ysIkametAdresi");
        int parts[6] = {RegisterRecord::columnIndex(u"sbadrKoyAdresi_Koy"),
                        RegisterRecord::columnIndex(u"sbadrKoyAdresi_Mahalle"),
                        RegisterRecord::columnIndex(u"sbadrKoyAdresi_Csbm"),
                        RegisterRecord::columnIndex(u"sbadrKoyAdresi_DisKapiNo"),
                        RegisterRecord::columnIndex(u"sbadrKoyAdresi_IcKapiNo"),
                        RegisterRecord::columnIndex(u"sbadrKoyAdresi_Il")};
    } c;
    r.setText(c.name, fullName(r.text(c.ad), r.text(c.soyad)));
    auto partsFrom = [](const auto& get) { // c is static: used, not captured
        return AddressParts{get(c.parts[0]), get(c.parts[1]), get(c.parts[2]),
                            get(c.parts[3]), get(c.parts[4]), get(c.parts[5])};
    };
    const QString current = r.text(c.address);
    if (!current.isEmpty()) {
        // Compared as stored: the column's size cuts a long composed address.
        const int size = RegisterRecord::columnSize(c.address);
        const AddressParts original = partsFrom([&r](int i) { return r.originalText(i); });
        const QString before = residenceAddress(original);
        const QString earlier = earlierResidenceAddress(original);
        if (current != (size > 0 ? before.left(size) : before) &&
            current != (size > 0 ? earlier.left(size) : earlier))
            return; // typed by a person: it stays
    }
    r.setText(c.address, residenceAddress(partsFrom([&r](int i) { return r.text(i); })));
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
