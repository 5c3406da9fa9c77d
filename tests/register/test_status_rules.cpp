// The decision and delivery rules and "&Yeni Başvuru Aç" on the register row of a real database:
// every rule with each answer, the layout and focus it leaves, the questions it asks, and what
// the new application writes to the history and the register.
#include "RegisterFixture.h"
#include "db/DbError.h"
#include "register/RegisterListing.h"
#include "register/StatusRules.h"

#include <QScopeGuard>
#include <QtTest>

using namespace ktn;
using reg::FocusTarget;
using reg::Governed;

// Registers FocusTarget with Qt's meta-type system. QTest::addColumn<FocusTarget> and QFETCH store
// column values in a QVariant, so this declaration is needed before the "focus" column in
// rules_data can be used.
Q_DECLARE_METATYPE(ktn::reg::FocusTarget)

namespace {

// Answers from a script and records what was asked.
class Scripted : public reg::Questions {
public:
    // The reply that every ask() returns. The rules test sets it from its "answer" column before
    // it runs a rule.
    bool answer = true;
    // Every question text, in the order it was asked, so a test can check both which question came
    // and how many. showRow clears it, so only the questions of the rule under test are counted.
    QStringList asked;
    // Records the text before returning the scripted answer, so a question is logged whatever the
    // reply.
    bool ask(const QString& text) override {
        asked << text;
        return answer;
    }
};

} // namespace

// The test functions run in the order they are declared, and they share one register query, one
// StatusRules and the person row made in initTestCase. Each test sets that row's starting values
// through showRow. cleanup cancels whatever edit a rule leaves open.
class TestStatusRules : public QObject {
    Q_OBJECT
    RegisterFixture f;
    // StatusRules receives this object by reference in initTestCase. It is declared before
    // m_rules, so it is destroyed after it.
    Scripted m_questions;
    // Built only in initTestCase, after f.start(), because it is bound to queries of f.dm.
    // cleanupTestCase resets it before the fixture stops.
    std::unique_ptr<reg::StatusRules> m_rules;
    // The key of the person row made in initTestCase. rules and reviewDate both reuse this row.
    qint64 m_id = 0;

    // The register query that every rule reads and edits, and that showRow positions.
    db::DbQuery& q() { return f.dm->ZQuery_Yesil_Kart; }
    // A field's current text in the query's buffer, not on the server. Date fields come back as
    // dd.MM.yyyy, for example "01.02.2010", while f.column returns the stored form, for example
    // "2001-01-01".
    QString text(const char* c) { return q().fieldByName(QLatin1String(c))->asString(); }
    void set(const char* c, const QString& v) { q().fieldByName(QLatin1String(c))->setAsString(v); }

    // The register query on the one row with that key, saved with the given values.
    void showRow(qint64 id, const QMap<QString, QString>& values) {
        reg::reopen(q(), QStringLiteral("select * from yesil_kart where id = %1").arg(id));
        q().edit();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            q().fieldByName(it.key())->setAsString(it.value());
        q().post();
        // The post must leave the query in Browse. Otherwise the isEditing() checks made after a
        // rule would reflect showRow's own edit instead of the rule's.
        QCOMPARE(q().state(), db::DbQuery::State::Browse);
        m_questions.asked.clear();
    }

private Q_SLOTS:
    // The order matters: the fixture must be started before the rules are bound to its queries.
    // The person's key is kept for the table-driven tests.
    void initTestCase() {
        f.start();
        m_rules = std::make_unique<reg::StatusRules>(q(), f.dm->ZQuery_Yesil_Kart_Basvurular, m_questions);
        // These are the codes that rule 2 writes when Q3 is answered yes. In the row "2 collected,
        // no codes, yes", ysIlKodu/ysIlceKodu go from "/" to "037/01".
        m_rules->setDefaultCodes("037", "01");
        m_id = f.person("12345678950", "ALİ", "VELİ");
    }
    // The rules are dropped before the fixture stops, because they hold references into f.dm's
    // queries.
    void cleanupTestCase() {
        m_rules.reset();
        f.stop();
    }
    // Runs after every test function and every data row. Rules that answer yes leave the row in
    // edit mode, and cancelling discards those unsaved changes so that the next showRow starts
    // from Browse.
    void cleanup() { q().cancel(); }

