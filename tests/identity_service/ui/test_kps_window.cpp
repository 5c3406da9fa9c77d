// The two lookup buttons of the register window against the service simulator: what the clerk
// sees (messages, the question, the progress bar, the cursor) and the rows they fill.
#include "SimulatorSettings.h"
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "ini/ProfileFile.h"
#include "register/ui/TIlFormuFrm.h"
#include "settings/SettingsFile.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using ktn::ui::Prompts;
using Kind = Prompts::Kind;

namespace {
// Numbers the simulator answers from its built-in people. kCentre is inserted as a stored row
// before the window opens, and kKoy is typed into a new row or inserted for the bulk run.
const QString kCentre = QStringLiteral("12345678028");
const QString kKoy = QStringLiteral("34567812028");
} // namespace

// One temporary settings folder, one database, one data module and one listening simulator serve
// every test function. init() empties the register table and resets the prompts and simulator
// behaviours before each function, so tests do not see each other's rows or prompts.
class TestKpsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    // Listens during initTestCase, and the window's settings file is pointed at it, so every
    // lookup the window makes reaches this simulator.
    kps::sim::KpsSimulator m_sim;
    QList<bool> m_busyDuringMessage; // the wait cursor was up while a message showed
    QList<bool> m_barDuringMessage;  // the progress bar was visible while a message showed
    // A QPointer reads as null once a test's window and its bar are destroyed, so the prompt
    // observer never touches a deleted bar. open() resets it for each new window.
    QPointer<QProgressBar> m_bar;

    // Passed both to the window and to pointSettingsAtSimulator, so the window reads the settings
    // that name the simulator.
    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }
    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // Reads the column through the connection rather than the query, so it shows what reached the
    // table. Only the number is quoted; the column name is pasted as given, and only the first
    // matching row is returned.
    QString stored(const QString& number, const QString& column) {
        return m_dm->ZConnection1.scalar(
            QStringLiteral("SELECT %1 FROM yesil_kart WHERE sbTCKimlikNo = %2 LIMIT 1")
                .arg(column, db::quoted(number)));
    }
    // Inserts a row with only the number set, before the window opens, so the window's query
    // already holds it.
    void insertRow(const QString& number) {
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES (%1)").arg(db::quoted(number)));
    }
    // Returns null if the window never became exposed; callers check that with QVERIFY.
    std::unique_ptr<TIlFormuFrm> open() {
        auto w = std::make_unique<TIlFormuFrm>(*m_dm, nullptr, settingsPath());
        // Closing then leaves the window alive, so the unique_ptr stays its only owner.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        m_bar = w->ProgressBar1();
        return w;
    }
    static void click(TIlFormuFrm* w, const char* name) {
        auto* b = w->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(b);
        b->click();
    }

