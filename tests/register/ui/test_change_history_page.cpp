// The register window's page "Değişiklik Geçmişi" on a real database: it reads nothing until it
// is shown, then shows the current record's history, follows the current record, and shows a
// save of the record at once.
#include "TestDatabase.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "db/SqlText.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/MessageBoxes.h"

#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

class TestChangeHistoryPage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    static QStringList row(QTableWidget* g, int r) {
        QStringList out;
        for (int c = 1; c < g->columnCount(); ++c)
            out << (g->item(r, c) ? g->item(r, c)->text() : QString());
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        QCOMPARE(data::attachChangeHistory(m_dm->ZConnection1, QStringLiteral("zeynep")), QString());
        for (const char* tc : {"12345678950", "12345678951"})
            m_dm->ZConnection1.execute(
                QStringLiteral("insert into yesil_kart set sbTCKimlikNo = '%1', ili = 'SİNOP'")
                    .arg(QLatin1String(tc)));
        ui::Prompts::setScripted(true);
    }
    void cleanupTestCase() {
        ui::Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }

    void showsTheCurrentRecordsHistory() {
        TIlFormuFrm w(*m_dm, nullptr, m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"));
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTabWidget* pages = w.cxPageControl1();
        int tab = -1;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QStringLiteral("Değişiklik Geçmişi")) tab = i;
        QVERIFY(tab >= 0);
        auto* grid = w.findChild<QTableWidget*>(QStringLiteral("gridDegisiklikGecmisi"));
        QVERIFY(grid);
        QVERIFY(q().isOpen());
        QVERIFY(q().locate(QStringLiteral("sbTCKimlikNo"), QStringLiteral("12345678950")));
        QCOMPARE(grid->rowCount(), 0); // not read while the page is hidden

        pages->setCurrentIndex(tab);
        QTRY_COMPARE(grid->rowCount(), 1);
        QCOMPARE(row(grid, 0), (QStringList{"zeynep", "Ekleme", "", "", ""}));
        QVERIFY(
            QDateTime::fromString(grid->item(0, 0)->text(), QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid());
        QCOMPARE(grid->horizontalHeaderItem(4)->text(), QStringLiteral("Eski Değer"));

        // A save of the current record shows at once (with the full name the save rules derive
        // on the first save through the window; no address parts, so no residence address).
        q().edit();
        q().fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("RİZE"));
        q().post();
        QTRY_COMPARE(grid->rowCount(), 3);
        QStringList fields;
        for (int r = 1; r < 3; ++r)
            fields << grid->item(r, 3)->text();
        QCOMPARE(fields, (QStringList{"Adı Soyadı", "İli"}));
        QCOMPARE(row(grid, 2), (QStringList{"zeynep", "Değişiklik", "İli", "SİNOP", "RİZE"}));

        // Another record: its own history.
        QVERIFY(q().locate(QStringLiteral("sbTCKimlikNo"), QStringLiteral("12345678951")));
        QTRY_COMPARE(grid->rowCount(), 1);

        // A record being added has none yet.
        q().append();
        QTRY_COMPARE(grid->rowCount(), 0);
        q().cancel();
        QTRY_COMPARE(grid->rowCount(), 1);
    }
};

QTEST_MAIN(TestChangeHistoryPage)
#include "test_change_history_page.moc"