    // Layouts are applied one after another on a single state. Each layout changes only some
    // editors, so the result depends on what came before.
    void layouts() {
        // From all enabled, as the window opens.
        auto after = [](std::initializer_list<int> numbers) {
            // The starting state is all enabled, matching the window as it opens.
            reg::EditorStates s = reg::allEnabled();
            for (int n : numbers)
                reg::applyLayout(reg::layout(n), s);
            return s;
        };
        using S = reg::EditorStates; //   K     T      V      C      N      D      R
        QCOMPARE(after({2}), (S{true, true, false, false, false, false, false}));
        QCOMPARE(after({4}), (S{true, false, false, false, false, false, true}));
        // For example, layout 4 gives T F F F F F T. Layout 3 then turns on the second and third
        // editors and leaves the last one as 4 set it, which gives T T T F F F T.
        QCOMPARE(after({4, 3}), (S{true, true, true, false, false, false, true}));
        QCOMPARE(after({4, 5}), (S{true, false, true, true, true, false, false}));
        QCOMPARE(after({2, 6}), (S{true, true, false, false, true, false, true}));
        QCOMPARE(after({4, 7}), (S{true, false, false, false, false, true, false}));
        QCOMPARE(after({8}), (S{true, true, true, true, true, false, false}));
        // Layout 1 restores every editor even after layout 4. Layout 0 leaves the starting state
        // as it is, and 0 is also what the rules return on a closed query.
        QCOMPARE(after({4, 1}), reg::allEnabled());
        QCOMPARE(after({0}), reg::allEnabled());
    }

    // Each row gives the rule (1 is kararExit, 2 is verilmeDurumuExit, 3 is iptalNedeniExit), the
    // starting field values and the scripted answer. It then gives the single question expected
    // (empty means none), the layout number and focus returned, and the field values and edit
    // state that follow.
    void rules_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("karar");
        QTest::addColumn<QString>("verilme");
        QTest::addColumn<QString>("ilKodu");
        QTest::addColumn<QString>("iptalNedeni");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("layout");
        QTest::addColumn<FocusTarget>("focus");
        QTest::addColumn<QString>("verilmeAfter");
        // ysIlKodu and ysIlceKodu joined with "/". A bare "/" means both are empty. Because
        // showRow always empties ysIlceKodu, any text after the slash was written by the rule.
        QTest::addColumn<QString>("codesAfter"); // ysIlKodu/ysIlceKodu
        // True only when a rule changed a field. Rules that ask nothing, or are answered no, leave
        // the row in Browse.
        QTest::addColumn<bool>("edited");        // the rule put the row into edit mode

