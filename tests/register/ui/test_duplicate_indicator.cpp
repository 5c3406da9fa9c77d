// The duplicate indicator of the register window and "Mükerrer Kayıtlar", offscreen on a real
// database: the count for the record shown, following the record and the typing, hidden for a
// number held once; a click lists that number's records; the command lists every duplicated
// number's records, or says there are none.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "register/DuplicateNumbers.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbEditors.h"
#include "ui/MessageBoxes.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ktn;
using ktn::ui::Prompts;

// Six records share three numbers: 12345678950 three times (A1, A2, A3), 22222222222 twice (C1,
// C2) and 33333333333 once (B). The ids of A1, B and C1 are kept so that each test can move the
// window's shared register query straight to them by id.
class TestDuplicateIndicator : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    qint64 m_a1 = 0, m_b = 0, m_c1 = 0;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // Inserts on the data module's own connection, not through the window; LAST_INSERT_ID() is per
    // session, so it must run on that same connection to return this insert's id.
    qint64 person(const QString& tc, const QString& name) {
        m_dm->ZConnection1.execute(
            QStringLiteral("INSERT INTO yesil_kart SET sbTCKimlikNo = %1, adi_soyadi = %2")
                .arg(db::quoted(tc), db::quoted(name)));
        return m_dm->ZConnection1.scalar("SELECT LAST_INSERT_ID()").toLongLong();
    }
    // Returns null when the window is never exposed, so each test checks the result with QVERIFY
    // before using it; WA_DeleteOnClose is off because the unique_ptr owns the window.
    std::unique_ptr<TIlFormuFrm> open() {
        auto w = std::make_unique<TIlFormuFrm>(*m_dm, nullptr, m_dir.filePath("Ayarlar/KTN-WIN32.INI"));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        return w;
    }
    // Reads whatever the shared register query holds after the window's last command, walking it
    // to eof, so the cursor ends past the last row.
    QStringList listed() {
        QStringList out;
        for (q().first(); !q().eof(); q().next())
            out << q().fieldByName("adi_soyadi")->asString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        Prompts::setScripted(true);
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_dm = m_db->connectedDataModule();
        // The insert order mixes the numbers, so the expected orders below come from the window,
        // not from the ids: duplicatesCommand expects A1, A2, A3, C1, C2, grouped by number,
        // although C1 was inserted first.
        m_c1 = person("22222222222", "C1");
        m_a1 = person("12345678950", "A1");
        m_b = person("33333333333", "B");
        person("12345678950", "A2");
        person("22222222222", "C2");
        person("12345678950", "A3");
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
        Prompts::setScripted(false);
    }
    void init() { Prompts::clear(); }

    void followsTheRecordAndTheTyping() {
        auto w = open();
        QVERIFY(w);
        QToolButton* ind = w->btnMukerrer();
        // A2 and A3 hold A1's number too, hence "2".
        QVERIFY(q().locate("id", QString::number(m_a1)));
        QTRY_VERIFY(ind->isVisible());
        QCOMPARE(ind->text(), QStringLiteral("Bu TC Kimlik No başka 2 kayıtta da var"));
        QVERIFY(q().locate("id", QString::number(m_b)));
        QTRY_VERIFY(!ind->isVisible());

        // The clerk types a number held by two other records over the single one.
        auto* tc = w->findChild<ui::DbEdit*>("cxDBMaskEdit7");
        tc->setFocus();
        tc->selectAll();
        // The unsaved edit alone changes the count: C1 and C2 hold 22222222222, so it reads 2;
        // cancel brings back B's single number and hides the indicator.
        QTest::keyClicks(tc, "22222222222");
        QTRY_COMPARE(ind->text(), QStringLiteral("Bu TC Kimlik No başka 2 kayıtta da var"));
        QVERIFY(ind->isVisible());
        q().cancel();
        QTRY_VERIFY(!ind->isVisible());

        // A click lists every record with the number.
        QVERIFY(q().locate("id", QString::number(m_c1)));
        QTRY_VERIFY(ind->isVisible());
        // Only C2 shares C1's number, hence "1".
        QCOMPARE(ind->text(), QStringLiteral("Bu TC Kimlik No başka 1 kayıtta da var"));
        ind->click();
        QCOMPARE(listed(), (QStringList{"C1", "C2"}));
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Error), QStringList());
    }

    void duplicatesCommand() {
        auto w = open();
        QVERIFY(w);
        // B's number is held once, so it is left out of the list of five.
        w->showDuplicates();
        QCOMPARE(listed(), (QStringList{"A1", "A2", "A3", "C1", "C2"}));
        QCOMPARE(w->cxPageControl1()->currentIndex(), 0);
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Message), QStringList());

        // Gives A2, A3 and C2 numbers built from their distinct ids, so every number is now held
        // once; QtTest runs the slots in declaration order, so this update comes after
        // followsTheRecordAndTheTyping.
        m_dm->ZConnection1.execute("UPDATE yesil_kart SET sbTCKimlikNo = CONCAT('4444444444', id) "
                                   "WHERE adi_soyadi IN ('A2', 'A3', 'C2')");
        w->showDuplicates();
        QVERIFY(q().isEmpty());
        // With no duplicated number, showDuplicates leaves the query empty and shows
        // kMsgMukerrerYok instead of a list.
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Message), QStringList{reg::kMsgMukerrerYok});
        QTRY_VERIFY(!w->btnMukerrer()->isVisible());
    }
};

QTEST_MAIN(TestDuplicateIndicator)
#include "test_duplicate_indicator.moc"
