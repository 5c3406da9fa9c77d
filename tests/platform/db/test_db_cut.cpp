// The connection lost in the middle of a statement (a TCP proxy between the program and the
// server drops the statement, or lets the server run it and drops its answer): a statement that
// cannot have changed anything is repeated, a write is reported as unknown and never sent twice,
// a transaction is reported as rolled back or, when its COMMIT was lost, as unknown; and what is
// reported agrees with what the server holds.
#include "CutProxy.h"
#include "TestDatabase.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/DbTransaction.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>
#include <thread>

using namespace ktn::db;

namespace {

// What the program reported.
enum class Outcome { Done, Unknown, RolledBack };

const QString kCommitUnknown =
    QStringLiteral("İşlemin sunucuda tamamlanıp tamamlanmadığı bilinmiyor; kaydı denetleyin.");
const QString kRolledBack = QStringLiteral("Açık işlem sunucuda geri alındı; yeniden deneyin.");

} // namespace

using Action = std::function<void(DbConnection&)>;
Q_DECLARE_METATYPE(CutProxy::Cut)
Q_DECLARE_METATYPE(Outcome)

class TestDbCut : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    DbConnection m_direct;

    int rows(const QString& where = QStringLiteral("1")) {
        return m_direct.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + where).toInt();
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>(false);
        m_direct.setParams(m_db->params());
        m_direct.connect();
        m_direct.execute(
            QStringLiteral("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, ad VARCHAR(20) NOT "
                           "NULL DEFAULT '') ENGINE=InnoDB"));
    }
    void cleanupTestCase() {
        m_direct.disconnect();
        m_db.reset();
    }
    void init() {
        m_direct.execute(QStringLiteral("DELETE FROM t"));
        m_direct.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ÇAĞLA'), ('IŞIL')"));
    }

    // Each statement cut before it reaches the server and after the server ran it. rowsAfter
    // counts the rows matching `check` on the server afterwards; sent is how often the cut
    // statement went out (a repeat after the loss included).
    void cut_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("match");
        QTest::addColumn<CutProxy::Cut>("cut");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("message"); // the end of the reported error's text
        QTest::addColumn<QString>("check");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("sent");

        const auto before = CutProxy::Cut::BeforeServer;
        const auto after = CutProxy::Cut::AfterServer;
        const QString unknown =
            QStringLiteral("Son değişikliğin kaydedilip kaydedilmediği bilinmiyor; kaydı denetleyin.");

        const QString change =
            QStringLiteral("Son değişikliğin kaydedilip kaydedilmediği bilinmiyor; kaydı denetleyin.");
        const QString none;

        const Action insert = [](DbConnection& c) {
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OZGE')"));
        };
        QTest::newRow("insert, before") << insert << QByteArray("INSERT") << before << Outcome::Unknown
                                        << change << "ad='OZGE'" << 0 << 1;
        QTest::newRow("insert, after")
            << insert << QByteArray("INSERT") << after << Outcome::Unknown << change << "ad='OZGE'" << 1 << 1;

        const Action update = [](DbConnection& c) {
            c.execute(QStringLiteral("UPDATE t SET ad='OZGE' WHERE ad='IŞIL'"));
        };
        QTest::newRow("update, before") << update << QByteArray("UPDATE") << before << Outcome::Unknown
                                        << change << "ad='OZGE'" << 0 << 1;
        QTest::newRow("update, after")
            << update << QByteArray("UPDATE") << after << Outcome::Unknown << change << "ad='OZGE'" << 1 << 1;

        // A row saved through a query object goes as a prepared statement.
        const Action post = [](DbConnection& c) {
            DbQuery q(QStringLiteral("q"), &c);
            q.setSql(QStringLiteral("SELECT * FROM t"));
            q.open();
            q.append();
            q.fieldByName(QStringLiteral("ad"))->setAsString(QStringLiteral("OZGE"));
            q.post();
        };
        QTest::newRow("saved row, before")
            << post << QByteArray("INSERT") << before << Outcome::Unknown << change << "ad='OZGE'" << 0 << 1;
        QTest::newRow("saved row, after")
            << post << QByteArray("INSERT") << after << Outcome::Unknown << change << "ad='OZGE'" << 1 << 1;

        // Two rows that belong together.
        const Action transaction = [](DbConnection& c) {
            DbTransaction tx(c);
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OZGE')"));
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OMER')"));
            tx.commit();
        };
        const QString both = QStringLiteral("ad IN ('OZGE','OMER')");
        QTest::newRow("commit, before") << transaction << QByteArray("COMMIT") << before << Outcome::Unknown
                                        << kCommitUnknown << both << 0 << 1;
        QTest::newRow("commit, after") << transaction << QByteArray("COMMIT") << after << Outcome::Unknown
                                       << kCommitUnknown << both << 2 << 1;
        QTest::newRow("in a transaction, before") << transaction << QByteArray("OMER") << before
                                                  << Outcome::RolledBack << kRolledBack << both << 0 << 1;
        QTest::newRow("in a transaction, after") << transaction << QByteArray("OMER") << after
                                                 << Outcome::RolledBack << kRolledBack << both << 0 << 1;
        // A read inside a transaction is not repeated either: the transaction's writes are gone.
        const Action readInTransaction = [](DbConnection& c) {
            DbTransaction tx(c);
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OZGE')"));
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OMER')"));
            tx.commit();
        };
        QTest::newRow("read in a transaction, after")
            << readInTransaction << QByteArray("SELECT COUNT") << after << Outcome::RolledBack << kRolledBack
            << both << 0 << 1;

        // A statement opened through a query object is judged by its text, not by the API.
        const Action repair = [](DbConnection& c) {
            DbQuery q(QStringLiteral("q"), &c);
            q.setSql(QStringLiteral("REPAIR TABLE t"));
            q.open();
        };
        QTest::newRow("repair table, before")
            << repair << QByteArray("REPAIR") << before << Outcome::Unknown << change << "1" << 2 << 1;
        const Action streamedRepair = [](DbConnection& c) {
            DbQuery q(QStringLiteral("q"), &c);
            q.setStreaming(true);
            q.setSql(QStringLiteral("REPAIR TABLE t"));
            q.open();
        };
        QTest::newRow("repair table on a streaming query, after")
            << streamedRepair << QByteArray("REPAIR") << after << Outcome::Unknown << change << "1" << 2 << 1;
        QTest::newRow("repair table, after")
            << repair << QByteArray("REPAIR") << after << Outcome::Unknown << change << "1" << 2 << 1;

        // Reads are repeated once on a new session.
        const Action select = [](DbConnection& c) {
            QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("2"));
        };
        QTest::newRow("select, before")
            << select << QByteArray("SELECT COUNT") << before << Outcome::Done << none << "1" << 2 << 2;
        QTest::newRow("select, after")
            << select << QByteArray("SELECT COUNT") << after << Outcome::Done << none << "1" << 2 << 2;
        const Action listing = [](DbConnection& c) {
            DbQuery q(QStringLiteral("q"), &c);
            q.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
            q.open();
            QCOMPARE(q.recordCount(), 2);
        };
        QTest::newRow("listing, after")
            << listing << QByteArray("ORDER BY") << after << Outcome::Done << none << "1" << 2 << 2;
    }
    void cut() {
        QFETCH(Action, action);
        QFETCH(QByteArray, match);
        QFETCH(CutProxy::Cut, cut);
        QFETCH(Outcome, outcome);
        QFETCH(QString, message);
        QFETCH(QString, check);
        QFETCH(int, rowsAfter);
        QFETCH(int, sent);

        CutProxy proxy;
        DbConnection c;
        c.setParams(proxy.params(*m_db));
        c.connect();
        proxy.clearStatements();
        proxy.arm(cut, match);
        Outcome got = Outcome::Done;
        QString text;
        try {
            action(c);
        } catch (const DbError& e) {
            text = e.message();
            got = e.kind() == DbErrorKind::OutcomeUnknown                             ? Outcome::Unknown
                  : e.kind() == DbErrorKind::Connection && text.endsWith(kRolledBack) ? Outcome::RolledBack
                                                                                      : Outcome(-1);
        }
        if (QTest::currentTestFailed()) return;
        QCOMPARE(proxy.cuts(), 1);
        QVERIFY2(got == outcome, qPrintable(text));
        QVERIFY2(text.endsWith(message), qPrintable(text));
        QCOMPARE(rows(check), rowsAfter);
        QCOMPARE(proxy.count(match), sent);
        // The connection works again.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + check).toInt(), rowsAfter);
    }

    // The command-line tool's writes through the proxy: the settings write and `user add` say
    // that the outcome is unknown (not that they failed), and send their statement once.
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("match");
        QTest::addColumn<CutProxy::Cut>("cut");
        QTest::addColumn<QString>("check");
        QTest::addColumn<int>("rowsAfter");
        const QStringList setting = {QStringLiteral("setting"), QStringLiteral("set"),
                                     QStringLiteral("TANIM_IL_BILGISI"), QStringLiteral("KASTAMONU")};
        const QString settingCheck = QStringLiteral(
            "SELECT COUNT(*) FROM sys_var WHERE sys_name='TANIM_IL_BILGISI' AND sys_value='KASTAMONU'");
        const QStringList user = {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("veli")};
        const QString userCheck = QStringLiteral("SELECT COUNT(*) FROM opduser WHERE loginname='veli'");
        QTest::newRow("setting, before")
            << setting << QByteArray("UPDATE") << CutProxy::Cut::BeforeServer << settingCheck << 0;
        QTest::newRow("setting, after")
            << setting << QByteArray("UPDATE") << CutProxy::Cut::AfterServer << settingCheck << 1;
        QTest::newRow("user add, before")
            << user << QByteArray("INSERT") << CutProxy::Cut::BeforeServer << userCheck << 0;
        QTest::newRow("user add, after")
            << user << QByteArray("INSERT") << CutProxy::Cut::AfterServer << userCheck << 1;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, match);
        QFETCH(CutProxy::Cut, cut);
        QFETCH(QString, check);
        QFETCH(int, rowsAfter);
        TestDatabase db;
        CutProxy proxy;
        QTemporaryDir dir;
        db.writeSettingsFile(dir.path(), false, proxy.port());
        proxy.arm(cut, match);
        QProcess p;
        p.start(
            QStringLiteral(YESILKART_EXE),
            QStringList{QStringLiteral("--settings"), dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI")} +
                args);
        p.write("gizli\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral(
                     "Son değişikliğin kaydedilip kaydedilmediği bilinmiyor; kaydı denetleyin.")),
                 qPrintable(err));
        QCOMPARE(proxy.cuts(), 1);
        QCOMPARE(proxy.count(match), 1);
        DbConnection direct;
        direct.setParams(db.params());
        direct.connect();
        QCOMPARE(direct.scalar(check).toInt(), rowsAfter);
    }

    // A session the proxy closed while it was idle is found closed before anything is sent on
    // it: outside a transaction the statement goes out once, on a new session; inside one the
    // transaction is reported as rolled back.
    void closedWhileIdle() {
        CutProxy proxy;
        DbConnection c;
        c.setParams(proxy.params(*m_db));
        c.connect();
        proxy.cutAll();
        c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OZGE')"));
        QCOMPARE(rows(QStringLiteral("ad='OZGE'")), 1);
        QCOMPARE(proxy.count("INSERT"), 1);

        DbTransaction tx(c);
        c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OMER')"));
        proxy.cutAll();
        try {
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OMER')"));
            QFAIL("the lost transaction was not reported");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbErrorKind::Connection);
            QVERIFY2(e.message().endsWith(kRolledBack), qPrintable(e.message()));
        }
        QCOMPARE(rows(QStringLiteral("ad='OMER'")), 0);
    }

    // A caller that goes on after its transaction was lost saves nothing: the further
    // statements and the COMMIT are refused (they would run one by one on the new session, and
    // the COMMIT would report the whole as saved) until the transaction ends.
    void lostTransactionStaysLost() {
        CutProxy proxy;
        DbConnection c;
        c.setParams(proxy.params(*m_db));
        c.connect();
        {
            DbTransaction tx(c);
            c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OZGE')"));
            proxy.arm(CutProxy::Cut::AfterServer, "OMER");
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('OMER')")));
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ONUR')")));
            try {
                tx.commit();
                QFAIL("the commit of a lost transaction was reported as done");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), DbErrorKind::Connection);
                QVERIFY2(e.message().endsWith(kRolledBack), qPrintable(e.message()));
            }
        }
        QCOMPARE(proxy.count("COMMIT"), 0);
        QCOMPARE(proxy.count("ONUR"), 0);
        QCOMPARE(rows(QStringLiteral("ad IN ('OZGE','OMER','ONUR')")), 0);
        // The transaction is over: the connection works again.
        DbTransaction tx(c);
        c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ONUR')"));
        tx.commit();
        QCOMPARE(rows(QStringLiteral("ad='ONUR'")), 1);
    }

    // A write-write conflict (1213) on an autocommit statement is tried once more, as it cannot
    // have taken effect; inside a transaction it is reported, the server having rolled that
    // transaction back. The server picks the smaller transaction as the victim.
    void writeConflict_data() {
        QTest::addColumn<bool>("victimInTransaction");
        QTest::newRow("autocommit statement") << false;
        QTest::newRow("in a transaction") << true;
    }
    void writeConflict() {
        QFETCH(bool, victimInTransaction);
        // An update of u's row changes t's row 1 as well (a trigger), so one statement takes
        // u's row and then waits for t's.
        m_direct.execute(QStringLiteral("DELETE FROM t"));
        m_direct.execute(
            QStringLiteral("INSERT INTO t (id, ad) VALUES (1,'A'),(2,'B'),(3,'C'),(4,'D'),(5,'E')"));
        m_direct.execute(
            QStringLiteral("CREATE OR REPLACE TABLE u (id INT PRIMARY KEY, v VARCHAR(5)) ENGINE=InnoDB"));
        m_direct.execute(QStringLiteral("INSERT INTO u VALUES (1,'U')"));
        m_direct.execute(QStringLiteral(
            "CREATE OR REPLACE TRIGGER u_bu BEFORE UPDATE ON u FOR EACH ROW UPDATE t SET ad='S' WHERE id=1"));
        CutProxy proxy; // counts small's statements
        DbConnection big, small;
        big.setParams(m_db->params());
        small.setParams(proxy.params(*m_db));
        big.connect();
        small.connect();
        const QString smallId = QString::number(small.threadId());
        auto waiting = [&] {
            return m_direct
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                              "COMMAND='Query' AND TIME_MS > 100 AND ID=") +
                               smallId)
                       .toInt() == 1;
        };
        // big holds t's rows 1 and 3-5; small takes u's row and waits for t's row 1; big then
        // asks for u's row: a deadlock, and small, which changed one row, is rolled back.
        std::thread other;
        struct Join {
            std::thread& t;
            ~Join() {
                if (t.joinable()) t.join();
            }
        } join{other}; // after big's transaction is over, whatever happens
        DbTransaction bigTx(big);
        big.execute(QStringLiteral("UPDATE t SET ad='X' WHERE id IN (1,3,4,5)"));
        std::optional<DbTransaction> smallTx;
        if (victimInTransaction) smallTx.emplace(small);
        QString smallError;
        DbErrorKind smallKind{};
        other = std::thread([&] {
            try {
                small.execute(QStringLiteral("UPDATE u SET v='S' WHERE id=1"));
                if (smallTx) smallTx->commit();
            } catch (const DbError& e) {
                smallError = e.message();
                smallKind = e.kind();
            }
        });
        QTRY_VERIFY(waiting());
        big.execute(QStringLiteral("UPDATE u SET v='Y' WHERE id=1"));
        // the autocommit statement, tried again, waits for big's rows now
        if (!victimInTransaction) QTRY_VERIFY(waiting());
        bigTx.commit();
        other.join();
        smallTx.reset();
        const QString held = m_direct.scalar(QStringLiteral("SELECT GROUP_CONCAT(ad ORDER BY id) FROM t")) +
                             QLatin1Char('/') + m_direct.scalar(QStringLiteral("SELECT v FROM u"));
        if (victimInTransaction) {
            QCOMPARE(smallKind, DbErrorKind::Server);
            QVERIFY2(
                smallError.startsWith(QStringLiteral("Başka bir iş istasyonunun değişikliğiyle çakıştı; açık "
                                                     "işlem sunucuda geri alındı, yeniden deneyin.")),
                qPrintable(smallError));
            QCOMPARE(held, QStringLiteral("S,B,X,X,X/Y")); // big's update ran the trigger too
            QCOMPARE(proxy.count("UPDATE u"), 1);
            QCOMPARE(proxy.count("COMMIT"), 0);
        } else {
            QVERIFY2(smallError.isEmpty(), qPrintable(smallError));
            QCOMPARE(held, QStringLiteral("S,B,X,X,X/S"));
            QCOMPARE(proxy.count("UPDATE u"), 2);
        }
    }

    // Stopping a streaming read: KILL QUERY goes out on the main session only when that reached
    // the stream's server; otherwise the stream's own session is cut. Either way the main
    // session is untouched and the next listing reads on a working stream channel.
    void stopStreamingRead_data() {
        QTest::addColumn<bool>("sameServer");
        QTest::newRow("same server") << true;
        QTest::newRow("another server") << false;
    }
    void stopStreamingRead() {
        QFETCH(bool, sameServer);
        // Every session another server: its own connection id.
        if (!sameServer) DbConnection::setIdentityQueryForTesting("SELECT CONNECTION_ID()");
        struct Restore {
            ~Restore() { DbConnection::setIdentityQueryForTesting(nullptr); }
        } restore;
        CutProxy proxy;
        DbConnection c;
        c.setParams(proxy.params(*m_db));
        c.connect();
        QCOMPARE(c.serverIdentity().isEmpty(), false);
        DbQuery q(QStringLiteral("q"), &c);
        q.setStreaming(true);
        q.setSql(QStringLiteral("SELECT a.seq, b.seq FROM seq_1_to_2000 a, seq_1_to_2000 b"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("seq"))->asInteger(), 1);
        q.close();
        QCOMPARE(proxy.count("KILL"), sameServer ? 1 : 0);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("2"));
        q.setSql(QStringLiteral("SELECT * FROM t ORDER BY id"));
        q.open();
        QCOMPARE(q.recordCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDbCut)
#include "test_db_cut.moc"
