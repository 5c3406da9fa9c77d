/*
 * Builds the simulator's population of fictitious people: check-digit arithmetic for identity
 * numbers, a JSON loader that validates each entry and maps address keys onto AdresKisiBilgi
 * fields, and a deterministic generator for load tests. Loading runs loadBuiltIn, then loadFile,
 * then loadJson, then add. Every failure on that path is a std::runtime_error carrying one Turkish
 * prefix, which loadFile rewrites so the message names the file. People live in a list with a hash
 * from number to list position, so add replaces a known number in place and find is a hash lookup.
 * Foreigners sit in a separate list that is searched linearly.
 */
#include "SimPeople.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

// The data file is a resource of this static library: it must be registered by hand.
static void initSimulatorResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this helper sits above the
    // namespace block.
    Q_INIT_RESOURCE(simulator);
}

namespace ktn::kps::sim {

// Digits fill d[0..8] from the most significant, so a value below 100000000 comes out with leading
// zeros. The tenth digit is seven times the sum of digits 1,3,5,7,9 minus the sum of digits
// 2,4,6,8, mod 10; the eleventh is the sum of the first ten, mod 10. Example: 100000000 gives odd
// 1 and even 0, so the tenth digit is 7 and the sum is 8, giving "10000000078".
QString withCheckDigits(qint64 first9) {
    int d[11] = {};
    qint64 n = first9;
    for (int i = 8; i >= 0; --i, n /= 10)
        d[i] = int(n % 10);
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // C++ % keeps the sign, so the +10 and second %10 bring a negative difference into 0..9: odd 0
    // and even 5 give -5 % 10 = -5, then 5.
    d[9] = ((odd * 7 - even) % 10 + 10) % 10;
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += d[i];
    d[10] = sum % 10;
    QString s;
    for (int v : d)
        s += QChar(u'0' + v);
    return s;
}

// The shape checks come first so toLongLong only ever sees nine digits. Both check digits are then
// recomputed and the whole string is compared: "10000000078" passes and "10000000079" does not.
bool hasValidCheckDigits(QStringView number) {
    if (number.size() != 11 || number[0] == u'0') return false;
    for (QChar c : number)
        if (c < u'0' || c > u'9') return false;
    return withCheckDigits(number.left(9).toLongLong()) == number;
}

namespace {

// The JSON "grup" value must equal a group's prefix exactly; any other name gives nullopt, which
// loadJson turns into an error.
std::optional<AddressGroup> groupByName(const QString& name) {
    for (AddressGroup g : kAddressGroups)
        if (groupPrefix(g) == name) return g;
    return std::nullopt;
}

// loadFile relies on every loading error carrying this one prefix, so that it can strip it and put
// the path in front.
[[noreturn]] void bad(const QString& why) {
    throw std::runtime_error(QStringLiteral("Veri dosyası okunamadı: %1").arg(why).toStdString());
}

} // namespace

void SimPeople::loadFile(const QString& path) {
    QFile f(path);
    // This open failure is raised outside the try, so its message, which already holds the path,
    // is not rewritten.
    if (!f.open(QIODevice::ReadOnly)) bad(path + QStringLiteral(": ") + f.errorString());
    try {
        loadJson(f.readAll());
    } catch (const std::runtime_error& e) {
        // Name the file before what is wrong with it.
        QString why = QString::fromUtf8(e.what());
        // Without this removal the rethrown message would hold the prefix twice, once before the
        // path and once after it.
        why.remove(QStringLiteral("Veri dosyası okunamadı: "));
        bad(path + QStringLiteral(": ") + why);
    }
}

void SimPeople::loadBuiltIn() {
    initSimulatorResources();
    loadFile(QStringLiteral(":/kps/kisiler.json"));
}

// Parsing is all-or-nothing, but people are added one by one. An invalid entry throws after the
// earlier entries of the same document have been added, so a failed load leaves a partly filled
// set.
void SimPeople::loadJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        bad(QStringLiteral("JSON hatası, %1. baytta: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        bad(QStringLiteral("en dışta bir JSON nesnesi beklenir ({\"kisiler\": [...]}), %1 bulundu")
                .arg(doc.isArray() ? QStringLiteral("bir dizi") : QStringLiteral("başka bir değer")));
    // A missing or non-array "kisiler" reads as an empty array and adds nobody; the same holds for
    // "yabancilar" and for each "aile".
    for (const QJsonValue& v : doc.object().value(QStringLiteral("kisiler")).toArray()) {
        const QJsonObject o = v.toObject();
        SimPerson p;
        // Only keys that are field names of TCKimlikNoKisiBilgi are copied and other keys are
        // ignored; a non-string value becomes an empty string through QJsonValue::toString.
        for (int i = 0; i < p.person.fieldCount(); ++i)
            if (o.contains(p.person.fieldName(i)))
                p.person.setValue(i, o.value(p.person.fieldName(i)).toString());
        // A non-object entry, or one without a valid TCKimlikNo, stops the load here, so the index
        // never gets an empty or malformed key.
        if (!hasValidCheckDigits(p.person.TCKimlikNo()))
            bad(QStringLiteral("geçersiz numara ") + p.person.TCKimlikNo());
        if (o.contains(QStringLiteral("adres"))) {
            const QJsonObject a = o.value(QStringLiteral("adres")).toObject();
            const auto group = groupByName(a.value(QStringLiteral("grup")).toString());
            if (!group) bad(QStringLiteral("adres grubu yok: ") + p.person.TCKimlikNo());
            p.group = *group;
            AdresKisiBilgi record;
            for (auto it = a.begin(); it != a.end(); ++it) {
                if (it.key() == QLatin1String("grup")) continue;
                const QString value = it.value().toString();
                // Each key is tried as a full field name first, then with the group prefix: with
                // grup "KoyAdresi", the key "Il" resolves to "KoyAdresi_Il" if that is a field. A
                // key that fits neither aborts the load rather than being dropped.
                if (const int i = record.indexOf(it.key()); i >= 0)
                    record.setValue(i, value);
                else if (const int j = record.indexOf(groupPrefix(p.group) + QLatin1Char('_') + it.key());
                         j >= 0)
                    record.setValue(j, value);
                else
                    bad(QStringLiteral("bilinmeyen adres alanı ") + it.key());
            }
            p.address = record;
        }
        // Family entries are stored as given; they are not checked for valid or known numbers.
        for (const QJsonValue& m : o.value(QStringLiteral("aile")).toArray())
            p.family << m.toString();
        add(p);
    }
    // Foreigners get no number check and no deduplication, and findForeigner returns the first
    // match.
    for (const QJsonValue& v : doc.object().value(QStringLiteral("yabancilar")).toArray()) {
        const QJsonObject o = v.toObject();
        YabanciTCKimlikNoKisiBilgi y;
        for (int i = 0; i < y.fieldCount(); ++i)
            if (o.contains(y.fieldName(i))) y.setValue(i, o.value(y.fieldName(i)).toString());
        addForeigner(y);
    }
}

void SimPeople::add(const SimPerson& person) {
    const QString number = person.person.TCKimlikNo();
    // An existing number keeps its position and is overwritten whole, address and family included.
    // A new number is indexed at the position it is about to take, which keeps the hash and the
    // list in step.
    if (const auto it = m_index.constFind(number); it != m_index.constEnd()) {
        m_people[*it] = person;
        return;
    }
    m_index.insert(number, m_people.size());
    m_people.append(person);
}

void SimPeople::addForeigner(const YabanciTCKimlikNoKisiBilgi& foreigner) {
    m_foreigners.append(foreigner);
}

const SimPerson* SimPeople::find(const QString& number) const {
    const auto it = m_index.constFind(number);
    // The pointer points into m_people, and a later add may reallocate the list, so it should not
    // be kept across an add.
    return it == m_index.constEnd() ? nullptr : &m_people[*it];
}

const YabanciTCKimlikNoKisiBilgi* SimPeople::findForeigner(const QString& number) const {
    for (const auto& y : m_foreigners)
        if (y.kimlikNoField() == number) return &y;
    return nullptr;
}

// Every value is derived from i, with no randomness. Calling generate again with the same count
// produces the same numbers and replaces those people instead of adding new ones.
void SimPeople::generate(int count) {
    static const QStringList women{
        QStringLiteral("AYŞE"),  QStringLiteral("FATMA"),  QStringLiteral("EMİNE"), QStringLiteral("HATİCE"),
        QStringLiteral("ŞEYMA"), QStringLiteral("GÜLŞEN"), QStringLiteral("IŞIL"),  QStringLiteral("DİLEK"),
        QStringLiteral("ÖZLEM"), QStringLiteral("ÇİĞDEM")};
    static const QStringList men{QStringLiteral("MEHMET"),  QStringLiteral("MUSTAFA"),
                                 QStringLiteral("İBRAHİM"), QStringLiteral("HASAN"),
                                 QStringLiteral("ŞÜKRÜ"),   QStringLiteral("ÇAĞATAY"),
                                 QStringLiteral("OĞUZ"),    QStringLiteral("ILGAZ"),
                                 QStringLiteral("İSMAİL"),  QStringLiteral("DOĞAN")};
    static const QStringList surnames{
        QStringLiteral("YILMAZ"),  QStringLiteral("KAYA"),    QStringLiteral("DEMİR"),
        QStringLiteral("ŞAHİN"),   QStringLiteral("ÇELİK"),   QStringLiteral("YILDIZ"),
        QStringLiteral("ÖZTÜRK"),  QStringLiteral("AYDIN"),   QStringLiteral("ARSLAN"),
        QStringLiteral("DOĞAN"),   QStringLiteral("KILIÇ"),   QStringLiteral("ÇAKIR"),
        QStringLiteral("KOÇ"),     QStringLiteral("KURT"),    QStringLiteral("ÖZDEMİR"),
        QStringLiteral("IŞIKLAR"), QStringLiteral("AĞIRBAŞ"), QStringLiteral("GÜNEŞ")};
    struct Place {
        const char16_t* il;
        const char16_t* ilKodu;
        const char16_t* ilce;
        const char16_t* ilceKodu;
    };
    static const Place places[] = {
        {u"ANKARA", u"6", u"ÇANKAYA", u"1231"},     {u"İZMİR", u"35", u"KARŞIYAKA", u"2006"},
        {u"MUĞLA", u"48", u"FETHİYE", u"1197"},     {u"KIRŞEHİR", u"40", u"MUCUR", u"1412"},
        {u"ŞANLIURFA", u"63", u"BİRECİK", u"1115"}, {u"IĞDIR", u"76", u"ARALIK", u"1025"},
        {u"KASTAMONU", u"37", u"İNEBOLU", u"1366"}, {u"ÇORUM", u"19", u"OSMANCIK", u"1450"}};
    static const QStringList streets{QStringLiteral("ATATÜRK CAD."), QStringLiteral("İSTİKLAL SOK."),
                                     QStringLiteral("ÇINAR SOK."), QStringLiteral("GÜLİSTAN CAD."),
                                     QStringLiteral("ŞEHİT PİYADE ER AHMET IŞIK SOK.")};
    static const QStringList quarters{QStringLiteral("CUMHURİYET MAH."), QStringLiteral("YEŞİLYURT MAH."),
                                      QStringLiteral("ÇARŞI MAH."), QStringLiteral("İNÖNÜ MAH."),
                                      QStringLiteral("ŞİRİNEVLER MAH.")};
    for (int i = 0; i < count; ++i) {
        SimPerson p;
        TCKimlikNoKisiBilgi& r = p.person;
        const bool woman = i % 2 == 0;
        const Place& place = places[i % std::size(places)];
        // Numbers step by 37 from 200000000, so they are all distinct and stay at nine digits up
        // to 200000 people. i = 0 gives "20000000046" and i = 1 gives "20000003702". A loaded
        // person with the same number is replaced.
        r.setTCKimlikNo(withCheckDigits(200'000'000 + qint64(i) * 37));
        // Even i are women, and (i/2)%10 cycles through each gender's ten names.
        r.setAd((woman ? women : men)[(i / 2) % 10]);
        r.setSoyad(surnames[(i / 7) % surnames.size()]);
        // Days stop at 28, so the date is valid in every month. i = 0 gives "01.01.1940" and i =
        // 30 gives "03.07.1970".
        r.setDogumTarih(QStringLiteral("%1.%2.%3")
                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                            .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                            .arg(1940 + i % 70));
        r.setDogumYer(QString::fromUtf16(place.ilce));
        r.setAnaAd(women[(i / 3) % 10]);
        r.setBabaAd(men[(i / 5) % 10]);
        r.setCinsiyet(woman ? QStringLiteral("Kadın") : QStringLiteral("Erkek"));
        r.setDin(QStringLiteral("İSLAM"));
        r.setDurum(QStringLiteral("SAĞ"));
        r.setMedeniHal(i % 3 == 0 ? QStringLiteral("BEKAR") : QStringLiteral("EVLİ"));
        r.setAileSiraNo(QString::number(1 + i % 400));
        r.setBireySiraNo(QString::number(1 + i % 9));
        r.setCiltAd(QString::fromUtf16(place.ilce));
        r.setCiltKod(QString::number(1 + i % 40));
        r.setIlAd(QString::fromUtf16(place.il));
        r.setIlKod(QString::fromUtf16(place.ilKodu));
        r.setIlceAd(QString::fromUtf16(place.ilce));
        r.setIlceKod(QString::fromUtf16(place.ilceKodu));
        // i % 90 + 10 keeps the series between K10 and K99.
        r.setCuzdanSeri(QStringLiteral("K%1").arg(i % 90 + 10));
        r.setCuzdanNo(QString::number(100000 + i));
        r.setVerildigiIlceAd(QString::fromUtf16(place.ilce));
        r.setVerildigiIlceKod(QString::fromUtf16(place.ilceKodu));
        r.setverilmeNeden(QStringLiteral("DOĞUM"));
        r.setVerilmeTarih(QStringLiteral("01.09.2010"));

        const int kind = i % 20; // 14 in 20 in a centre, 3 in a small municipality, 2 in a village, 1 without
        // For example, i = 15 gets a small municipality, i = 18 a village, and i = 19, 39, and so
        // on get no address at all.
        if (kind < 19) {
            p.group = kind < 14   ? AddressGroup::IlIlceMerkeziAdresi
                      : kind < 17 ? AddressGroup::BeldeAdresi
                                  : AddressGroup::KoyAdresi;
            AdresKisiBilgi a;
            // 3000000000 is beyond the range of int, hence the LL literal.
            a.setAdresNo(QString::number(3'000'000'000LL + i));
            // setGroupValue pairs the suffix with the person's group, so only that group's fields
            // are filled and the address query of that group answers.
            a.setGroupValue(p.group, u"Il", QString::fromUtf16(place.il));
            a.setGroupValue(p.group, u"IlKodu", QString::fromUtf16(place.ilKodu));
            a.setGroupValue(p.group, u"Ilce", QString::fromUtf16(place.ilce));
            a.setGroupValue(p.group, u"IlceKodu", QString::fromUtf16(place.ilceKodu));
            a.setGroupValue(p.group, u"Mahalle", quarters[i % quarters.size()]);
            a.setGroupValue(p.group, u"MahalleKodu", QString::number(40000 + i % 500));
            a.setGroupValue(p.group, u"Csbm", streets[(i / 3) % streets.size()]);
            a.setGroupValue(p.group, u"CsbmKodu", QString::number(100000 + i % 5000));
            a.setGroupValue(p.group, u"DisKapiNo", QString::number(1 + i % 150));
            a.setGroupValue(p.group, u"IcKapiNo", QString::number(1 + i % 12));
            // A centre address has no Bucak fields. A village gets the Koy fields on top of Bucak.
            if (p.group != AddressGroup::IlIlceMerkeziAdresi) {
                a.setGroupValue(p.group, u"Bucak", QStringLiteral("MERKEZ"));
                a.setGroupValue(p.group, u"BucakKodu", QStringLiteral("1"));
                if (p.group == AddressGroup::KoyAdresi) {
                    a.setGroupValue(p.group, u"Koy", QStringLiteral("ÇAMLIBEL KÖYÜ"));
                    a.setGroupValue(p.group, u"KoyKodu", QString::number(18000 + i % 100));
                    a.setGroupValue(p.group, u"KoyKayitNo", QString::number(1 + i % 300));
                }
            }
            p.address = a;
        }
        add(p);
    }
}

} // namespace ktn::kps::sim