private Q_SLOTS:
    // listen() must succeed before pointSettingsAtSimulator, which is handed the simulator. The
    // settings file is written before the data module is made and connected.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        m_sim.people().loadBuiltIn();
        QVERIFY(m_sim.listen());
        pointSettingsAtSimulator(settingsPath(), m_sim);
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        data::writeSetting(*m_dm, data::setting::TANIM_IL_BILGISI, QStringLiteral("KASTAMONU"));
        // Scripted prompts take answers queued by nextAnswer instead of waiting for the clerk, and
        // each shown prompt is recorded for shownTexts and takeShown.
        Prompts::setScripted(true);
        // Runs as each prompt is shown. Only messages add entries, so both lists hold one flag per
        // message, in the order shown.
        Prompts::setObserver([this](const Prompts::Shown& shown, QWidget*) {
            if (shown.kind != Kind::Message) return;
            m_busyDuringMessage << (QApplication::overrideCursor() != nullptr);
            m_barDuringMessage << (m_bar && m_bar->isVisible());
        });
    }
    // The data module goes before the database it is connected to.
    void cleanupTestCase() {
        Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        m_dm->ZConnection1.execute(QStringLiteral("DELETE FROM yesil_kart"));
        Prompts::clear();
        m_busyDuringMessage.clear();
        m_barDuringMessage.clear();
        m_sim.clearBehaviours();
    }
    // cancel drops any edit a test left open. The comparison fails the test if a queued answer was
    // never used, that is, if an expected question did not appear.
    void cleanup() {
        q().cancel();
        QCOMPARE(Prompts::pendingAnswers(), 0);
    }

    void singleLookup() {
        insertRow(kCentre);
        auto w = open();
        QVERIFY(w);
        auto* tc = w->findChild<QLineEdit*>(QStringLiteral("cxDBMaskEdit7"));
        QVERIFY(tc);
        QCOMPARE(tc->text(), kCentre);
        click(w.get(), "cxButton5");
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{kps::kMsgBasarili});
        // One message, and the wait cursor was already down when it showed.
        QCOMPARE(m_busyDuringMessage, QList<bool>{false});
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(q().fieldByName("sbAd")->asString(), QStringLiteral("AYŞEGÜL"));
        // The query holds the looked-up name, and the table holds the combined column the lookup
        // wrote.
        QCOMPARE(stored(kCentre, "adi_soyadi"), QStringLiteral("AYŞEGÜL KARAAĞAÇ"));

        // A new row: the number typed into the editor, looked up before it was ever saved.
        q().append();
        // append opens a new record; focus goes to the editor so keyClicks type into it.
        tc->setFocus();
        QTest::keyClicks(tc, kKoy);
        // Clears the recorded prompts so the next comparison sees only this lookup's messages.
        Prompts::takeShown();
        // Only the TCKimlikNoSorgula call fails for kKoy. Two messages follow, yet the address
        // column still reaches the table, so the typed row was saved despite the failed call.
        m_sim.setBehaviour(kKoy, kps::sim::KpsSimulator::Mode::Fail, QStringLiteral("TCKimlikNoSorgula"));
        click(w.get(), "cxButton5");
        QCOMPARE(Prompts::shownTexts(Kind::Message),
                 (QStringList{kps::kMsgKisiAlinamadi, kps::kMsgTamamlanamadi}));
        QCOMPARE(stored(kKoy, "sbadrKoyAdresi_Koy"), QStringLiteral("ÖMERHACILI KÖYÜ"));

        Prompts::takeShown();
        tc->clear();
        // A three-digit number is reported as a message, kMsgKimlikNoYanlis, and no Error prompt
        // is raised.
        QTest::keyClicks(tc, QStringLiteral("123"));
        click(w.get(), "cxButton5");
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{kps::kMsgKimlikNoYanlis});
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
    }

    // A stalled service: the progress window is up from the first call; its close box asks, and
    // Yes ends the call in flight at once, leaving the record as it was.
    void progressWindowCancelsTheLookup() {
        insertRow(kCentre);
        auto w = open();
        QVERIFY(w);
        // The simulator does not answer kCentre's calls.
        m_sim.setBehaviour(kCentre, kps::sim::KpsSimulator::Mode::Stall);
        Prompts::nextAnswer(true); // "İptal edilsin mi?": Evet
        QStringList progressAtCall;
        // Runs when a call reaches the simulator. It records which progress window is visible then
        // and queues its close, so the close is handled by the event loop while the lookup waits,
        // not inside the observer.
        m_sim.setCallObserver([&](const kps::sim::KpsSimulator::Call&) {
            QWidget* progress = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("LookupProgress") && top->isVisible()) progress = top;
            progressAtCall << (progress ? progress->windowTitle() : QStringLiteral("none"));
            if (progress)
                QMetaObject::invokeMethod(
                    progress, [progress] { progress->close(); }, Qt::QueuedConnection);
        });
        // Clears the observer on every exit from this function, including failed checks, because
        // the observer captures this function's locals by reference.
        auto noObserver = qScopeGuard([this] { m_sim.setCallObserver({}); });
        QElapsedTimer t;
        t.start();
        click(w.get(), "cxButton5");
        QVERIFY(t.elapsed() < 20'000); // not four calls' time limits
        // Exactly one call reached the simulator, and the progress window was already up for it.
        QCOMPARE(progressAtCall, QStringList{QStringLiteral("Merkez Sistem Sorgulaması")});
        QCOMPARE(Prompts::shownTexts(Kind::Question),
                 QStringList{QStringLiteral("Sorgulama sürüyor. İptal edilsin mi?")});
        QCOMPARE(Prompts::shownTexts(Kind::Message), QStringList{kps::kMsgIptal});
        // An empty name and Browse state mean nothing was saved and no edit was left open.
        QCOMPARE(stored(kCentre, "sbAd"), QString());
        QCOMPARE(q().state(), db::DbQuery::State::Browse);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!(top->objectName() == QLatin1String("LookupProgress") && top->isVisible()));
    }

    void bulkLookup() {
        insertRow(kCentre);
        insertRow(QStringLiteral("1234S678028"));
        insertRow(kKoy);
        auto w = open();
        QVERIFY(w);
        QVERIFY(!w->ProgressBar1()->isVisible());
        // Refusing the question shows only the question and looks nothing up.
        Prompts::nextAnswer(false);
        click(w.get(), "cxButton4");
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{kps::kSoruToplu});
        QCOMPARE(Prompts::takeShown().size(), 1); // and no message
        QCOMPARE(stored(kCentre, "sbAd"), QString());

        Prompts::nextAnswer(true);
        click(w.get(), "cxButton4");
        QCOMPARE(Prompts::shownTexts(Kind::Question), QStringList{kps::kSoruToplu});
        // With three rows, the summary is filled with 2 and 1. One line follows for row 2, the
        // number with a letter in it, carrying kNedenNumara.
        QCOMPARE(Prompts::shownTexts(Kind::Message),
                 QStringList{kps::kMsgTopluOzet.arg(2).arg(1) + "\n" +
                             kps::kOzetSatiri.arg(2).arg("1234S678028", QString(), kps::kNedenNumara)});
        // The bar shows the whole run until the last message, then goes; so does the wait cursor.
        QCOMPARE(m_barDuringMessage, QList<bool>{true});
        // The maximum equals the number of rows, and the value reaches it by the end of the run.
        QCOMPARE(w->ProgressBar1()->maximum(), 3);
        QCOMPARE(w->ProgressBar1()->value(), 3);
        QVERIFY(!w->ProgressBar1()->isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(stored(kKoy, "sbAd"), QStringLiteral("ŞÜKRÜ"));
        // The query is left on the third and last record.
        QCOMPARE(q().recNo(), 3);
        QCOMPARE(Prompts::shownTexts(Kind::Error), QStringList{});
    }
};

QTEST_MAIN(TestKpsWindow)
#include "test_kps_window.moc"