        const QString AL = reg::kTeslimAlan, ALMAYAN = reg::kTeslimAlmayan;
        // With a granted decision and an empty delivery state, rule 1 asks Q1. Yes writes the
        // not-collected state and gives layout 2. No leaves the state empty and gives layout 3.
        // Both focus KararNo.
        QTest::newRow("1 granted, no delivery, yes")
            << 1 << "VERİLEN"
            << ""
            << ""
            << "" << true << reg::kQ1 << 2 << FocusTarget::KararNo << ALMAYAN << "/" << true;
        QTest::newRow("1 granted, no delivery, no")
            << 1 << "VERİLEN"
            << ""
            << ""
            << "" << false << reg::kQ1 << 3 << FocusTarget::KararNo << ""
            << "/" << false;
        QTest::newRow("1 granted, collected")
            << 1 << "VERİLEN" << AL << ""
            << "" << true << "" << 1 << FocusTarget::None << AL << "/" << false;
        // With a rejected decision and a delivery state present, Q2 is asked. Yes empties the
        // delivery state and no keeps it. Either way the layout is 4.
        QTest::newRow("1 rejected, collected, yes") << 1 << "RED" << AL << ""
                                                    << "" << true << reg::kQ2 << 4 << FocusTarget::None << ""
                                                    << "/" << true;
        QTest::newRow("1 rejected, collected, no")
            << 1 << "RED" << AL << ""
            << "" << false << reg::kQ2 << 4 << FocusTarget::None << AL << "/" << false;
        QTest::newRow("1 rejected, no delivery") << 1 << "RED"
                                                 << ""
                                                 << ""
                                                 << "" << true << "" << 4 << FocusTarget::None << ""
                                                 << "/" << false;
        QTest::newRow("1 undecided") << 1 << ""
                                     << ""
                                     << ""
                                     << "" << true << "" << 4 << FocusTarget::None << ""
                                     << "/" << false;
        // Lower-case "verilen" does not count as granted: the row takes the rejected path and Q2
        // is asked because a delivery state is set.
        QTest::newRow("1 other text, delivery, yes") << 1 << "verilen" << ALMAYAN << ""
                                                     << "" << true << reg::kQ2 << 4 << FocusTarget::None << ""
                                                     << "/" << true;
        // Rule 2 with the card collected and no province code asks Q3. Yes writes the default
        // codes, while no leaves them empty. If a code is already present, there is no question
        // and the code is kept. All three cases give layout 5 and focus VerilisTarihi.
        QTest::newRow("2 collected, no codes, yes")
            << 2 << "VERİLEN" << AL << ""
            << "" << true << reg::kQ3 << 5 << FocusTarget::VerilisTarihi << AL << "037/01" << true;
        QTest::newRow("2 collected, no codes, no")
            << 2 << "VERİLEN" << AL << ""
            << "" << false << reg::kQ3 << 5 << FocusTarget::VerilisTarihi << AL << "/" << false;
        QTest::newRow("2 collected, codes")
            << 2 << "VERİLEN" << AL << "06"
            << "" << true << "" << 5 << FocusTarget::VerilisTarihi << AL << "06/" << false;
        // Not collected while codes are present asks Q4. Yes empties the codes and, as checked
        // further down, also the delivery date. No keeps both. The layout is 6.
        QTest::newRow("2 not collected, codes, yes")
            << 2 << "VERİLEN" << ALMAYAN << "06"
            << "" << true << reg::kQ4 << 6 << FocusTarget::None << ALMAYAN << "/" << true;
        QTest::newRow("2 not collected, codes, no")
            << 2 << "VERİLEN" << ALMAYAN << "06"
            << "" << false << reg::kQ4 << 6 << FocusTarget::None << ALMAYAN << "06/" << false;
        QTest::newRow("2 empty, no codes") << 2 << "VERİLEN"
                                           << ""
                                           << ""
                                           << "" << true << "" << 6 << FocusTarget::None << ""
                                           << "/" << false;
        // Rule 3 depends only on whether a cancellation reason is present: with one it gives
        // layout 7 and focus IptalTarihi, without one layout 8 and no focus.
        QTest::newRow("3 reason given") << 3 << "VERİLEN"
                                        << ""
                                        << ""
                                        << "VEFAT" << true << "" << 7 << FocusTarget::IptalTarihi << ""
                                        << "/" << false;
        QTest::newRow("3 no reason") << 3 << "VERİLEN"
                                     << ""
                                     << ""
                                     << "" << true << "" << 8 << FocusTarget::None << ""
                                     << "/" << false;
    }
    // The delivery date is always set to "01.02.2010", so a rule that empties it shows up in the
    // date check.
    void rules() {
        QFETCH(int, rule);
        QFETCH(QString, karar);
        QFETCH(QString, verilme);
        QFETCH(QString, ilKodu);
        QFETCH(QString, iptalNedeni);
        QFETCH(bool, answer);
        QFETCH(QString, question);
        QFETCH(int, layout);
        QFETCH(FocusTarget, focus);
        QFETCH(QString, verilmeAfter);
        QFETCH(QString, codesAfter);
        QFETCH(bool, edited);
        showRow(m_id, {{"ysKarar", karar},
                       {"ysVerilmeDurumu", verilme},
                       {"ysIlKodu", ilKodu},
                       {"ysIlceKodu", ""},
                       {"ysIptalNedeni", iptalNedeni},
                       {"ysVerilisTarihi", "01.02.2010"}});
        m_questions.answer = answer;
        // Only the outcome and the buffer are checked. The rule's return value carries the layout
        // and focus.
        const reg::RuleOutcome o = rule == 1   ? m_rules->kararExit()
                                   : rule == 2 ? m_rules->verilmeDurumuExit()
                                               : m_rules->iptalNedeniExit();
        // A rule asks at most one question, and an empty column means it asked none.
        QCOMPARE(m_questions.asked, question.isEmpty() ? QStringList{} : QStringList{question});
        QCOMPARE(o.layout.number, layout);
        QCOMPARE(o.focus, focus);
        QCOMPARE(q().isEditing(), edited);
        QCOMPARE(text("ysVerilmeDurumu"), verilmeAfter);
        QCOMPARE(text("ysIlKodu") + "/" + text("ysIlceKodu"), codesAfter);
        // Q4 answered yes also empties the delivery date; nothing else touches it
        const bool dateCleared = question == reg::kQ4 && answer;
        QCOMPARE(text("ysVerilisTarihi"), dateCleared ? QString() : QStringLiteral("01.02.2010"));
        // the rules never save
        QCOMPARE(f.column(m_id, "ysVerilmeDurumu"), verilme);
    }

    // With the register query closed, the three exit rules give layout 0 and ask nothing, while
    // verilisTarihiExit and yeniBasvuruAc throw DbError. The next test opens the query again
    // through showRow's reg::reopen.
    void closedQuery() {
        q().close();
        QCOMPARE(m_rules->kararExit().layout.number, 0);
        QCOMPARE(m_rules->verilmeDurumuExit().layout.number, 0);
        QCOMPARE(m_rules->iptalNedeniExit().layout.number, 0);
        QVERIFY(m_questions.asked.isEmpty());
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_rules->verilisTarihiExit());
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_rules->yeniBasvuruAc());
    }

    // verilisTarihiExit fills an empty review date with the application date plus one year.
    // 29.02.2008 becomes 28.02.2009 because 2009 has no 29 February. A review date already filled,
    // or a missing application date, leaves the row unedited.
    void reviewDate_data() {
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("review");
        QTest::addColumn<QString>("reviewAfter");
        QTest::addColumn<bool>("edited");
        QTest::newRow("one year later") << "15.06.2010"
                                        << ""
                                        << "15.06.2011" << true;
        QTest::newRow("29 February") << "29.02.2008"
                                     << ""
                                     << "28.02.2009" << true;
        QTest::newRow("filled review date stays") << "15.06.2010"
                                                  << "01.01.2012"
                                                  << "01.01.2012" << false;
        QTest::newRow("no application date") << ""
                                             << ""
                                             << "" << false;
    }
    void reviewDate() {
        QFETCH(QString, applied);
        QFETCH(QString, review);
        QFETCH(QString, reviewAfter);
        QFETCH(bool, edited);
        showRow(m_id, {{"ysTarih", applied}, {"ysYoklamaTarihi", review}});
        // The outcome is not checked here. Only the review date and the edit state are compared.
        m_rules->verilisTarihiExit();
        QCOMPARE(text("ysYoklamaTarihi"), reviewAfter);
        QCOMPARE(q().isEditing(), edited);
    }

    // With no file number, no history row is written. The row is still put in edit mode with the
    // given date and RED, and nothing reaches the server.
    void newApplicationWithoutFileNumber() {
        const qint64 id = f.person("44444444444", "ZEYNEP", "ARSLAN");
        showRow(id, {{"ysKarar", "VERİLEN"}, {"ysTarih", "01.01.2001"}, {"ysDosyaNo", ""}});
        reg::loadHistory(*f.dm);
        // The date is passed in, so "2024-05-06" shows up in the field as "06.05.2024".
        const reg::RuleOutcome o = m_rules->yeniBasvuruAc(QDate(2024, 5, 6));
        QCOMPARE(o.layout.number, 4);
        QCOMPARE(o.focus, FocusTarget::DosyaNo);
        QVERIFY(q().isEditing());
        QCOMPARE(text("ysTarih"), QStringLiteral("06.05.2024"));
        QCOMPARE(text("ysKarar"), QStringLiteral("RED"));
        // The decision becomes RED without the rejected-decision question being asked.
        QVERIFY(m_questions.asked.isEmpty()); // Q2 is not asked
        // nothing written: no history row, the register row unchanged on the server
        QCOMPARE(f.sql("select count(*) from yesil_kart_basvurular where sbTCKimlikNo = \"44444444444\""),
                 "0");
        QCOMPARE(f.column(id, "ysKarar"), QStringLiteral("VERİLEN"));
        QCOMPARE(f.column(id, "ysTarih"), QStringLiteral("2001-01-01"));
    }

    // The person's address parts feed the residence address built for the new application. The
    // identity and contact fields must come through the command unchanged.
    void newApplicationWithFileNumber() {
        const qint64 id = f.person("55555555555", "HASAN", "ÇELİK",
                                   {{"sbadrKoyAdresi_Mahalle", "MERKEZ"},
                                    {"sbadrKoyAdresi_Csbm", "ATATÜRK CAD."},
                                    {"sbadrKoyAdresi_DisKapiNo", "12"},
                                    {"sbadrKoyAdresi_IcKapiNo", "3"},
                                    {"sbadrKoyAdresi_Il", "KASTAMONU"},
                                    {"sbBabaAd", "OSMAN"},
                                    {"ev_tel_1", "3660000000"}});
        // Every application column is given a value or an empty text. The empty dates test that
        // the history stores NULL for them.
        const QMap<QString, QString> old = {{"ysDefterSiraNo", "77"},
                                            {"ysDosyaNo", "D-55"},
                                            {"ysTarih", "10.03.2015"},
                                            {"ysYili", "2015"},
                                            {"ysIptalNedeni", ""},
                                            {"ysKarar", "VERİLEN"},
                                            {"ysVerilmeDurumu", "TESLİM ALAN"},
                                            {"ysVerilisTarihi", "20.03.2015"},
                                            {"ysYoklamaDurumu", "2016"},
                                            {"ysOrganBagisi", "Evet"},
                                            {"ysKarneSeri", "AB"},
                                            {"ysKarneNo", "123456"},
                                            {"ysIkametAdresi", "ESKİ ADRES"},
                                            {"ysIptalTarihi", ""},
                                            {"ysAciklama", "not"},
                                            {"ysYoklamaTarihi", "10.03.2016"},
                                            {"ysIptalTarihiGun", ""},
                                            {"ysRedNedeni", ""},
                                            {"ysKararNo", "K-9"},
                                            {"ysKacinciDefaVerildigi", "2"},
                                            {"ysKanGrubu", "0 RH +"},
                                            {"ysIlKodu", "037"},
                                            {"ysIlceKodu", "01"},
                                            {"ysKisiKodu", "000555"}};
        showRow(id, old);
        reg::loadHistory(*f.dm);
        auto& h = f.dm->ZQuery_Yesil_Kart_Basvurular;
        // The person is new, so the history query starts empty. The later fetchedCount of 1
        // therefore comes from the row the command wrote.
        QCOMPARE(h.recordCount(), 0);

        const reg::RuleOutcome o = m_rules->yeniBasvuruAc(QDate(2024, 5, 6));
        QCOMPARE(o.layout.number, 4);
        QCOMPARE(o.focus, FocusTarget::DosyaNo);
        QVERIFY(q().isEditing());

        // one history row with the old application, empty dates empty
        QCOMPARE(f.sql("select count(*) from yesil_kart_basvurular where sbTCKimlikNo = \"55555555555\""),
                 "1");
        // Each old value must reach the history row. Date columns are compared in stored form:
        // "10.03.2015" becomes "2015-03-10", and an empty one becomes NULL, which ifnull turns
        // into the text "NULL".
        for (auto it = old.cbegin(); it != old.cend(); ++it) {
            QString want = it.value();
            if (reg::isApplicationDateColumn(it.key()))
                want = want.isEmpty() ? QStringLiteral("NULL")
                                      : QDate::fromString(want, "dd.MM.yyyy").toString(Qt::ISODate);
            QCOMPARE(f.sql(QStringLiteral(
                               "select ifnull(%1, 'NULL') from yesil_kart_basvurular where sbTCKimlikNo = "
                               "\"55555555555\"")
                               .arg(it.key())),
                     want);
        }
        // the history grid's query shows it at once
        QCOMPARE(h.fetchedCount(), 1);
        QCOMPARE(h.fieldByName("ysDosyaNo")->asString(), QStringLiteral("D-55"));
        // The history row gets a non-empty SiraNo even though the test sets none.
        QVERIFY(!h.fieldByName("SiraNo")->asString().isEmpty());

        // the register row: a new application saved with today's date and RED, the rest empty
        for (const QString& c : reg::historyApplicationColumns()) {
            // Every history application column is expected empty on the register row, with dates
            // NULL. The three exceptions follow.
            QString want = reg::isApplicationDateColumn(c) ? QStringLiteral("NULL") : QString();
            if (c == "ysTarih") want = "2024-05-06";
            if (c == "ysKarar") want = "RED";
            // The address is built from neighbourhood, street, door number " / " inner door
            // number, and province.
            if (c == "ysIkametAdresi") want = "MERKEZ ATATÜRK CAD. 12 / 3 KASTAMONU";
            QCOMPARE(f.column(id, c), want);
        }
        // identity, address and contact data untouched; the full name derived
        QCOMPARE(f.column(id, "sbBabaAd"), QStringLiteral("OSMAN"));
        QCOMPARE(f.column(id, "ev_tel_1"), QStringLiteral("3660000000"));
        QCOMPARE(f.column(id, "adi_soyadi"), QStringLiteral("HASAN ÇELİK"));
        // The query is still in edit mode after the command, and cancelling returns it to Browse.
        q().cancel();
    }

    // The history row cannot be saved: nothing is stored and the register row keeps its
    // application, still in edit mode.
    void newApplicationHistorySaveFails() {
        // Adding a not-null column that the command never fills makes the history insert fail.
        const qint64 id = f.person("66666666666", "AHMET", "KOÇ");
        showRow(id, {{"ysDosyaNo", "D-66"}, {"ysKarar", "VERİLEN"}, {"ysTarih", "01.01.2020"}});
        f.dm->ZQuery_Yesil_Kart_Basvurular.close(); // the command opens the person's history itself
        f.exec("alter table yesil_kart_basvurular add column zorunlu int not null");
        // The guard drops the column whenever this function returns, including an early return
        // from a failed check, so the later tests see the table as it was.
        auto restore = qScopeGuard([&] { f.exec("alter table yesil_kart_basvurular drop column zorunlu"); });
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_rules->yeniBasvuruAc(QDate(2024, 5, 6)));
        // After the failure the register row is still being edited and keeps its file number and
        // decision, and the history query is back in Browse.
        QVERIFY(q().isEditing());
        QCOMPARE(text("ysDosyaNo"), QStringLiteral("D-66"));
        QCOMPARE(text("ysKarar"), QStringLiteral("VERİLEN"));
        QCOMPARE(f.dm->ZQuery_Yesil_Kart_Basvurular.state(), db::DbQuery::State::Browse);
        QCOMPARE(f.sql("select count(*) from yesil_kart_basvurular where sbTCKimlikNo = \"66666666666\""),
                 "0");
        QCOMPARE(f.column(id, "ysDosyaNo"), QStringLiteral("D-66"));
    }

    // The register row cannot be saved after the history row was: the history row goes too, so
    // a second try archives the application once.
    void newApplicationRegisterSaveFails() {
        // The row is deleted through a second connection, so the register's update affects no row
        // and fails with RowChanged after the history row has been inserted.
        const qint64 id = f.person("77777777777", "ZEYNEP", "AK");
        showRow(id, {{"ysDosyaNo", "D-77"}, {"ysKarar", "VERİLEN"}, {"ysTarih", "01.01.2020"}});
        reg::loadHistory(*f.dm);
        auto& h = f.dm->ZQuery_Yesil_Kart_Basvurular;
        // Another workstation deletes the row meanwhile: the register's update finds nothing.
        {
            // The block ends before the command runs, so the second connection is destroyed first.
            db::DbConnection other;
            other.setParams(f.db->params());
            other.connect();
            other.execute(QStringLiteral("delete from yesil_kart where id = %1").arg(id));
        }
        // A try/catch is used so that the kind of error can be checked, not only that one was
        // thrown.
        try {
            m_rules->yeniBasvuruAc(QDate(2024, 5, 6));
            QFAIL("the save should fail");
        } catch (const db::DbError& e) {
            QCOMPARE(e.kind(), db::DbErrorKind::RowChanged);
        }
        QCOMPARE(f.sql("select count(*) from yesil_kart_basvurular where sbTCKimlikNo = \"77777777777\""),
                 "0");
        // The history insert was taken back: no history row remains and no transaction is left
        // open.
        QVERIFY(!f.dm->ZConnection1.inTransaction());
        QVERIFY(h.isOpen());
        QCOMPARE(h.recordCount(), 0); // the history grid does not show the row taken back
        q().cancel();
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include that follows is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestStatusRules)
#include "test_status_rules.moc"
