// A listing whose reading breaks off on the server (its session killed halfway): the grid shows
// the rows it read, says in its footer that they are not all, shows the database's error once,
// and a command that needs every row refuses to run on it. A keyed listing whose keys come slowly
// keeps the window running.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "identity_service/Lookup.h"
#include "identity_service/ServiceSoap.h"
#include "register/RegisterListing.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"

#include <QtTest>

using namespace ktn;

namespace {

struct Recorder : kps::LookupReporter {
    QStringList messages;
    QStringList questions;
    void message(const QString& text) override { messages << text; }
    bool ask(const QString& question) override {
        questions << question;
        return true;
    }
};

} // namespace

class TestListingInterrupted : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }

private Q_SLOTS:
    void initTestCase() {
        ui::Prompts::setScripted(true);
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        m_dm->ZConnection1.execute("insert into yesil_kart (adi_soyadi, sbTCKimlikNo) select concat('KİŞİ ', "
                                   "seq), 10000000000 + seq "
                                   "from seq_1_to_2000");
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }

    void footerFormats_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<qint64>("read");
        QTest::addColumn<QString>("text");
        QTest::newRow("counted") << qint64(200000) << false << qint64(100) << "200.000 Adet Kayıt";
        QTest::newRow("still counting") << qint64(-1) << false << qint64(100) << "";
        QTest::newRow("count failed")
            << ui::DatasetModel::kUnknownTotal << false << qint64(100) << "? Adet Kayıt";
        QTest::newRow("cut off") << qint64(200000) << true << qint64(1200)
                                 << "1.200 / 200.000 Adet Kayıt (okuma yarıda kesildi)";
        QTest::newRow("cut off, not counted") << ui::DatasetModel::kUnknownTotal << true << qint64(1200)
                                              << "1.200 / ? Adet Kayıt (okuma yarıda kesildi)";
    }
    void footerFormats() {
        QFETCH(qint64, total);
        QFETCH(bool, interrupted);
        QFETCH(qint64, read);
        QFETCH(QString, text);
        QCOMPARE(ui::DbGrid::footerFor(QStringLiteral("##,# Adet Kayıt"), total, interrupted, read), text);
    }

    void readerKilledHalfway() {
        ui::DbGrid grid;
        grid.model()->setIdleFetch(false); // the test reads on
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns({{"adi_soyadi", {}, true, false}, {"sbTCKimlikNo", {}, true, false}});
        grid.setFooterCount(QStringLiteral("adi_soyadi"), QStringLiteral("##,# Adet Kayıt"));
        grid.resize(600, 400);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // four million rows: the server is still sending when the session is killed
        q().close();
        q().setSql(QStringLiteral("select a.* from yesil_kart a, yesil_kart b"));
        q().open();
        grid.model()->setKnownTotal(4'000'000); // the count beside the reading
        QCOMPARE(grid.footerText(), QStringLiteral("4.000.000 Adet Kayıt"));
        grid.model()->fetchFor(50);
        QVERIFY(q().isComplete());
        ui::Prompts::clear();

        const QString reader = m_dm->ZConnection1.scalar(QStringLiteral(
            "select id from information_schema.processlist where info like 'select a.* from yesil_kart%' "
            "and id <> connection_id()"));
        QVERIFY(!reader.isEmpty());
        m_dm->ZConnection1.execute(QStringLiteral("KILL CONNECTION ") + reader);
        grid.model()->fetchFor(60'000); // reads on until the error

        // the database's error, once, as an error box
        QTRY_COMPARE(ui::Prompts::shown().size(), 1);
        const auto shown = ui::Prompts::takeShown();
        QCOMPARE(shown[0].kind, ui::Prompts::Kind::Error);
        QCOMPARE(shown[0].text, q().readError());
        QVERIFY(!q().isComplete());
        // the footer: what was read of how many, marked
        const int read = grid.model()->rowCount();
        QCOMPARE(read, q().fetchedCount());
        QVERIFY(read > 0 && read < 4'000'000);
        QCOMPARE(grid.footerText(), QLocale(QLocale::Turkish).toString(read) +
                                        QStringLiteral(" / 4.000.000 Adet Kayıt (okuma yarıda kesildi)"));
        QVERIFY(!grid.model()->canFetchMore({}));

        // a command that needs every row refuses, before asking anything
        Recorder r;
        auto proxy = kps::CreateServiceProxy(false, QStringLiteral("http://127.0.0.1:9/"));
        const auto result = kps::lookupAllRecords(*m_dm, *proxy, {4711, QStringLiteral("x")}, r);
        QVERIFY(!result.confirmed);
        QVERIFY(r.questions.isEmpty());
        QCOMPARE(r.messages, QStringList{db::DbError::incomplete().message()});

        // listed again, it is whole, and nothing more is shown
        q().close();
        q().setSql(QStringLiteral("select * from yesil_kart"));
        q().open();
        grid.model()->fetchFor(10'000);
        QVERIFY(q().isComplete());
        QCOMPARE(grid.footerText(), QStringLiteral("2.000 Adet Kayıt"));
        QVERIFY(ui::Prompts::takeShown().isEmpty());
    }

    // The keys of a keyed listing come on a thread of their own: the grid shows the first rows at
    // once and takes the rest as they come, nobody asking; "last record" waits for the last key
    // with the window's event loop running (here it runs the timer that lets the server go on).
    void keysComeWhileTheWindowRuns() {
        ui::DbGrid grid;
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns({{"adi_soyadi", {}, true, false}});
        ui::DbNavigator navigator;
        navigator.setDataSource(&m_dm->DataSource_Yesil_Kart);
        db::DbConnection locker;
        locker.setParams(m_db->params());
        locker.connect();
        locker.execute(QStringLiteral("start transaction"));
        locker.execute(QStringLiteral("select id from yesil_kart order by id desc limit 1 for update"));
        q().close();
        q().setSql(QStringLiteral("SELECT * FROM yesil_kart ORDER BY id"));
        db::KeyedReading r;
        r.keysSql = QStringLiteral("SELECT id FROM yesil_kart ORDER BY id LOCK IN SHARE MODE");
        r.pageSql = QStringLiteral("SELECT * FROM yesil_kart WHERE id IN (%1)");
        r.keyColumn = QStringLiteral("id");
        q().setKeyedReading(r);
        q().open();
        QTRY_VERIFY(grid.model()->rowCount() > 100);
        QVERIFY(q().rowsStillComing());
        QVERIFY(grid.model()->rowCount() < 2000);

        bool released = false;
        QTimer::singleShot(200, this, [&] {
            locker.execute(QStringLiteral("commit"));
            released = true;
        });
        QVERIFY(navigator.click(ui::DbNavigator::Last));
        QVERIFY(released);
        QCOMPARE(q().fieldByName(QStringLiteral("adi_soyadi"))->asString(), QStringLiteral("KİŞİ 2000"));
        QTRY_COMPARE(grid.model()->rowCount(), 2000);
        QVERIFY(q().isComplete());
    }

    // The register's listing reads its rows by key a page at a time. A row another workstation
    // deleted after the keys were read is left out when its page is read, with no empty row in
    // its place and no count shown as exact that held it; a page that cannot be read ends the
    // listing there as a reading that broke off does.
    void keyedListing() {
        ui::DbGrid grid;
        grid.model()->setIdleFetch(false); // the test reads on
        grid.setDataSource(&m_dm->DataSource_Yesil_Kart);
        grid.setColumns({{"adi_soyadi", {}, true, false}, {"sbTCKimlikNo", {}, true, false}});
        grid.setFooterCount(QStringLiteral("adi_soyadi"), QStringLiteral("##,# Adet Kayıt"));
        db::DbConnection other;
        other.setParams(m_db->params());
        other.connect();
        auto text = [&](int row) {
            return grid.model()->data(grid.model()->index(row, 0), Qt::DisplayRole).toString();
        };
        ui::Prompts::clear();

        reg::listAll(*m_dm);
        QVERIFY(q().keyed());
        q().fetchMore(100); // 200 keys of 2,000
        grid.model()->setKnownTotal(2000);
        QCOMPARE(grid.footerText(), QStringLiteral("2.000 Adet Kayıt"));
        other.execute(QStringLiteral("delete from yesil_kart where adi_soyadi = 'KİŞİ 150'"));
        QCOMPARE(text(148), QStringLiteral("KİŞİ 149"));
        QTRY_COMPARE(grid.model()->rowCount(), 199);
        QCOMPARE(text(149), QStringLiteral("KİŞİ 151")); // no gap
        QCOMPARE(grid.footerText(), QString());          // counting again: 2,000 held that row
        grid.model()->fetchAll();
        QCOMPARE(grid.footerText(), QStringLiteral("1.999 Adet Kayıt"));
        QVERIFY(ui::Prompts::takeShown().isEmpty());

        reg::listAll(*m_dm);
        grid.model()->fetchAll(); // every key read: the table is free for the rename below
        grid.model()->setKnownTotal(1999);
        QCOMPARE(text(10), QStringLiteral("KİŞİ 11"));
        other.execute(QStringLiteral("rename table yesil_kart to yesil_kart_gone"));
        QVERIFY(text(1550).isEmpty());
        other.execute(QStringLiteral("rename table yesil_kart_gone to yesil_kart"));
        QTRY_COMPARE(ui::Prompts::shown().size(), 1);
        QCOMPARE(ui::Prompts::takeShown()[0].text, q().readError());
        QTRY_COMPARE(grid.model()->rowCount(), 1500);
        QCOMPARE(grid.footerText(), QStringLiteral("1.500 / 1.999 Adet Kayıt (okuma yarıda kesildi)"));
        QVERIFY(!q().isComplete());
        other.execute(QStringLiteral("insert into yesil_kart (adi_soyadi, sbTCKimlikNo) values ('KİŞİ 150', "
                                     "'10000000150')"));
    }
};

QTEST_MAIN(TestListingInterrupted)
#include "test_listing_interrupted.moc"
