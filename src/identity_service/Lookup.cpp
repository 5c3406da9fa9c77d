#include "Lookup.h"

#include "ServiceSoap.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"
#include "soap/SoapError.h"

#include <array>

namespace ktn::kps {

namespace {

struct Mapping {
    int answerField;
    const char* recordField;
};

// Answer field → register field, in the order they are copied.
constexpr std::array<Mapping, 20> kPersonFields{{
    {TCKimlikNoKisiBilgi::f_Ad, "sbAd"},
    {TCKimlikNoKisiBilgi::f_Soyad, "sbSoyad"},
    {TCKimlikNoKisiBilgi::f_AnaAd, "sbAnaAd"},
    {TCKimlikNoKisiBilgi::f_BabaAd, "sbBabaAd"},
    {TCKimlikNoKisiBilgi::f_DogumTarih, "sbDogumTarih"},
    {TCKimlikNoKisiBilgi::f_Cinsiyet, "sbCinsiyet"},
    {TCKimlikNoKisiBilgi::f_IlAd, "sbIlAd"},
    {TCKimlikNoKisiBilgi::f_IlceAd, "sbIlceAd"},
    {TCKimlikNoKisiBilgi::f_CiltKod, "sbCiltKod"},
    {TCKimlikNoKisiBilgi::f_AileSiraNo, "sbAileSiraNo"},
    {TCKimlikNoKisiBilgi::f_BireySiraNo, "sbBireySiraNo"},
    {TCKimlikNoKisiBilgi::f_DogumYer, "sbDogumYer"},
    {TCKimlikNoKisiBilgi::f_MedeniHal, "sbMedeniHal"},
    {TCKimlikNoKisiBilgi::f_Durum, "sbDurum"},
    {TCKimlikNoKisiBilgi::f_OlumTarih, "sbOlumTarih"},
    {TCKimlikNoKisiBilgi::f_verilmeNeden, "sbverilmeNeden"},
    {TCKimlikNoKisiBilgi::f_VerilmeTarih, "sbVerilmeTarih"},
    {TCKimlikNoKisiBilgi::f_Din, "sbDin"},
    {TCKimlikNoKisiBilgi::f_CuzdanSeri, "sbCuzdanSeri"},
    {TCKimlikNoKisiBilgi::f_Hata, "sbHata"},
}};

struct AddressMapping {
    const char16_t* suffix;
    const char* recordField;
};

constexpr std::array<AddressMapping, 8> kAddressFields{{
    {u"Il", "sbadrKoyAdresi_Il"},
    {u"Ilce", "sbadrKoyAdresi_Ilce"},
    {u"Mahalle", "sbadrKoyAdresi_Mahalle"},
    {u"Csbm", "sbadrKoyAdresi_Csbm"},
    {u"DisKapiNo", "sbadrKoyAdresi_DisKapiNo"},
    {u"IcKapiNo", "sbadrKoyAdresi_IcKapiNo"},
    {u"Bucak", "sbadrKoyAdresi_Bucak"},
    {u"Koy", "sbadrKoyAdresi_Koy"},
}};

// Position in AdresKisiBilgi of each address field of each group (-1: the group has none).
using GroupIndex = std::array<std::array<int, kAddressFields.size()>, 3>;
const GroupIndex& addressIndex() {
    static const GroupIndex index = [] {
        GroupIndex out{};
        const AdresKisiBilgi record;
        for (AddressGroup g : kAddressGroups)
            for (size_t i = 0; i < kAddressFields.size(); ++i)
                out[size_t(g)][i] = record.indexOf(groupPrefix(g) + QLatin1Char('_') +
                                                   QStringView(kAddressFields[i].suffix).toString());
        return out;
    }();
    return index;
}

// The register query's fields the lookups write, found once per run.
struct RegisterFields {
    explicit RegisterFields(db::DbQuery& q) {
        tcKimlikNo = q.fieldByName(QStringLiteral("sbTCKimlikNo"));
        for (size_t i = 0; i < kPersonFields.size(); ++i)
            person[i] = q.fieldByName(QLatin1String(kPersonFields[i].recordField));
        for (size_t i = 0; i < kAddressFields.size(); ++i)
            address[i] = q.fieldByName(QLatin1String(kAddressFields[i].recordField));
    }
    db::DbField* tcKimlikNo;
    std::array<db::DbField*, kPersonFields.size()> person{};
    std::array<db::DbField*, kAddressFields.size()> address{}; // [0] province, [1] district
};

// Ends a lookup that the person cancelled.
struct Cancelled {};

// What the calls of one record met.
struct CallLog {
    bool timedOut = false;
};

void noteFailure(const soap::SoapError& e, CallLog& log) {
    if (e.kind() == soap::SoapError::Kind::Cancelled) throw Cancelled{};
    if (e.kind() == soap::SoapError::Kind::Timeout) log.timedOut = true;
}

struct PersonAnswer {
    std::optional<TCKimlikNoKisiBilgi> person; // a usable answer
    QString error;                             // the service's Hata of an answer without a person
};

PersonAnswer queryPerson(ServiceSoap& s, const ServiceCredentials& c, qint64 number, CallLog& log) {
    try {
        auto answer = s.TCKimlikNoSorgula(c.userId, c.password, number);
        // "Not found" comes as an answer with only its error text: no person to copy.
        if (answer && !answer->Hata().isEmpty() && answer->Ad().isEmpty() && answer->Soyad().isEmpty())
            return {std::nullopt, answer->Hata()};
        return {answer, {}};
    } catch (const soap::SoapError& e) {
        noteFailure(e, log);
        return {};
    }
}

// The first address answer of centre, small municipality, village; a query is tried only when
// the one before failed. An answer without a record counts as a failed query.
std::optional<AdresKisiBilgi> queryAddress(ServiceSoap& s, const ServiceCredentials& c, qint64 number,
                                           CallLog& log) {
    using Query = std::optional<AdresKisiBilgi> (ServiceSoap::*)(int, const QString&, qint64);
    for (Query q : {&ServiceSoap::IlIlceMerkeziAdresKisiBilgiSorgula,
                    &ServiceSoap::BeldeAdresKisiBilgiSorgula, &ServiceSoap::KoyAdresKisiBilgiSorgula}) {
        try {
            if (auto a = (s.*q)(c.userId, c.password, number)) return a;
        } catch (const soap::SoapError& e) {
            noteFailure(e, log);
        }
    }
    return std::nullopt;
}

// Writes the answers into the current register row and saves it once. Throws db::DbError; the
// row then stays in edit mode for the caller to keep or cancel.
void fillRecord(TDataModule1& dm, const RegisterFields& f, const QString& numberText,
                const PersonAnswer& answer, const std::optional<AdresKisiBilgi>& address) {
    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    q.edit();
    f.tcKimlikNo->setAsString(numberText);
    const auto& person = answer.person;
    if (person)
        for (size_t i = 0; i < kPersonFields.size(); ++i)
            f.person[i]->setAsString(person->value(kPersonFields[i].answerField));
    else if (!answer.error.isEmpty())
        f.person[kPersonFields.size() - 1]->setAsString(answer.error); // sbHata
    db::DbField* il = f.address[0];
    db::DbField* ilce = f.address[1];
    if (address) {
        for (db::DbField* a : f.address)
            a->setAsString(QString());
        for (AddressGroup g : kAddressGroups) {
            const auto& index = addressIndex()[size_t(g)];
            for (size_t i = 0; i < kAddressFields.size(); ++i)
                if (index[i] >= 0) f.address[i]->setAsString(address->value(index[i]));
            if (!il->asString().isEmpty()) break;
        }
    }
    if (il->asString().isEmpty() || ilce->asString().isEmpty()) {
        const QString text = data::readSetting(dm, data::setting::TANIM_IL_BILGISI) + kIlindeKaydiYoktur;
        if (il->asString().isEmpty()) il->setAsString(text);
        if (ilce->asString().isEmpty()) ilce->setAsString(text);
    }
    q.post();
}

} // namespace

std::optional<qint64> toIdentityNumber(const QString& text) {
    if (!isSignedDigits(text)) return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

LookupResult lookupCurrentRecord(TDataModule1& dm, ServiceSoap& service,
                                 const ServiceCredentials& credentials, const QString& typedNumber,
                                 LookupReporter& reporter) {
    const std::optional<qint64> number =
        typedNumber.size() == 11 ? toIdentityNumber(typedNumber) : std::nullopt;
    if (!number) {
        reporter.message(kMsgKimlikNoYanlis);
        return LookupResult::WrongNumber;
    }
    CallLog log;
    PersonAnswer person;
    std::optional<AdresKisiBilgi> address;
    reporter.busyStarted();
    try {
        // The messages wait until both calls are over, so that a cancel leaves no half of them.
        person = queryPerson(service, credentials, *number, log);
        address = queryAddress(service, credentials, *number, log);
    } catch (const Cancelled&) {
        reporter.busyFinished();
        reporter.message(kMsgIptal);
        return LookupResult::Cancelled;
    }
    reporter.busyFinished();
    if (!person.person) reporter.message(kMsgKisiAlinamadi);
    if (!address) reporter.message(kMsgAdresAlinamadi);
    bool saved = false;
    try {
        const RegisterFields fields(dm.ZQuery_Yesil_Kart);
        fillRecord(dm, fields, typedNumber, person, address);
        saved = true;
    } catch (const db::DbError& e) {
        reporter.message(e.message());
    }
    const bool complete = person.person && address && saved;
    reporter.message(complete ? kMsgBasarili : kMsgTamamlanamadi);
    return complete ? LookupResult::Completed : LookupResult::Incomplete;
}

BulkLookupResult lookupAllRecords(TDataModule1& dm, ServiceSoap& service,
                                  const ServiceCredentials& credentials, LookupReporter& reporter) {
    BulkLookupResult result;
    // Every record of the listing, or none: a listing whose reading broke off is refused.
    if (dm.ZQuery_Yesil_Kart.isOpen() && !dm.ZQuery_Yesil_Kart.isComplete()) {
        reporter.message(db::DbError::incomplete().message());
        return result;
    }
    if (!reporter.ask(kSoruToplu)) return result;
    result.confirmed = true;
    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    bool started = false;
    try {
        const int count = q.recordCount();
        reporter.progressStarted(count);
        started = true;
        const RegisterFields fields(q);
        int unansweredInARow = 0;
        for (q.first(); !q.eof(); q.next()) {
            bool filled = false;
            CallLog log;
            if (const auto number = toIdentityNumber(fields.tcKimlikNo->asString())) {
                try {
                    const PersonAnswer person = queryPerson(service, credentials, *number, log);
                    std::optional<AdresKisiBilgi> address;
                    if (person.person) address = queryAddress(service, credentials, *number, log);
                    try {
                        if (person.person) {
                            fillRecord(dm, fields, QString::number(*number), person, address);
                            filled = address.has_value();
                        } else if (!person.error.isEmpty()) {
                            // Only the service's text; the rest of the record stays.
                            q.edit();
                            fields.person[kPersonFields.size() - 1]->setAsString(person.error);
                            q.post();
                        }
                    } catch (const db::DbError&) {
                        q.cancel();
                    }
                } catch (const Cancelled&) {
                    result.cancelled = true;
                    break;
                }
            }
            ++result.records;
            ++(filled ? result.filled : result.failed);
            reporter.progressStep(result.records);
            unansweredInARow = !filled && log.timedOut ? unansweredInARow + 1 : 0;
            if (unansweredInARow >= kUnansweredBeforeQuestion) {
                if (!reporter.ask(kSoruDevam)) {
                    result.stopped = true;
                    break;
                }
                unansweredInARow = 0;
            }
        }
    } catch (const db::DbError& e) {
        if (q.isOpen()) q.cancel();
        reporter.message(e.message());
        reporter.message(kMsgTamamlanamadi);
        if (started) reporter.progressFinished();
        return result;
    }
    if (result.cancelled)
        reporter.message(kMsgTopluIptal.arg(result.filled));
    else
        reporter.message(result.failed == 0 && !result.stopped
                             ? kMsgBasarili
                             : kMsgTopluOzet.arg(result.filled).arg(result.failed));
    reporter.progressFinished();
    return result;
}

} // namespace ktn::kps
