#pragma once
// The fictitious people the service simulator answers for: read from a data file (JSON), or made
// up in bulk for load tests. Nobody here is real; every identity number has valid check digits.
//
// Data file:
//   { "kisiler": [ { "TCKimlikNo": "...", "Ad": "...", ... (fields of TCKimlikNoKisiBilgi),
//                    "adres": { "grup": "IlIlceMerkeziAdresi" | "BeldeAdresi" | "KoyAdresi",
//                               "AdresNo": "...", "Il": "...", ... (suffixes of the group; a key
//                               with "_" is a full field name of AdresKisiBilgi) },
//                    "aile": [ "number", ... ] } ],
//     "yabancilar": [ { "kimlikNoField": "...", ... (fields of YabanciTCKimlikNoKisiBilgi) } ] }
// A person without "adres" has no address record. Fields left out are absent from the answers.
#include "identity_service/ServiceTypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ktn::kps::sim {

struct SimPerson {
    TCKimlikNoKisiBilgi person;
    std::optional<AdresKisiBilgi> address;
    AddressGroup group = AddressGroup::IlIlceMerkeziAdresi; // the query that answers the address
    QStringList family;
};

// Eleven digits: the nine given (100000000 to 999999999) followed by their two check digits.
QString withCheckDigits(qint64 first9);
// Eleven digits, not starting with 0, whose last two are the check digits of the first nine.
bool hasValidCheckDigits(QStringView number);

class SimPeople {
public:
    // Adds the people of a data file; throws std::runtime_error for a file that cannot be read.
    void loadFile(const QString& path);
    void loadJson(const QByteArray& json);
    // The data file built into the simulator.
    void loadBuiltIn();
    // Adds count made-up people: most with an address in a centre, some in a small municipality
    // or a village, a few without an address. The same count gives the same people.
    void generate(int count);
    // Adds or replaces the person with that number.
    void add(const SimPerson& person);
    void addForeigner(const YabanciTCKimlikNoKisiBilgi& foreigner);

    const SimPerson* find(const QString& number) const;
    const YabanciTCKimlikNoKisiBilgi* findForeigner(const QString& number) const;
    const QList<SimPerson>& people() const { return m_people; }
    int size() const { return int(m_people.size()); }

private:
    QList<SimPerson> m_people;
    QHash<QString, qsizetype> m_index;
    QList<YabanciTCKimlikNoKisiBilgi> m_foreigners;
};

} // namespace ktn::kps::sim
