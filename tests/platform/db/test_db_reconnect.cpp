// The data layer across a stop and start of the server, as the backup utility does it every
// evening while the register stays open: statements that cannot have taken effect are repeated
// on a new session, the others report the loss in Turkish, and the server keeps its port.
#include "TestDatabase.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QFile>
#include <QtTest>

#include <functional>

using namespace ktn::db;

class TestDbReconnect : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<DbConnection> m_c;

    static QString portFile() { return qEnvironmentVariable("KTN_TEST_DB_DIR") + QStringLiteral("/port"); }
    static QByteArray port() {
        QFile f(portFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    static void restart() {
        const QByteArray before = port();
        TestDatabase::stopServer();
        TestDatabase::startServer();
        QCOMPARE(port(), before); // the settings files name this port
    }
    int rows() { return m_c->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>(false);
        m_c = std::make_unique<DbConnection>();
        m_c->setParams(m_db->params());
        m_c->connect();
        m_c->execute(QStringLiteral("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, ad VARCHAR(20)) "
                                    "ENGINE=InnoDB"));
    }
    void cleanupTestCase() {
        m_c.reset();
        m_db.reset();
    }
    void init() {
        m_c->execute(QStringLiteral("DELETE FROM t"));
        m_c->execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ÇAĞLA'), ('IŞIL')"));
    }

    // Each kind of statement, as the first one after a restart: it runs once, on a new session.
    void firstStatementAfterRestart_data() {
        QTest::addColumn<std::function<void(TestDbReconnect*)>>("statement");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("read") << std::function([](TestDbReconnect* t) { QCOMPARE(t->rows(), 2); }) << 2;
        QTest::newRow("write") << std::function([](TestDbReconnect* t) {
            QCOMPARE(t->m_c->execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ŞÜKRÜ')")), 1u);
        }) << 3;
        QTest::newRow("listing") << std::function([](TestDbReconnect* t) {
            DbQuery q(QStringLiteral("q"), t->m_c.get());
            q.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
            q.open();
            QCOMPARE(q.recordCount(), 2);
        }) << 2;
        QTest::newRow("streaming listing") << std::function([](TestDbReconnect* t) {
            DbQuery q(QStringLiteral("q"), t->m_c.get());
            q.setStreaming(true);
            q.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
            q.open();
            QCOMPARE(q.fieldByName(QStringLiteral("ad"))->asString(), QStringLiteral("ÇAĞLA"));
            QCOMPARE(q.recordCount(), 2);
        }) << 2;
        QTest::newRow("save of a row") << std::function([](TestDbReconnect* t) {
            DbQuery q(QStringLiteral("q"), t->m_c.get());
            q.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
            q.open();
            // the query was opened before the restart in real use; here the save is the first
            // statement on the lost session
            TestDbReconnect::restart();
            q.edit();
            q.fieldByName(QStringLiteral("ad"))->setAsString(QStringLiteral("GÜL"));
            q.post();
            q.append();
            q.fieldByName(QStringLiteral("ad"))->setAsString(QStringLiteral("ÖZGE"));
            q.post();
            QCOMPARE(t->m_c->scalar(QStringLiteral("SELECT GROUP_CONCAT(ad ORDER BY id) FROM t")),
                     QStringLiteral("GÜL,IŞIL,ÖZGE"));
        }) << 3;
    }
    void firstStatementAfterRestart() {
        QFETCH(std::function<void(TestDbReconnect*)>, statement);
        QFETCH(int, rowsAfter);
        QCOMPARE(rows(), 2); // the session is in use before
        if (QByteArray(QTest::currentDataTag()) != "save of a row") restart();
        statement(this);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(rows(), rowsAfter);
    }

    // A transaction is rolled back by the server when it goes: nothing is repeated, the loss is
    // reported, and the next statement works on the new session.
    void transactionIsNotRepeated() {
        m_c->execute(QStringLiteral("START TRANSACTION"));
        m_c->execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ÜMİT')"));
        restart();
        try {
            m_c->execute(QStringLiteral("INSERT INTO t (ad) VALUES ('İNCİ')"));
            QFAIL("the insert in a lost transaction was not reported");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbErrorKind::Connection);
            QVERIFY2(e.message().startsWith(QStringLiteral("Veritabanı sunucusuyla bağlantı koptu")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("geri alındı")), qPrintable(e.message()));
        }
        QCOMPARE(rows(), 2);
    }

    // With the server down the statement says so in Turkish; once it is back, the next one works.
    void serverDown() {
        QCOMPARE(rows(), 2);
        TestDatabase::stopServer();
        try {
            rows();
            TestDatabase::startServer();
            QFAIL("a statement without a server did not fail");
        } catch (const DbError& e) {
            TestDatabase::startServer();
            QCOMPARE(e.kind(), DbErrorKind::Connection);
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("Veritabanı sunucusuyla bağlantı koptu; yeniden bağlanılamadı: ")),
                     qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("SQL hatası")), qPrintable(e.message()));
        }
        QCOMPARE(rows(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDbReconnect)
#include "test_db_reconnect.moc"
