// Keyed reading of a query: the rows come a page at a time by their keys, and the listing reads
// as the whole result would: the same rows in the same order, navigation, saving, rows another
// session deleted between two reads, a page that cannot be read, and keys that come slowly (read
// on a thread of their own).
#include "TestDatabase.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace ktn::db;

class TestDbKeyed : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    DbConnection m_conn;  // the query's
    DbConnection m_other; // another workstation
    static constexpr int kRows = 95;
    static constexpr int kPage = 10;

    void fill() {
        m_other.execute(QStringLiteral("delete from yesil_kart"));
        QStringList values;
        for (int i = 1; i <= kRows; ++i)
            values
                << QStringLiteral("(\"%1\", \"AD%2\", \"SOYAD%3\")").arg(10000000000LL + i).arg(i).arg(i % 7);
        m_other.execute(QStringLiteral("insert into yesil_kart (sbTCKimlikNo, sbAd, sbSoyad) values ") +
                        values.join(QLatin1Char(',')));
    }
    void openKeyed(DbQuery& q, const QString& where = {}, const QString& order = QStringLiteral("id")) {
        q.setStreaming(true);
        q.setKeyedPage(kPage, 2);
        q.setSql(QStringLiteral("select * from yesil_kart") + where + QStringLiteral(" order by ") + order);
        KeyedReading r;
        r.keysSql =
            QStringLiteral("select id from yesil_kart") + where + QStringLiteral(" order by ") + order;
        r.pageSql = QStringLiteral("select * from yesil_kart where id in (%1)");
        r.keyColumn = QStringLiteral("id");
        q.setKeyedReading(r);
        q.open();
    }
    // Every row's name, reading on as a grid does.
    static QStringList names(DbQuery& q) {
        const int col = q.fieldByName(QStringLiteral("sbAd"))->index();
        QStringList out;
        for (int r = 0; r < q.fetchedCount() || q.fetchMore(7) > 0; ++r)
            out << q.text(r, col);
        return out;
    }
    QStringList wholeNames(const QString& where, const QString& order) {
        DbQuery q(QStringLiteral("whole"), &m_other);
        q.setSql(QStringLiteral("select * from yesil_kart") + where + QStringLiteral(" order by ") + order);
        q.open();
        return names(q);
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_conn.setParams(m_db->params());
        m_conn.connect();
        m_other.setParams(m_db->params());
        m_other.connect();
    }
    void cleanupTestCase() {
        m_conn.disconnect();
        m_other.disconnect();
        m_db.reset();
    }
    void init() { fill(); }

    // The rows, their order and their count are those of the whole result, while only a few
    // pages are held.
    void sameRowsAsTheWholeResult_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("order");
        QTest::newRow("all, ascending") << QString() << "id";
        QTest::newRow("all, descending") << QString() << "id desc";
        QTest::newRow("some rows") << " where sbSoyad = \"SOYAD3\""
                                   << "id";
        QTest::newRow("none") << " where sbSoyad = \"YOK\""
                              << "id";
    }
    void sameRowsAsTheWholeResult() {
        QFETCH(QString, where);
        QFETCH(QString, order);
        DbQuery q(QStringLiteral("keyed"), &m_conn);
        openKeyed(q, where, order);
        const QStringList expected = wholeNames(where, order);
        QCOMPARE(names(q), expected);
        QVERIFY(q.rowsHeld() <= 2 * kPage);
        QCOMPARE(q.recordCount(), int(expected.size()));
        // Backwards too, a page at a time from the end.
        const int col = q.fieldByName(QStringLiteral("sbAd"))->index();
        for (int r = int(expected.size()) - 1; r >= 0; r -= 3)
            QCOMPARE(q.text(r, col), expected[r]);
    }

    void navigationAndSaving() {
        DbQuery q(QStringLiteral("keyed"), &m_conn);
        openKeyed(q);
        q.last();
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("AD%1").arg(kRows));
        q.setRecNo(42);
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("AD42"));
        q.prior();
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("AD41"));
        // A save of a row whose page is let go afterwards: the saved values stay.
        q.edit();
        q.fieldByName(QStringLiteral("sbSoyad"))->setAsString(QStringLiteral("DEĞİŞTİ"));
        q.post();
        q.first();
        names(q); // every page read again
        q.setRecNo(41);
        QCOMPARE(q.fieldByName(QStringLiteral("sbSoyad"))->asString(), QStringLiteral("DEĞİŞTİ"));
        QCOMPARE(m_other.scalar(QStringLiteral("select sbSoyad from yesil_kart where sbAd = 'AD41'")),
                 QStringLiteral("DEĞİŞTİ"));
        // A new row, then one deleted.
        q.append();
        q.fieldByName(QStringLiteral("sbAd"))->setAsString(QStringLiteral("YENİ"));
        q.fieldByName(QStringLiteral("sbTCKimlikNo"))->setAsString(QStringLiteral("19999999999"));
        q.post();
        QCOMPARE(q.recordCount(), kRows + 1);
        QVERIFY(q.fieldByName(QStringLiteral("id"))->asInteger() > 0);
        q.setRecNo(1);
        q.remove();
        QCOMPARE(q.recordCount(), kRows);
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("AD2"));
        QStringList after = names(q);
        QCOMPARE(after.first(), QStringLiteral("AD2"));
        QCOMPARE(after.last(), QStringLiteral("YENİ"));
        // Reopened, the listing comes back to the same row by its key.
        q.setRecNo(60);
        const QString at = q.fieldByName(QStringLiteral("sbAd"))->asString();
        q.refresh();
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), at);
    }

    // Rows another session deletes after the keys were read are left out when their page is
    // read: the following rows move up, nothing is shown empty, and the count goes down with them.
    void rowsDeletedBetweenReads() {
        DbQuery q(QStringLiteral("keyed"), &m_conn);
        openKeyed(q);
        QCOMPARE(q.recordCount(), kRows); // every key read
        QSignalSpy vanished(&q, &DbQuery::rowsVanished);
        const int col = q.fieldByName(QStringLiteral("sbAd"))->index();
        QCOMPARE(q.text(0, col), QStringLiteral("AD1"));
        q.setRecNo(50);
        m_other.execute(
            QStringLiteral("delete from yesil_kart where sbAd in ('AD12', 'AD13', 'AD20', 'AD45')"));
        QStringList expected;
        for (int i = 1; i <= kRows; ++i)
            if (i != 12 && i != 13 && i != 20 && i != 45) expected << QStringLiteral("AD%1").arg(i);
        QCOMPARE(names(q), expected);
        QCOMPARE(q.fetchedCount(), kRows - 4);
        QTRY_VERIFY(vanished.count() >= 1);
        // The current row moved with its record.
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("AD50"));
        QVERIFY(!q.readFailed());
    }

    // A page that cannot be read ends the listing before it, as a reading of rows that broke off
    // does: marked as incomplete, said once, the rows before it still there.
    void pageThatCannotBeRead() {
        DbQuery q(QStringLiteral("keyed"), &m_conn);
        openKeyed(q);
        QCOMPARE(q.recordCount(), kRows);
        QSignalSpy interrupted(&q, &DbQuery::readInterrupted);
        const int col = q.fieldByName(QStringLiteral("sbAd"))->index();
        QCOMPARE(q.text(5, col), QStringLiteral("AD6"));
        m_other.execute(QStringLiteral("rename table yesil_kart to yesil_kart_elsewhere"));
        const QString far = q.text(55, col);
        m_other.execute(QStringLiteral("rename table yesil_kart_elsewhere to yesil_kart"));
        QVERIFY(far.isEmpty());
        QVERIFY(q.readFailed());
        QVERIFY(q.readError().contains(QStringLiteral("yesil_kart")));
        QCOMPARE(interrupted.count(), 1);
        QCOMPARE(q.fetchedCount(), 50);
        QVERIFY(q.allFetched());
        QVERIFY(!q.isComplete());
        QCOMPARE(q.text(5, col), QStringLiteral("AD6")); // its page is still held
        QVERIFY_THROWS_EXCEPTION(DbError, q.recordCount());
        QCOMPARE(interrupted.count(), 1);
    }

    // The keys come on a thread of their own. Opening waits for the first page only; keys that
    // came are taken without waiting (rowsReady says when); only a command that needs every key
    // waits for the rest. Closing while they come stops their statement and leaves the session
    // usable, and a reading that fails there is said as any other. (The server holds the keys
    // back at a row another session has locked.)
    void keysOnTheirOwnThread() {
        m_other.execute(QStringLiteral("insert into yesil_kart (sbTCKimlikNo, sbAd) select 20000000000 + "
                                       "seq, 'EK' from seq_1_to_4000"));
        const int total = kRows + 4000;
        DbConnection locker;
        locker.setParams(m_db->params());
        locker.connect();
        locker.execute(QStringLiteral("start transaction"));
        locker.execute(QStringLiteral("select id from yesil_kart order by id desc limit 1 for update"));
        auto openLocked = [&](DbQuery& q) {
            q.setStreaming(true);
            q.setKeyedPage(kPage, 2);
            q.setSql(QStringLiteral("select * from yesil_kart order by id"));
            KeyedReading r;
            r.keysSql = QStringLiteral("select id from yesil_kart order by id lock in share mode");
            r.pageSql = QStringLiteral("select * from yesil_kart where id in (%1)");
            r.keyColumn = QStringLiteral("id");
            q.setKeyedReading(r);
            q.open();
        };
        DbQuery q(QStringLiteral("keyed"), &m_conn);
        openLocked(q);
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("AD1"));
        QVERIFY(q.rowsStillComing());
        QSignalSpy ready(&q, &DbQuery::rowsReady);
        QTRY_VERIFY(ready.count() > 0);
        while (!q.fetchWouldWait())
            q.fetchMore(500);
        QVERIFY(q.fetchedCount() > kPage && q.fetchedCount() < total);
        QVERIFY(q.rowsStillComing() && !q.allFetched());

        QElapsedTimer closing;
        closing.start();
        q.close();
        QVERIFY2(closing.elapsed() < 10'000, "closing waited for the locked row");
        QCOMPARE(m_conn.scalar(QStringLiteral("select count(*) from yesil_kart")), QString::number(total));

        openLocked(q);
        QSignalSpy interrupted(&q, &DbQuery::readInterrupted);
        const QString reader = m_other.scalar(
            QStringLiteral("select id from information_schema.processlist where info like 'select id from "
                           "yesil_kart order by id lock%' and id <> connection_id()"));
        QVERIFY(!reader.isEmpty());
        m_other.execute(QStringLiteral("KILL CONNECTION ") + reader);
        QVERIFY_THROWS_EXCEPTION(DbError, q.recordCount());
        QVERIFY(q.readFailed() && q.allFetched());
        QCOMPARE(interrupted.count(), 1);
        QVERIFY(q.fetchedCount() < total);

        openLocked(q);
        QTimer::singleShot(300, this, [&] { locker.execute(QStringLiteral("commit")); });
        QTRY_VERIFY(!q.rowsStillComing());
        QCOMPARE(q.recordCount(), total);
        q.last();
        QCOMPARE(q.fieldByName(QStringLiteral("sbAd"))->asString(), QStringLiteral("EK"));
        QVERIFY(!q.readFailed());
    }
};

QTEST_GUILESS_MAIN(TestDbKeyed)
#include "test_db_keyed.moc"
