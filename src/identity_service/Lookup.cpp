#include "Lookup.h"

#include "ServiceSoap.h"
#include "codec/TurkishCodec.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "data/RegisterWriter.h"
#include "data/SaveRules.h"
#include "db/DbError.h"
#include "login/Rights.h"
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

// Ends a lookup that the person cancelled.
struct Cancelled {};

// What the calls of one record met.
struct CallLog {
    // A call went unanswered: it ran out of time, or the service could not be reached or dropped
    // the connection (a refused connection is as much "not answering" as a stalled one).
    bool unanswered = false;
};

void noteFailure(const soap::SoapError& e, CallLog& log) {
    if (e.kind() == soap::SoapError::Kind::Cancelled) throw Cancelled{};
    if (e.kind() == soap::SoapError::Kind::Timeout || e.kind() == soap::SoapError::Kind::Connection)
        log.unanswered = true;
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

// The access row of one query of the service, before anything is saved: a failed write stops the
// lookup (DbError carries the access log's text).
void logQuery(TDataModule1& dm, const QString& number, const PersonAnswer& answer) {
    audit::recordQuery(dm.ZConnection1, number,
                       answer.person             ? audit::Answer::Found
                       : !answer.error.isEmpty() ? audit::Answer::NotFound
                                                 : audit::Answer::Error);
}

// The province text of a record the service gave no province or district for; read from the
// settings once, when a record first needs it.
class ProvinceText {
public:
    explicit ProvinceText(TDataModule1& dm) : m_dm(dm) {}
    const QString& get() {
        if (!m_text) m_text = data::readSetting(m_dm, data::setting::TANIM_IL_BILGISI) + kIlindeKaydiYoktur;
        return *m_text;
    }

private:
    TDataModule1& m_dm;
    std::optional<QString> m_text;
};

// Writes the answers into a register row (the current row of the listing, as a record).
void writeAnswers(data::RegisterRecord& r, const QString& numberText, const PersonAnswer& answer,
                  const std::optional<AdresKisiBilgi>& address, ProvinceText& province) {
    r.setText("sbTCKimlikNo", numberText);
    const auto& person = answer.person;
    if (person)
        for (const Mapping& m : kPersonFields)
            r.setText(m.recordField, person->value(m.answerField));
    else if (!answer.error.isEmpty())
        r.setText(kPersonFields.back().recordField, answer.error); // sbHata
    const char* il = kAddressFields[0].recordField;
    const char* ilce = kAddressFields[1].recordField;
    if (address) {
        for (const AddressMapping& a : kAddressFields)
            r.setText(a.recordField, QString());
        for (AddressGroup g : kAddressGroups) {
            const auto& index = addressIndex()[size_t(g)];
            for (size_t i = 0; i < kAddressFields.size(); ++i)
                if (index[i] >= 0) r.setText(kAddressFields[i].recordField, address->value(index[i]));
            if (!r.text(il).isEmpty()) break;
        }
    }
    if (r.text(il).isEmpty() || r.text(ilce).isEmpty()) {
        const QString& text = province.get();
        if (r.text(il).isEmpty()) r.setText(il, text);
        if (r.text(ilce).isEmpty()) r.setText(ilce, text);
    }
}

// The record's values in the register query's current row, in edit mode.
void putIntoQuery(db::DbQuery& q, const data::RegisterRecord& r) {
    q.edit();
    for (int i = 0; i < data::RegisterRecord::columnCount(); ++i) {
        if (!r.isSet(i)) continue;
        db::DbField* f = q.findField(data::RegisterRecord::columnName(i));
        if (!f) continue;
        if (const auto v = r.value(i))
            f->setAsBytes(codec::toLatin5(*v));
        else
            f->clear();
    }
}

// How the listing's row learns what a save put on the server.
enum class AfterSave {
    ReadBack,  // read the row again (one record: what any workstation saved shows)
    KeepValues // the values written become the row's (a run over the listing: no further read)
};

// Saves the record: a row on the server through the writer, after which the register query
// shows it; a new row the person is adding through the register query, as the window saves it
// (the same save rules). A save that failed leaves the row in edit mode with the values.
data::WriteResult saveRecord(TDataModule1& dm, data::RegisterRecord& r, AfterSave after) {
    db::DbQuery& q = dm.ZQuery_Yesil_Kart;
    if (r.id() == 0) {
        putIntoQuery(q, r);
        try {
            q.post();
            return {};
        } catch (const db::DbError& e) {
            return {e.kind() == db::DbErrorKind::OutcomeUnknown ? data::WriteOutcome::Unknown
                                                                : data::WriteOutcome::Failed,
                    e.message(), e.serverCode()};
        }
    }
    data::RegisterWriter writer(dm.ZConnection1);
    const data::WriteResult w = writer.update(r);
    if (w.outcome == data::WriteOutcome::Failed) {
        putIntoQuery(q, r);
        return w;
    }
    if (w.saved() && after == AfterSave::KeepValues) {
        putIntoQuery(q, r);
        q.keepSaved();
        return w;
    }
    // Not known, or one record: what the server holds now is what the row shows.
    try {
        q.reloadRow();
    } catch (const db::DbError&) {
    }
    return w;
}

// The head line and a line for each record not filled, as many as the reporter shows.
QString summaryText(QString text, const BulkLookupResult& r, int lines) {
    if (r.unsaved > 0) text += QLatin1Char(' ') + kMsgKaydedilemeyen.arg(r.unsaved);
    const qsizetype shown = qMin<qsizetype>(r.problems.size(), qMax(0, lines));
    for (qsizetype i = 0; i < shown; ++i)
        text += QLatin1Char('\n') + r.problems[i];
    if (shown < r.problems.size()) text += QLatin1Char('\n') + kOzetDahaFazla.arg(r.problems.size() - shown);
    return text;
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
    if (!login::may(login::Right::Lookup)) {
        reporter.message(login::refusalText(login::Right::Lookup, login::currentSession().role));
        return LookupResult::Incomplete;
    }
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
        try {
            logQuery(dm, typedNumber, person);
        } catch (const db::DbError& e) {
            reporter.message(e.message());
        }
        reporter.message(kMsgIptal);
        return LookupResult::Cancelled;
    }
    reporter.busyFinished();
    try {
        logQuery(dm, typedNumber, person);
    } catch (const db::DbError& e) {
        reporter.message(e.message());
        reporter.message(kMsgTamamlanamadi);
        return LookupResult::Incomplete;
    }
    if (!person.person) reporter.message(kMsgKisiAlinamadi);
    if (!address) reporter.message(kMsgAdresAlinamadi);
    bool saved = false;
    try {
        ProvinceText province(dm);
        data::RegisterRecord record = data::RegisterRecord::fromQuery(dm.ZQuery_Yesil_Kart);
        writeAnswers(record, typedNumber, person, address, province);
        const data::WriteResult w = saveRecord(dm, record, AfterSave::ReadBack);
        saved = w.saved();
        if (w.outcome == data::WriteOutcome::Failed) reporter.message(w.message);
        if (w.outcome == data::WriteOutcome::Unknown) reporter.message(kMsgKayitBilinmiyor.arg(w.message));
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
    if (!login::may(login::Right::Lookup)) {
        reporter.message(login::refusalText(login::Right::Lookup, login::currentSession().role));
        return result;
    }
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
        db::DbField* number = q.fieldByName(QStringLiteral("sbTCKimlikNo"));
        db::DbField* ad = q.fieldByName(QStringLiteral("sbAd"));
        db::DbField* soyad = q.fieldByName(QStringLiteral("sbSoyad"));
        int unansweredInARow = 0;
        ProvinceText province(dm);
        for (q.first(); !q.eof(); q.next()) {
            enum { Filled, Failed, Unsaved, Unknown } outcome = Failed;
            QString reason;
            CallLog log;
            const QString numberText = number->asString();
            if (const auto n = toIdentityNumber(numberText)) {
                PersonAnswer person;
                try {
                    person = queryPerson(service, credentials, *n, log);
                    std::optional<AdresKisiBilgi> address;
                    if (person.person) address = queryAddress(service, credentials, *n, log);
                    logQuery(dm, QString::number(*n), person); // a failure stops the run
                    reason = !person.person
                                 ? (person.error.isEmpty() ? kNedenKisi
                                                           : kNedenKisi + QStringLiteral(": ") + person.error)
                                 : kNedenAdres;
                    if (person.person || !person.error.isEmpty()) {
                        data::RegisterRecord record = data::RegisterRecord::fromQuery(q);
                        if (person.person)
                            writeAnswers(record, QString::number(*n), person, address, province);
                        else // only the service's text; the rest of the record stays
                            record.setText(kPersonFields.back().recordField, person.error);
                        const data::WriteResult w = saveRecord(dm, record, AfterSave::KeepValues);
                        if (q.isEditing()) q.cancel();
                        if (w.outcome == data::WriteOutcome::Unknown) {
                            outcome = Unknown;
                            reason = kNedenBilinmiyor.arg(w.message);
                        } else if (w.outcome == data::WriteOutcome::Failed) {
                            outcome = Unsaved;
                            reason = kNedenKaydedilemedi.arg(w.message);
                        } else if (person.person && address) {
                            outcome = Filled;
                        }
                    }
                } catch (const Cancelled&) {
                    result.cancelled = true;
                    logQuery(dm, QString::number(*n), person); // the call was under way
                    break;
                }
            } else {
                reason = kNedenNumara;
            }
            ++result.records;
            const bool filled = outcome == Filled;
            if (filled)
                ++result.filled;
            else
                ++(outcome == Unknown ? result.unknown : outcome == Unsaved ? result.unsaved : result.failed);
            // Named as the register now shows the record.
            const QString who = data::fullName(ad->asString(), soyad->asString()).trimmed();
            if (!filled)
                result.problems << kOzetSatiri.arg(result.records)
                                       .arg(numberText,
                                            who.isEmpty() ? QString() : QStringLiteral(", ") + who, reason);
            reporter.progressStep(result.records);
            unansweredInARow = !filled && log.unanswered ? unansweredInARow + 1 : 0;
            if (unansweredInARow >= kUnansweredBeforeQuestion) {
                if (!reporter.ask(kSoruDevam)) {
                    result.stopped = true;
                    break;
                }
                unansweredInARow = 0;
            }
        }
    } catch (const db::DbError& e) {
        result.broken = true;
        if (q.isOpen()) q.cancel();
        reporter.message(e.message());
        // What became of the records before it: filled, not filled, saved or not is not known.
        if (result.records > 0)
            reporter.message(summaryText(kMsgTopluKesildi.arg(result.records + 1)
                                             .arg(result.filled)
                                             .arg(result.failed)
                                             .arg(result.unknown),
                                         result, reporter.summaryLines()));
        reporter.message(kMsgTamamlanamadi);
        if (started) reporter.progressFinished();
        return result;
    }
    if (result.cancelled)
        reporter.message(kMsgTopluIptal.arg(result.filled));
    else
        reporter.message(
            result.failed == 0 && result.unsaved == 0 && result.unknown == 0 && !result.stopped
                ? kMsgBasarili
                : summaryText(
                      result.unknown > 0
                          ? kMsgTopluOzetBilinmeyen.arg(result.filled).arg(result.failed).arg(result.unknown)
                          : kMsgTopluOzet.arg(result.filled).arg(result.failed),
                      result, reporter.summaryLines()));
    reporter.progressFinished();
    return result;
}

} // namespace ktn::kps
