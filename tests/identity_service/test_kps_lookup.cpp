// The single and bulk lookups against the service simulator and a real database: which fields
// are written from which answer, the address fallback, the province text, the messages in their
// order, failures that keep the record, and the save rules running on the one save.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/SqlText.h"
#include "http/HttpClient.h"
#include "identity_service/Lookup.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "soap/HttpTransport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <functional>

using namespace ktn;
using kps::sim::KpsSimulator;
using Fields = QMap<QString, QString>;

namespace {

// These numbers are in the simulator's built-in set after loadBuiltIn. The trailing comments name
// the people the lookups are expected to return.
const QString kCentre = QStringLiteral("12345678028");    // AYŞEGÜL KARAAĞAÇ, ANKARA ÇANKAYA
const QString kBelde = QStringLiteral("23456789060");     // İSMAİL KARAAĞAÇ
const QString kKoy = QStringLiteral("34567812028");       // ŞÜKRÜ IŞIK
const QString kDeceased = QStringLiteral("45678901044");  // HÜSEYİN ILGAZ
const QString kNoAddress = QStringLiteral("56789034002"); // FATMA GÜLŞEN ERDOĞAN
const QString kLongStreet = QStringLiteral("89012345002");
// The text written where the province or district is missing, built from the TANIM_IL_BILGISI
// value that init() sets to KASTAMONU.
const QString kProvinceText = QStringLiteral("KASTAMONU ilinde kaydı yoktur.");

// The eight address columns in the order Il, Ilce, Mahalle, Csbm, DisKapiNo, IcKapiNo, Bucak, Koy.
// Every expected address list in these tests follows this order.
const QStringList kAddressColumns{
    "sbadrKoyAdresi_Il",        "sbadrKoyAdresi_Ilce",     "sbadrKoyAdresi_Mahalle", "sbadrKoyAdresi_Csbm",
    "sbadrKoyAdresi_DisKapiNo", "sbadrKoyAdresi_IcKapiNo", "sbadrKoyAdresi_Bucak",   "sbadrKoyAdresi_Koy"};

// Keeps every reporter callback so each test can compare messages, questions and progress
// afterwards.
struct Recorder : kps::LookupReporter {
    QStringList messages;
    QStringList questions;
    // The answer given to every question; false makes the bulk lookup decline at its first
    // question.
    bool yes = true;
    // Stays -1 until progressStarted is called, so a run that never starts progress can be told
    // from one started with 0.
    int maximum = -1;
    QList<int> steps;
    bool finished = false;
    void message(const QString& text) override { messages << text; }
    bool ask(const QString& question) override {
        questions << question;
        return yes;
    }
    void progressStarted(int max) override { maximum = max; }
    void progressStep(int position) override { steps << position; }
    void progressFinished() override { finished = true; }
};

using Setup = std::function<void(KpsSimulator&)>;

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Fields)

class TestKpsLookup : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    KpsSimulator m_sim;
    std::shared_ptr<kps::ServiceSoap> m_proxy;
    kps::ServiceCredentials m_credentials;

    // The register query that every lookup works on; the tests open it, move within it and read
    // from it.
    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // Reads the query's current row in memory, whereas stored() asks the database.
    QString field(const QString& name) { return q().fieldByName(name)->asString(); }

    // Inserts directly through the connection, bypassing the query and its save rules.
    // sbTCKimlikNo is always set, and every value goes through db::quoted.
    void insertRow(const QString& number, const Fields& values = {}) {
        QStringList cols{QStringLiteral("sbTCKimlikNo")}, vals{db::quoted(number)};
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            vals << db::quoted(it.value());
        }
        m_dm->ZConnection1.execute(QStringLiteral("INSERT INTO yesil_kart (%1) VALUES (%2)")
                                       .arg(cols.join(QLatin1Char(',')), vals.join(QLatin1Char(','))));
    }
    // Reopens the query with the given condition. ORDER BY id keeps the rows in insert order,
    // which record positions such as "3. kayıt" depend on.
    void openRows(const QString& where = QStringLiteral("1=1")) {
        q().close();
        q().setSql(QStringLiteral("SELECT * FROM yesil_kart WHERE %1 ORDER BY id").arg(where));
        q().open();
    }
    // What the server holds for the first row with that number.
    QString stored(const QString& number, const QString& column) {
        // Several tests insert the same number more than once; ORDER BY id with LIMIT 1 reads the
        // first such row.
        return m_dm->ZConnection1.scalar(
            QStringLiteral("SELECT %1 FROM yesil_kart WHERE sbTCKimlikNo = %2 ORDER BY id LIMIT 1")
                .arg(column, db::quoted(number)));
    }
    QStringList storedAddress(const QString& number) {
        QStringList out;
        for (const auto& c : kAddressColumns)
            out << stored(number, c);
        return out;
    }
    // Gives one "operation number" string per simulator call, in the order the calls arrived.
    QStringList calls() {
        QStringList out;
        for (const auto& c : m_sim.calls())
            out << c.operation + QLatin1Char(' ') + c.number;
        return out;
    }
    // Runs the single lookup on whichever row of the query is current, with the given number as
    // typed.
    kps::LookupResult single(const QString& number, Recorder& r) {
        return kps::lookupCurrentRecord(*m_dm, *m_proxy, m_credentials, number, r);
    }

