#pragma once
// The lookups that fill register records from the identity-sharing service: "Tek &Sorgula" on the
// current record and "Toplu So&rgula" over every record the register query holds. The register
// window and the yesilkart tool run the same functions; what a person sees (messages, the
// question, progress) goes through LookupReporter, which the window answers with message boxes and
// its progress bar and the tool with lines of text.
//
// Per record: the person query (TCKimlikNoSorgula), then the address queries in the order centre,
// small municipality, village, each tried only when the one before failed. From the address
// answer the groups are read in the same order until one gives a province. When a province or a
// district is still empty, the directorate's province (TANIM_IL_BILGISI) followed by
// " ilinde kaydı yoktur." fills it. The record is then saved once, which runs the save rules.
//
// A failed person query leaves the person fields as they were, a failed address query the address
// fields; a lookup that did not get both answers never ends with the success message. A person
// answer that carries only the service's error text (Hata, without a name: a number the central
// system does not know) is a failed person query whose text goes to sbHata.
//
// A call in flight ends at once when the person cancels it (http::CallCancellation): what was
// saved stays, the record being looked up is left as it was, and the last message is kMsgIptal
// (a bulk lookup: kMsgTopluIptal, with the number of records filled before).
#include "ServiceSettings.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDataModule1;

namespace ktn::kps {

class ServiceSoap;

inline const QString kMsgKimlikNoYanlis = QStringLiteral("Kimlik numarası yanlış girildi");
inline const QString kMsgKisiAlinamadi = QStringLiteral("Adres Bilgisi alınamadı"); // the person query failed
inline const QString kMsgAdresAlinamadi = QStringLiteral("Merkez Sistemden Adres Bilgisi alınamadı");
inline const QString kMsgBasarili = QStringLiteral("Sorgulama işlemi başarıyla tamamlandı");
inline const QString kMsgTamamlanamadi = QStringLiteral("Sorgulama işlemi tamamlanamadı");
inline const QString kMsgTopluOzet =
    QStringLiteral("Sorgulama işlemi tamamlandı: %1 kayıt dolduruldu, %2 kayıt sorgulanamadı.");
inline const QString kMsgTopluOzetBilinmeyen = QStringLiteral(
    "Sorgulama işlemi tamamlandı: %1 kayıt dolduruldu, %2 kayıt sorgulanamadı, %3 kaydın kaydedilip "
    "kaydedilmediği bilinmiyor (bağlantı kaydın gönderilmesinden sonra koptu; bu kayıtları denetleyin, "
    "yeniden sorgulamak güvenlidir).");
// A bulk lookup that a database error ended before its end: after the error, what it did with the
// records before (followed by a kOzetSatiri for each of them not filled).
inline const QString kMsgTopluKesildi = QStringLiteral(
    "Sorgulama %1. kayıtta kesildi; ondan önce %2 kayıt dolduruldu, %3 kayıt sorgulanamadı, %4 kaydın "
    "kaydedilip kaydedilmediği bilinmiyor.");
// After the counts of a bulk lookup when the database refused the save of answered records.
inline const QString kMsgKaydedilemeyen =
    QStringLiteral("%1 kayıt sorgulandı ama veritabanına kaydedilemedi; nedeni kaydın satırında.");
// One line of the summary per record that was not filled: "12. kayıt (TC 12345678901, AYŞE
// YILMAZ): reason".
inline const QString kOzetSatiri = QStringLiteral("%1. kayıt (TC %2%3): %4");
inline const QString kOzetDahaFazla = QStringLiteral("… ve %1 kayıt daha.");
inline const QString kNedenNumara = QStringLiteral("TC Kimlik No sayı değil");
inline const QString kNedenKisi = QStringLiteral("Kişi bilgisi alınamadı");
inline const QString kNedenAdres = QStringLiteral("Adres bilgisi alınamadı");
inline const QString kNedenKaydedilemedi = QStringLiteral("Kaydedilemedi: %1");
inline const QString kNedenBilinmiyor = QStringLiteral("Kaydedilip kaydedilmediği bilinmiyor: %1");
inline const QString kMsgKayitBilinmiyor = QStringLiteral(
    "%1\nKaydın sunucuda kaydedilip kaydedilmediği bilinmiyor; kayıt sunucudan yeniden okundu, "
    "denetleyin.");
inline const QString kSoruToplu =
    QStringLiteral("Seçili tüm TC Kimlik Numaralarını sorgulamak istiyormusunuz?");
inline const QString kIlindeKaydiYoktur = QStringLiteral(" ilinde kaydı yoktur.");
inline const QString kMsgIptal = QStringLiteral("Sorgulama iptal edildi.");
// A bulk lookup cancelled: how many records it filled before.
inline const QString kMsgTopluIptal =
    QStringLiteral("Sorgulama iptal edildi; iptalden önce %1 kayıt dolduruldu.");
inline const QString kSoruDevam =
    QStringLiteral("Merkez Sistem yanıt vermiyor. Sorgulamaya devam edilsin mi?");
// Records in a row whose calls went unanswered (out of time, refused or dropped connection)
// before the bulk lookup asks kSoruDevam.
inline constexpr int kUnansweredBeforeQuestion = 5;

class LookupReporter {
public:
    virtual ~LookupReporter() = default;
    // An information message ("Tamam" only).
    virtual void message(const QString& text) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool ask(const QString& question) = 0;
    // The bulk lookup's progress: shown with its maximum, advanced after each record (the window
    // repaints then), hidden at the end.
    virtual void progressStarted(int maximum) {}
    virtual void progressStep(int position) {}
    virtual void progressFinished() {}
    // How many lines naming records the bulk lookup's summary holds at most (a window's message
    // box); the rest are counted.
    virtual int summaryLines() const { return 25; }
    // A single lookup's calls are under way (a window shows its progress window) and over.
    virtual void busyStarted() {}
    virtual void busyFinished() {}
};

// The identity number as sent: an optional sign and decimal digits within 64 bits.
std::optional<qint64> toIdentityNumber(const QString& text);

enum class LookupResult {
    WrongNumber, // not 11 characters or not a whole number: nothing asked, record unchanged
    Completed,   // both answers arrived and the record was saved
    Incomplete,  // the person query, every address query or the save failed
    Cancelled,   // the person ended the lookup; the record is as it was
};

// "Tek &Sorgula": fills the current row of DataModule1's register query from the service for the
// number typed in the identity-number editor, and saves it. Messages, in order: for a wrong entry
// only kMsgKimlikNoYanlis; otherwise kMsgKisiAlinamadi when the person query failed,
// kMsgAdresAlinamadi when every address query failed, the database's error text when the save
// failed (the row then stays in edit mode), and last kMsgBasarili or kMsgTamamlanamadi.
LookupResult lookupCurrentRecord(TDataModule1& dm, ServiceSoap& service,
                                 const ServiceCredentials& credentials, const QString& typedNumber,
                                 LookupReporter& reporter);

struct BulkLookupResult {
    bool confirmed = false; // the question was answered Yes
    int records = 0;
    int filled = 0;         // person and address answered and saved
    int failed = 0;         // not answered in full; a record whose person query failed is unchanged
    int unsaved = 0;        // answered, but the database refused its save (its text in problems)
    int unknown = 0;        // the save's connection broke after it was sent: neither filled nor failed
    QStringList problems;   // a kOzetSatiri for each record failed or unknown, in order
    bool cancelled = false; // the person ended it
    bool stopped = false;   // kSoruDevam was answered No
    bool broken = false;    // a database error ended the run before its end (its text was said)
};

// "Toplu So&rgula": refuses a listing whose reading broke off (DbError::incomplete()'s text, no
// question); otherwise asks kSoruToplu, then runs the lookup on every record of the register query
// from its first, in order, without a message per record, and leaves the query on its last
// record. The last message is kMsgBasarili when every record was filled, else kMsgTopluOzet with
// the counts (kMsgTopluOzetBilinmeyen when a save's outcome is unknown), followed by a line for
// each record not filled with its reason (up to reporter.summaryLines()). A failure of the register query
// itself (closed, connection lost) shows the database's error text and kMsgTamamlanamadi. After
// kUnansweredBeforeQuestion records in a row whose calls went unanswered it asks kSoruDevam; No ends it with
// kMsgTopluOzet.
BulkLookupResult lookupAllRecords(TDataModule1& dm, ServiceSoap& service,
                                  const ServiceCredentials& credentials, LookupReporter& reporter);

} // namespace ktn::kps
