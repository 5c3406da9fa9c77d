#pragma once
// The decision and delivery rules of the page "Yeşil Kart Bilgileri" and the command
// "&Yeni Başvuru Aç". They work on the current row of the register query (and, for the new
// application, on the history query) and tell the window which editors to enable and where to
// put the focus; questions go through the Questions interface, which the window answers with a
// message box and a test with a scripted reply. Apart from the new application they never save.
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

namespace ktn::db {
class DbQuery;
}

namespace ktn::reg {

// The editors the rules enable and disable.
enum class Governed {
    K, // "Karar  No :"        ysKararNo
    T, // "Verilme Durumu :"   ysVerilmeDurumu
    V, // "Veriliş Tarihi :"   ysVerilisTarihi
    C, // the card group: ysYoklamaTarihi, ysKarneSeri, ysKarneNo, ysKacinciDefaVerildigi,
       // ysIlKodu, ysIlceKodu, ysKisiKodu
    N, // "İptal Nedeni :"     ysIptalNedeni
    D, // "İptal Tarihi :"     ysIptalTarihi
    R, // "Red Nedeni :"       ysRedNedeni
};
inline constexpr int kGovernedCount = 7;

enum class Switch : unsigned char { Same, On, Off };

struct Layout {
    int number = 0; // 1..8; 0: nothing changes
    std::array<Switch, kGovernedCount> switches{};
    Switch operator[](Governed g) const { return switches[size_t(g)]; }
};
// L1 .. L8; layout(0) changes nothing.
const Layout& layout(int number);

// Enabled states of the governed editors, by Governed; all on when the window opens.
using EditorStates = std::array<bool, kGovernedCount>;
inline EditorStates allEnabled() {
    return {true, true, true, true, true, true, true};
}
void applyLayout(const Layout& l, EditorStates& states);

enum class FocusTarget {
    None,          // the focus moves on as it would
    KararNo,       // K
    VerilisTarihi, // V
    IptalTarihi,   // D
    DosyaNo,       // the file-number editor
};

struct RuleOutcome {
    Layout layout; // number 0: nothing to apply
    FocusTarget focus = FocusTarget::None;
};

// Yes/No questions; only Yes acts.
class Questions {
public:
    virtual ~Questions() = default;
    virtual bool ask(const QString& text) = 0;
};

inline const QString kQ1 = QStringLiteral(
    "\"VERİLEN\" olduğu halde, Teslim bilgisi boş, otomatik olarak, \"TESLİM ALMAYAN\" yapılsın mı?");
inline const QString kQ2 =
    QStringLiteral("\"RED\" olduğu halde, Teslim bilgisi dolu, otomatik olarak, boşaltılsın mı?");
inline const QString kQ3 = QStringLiteral(
    "\"TESLİM ALAN\" olduğu halde, İl ve İlçe Kodu boş, otomatik olarak, \"Varsayılan Bilgi\" girilsin mi?");
inline const QString kQ4 =
    QStringLiteral("\"TESLİM ALMAYAN\" olduğu halde, İl ve İlçe Kodu dolu, otomatik olarak, boşaltılsın mı?");

// "&Yeni Başvuru Aç" lost its connection after the archive and the new application were sent.
inline const QString kMsgYeniBasvuruBilinmiyor = QStringLiteral(
    "%1\nEski başvurunun geçmişe alınıp yeni başvurunun açılıp açılmadığı bilinmiyor; kayıt ve "
    "başvuru geçmişi sunucudan yeniden okundu. Geçmişte eski başvuru varsa komutu yeniden vermeyin.");

inline const QString kVerilen = QStringLiteral("VERİLEN");
inline const QString kRed = QStringLiteral("RED");
inline const QString kTeslimAlan = QStringLiteral("TESLİM ALAN");
inline const QString kTeslimAlmayan = QStringLiteral("TESLİM ALMAYAN");

// The values the register's pick lists offer.
inline const QStringList kCinsiyetler = {QStringLiteral("Kadın"), QStringLiteral("Erkek")};
inline const QStringList kIptalNedenleri = {
    QStringLiteral("SSK"),     QStringLiteral("BAĞKUR"), QStringLiteral("2022"), QStringLiteral("VEFAT"),
    QStringLiteral("EVLENME"), QStringLiteral("ASKER"),  QStringLiteral("DİĞER")};
inline const QStringList kKanGruplari = {
    QStringLiteral("A RH +"),  QStringLiteral("A RH -"),  QStringLiteral("B RH +"), QStringLiteral("B RH -"),
    QStringLiteral("AB RH +"), QStringLiteral("AB RH -"), QStringLiteral("0 RH +"), QStringLiteral("0 RH -")};
inline const QStringList kOrganBagisiSecenekleri = {QStringLiteral("Evet"), QStringLiteral("Hayır")};

// The application columns a history row keeps, in the order they are copied (derived from the
// table declarations). Dates are the five date columns; the rest are text.
const QStringList& historyApplicationColumns();
bool isApplicationDateColumn(const QString& column);

class StatusRules {
public:
    // registerQuery: ZQuery_Yesil_Kart; historyQuery: ZQuery_Yesil_Kart_Basvurular.
    StatusRules(db::DbQuery& registerQuery, db::DbQuery& historyQuery, Questions& questions);

    // The default green-card codes (TANIM_IL_KODU, TANIM_ILCE_KODU) the delivery rule enters.
    void setDefaultCodes(const QString& ilKodu, const QString& ilceKodu);
    const QString& defaultIlKodu() const { return m_ilKodu; }
    const QString& defaultIlceKodu() const { return m_ilceKodu; }

    // Rule 1, leaving the decision. Does nothing while the register query is closed.
    RuleOutcome kararExit();
    // Rule 2, leaving the delivery status. Does nothing while the register query is closed.
    RuleOutcome verilmeDurumuExit();
    // Rule 3, leaving the cancellation reason. Does nothing while the register query is closed.
    RuleOutcome iptalNedeniExit();
    // Rule 4, leaving the delivery date: an empty review date becomes the application date plus
    // one year (29 February → 28 February). With no application date it stays empty. A closed
    // query throws the data layer's error.
    void verilisTarihiExit();
    // Rule 5, "&Yeni Başvuru Aç". With a file number on the row the application is archived into
    // a new history row first (empty dates stay empty) and the register row is saved; in both
    // cases the row ends in edit mode with today's date and "RED". The history row and the
    // register row are saved in one transaction (data::RegisterWriter). Errors of the data layer
    // pass through; when either save fails neither is stored and the register row keeps its
    // application in edit mode. When the connection broke after they were sent, both grids are
    // read again and a DbError of kind OutcomeUnknown with kMsgYeniBasvuruBilinmiyor is thrown.
    RuleOutcome yeniBasvuruAc(const QDate& today = QDate::currentDate());

private:
    QString text(const char* column) const;
    void setText(const char* column, const QString& value);

    db::DbQuery& m_reg;
    db::DbQuery& m_history;
    Questions& m_questions;
    QString m_ilKodu;
    QString m_ilceKodu;
};

} // namespace ktn::reg