private Q_SLOTS:
    void initTestCase() {
        // One database, data module, simulator and proxy serve all test functions; init() resets
        // what the tests change.
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        m_sim.people().loadBuiltIn();
        QVERIFY(m_sim.listen());
        m_proxy = kps::CreateServiceProxy(false, m_sim.endpoint());
        // Takes the credentials from the simulator so that its check accepts the calls.
        m_credentials = {m_sim.userId(), m_sim.password()};
    }
    void cleanupTestCase() {
        // The data module, whose connection uses the test database's parameters, is released
        // first.
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        // Closes the query before the rows are deleted, so no open edit or result set from the
        // previous function is left over.
        q().close();
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM yesil_kart"));
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM sys_var WHERE sys_name = 'TANIM_IL_BILGISI'"));
        // Puts the province setting back each time; provinceTextWithoutSetting deletes it within
        // its own function.
        m_dm->ZConnection1.execute(QStringLiteral(
            "INSERT INTO sys_var (sys_name, sys_value) VALUES ('TANIM_IL_BILGISI', 'KASTAMONU')"));
        m_sim.clearBehaviours();
        m_sim.clearCalls();
        // Several functions lower the time limit on the shared proxy, so it is restored here.
        m_proxy->transport().setTimeout(soap::HttpTransport::kDefaultTimeoutMs);
    }

    void wrongEntry_data() {
        QTest::addColumn<QString>("typed");
        // Every row is something other than eleven digits: too short, too long, with a letter,
        // with a blank, or empty.
        QTest::newRow("10 characters") << "1234567802";
        QTest::newRow("12 characters") << "123456780281";
        QTest::newRow("11 characters, not a number") << "1234567802a";
        QTest::newRow("11 characters with a blank") << "12345 78028";
        QTest::newRow("empty") << "";
    }
    void wrongEntry() {
        QFETCH(QString, typed);
        insertRow(kCentre, {{"sbAd", "ESKİ"}});
        openRows();
        Recorder r;
        // The number is rejected before any call: the simulator sees nothing, the query stays in
        // Browse, there is one message, and the stored row keeps its old sbAd.
        QCOMPARE(single(typed, r), kps::LookupResult::WrongNumber);
        QCOMPARE(r.messages, QStringList{kps::kMsgKimlikNoYanlis});
        QVERIFY(m_sim.calls().isEmpty());
        QCOMPARE(q().state(), db::DbQuery::State::Browse);
        QCOMPARE(stored(kCentre, "sbAd"), QStringLiteral("ESKİ"));
    }

    void fillsTheRecord() {
        // The old values include the village, Bucak and Mahalle code, to show which of them the
        // lookup overwrites and which it leaves.
        insertRow(kCentre, {{"sbAd", "ESKİ AD"},
                            {"sbCuzdanNo", "999"},
                            {"sbIlKod", "1"},
                            {"sbadrKoyAdresi_Koy", "ESKİ KÖY"},
                            {"sbadrKoyAdresi_Bucak", "ESKİ BUCAK"},
                            {"sbadrKoyAdresi_MahalleKodu", "77"}});
        openRows();
        Recorder r;
        QCOMPARE(single(kCentre, r), kps::LookupResult::Completed);
        QCOMPARE(r.messages, QStringList{kps::kMsgBasarili});
        // The centre answer has an address, so neither the Belde query nor the Koy query is made.
        QCOMPARE(calls(), (QStringList{"TCKimlikNoSorgula " + kCentre,
                                       "IlIlceMerkeziAdresKisiBilgiSorgula " + kCentre}));
        QCOMPARE(q().state(), db::DbQuery::State::Browse);
        // Each field is checked both in the edited row in memory and in the database. The last
        // four entries are fields the lookup does not write.
        const Fields person{{"sbAd", "AYŞEGÜL"},
                            {"sbSoyad", "KARAAĞAÇ"},
                            {"sbAnaAd", "ŞERİFE"},
                            {"sbBabaAd", "İSMAİL"},
                            {"sbDogumTarih", "15.04.1975"},
                            {"sbCinsiyet", "Kadın"},
                            {"sbIlAd", "ANKARA"},
                            {"sbIlceAd", "ÇANKAYA"},
                            {"sbCiltKod", "12"},
                            {"sbAileSiraNo", "45"},
                            {"sbBireySiraNo", "3"},
                            {"sbDogumYer", "ÇANKAYA"},
                            {"sbMedeniHal", "EVLİ"},
                            {"sbDurum", "SAĞ"},
                            {"sbOlumTarih", ""},
                            {"sbverilmeNeden", "DEĞİŞTİRME"},
                            {"sbVerilmeTarih", "14.06.2011"},
                            {"sbDin", "İSLAM"},
                            {"sbCuzdanSeri", "A12"},
                            {"sbHata", ""},
                            // not copied: left as they were
                            {"sbCuzdanNo", "999"},
                            {"sbIlKod", "1"},
                            {"sbCiltAd", ""},
                            {"sbadrKoyAdresi_MahalleKodu", "77"}};
        for (auto it = person.begin(); it != person.end(); ++it) {
            QCOMPARE(field(it.key()), it.value());
            QCOMPARE(stored(kCentre, it.key()), it.value());
        }
        // The centre group; the village and sub-district of the old address are gone.
        QCOMPARE(storedAddress(kCentre),
                 (QStringList{"ANKARA", "ÇANKAYA", "KÜÇÜKESAT MAH.", "IŞIKLAR CAD.", "17", "4", "", ""}));
        // The save rules ran on the one save, with the looked-up address.
        QCOMPARE(stored(kCentre, "adi_soyadi"), QStringLiteral("AYŞEGÜL KARAAĞAÇ"));
        // The residence joins Mahalle, Csbm, DisKapiNo, " / ", IcKapiNo and Il: KÜÇÜKESAT MAH.,
        // IŞIKLAR CAD., 17, 4 and ANKARA give this text.
        QCOMPARE(stored(kCentre, "ysIkametAdresi"),
                 QStringLiteral("KÜÇÜKESAT MAH. IŞIKLAR CAD. 17 / 4 ANKARA"));
    }

    // A new row typed in and looked up before it was ever saved.
    void fillsANewRow() {
        openRows();
        q().append();
        // The row is appended and given its number but never posted, so the lookup's save must
        // insert it.
        q().fieldByName("sbTCKimlikNo")->setAsString(kDeceased);
        Recorder r;
        QCOMPARE(single(kDeceased, r), kps::LookupResult::Completed);
        QCOMPARE(stored(kDeceased, "sbDurum"), QStringLiteral("ÖLÜ"));
        // For a deceased person the status and the date of death come from the person answer.
        QCOMPARE(stored(kDeceased, "sbOlumTarih"), QStringLiteral("12.03.2019"));
        QCOMPARE(stored(kDeceased, "ysIkametAdresi"),
                 QStringLiteral("KIŞLA MAH. GAZİ CAD. 21 / 1 KASTAMONU"));
    }

    // Centre fails → small municipality → village; an empty answer does not fall through.
    void addressFallback_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("addressCalls");
        QTest::addColumn<QStringList>("address");
        QTest::addColumn<QString>("residence");
        // The centre query finds nothing, so the Belde query gives the address, including Bucak
        // MERKEZ, and the Koy column stays empty.
        QTest::newRow("small municipality")
            << kBelde << QStringList{"IlIlceMerkezi", "Belde"}
            << QStringList{"ANKARA", "POLATLI", "CUMHURİYET MAH.", "ŞEHİT ÖMER SOK.", "8", "2", "MERKEZ", ""}
            << "CUMHURİYET MAH. ŞEHİT ÖMER SOK. 8 / 2 ANKARA";
        // The village address has an empty IcKapiNo, so the residence ends "3 / KIRŞEHİR" with
        // nothing between the slash and the province, and the village name comes first.
        QTest::newRow("village") << kKoy << QStringList{"IlIlceMerkezi", "Belde", "Koy"}
                                 << QStringList{"KIRŞEHİR", "KAMAN", "ÜST MAH.", "DEĞİRMEN SOK.",
                                                "3",        "",      "ÇAĞIRKAN", "ÖMERHACILI KÖYÜ"}
                                 << "ÖMERHACILI KÖYÜ ÜST MAH. DEĞİRMEN SOK. 3 / KIRŞEHİR";
        // The centre query answers with no address, and that empty answer is final: no Belde or
        // Koy call follows, and Il and Ilce get the province text.
        QTest::newRow("no address: the empty answer is the answer")
            << kNoAddress << QStringList{"IlIlceMerkezi"}
            << QStringList{kProvinceText, kProvinceText, "", "", "", "", "", ""} << kProvinceText;
    }
    void addressFallback() {
        QFETCH(QString, number);
        QFETCH(QStringList, addressCalls);
        QFETCH(QStringList, address);
        QFETCH(QString, residence);
        insertRow(number);
        openRows();
        Recorder r;
        QCOMPARE(single(number, r), kps::LookupResult::Completed);
        QCOMPARE(r.messages, QStringList{kps::kMsgBasarili});
        // The person query comes first, then each address query, named by its prefix plus
        // "AdresKisiBilgiSorgula".
        QStringList expected{"TCKimlikNoSorgula " + number};
        for (const auto& a : addressCalls)
            expected << a + "AdresKisiBilgiSorgula " + number;
        QCOMPARE(calls(), expected);
        QCOMPARE(storedAddress(number), address);
        QCOMPARE(stored(number, "ysIkametAdresi"), residence);
    }

    // The groups read from one answer, whichever query gave it.
    void groupsOfOneAnswer_data() {
        QTest::addColumn<Fields>("answer");
        QTest::addColumn<QStringList>("address");
        const Fields belde{{"BeldeAdresi_Il", "B-İL"},
                           {"BeldeAdresi_Ilce", "B-İLÇE"},
                           {"BeldeAdresi_Mahalle", "B-MAH"},
                           {"BeldeAdresi_Bucak", "B-BUCAK"},
                           {"BeldeAdresi_Koy", "B-KÖY"}};
        const Fields koy{{"KoyAdresi_Il", "K-İL"},
                         {"KoyAdresi_Ilce", "K-İLÇE"},
                         {"KoyAdresi_Koy", "K-KÖY"},
                         {"KoyAdresi_DisKapiNo", "9"}};
        Fields all = belde;
        all.insert(koy);
        all.insert({{"IlIlceMerkeziAdresi_Il", "M-İL"},
                    {"IlIlceMerkeziAdresi_Ilce", "M-İLÇE"},
                    {"IlIlceMerkeziAdresi_Csbm", "M-CAD"}});
        // With the centre group filled, only its Il, Ilce and Csbm reach the columns; the Belde
        // and Koy values in the same answer are ignored.
        QTest::newRow("centre filled: the others are not read")
            << all << QStringList{"M-İL", "M-İLÇE", "", "M-CAD", "", "", "", ""};
        Fields noCentre = belde;
        noCentre.insert(koy);
        // Without a centre group, the Belde group is taken over the Koy group. Belde gives no Csbm
        // or door numbers, so those stay empty.
        QTest::newRow("centre empty: the small municipality's group, not the village's")
            << noCentre << QStringList{"B-İL", "B-İLÇE", "B-MAH", "", "", "", "B-BUCAK", "B-KÖY"};
        QTest::newRow("only the village's group")
            << koy << QStringList{"K-İL", "K-İLÇE", "", "", "9", "", "", "K-KÖY"};
        // Only the district is missing, so only Ilce gets the province text.
        QTest::newRow("province without district: the province text fills the district")
            << Fields{{"IlIlceMerkeziAdresi_Il", "M-İL"}}
            << QStringList{"M-İL", kProvinceText, "", "", "", "", "", ""};
        // Fields outside the three groups do not count as an address.
        QTest::newRow("all groups empty")
            << Fields{{"hata", "adres yok"}, {"AdresNo", "5"}}
            << QStringList{kProvinceText, kProvinceText, "", "", "", "", "", ""};
    }
    void groupsOfOneAnswer() {
        QFETCH(Fields, answer);
        QFETCH(QStringList, address);
        // Takes a copy of the built-in person and keeps another copy to restore it later.
        kps::sim::SimPerson p = *m_sim.people().find(kCentre);
        kps::AdresKisiBilgi a;
        for (auto it = answer.begin(); it != answer.end(); ++it)
            a.setValue(a.indexOf(it.key()), it.value());
        p.address = a;
        p.group = kps::AddressGroup::IlIlceMerkeziAdresi;
        const auto original = *m_sim.people().find(kCentre);
        m_sim.people().add(p);
        insertRow(kCentre);
        openRows();
        Recorder r;
        const auto result = single(kCentre, r);
        // The original person is put back before any check, so a failing QCOMPARE cannot leave the
        // shared simulator changed for later functions.
        m_sim.people().add(original);
        QCOMPARE(result, kps::LookupResult::Completed);
        QCOMPARE(storedAddress(kCentre), address);
    }

    void provinceTextWithoutSetting() {
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM sys_var WHERE sys_name = 'TANIM_IL_BILGISI'"));
        insertRow(kNoAddress);
        openRows();
        Recorder r;
        single(kNoAddress, r);
        // With the setting deleted, the same template has an empty province name, so the text
        // starts with a space.
        QCOMPARE(stored(kNoAddress, "sbadrKoyAdresi_Il"), QStringLiteral(" ilinde kaydı yoktur."));
        QCOMPARE(stored(kNoAddress, "sbadrKoyAdresi_Ilce"), QStringLiteral(" ilinde kaydı yoktur."));
    }

    void longValuesAreCut() {
        kps::sim::SimPerson p = *m_sim.people().find(kLongStreet);
        // The new name has 45 characters, more than the 40 the column holds.
        p.person.setAd(QStringLiteral("ŞEHZADE ABDÜLMECİT İBRAHİM HALİL MUSTAFA KEMAL")); // 45
        m_sim.people().add(p);
        insertRow(kLongStreet);
        openRows();
        Recorder r;
        QCOMPARE(single(kLongStreet, r), kps::LookupResult::Completed);
        QCOMPARE(stored(kLongStreet, "sbAd"), p.person.Ad().left(40));
        // The save rule builds this from the already cut name plus " AYDIN": 40 + 6 = 46
        // characters, cut again to 40, which leaves just the name.
        QCOMPARE(stored(kLongStreet, "adi_soyadi"), (p.person.Ad().left(40) + " AYDIN").left(40));
        const QString street = p.address->IlIlceMerkeziAdresi_Csbm();
        // The built-in street is longer than 40 characters, so this also checks the cut on an
        // address column.
        QVERIFY(street.size() > 40);
        QCOMPARE(stored(kLongStreet, "sbadrKoyAdresi_Csbm"), street.left(40));
    }

    // What is kept when a query fails, and the messages, in order.
    void failuresKeepTheRecord_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("sbAd");
        QTest::addColumn<QStringList>("address");
        // looked is the centre address from the simulator. kept is what remains when no address
        // arrives: the typed Ilce and Mahalle stay, and the empty Il gets the province text.
        const QStringList looked{"ANKARA", "ÇANKAYA", "KÜÇÜKESAT MAH.", "IŞIKLAR CAD.", "17", "4", "", ""};
        const QStringList kept{kProvinceText, "ESKİ İLÇE", "ESKİ MAH.", "", "", "", "", ""};
        // The person query fails but the address queries succeed, so the looked-up address is
        // still written and saved while sbAd keeps its old value.
        QTest::newRow("person query fails") << Setup([](KpsSimulator& s) {
            s.setBehaviour(kCentre, KpsSimulator::Mode::Fail, "TCKimlikNoSorgula");
        }) << QStringList{kps::kMsgKisiAlinamadi, kps::kMsgTamamlanamadi}
                                            << "ESKİ AD" << looked;
        QTest::newRow("person answer unreadable") << Setup([](KpsSimulator& s) {
            s.setBehaviour(kCentre, KpsSimulator::Mode::Garbage, "TCKimlikNoSorgula");
        }) << QStringList{kps::kMsgKisiAlinamadi, kps::kMsgTamamlanamadi}
                                                  << "ESKİ AD" << looked;
        // All three address queries fail, so the person fields are written and the typed address
        // stays.
        QTest::newRow("every address query fails") << Setup([](KpsSimulator& s) {
            for (const char* op : {"IlIlceMerkeziAdresKisiBilgiSorgula", "BeldeAdresKisiBilgiSorgula",
                                   "KoyAdresKisiBilgiSorgula"})
                s.setBehaviour(kCentre, KpsSimulator::Mode::Fail, QLatin1String(op));
        }) << QStringList{kps::kMsgAdresAlinamadi, kps::kMsgTamamlanamadi}
                                                   << "AYŞEGÜL" << kept;
        // "*" affects every number. With the 300 ms limit both the person query and the address
        // queries time out, which gives two failure messages before the final one.
        QTest::newRow("service stalls: each call ends at its time limit")
            << Setup([](KpsSimulator& s) { s.setBehaviour("*", KpsSimulator::Mode::Stall); })
            << QStringList{kps::kMsgKisiAlinamadi, kps::kMsgAdresAlinamadi, kps::kMsgTamamlanamadi}
            << "ESKİ AD" << kept;
    }
    void failuresKeepTheRecord() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, messages);
        QFETCH(QString, sbAd);
        QFETCH(QStringList, address);
        setup(m_sim);
        // Set after setup, so every call of this row is limited to 300 ms.
        m_proxy->transport().setTimeout(300);
        insertRow(kCentre, {{"sbAd", "ESKİ AD"},
                            {"sbadrKoyAdresi_Mahalle", "ESKİ MAH."},
                            {"sbadrKoyAdresi_Ilce", "ESKİ İLÇE"}});
        openRows();
        Recorder r;
        QElapsedTimer t;
        t.start();
        QCOMPARE(single(kCentre, r), kps::LookupResult::Incomplete);
        // Far below one default time limit of 30 s.
        QVERIFY(t.elapsed() < 10'000);
        QCOMPARE(r.messages, messages);
        QCOMPARE(stored(kCentre, "sbAd"), sbAd);
        QCOMPARE(storedAddress(kCentre), address);
        // Even when incomplete, the row is kept with its number unchanged.
        QCOMPARE(stored(kCentre, "sbTCKimlikNo"), kCentre);
    }

    // A number the central system does not know: the answer carries only its error text. The
    // person fields stay as typed, sbHata gets the text, and it counts as a failure.
    void notFoundKeepsThePerson() {
        // A number outside the simulator's set.
        const QString unknown = QStringLiteral("10000000078");
        const Fields typed{{"sbAd", "YAZILAN"}, {"sbSoyad", "SOYAD"}, {"sbAnaAd", "ANA"}};
        insertRow(unknown, typed);
        openRows();
        Recorder r;
        QCOMPARE(single(unknown, r), kps::LookupResult::Incomplete);
        QCOMPARE(r.messages.first(), kps::kMsgKisiAlinamadi);
        QCOMPARE(r.messages.last(), kps::kMsgTamamlanamadi);
        for (auto it = typed.begin(); it != typed.end(); ++it)
            QCOMPARE(stored(unknown, it.key()), it.value());
        QCOMPARE(stored(unknown, "sbHata"), QStringLiteral("Kişi bulunamadı."));

        // sbHata is cleared so that the later check shows the bulk run wrote the text again.
        m_dm->ZConnection1.execute(QStringLiteral("UPDATE yesil_kart SET sbHata = ''"));
        insertRow(kCentre);
        openRows();
        Recorder bulk;
        // Two rows in id order: the unknown number first, then kCentre.
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, bulk);
        QCOMPARE(result.filled, 1);
        QCOMPARE(result.failed, 1);
        // The summary shows 1 filled and 1 failed. Its one line names record 1 with the typed name
        // ", YAZILAN SOYAD" and the person reason followed by the service's text.
        QCOMPARE(bulk.messages,
                 QStringList{kps::kMsgTopluOzet.arg(1).arg(1) + "\n" +
                             kps::kOzetSatiri.arg(1).arg(unknown, ", YAZILAN SOYAD",
                                                         kps::kNedenKisi + ": Kişi bulunamadı.")});
        for (auto it = typed.begin(); it != typed.end(); ++it)
            QCOMPARE(stored(unknown, it.key()), it.value());
        QCOMPARE(stored(unknown, "sbHata"), QStringLiteral("Kişi bulunamadı."));
    }

    // A residence address the save rule composed is composed again from new parts; one a person
    // typed stays.
    void composedAddressFollowsTheParts_data() {
        // The special value "FAILED LOOKUP" makes the row start from a failed lookup instead of a
        // stored value.
        QTest::addColumn<QString>("before"); // ysIkametAdresi as stored; "FAILED LOOKUP": made by one
        QTest::addColumn<QString>("after");
        const QString looked = QStringLiteral("KÜÇÜKESAT MAH. IŞIKLAR CAD. 17 / 4 ANKARA");
        QTest::newRow("after a lookup that found no address") << "FAILED LOOKUP" << looked;
        QTest::newRow("imported with only a number") << "" << looked;
        QTest::newRow("composed by an earlier version") << "   /  " << looked;
        QTest::newRow("empty") << "" << looked;
        QTest::newRow("typed by a person") << "ELLE YAZILMIŞ ADRES 5"
                                           << "ELLE YAZILMIŞ ADRES 5";
    }
    void composedAddressFollowsTheParts() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // A lookup with every address query failing saves the province text as the residence; a
        // successful lookup must then replace it with the composed address.
        if (before == QLatin1String("FAILED LOOKUP")) {
            insertRow(kCentre);
            openRows();
            for (const char* op : {"IlIlceMerkeziAdresKisiBilgiSorgula", "BeldeAdresKisiBilgiSorgula",
                                   "KoyAdresKisiBilgiSorgula"})
                m_sim.setBehaviour(kCentre, KpsSimulator::Mode::Fail, QLatin1String(op));
            Recorder failed;
            QCOMPARE(single(kCentre, failed), kps::LookupResult::Incomplete);
            QCOMPARE(stored(kCentre, "ysIkametAdresi"), kProvinceText);
            m_sim.clearBehaviours();
        } else {
            insertRow(kCentre, {{"ysIkametAdresi", before}});
            openRows();
        }
        Recorder r;
        QCOMPARE(single(kCentre, r), kps::LookupResult::Completed);
        QCOMPARE(stored(kCentre, "ysIkametAdresi"), after);
    }

    // "İptal" ends the call in flight at once: the record is as it was, the message says so, and
    // in a bulk run what was saved stays.
    void cancelEndsTheCallInFlight() {
        // Three rows in id order; the second number is set to stall.
        insertRow(kCentre, {{"sbAd", "ESKİ"}});
        insertRow(kBelde, {{"sbAd", "ESKİ"}});
        insertRow(kKoy, {{"sbAd", "ESKİ"}});
        m_sim.setBehaviour(kBelde, KpsSimulator::Mode::Stall);
        http::CallCancellation cancellation;
        // The scope lasts to the end of the function, so the single lookup at the end runs under
        // the same, already cancelled, cancellation.
        http::CallCancellation::Scope scope(cancellation);
        // The person cancels as soon as the stalled call has reached the service.
        m_sim.setCallObserver([&](const KpsSimulator::Call& call) {
            if (call.number == kBelde) cancellation.cancel();
        });
        // The observer captures locals by reference. Declared after them, the guard is destroyed
        // first and removes the observer before they go.
        auto noObserver = qScopeGuard([&] { m_sim.setCallObserver({}); });
        // With a 60 s limit, finishing in under 30 s shows that the cancel ended the call, not the
        // time limit.
        m_proxy->transport().setTimeout(60'000);
        openRows();
        QElapsedTimer t;
        t.start();
        Recorder r;
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, r);
        QVERIFY(t.elapsed() < 30'000); // not the time limit
        QVERIFY(result.cancelled);
        // Only the first row was filled; the third row was never asked for.
        QCOMPARE(result.filled, 1);
        QCOMPARE(r.messages,
                 QStringList{QStringLiteral("Sorgulama iptal edildi; iptalden önce 1 kayıt dolduruldu.")});
        QCOMPARE(stored(kCentre, "sbAd"), QStringLiteral("AYŞEGÜL"));
        QCOMPARE(stored(kBelde, "sbAd"), QStringLiteral("ESKİ"));
        QCOMPARE(stored(kKoy, "sbAd"), QStringLiteral("ESKİ"));
        QCOMPARE(q().state(), db::DbQuery::State::Browse);
        // Once cancelled, a single lookup under the same scope asks nothing and changes nothing.
        Recorder single_;
        // The single lookup runs on the kKoy row, which the cancelled bulk run left unchanged.
        QVERIFY(q().locate("sbTCKimlikNo", kKoy));
        // The cancellation is still in effect, so the lookup returns at once without any call.
        QCOMPARE(single(kKoy, single_), kps::LookupResult::Cancelled);
        QCOMPARE(single_.messages, QStringList{kps::kMsgIptal});
        QCOMPARE(stored(kKoy, "sbAd"), QStringLiteral("ESKİ"));
    }

    // Five records in a row without an answer in time: the bulk run asks whether to go on; No
    // stops it with the counts.
    void askAfterFiveUnansweredRecords() {
        // Seven rows with the same number, so every record fails the same way.
        for (int i = 0; i < 7; ++i)
            insertRow(kCentre);
        m_sim.setBehaviour(QStringLiteral("*"), KpsSimulator::Mode::Stall);
        m_proxy->transport().setTimeout(200);
        openRows();
        // Yes to the first question (the bulk lookup's own), No to the second.
        struct Answering : Recorder {
            bool ask(const QString& question) override {
                questions << question;
                // Answers yes to every question except kSoruDevam.
                return question != kps::kSoruDevam;
            }
        } a;
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, a);
        QVERIFY(result.stopped);
        QCOMPARE(a.questions, (QStringList{kps::kSoruToplu, kps::kSoruDevam}));
        // The run stops right after the question, so only the records before it are counted.
        QCOMPARE(result.records, kps::kUnansweredBeforeQuestion);
        QCOMPARE(a.messages.size(), 1);
        QStringList lines = a.messages[0].split(u'\n');
        // The summary shows 0 filled and 5 failed, then one line per record with an empty name
        // part and the person reason.
        QCOMPARE(lines.takeFirst(), kps::kMsgTopluOzet.arg(0).arg(5));
        QCOMPARE(lines.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(lines[i], kps::kOzetSatiri.arg(i + 1).arg(kCentre, QString(), kps::kNedenKisi));
    }

    // The service misbehaving for some numbers of a bulk run, or for all: with a faulty number
    // now and then the run goes to its end, counts each of those records as failed and leaves it
    // as it was; when nothing answers (a stall, a dropped or a refused connection), it asks after
    // five records in a row whether to go on (answered No here) and stops. Every call ends within
    // its time limit.
    void bulkServiceFaults_data() {
        QTest::addColumn<int>("mode"); // a KpsSimulator::Mode; -1: the service refuses connections
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("everyNumber");
        QTest::addColumn<int>("filled");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("stopped");
        using M = KpsSimulator::Mode;
        const struct {
            const char* name;
            int mode;
            int delayMs;
        } faults[] = {{"slow, within the time limit", int(M::Slow), 50},
                      {"slow, beyond the time limit", int(M::Slow), 1500},
                      {"stall", int(M::Stall), 0},
                      {"connection closed", int(M::Close), 0},
                      {"garbage", int(M::Garbage), 0},
                      {"10 MB answer", int(M::Huge), 0},
                      {"SOAP fault", int(M::Fail), 0}};
        for (const auto& f : faults) {
            // Only Slow with a delay under the 300 ms limit answers in time, so all 7 rows are
            // filled. Every other fault fails kBelde's three rows (2nd, 4th, 6th): 4 filled and 3
            // failed. Good records sit between the failed ones, so five failures in a row never
            // happen.
            const bool inTime = f.mode == int(M::Slow) && f.delayMs < 300;
            QTest::addRow("%s for some numbers", f.name)
                << f.mode << f.delayMs << false << (inTime ? 7 : 4) << (inTime ? 0 : 3) << false;
        }
        // Nothing answers: five unanswered records, then the question.
        QTest::newRow("stall for every number") << int(M::Stall) << 0 << true << 0 << 5 << true;
        QTest::newRow("slow beyond the limit for every number")
            << int(M::Slow) << 1500 << true << 0 << 5 << true;
        QTest::newRow("connection closed for every number") << int(M::Close) << 0 << true << 0 << 5 << true;
        QTest::newRow("connections refused") << -1 << 0 << true << 0 << 5 << true;
        // Answers that arrive but are unusable are not "no answer": the run goes to its end.
        QTest::newRow("SOAP fault for every number") << int(M::Fail) << 0 << true << 0 << 7 << false;
        QTest::newRow("10 MB answer for every number") << int(M::Huge) << 0 << true << 0 << 7 << false;
    }
    void bulkServiceFaults() {
        QFETCH(int, mode);
        QFETCH(int, delayMs);
        QFETCH(bool, everyNumber);
        QFETCH(int, filled);
        QFETCH(int, failed);
        QFETCH(bool, stopped);
        // Seven records; the faulty number (kBelde) is the 2nd, 4th and 6th.
        const QStringList numbers{kCentre, kBelde, kKoy, kBelde, kCentre, kBelde, kKoy};
        for (const QString& n : numbers)
            insertRow(
                n, {{"sbAd", "ESKİ AD"}, {"sbadrKoyAdresi_Il", "ESKİ İL"}, {"ysIkametAdresi", "ESKİ ADRES"}});
        // The shared proxy is used unless the row asks for refused connections; then a proxy to a
        // closed port takes its place.
        std::shared_ptr<kps::ServiceSoap> service = m_proxy;
        if (mode < 0) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const quint16 port = closed.serverPort();
            closed.close();
            service = kps::CreateServiceProxy(
                false, QStringLiteral("http://127.0.0.1:%1/sbkpsws/service.asmx").arg(port));
        } else {
            // Applies the fault to every number or only to kBelde; delayMs is the delay of the
            // Slow rows.
            m_sim.setBehaviour(everyNumber ? QStringLiteral("*") : kBelde, KpsSimulator::Mode(mode), {},
                               delayMs);
        }
        // Set on whichever service the row uses; for the shared proxy, init() restores the default
        // later.
        service->transport().setTimeout(300);
        openRows();
        struct Answering : Recorder {
            bool ask(const QString& question) override {
                questions << question;
                return question != kps::kSoruDevam;
            }
        } r;
        QElapsedTimer t;
        t.start();
        const auto result = kps::lookupAllRecords(*m_dm, *service, m_credentials, r);
        // Each record's calls end at their limit: a few calls of 300 ms each at most.
        QVERIFY2(t.elapsed() < 20'000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(result.stopped, stopped);
        QCOMPARE(r.questions.contains(kps::kSoruDevam), stopped);
        QCOMPARE(result.filled, filled);
        QCOMPARE(result.failed, failed);
        QCOMPARE(result.unknown, 0);
        // Every record is counted either as filled or as failed, none as unknown, and each failed
        // one has a problem line.
        QCOMPARE(result.records, filled + failed);
        QCOMPARE(result.problems.size(), failed);
        // A record not filled is as it was; no row was added or lost.
        auto& conn = m_dm->ZConnection1;
        QCOMPARE(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")).toInt(), 7);
        // Rows that still hold all three old values number 7 - filled: each failed record is
        // untouched, and each filled one changed.
        QCOMPARE(
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart WHERE sbAd = 'ESKİ AD' AND "
                                       "sbadrKoyAdresi_Il = 'ESKİ İL' AND ysIkametAdresi = 'ESKİ ADRES'"))
                .toInt(),
            7 - filled);
    }

    void serviceUnreachable() {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        auto nowhere = kps::CreateServiceProxy(
            false, QStringLiteral("http://127.0.0.1:%1/sbkpsws/service.asmx").arg(port));
        openRows();
        // A new, unsaved row; the lookup gives it the number kKoy.
        q().append();
        Recorder r;
        QCOMPARE(kps::lookupCurrentRecord(*m_dm, *nowhere, m_credentials, kKoy, r),
                 kps::LookupResult::Incomplete);
        QCOMPARE(r.messages,
                 (QStringList{kps::kMsgKisiAlinamadi, kps::kMsgAdresAlinamadi, kps::kMsgTamamlanamadi}));
        // The typed number is saved, with the province text where the address is empty.
        QCOMPARE(storedAddress(kKoy), (QStringList{kProvinceText, kProvinceText, "", "", "", "", "", ""}));
        QCOMPARE(stored(kKoy, "sbAd"), QString());
    }

    void saveFailureIsShown() {
        insertRow(kCentre);
        openRows();
        // Another workstation deletes the row while it is shown here.
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM yesil_kart"));
        Recorder r;
        QCOMPARE(single(kCentre, r), kps::LookupResult::Incomplete);
        QCOMPARE(r.messages.size(), 2);
        // The first message is the database's error text about the missing row.
        QVERIFY(r.messages[0].contains(QStringLiteral("bulunamadı")));
        QCOMPARE(r.messages[1], kps::kMsgTamamlanamadi);
        // The answers stay in the edited row for the user to save or cancel.
        QCOMPARE(q().state(), db::DbQuery::State::Edit);
        QCOMPARE(field("sbAd"), QStringLiteral("AYŞEGÜL"));
        // Discards the edit the failed save left behind.
        q().cancel();
    }

    // A record answered in full whose save the database refuses (another workstation deleted the
    // row meanwhile) is counted apart from those the service did not answer, with the database's
    // text on its line.
    void bulkCountsUnsavedRecordsApart() {
        insertRow(kCentre);
        insertRow(kBelde);
        openRows();
        // Only kBelde's row is deleted, after the query was opened, so the run still visits it.
        m_dm->ZConnection1.execute(
            QStringLiteral("DELETE FROM yesil_kart WHERE sbTCKimlikNo = %1").arg(db::quoted(kBelde)));
        Recorder r;
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, r);
        QCOMPARE(result.filled, 1);
        QCOMPARE(result.failed, 0);
        // The unsaved record is counted apart from filled and failed.
        QCOMPARE(result.unsaved, 1);
        QCOMPARE(r.messages.size(), 1);
        const QStringList lines = r.messages[0].split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0],
                 kps::kMsgTopluOzet.arg(1).arg(0) + QLatin1Char(' ') + kps::kMsgKaydedilemeyen.arg(1));
        const QString head = QStringLiteral("2. kayıt (TC %1").arg(kBelde);
        // The line for the second record names its number, gives the unsaved reason and contains
        // the database's text.
        QVERIFY2(lines[1].startsWith(head) && lines[1].contains(kps::kNedenKaydedilemedi.arg(QString())) &&
                     lines[1].contains(QStringLiteral("bulunamadı")),
                 qPrintable(lines[1]));
        QCOMPARE(stored(kCentre, "sbAd"), QStringLiteral("AYŞEGÜL"));
    }

    void bulkOverASearchResult() {
        // The search result: five people, a number with letters, one the service refuses, one with
        // ten digits; a row outside the result is not touched.
        insertRow(kCentre, {{"ysDosyaNo", "D1"}});
        insertRow(kBelde, {{"ysDosyaNo", "D1"}});
        // Contains letters, so it is never sent.
        insertRow(QStringLiteral("12345ABC901"), {{"ysDosyaNo", "D1"}, {"sbAd", "HARFLİ"}});
        // Outside the simulator's set, so the service does not know it.
        insertRow(QStringLiteral("12345678901"), {{"ysDosyaNo", "D1"}, {"sbAd", "GEÇERSİZ"}});
        // In D2, outside the search result, so it must stay untouched.
        insertRow(kDeceased, {{"ysDosyaNo", "D2"}});
        insertRow(kNoAddress, {{"ysDosyaNo", "D1"}});
        // Ten digits, but still sent as it is.
        insertRow(QStringLiteral("1234567802"), {{"ysDosyaNo", "D1"}});
        insertRow(kKoy, {{"ysDosyaNo", "D1"}});
        openRows(QStringLiteral("ysDosyaNo = 'D1'"));
        // The current row is moved to record 3 before the run.
        q().setRecNo(3); // the run starts at the first record whichever is current
        Recorder r;
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, r);
        QCOMPARE(r.questions, QStringList{kps::kSoruToplu});
        QVERIFY(result.confirmed);
        // Seven rows have ysDosyaNo D1.
        QCOMPARE(result.records, 7);
        QCOMPARE(result.filled, 4);
        QCOMPARE(result.failed, 3);
        // The counts, then each record not filled with its reason.
        QCOMPARE(r.messages.size(), 1);
        const QStringList lines = r.messages[0].split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0],
                 QStringLiteral("Sorgulama işlemi tamamlandı: 4 kayıt dolduruldu, 3 kayıt sorgulanamadı."));
        // Lines are numbered by position in the result: the 3rd, 4th and 6th records failed.
        QCOMPARE(lines[1], QStringLiteral("3. kayıt (TC 12345ABC901, HARFLİ): TC Kimlik No sayı değil"));
        QVERIFY2(lines[2].startsWith(
                     QStringLiteral("4. kayıt (TC 12345678901, GEÇERSİZ): Kişi bilgisi alınamadı")),
                 qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(QStringLiteral("6. kayıt (TC 1234567802): Kişi bilgisi alınamadı")),
                 qPrintable(lines[3]));
        QCOMPARE(r.maximum, 7);
        // One progress step per record, 1 to 7, against a maximum of 7.
        QCOMPARE(r.steps, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        QVERIFY(r.finished);
        // On the last record afterwards.
        QCOMPARE(q().recNo(), 7);
        QCOMPARE(field("sbTCKimlikNo"), kKoy);
        // The listing shows every row as the server now holds it, the columns the save rules
        // composed included, without having read the rows again.
        db::DbQuery server(QStringLiteral("server"), &m_dm->ZConnection1);
        server.setSql(q().sql());
        server.open();
        QCOMPARE(server.recordCount(), q().recordCount());
        for (int row = 0; row < q().recordCount(); ++row)
            for (int f = 0; f < q().fieldCount(); ++f)
                QVERIFY2(
                    q().text(row, f) == server.text(row, f) && q().isNull(row, f) == server.isNull(row, f),
                    qPrintable(QStringLiteral("row %1, %2: %3 / %4")
                                   .arg(row)
                                   .arg(q().field(f)->fieldName(), q().text(row, f), server.text(row, f))));

        QCOMPARE(stored(kCentre, "adi_soyadi"), QStringLiteral("AYŞEGÜL KARAAĞAÇ"));
        QCOMPARE(stored(kBelde, "sbadrKoyAdresi_Bucak"), QStringLiteral("MERKEZ"));
        QCOMPARE(stored(kNoAddress, "sbadrKoyAdresi_Il"), kProvinceText);
        QCOMPARE(stored(kKoy, "ysIkametAdresi"),
                 QStringLiteral("ÖMERHACILI KÖYÜ ÜST MAH. DEĞİRMEN SOK. 3 / KIRŞEHİR"));
        // Failed records are unchanged: never saved, so the save rules did not run either.
        for (const QString n : {"12345ABC901", "12345678901", "1234567802"}) {
            QCOMPARE(stored(n, "adi_soyadi"), QString());
            QCOMPARE(stored(n, "ysIkametAdresi"), QString());
        }
        QCOMPARE(stored("12345ABC901", "sbAd"), QStringLiteral("HARFLİ"));
        // The D2 row, outside the result, was never looked up.
        QCOMPARE(stored(kDeceased, "sbAd"), QString());
        // Numbers go out as they are, ten digits too; one with letters is not sent.
        QStringList people;
        for (const auto& c : m_sim.calls())
            if (c.operation == QLatin1String("TCKimlikNoSorgula")) people << c.number;
        // The person calls follow record order. The letters number and the D2 row are missing from
        // the list, while both the unknown number and the ten-digit one appear.
        QCOMPARE(people, (QStringList{kCentre, kBelde, "12345678901", kNoAddress, "1234567802", kKoy}));
    }

    void bulkKeepsTheOldAddressWhenEveryAddressQueryFails() {
        // Only kCentre's three address queries fail; kBelde is looked up normally.
        for (const char* op :
             {"IlIlceMerkeziAdresKisiBilgiSorgula", "BeldeAdresKisiBilgiSorgula", "KoyAdresKisiBilgiSorgula"})
            m_sim.setBehaviour(kCentre, KpsSimulator::Mode::Fail, QLatin1String(op));
        insertRow(kCentre, {{"sbadrKoyAdresi_Mahalle", "ESKİ MAH."},
                            {"sbadrKoyAdresi_Ilce", "ESKİ İLÇE"},
                            {"sbAd", "ESKİ"}});
        insertRow(kBelde);
        openRows();
        Recorder r;
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, r);
        // kCentre counts as failed because no address arrived, even though its person fields were
        // filled.
        QCOMPARE(result.filled, 1);
        QCOMPARE(r.messages,
                 QStringList{kps::kMsgTopluOzet.arg(1).arg(1) + "\n" +
                             kps::kOzetSatiri.arg(1).arg(kCentre, ", AYŞEGÜL KARAAĞAÇ", kps::kNedenAdres)});
        QCOMPARE(stored(kCentre, "sbAd"), QStringLiteral("AYŞEGÜL"));
        // The old Ilce and Mahalle stay, and the empty Il gets the province text.
        QCOMPARE(storedAddress(kCentre),
                 (QStringList{kProvinceText, "ESKİ İLÇE", "ESKİ MAH.", "", "", "", "", ""}));
        // kBelde fell back to its Belde address as usual.
        QCOMPARE(stored(kBelde, "sbadrKoyAdresi_Ilce"), QStringLiteral("POLATLI"));
    }

    void bulkDeclinedOrEmpty() {
        insertRow(kCentre);
        openRows();
        Recorder no;
        no.yes = false;
        // Declined at the first question: no calls, no messages, and progress never started.
        QVERIFY(!kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, no).confirmed);
        QVERIFY(no.messages.isEmpty());
        QCOMPARE(no.maximum, -1);
        QVERIFY(m_sim.calls().isEmpty());
        QCOMPARE(stored(kCentre, "sbAd"), QString());

        // An empty result is confirmed, starts progress with a maximum of 0, takes no steps,
        // reports success and finishes progress.
        openRows(QStringLiteral("1=0"));
        Recorder empty;
        const auto result = kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, empty);
        QVERIFY(result.confirmed);
        QCOMPARE(empty.maximum, 0);
        QVERIFY(empty.steps.isEmpty());
        QCOMPARE(empty.messages, QStringList{kps::kMsgBasarili});
        QVERIFY(empty.finished);
        QVERIFY(m_sim.calls().isEmpty());

        // A closed register query: its error, then the run is reported as not completed.
        q().close();
        Recorder closed;
        kps::lookupAllRecords(*m_dm, *m_proxy, m_credentials, closed);
        QCOMPARE(closed.messages.size(), 2);
        QCOMPARE(closed.messages[1], kps::kMsgTamamlanamadi);
    }
};

QTEST_GUILESS_MAIN(TestKpsLookup)
#include "test_kps_lookup.moc"
