#pragma once
// Values derived from others whenever a register row is saved.
#include <QString>

namespace ktn::db {
class DbQuery;
}

namespace ktn::data {

class RegisterRecord;

struct AddressParts {
    QString koy, mahalle, csbm, disKapiNo, icKapiNo, il;
};

// First name, one space, surname, whatever either holds.
QString fullName(const QString& ad, const QString& soyad);
// The residence address composed from the service's address parts: the parts that are not
// empty, each after the separator that stands before it ("M S 12 / 3 P", "K M S 12 / 3 / P");
// no separator beside an empty part, nothing at all when every part is empty.
QString residenceAddress(const AddressParts& parts);

// The rules, on a record about to be saved: sets adi_soyadi always, and ysIkametAdresi when it is
// empty or was composed by this rule: when it equals what the rule makes of the row's address
// parts as they were read (a lookup that found no address, a row imported with only a number), it
// is composed again from the new parts. An address a person typed stays. The columns' sizes cut
// the results.
void applySaveRules(RegisterRecord& record);

// The same rules on the current row of the register query (which must be in edit or insert
// mode): the window's saves.
void applySaveRules(db::DbQuery& registerQuery);

} // namespace ktn::data
