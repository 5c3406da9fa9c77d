// The footer count of the register listing without a window: counts on the server beside the
// reading, answers that come too late for their listing, counts that fail, and counts that must
// be stopped on the server when the window or the program goes.
#include "CutProxy.h"
#include "RegisterFixture.h"
#include "register/ListingCount.h"
#include "register/RowCounter.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ktn;

class TestListingCount : public QObject {
    Q_OBJECT
    RegisterFixture f;
    QList<qint64> m_shown; // what the footer was given, in order

    db::ConnectionParams params() const { return f.db->params(); }
    reg::Listing counted(const QString& sql, qint64 cap = -1) const {
        reg::Listing l;
        l.countSql = sql;
        l.cap = cap;
        return l;
    }
    // Statements of this test database running on the server now, other than this one.
    int running(const QString& like) const {
        return f
            .sql(QStringLiteral("select count(*) from information_schema.processlist where info like '%1' "
                                "and id <> connection_id()")
                     .arg(like))
            .toInt();
    }

    // Ends the newest session running the statement (the test's own cleanup).
    void endNewest(const QString& sql) const {
        const QString id = f.sql(
            QStringLiteral("select max(id) from information_schema.processlist where info = '%1'").arg(sql));
        try {
            if (!id.isEmpty()) f.exec(QStringLiteral("kill query ") + id);
        } catch (const db::DbError&) { // over by itself meanwhile
        }
    }

private Q_SLOTS:
    void initTestCase() {
        f.start();
        for (const char* tc : {"11111111110", "22222222220", "33333333330"})
            f.person(QLatin1String(tc), "AD", "SOYAD");
    }
    void cleanupTestCase() { f.stop(); }
    void init() { m_shown.clear(); }

    // The answer reaches the footer once the listing is shown; an early count is taken over by
    // the listing it was started for, with that listing's cap.
    void countAnswersItsListing_data() {
        QTest::addColumn<bool>("early");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("counted after opening") << false << qint64(-1) << qint64(3);
        QTest::newRow("counted before opening") << true << qint64(-1) << qint64(3);
        QTest::newRow("capped by the limit") << true << qint64(2) << qint64(2);
    }
    void countAnswersItsListing() {
        QFETCH(bool, early);
        QFETCH(qint64, cap);
        QFETCH(qint64, shown);
        reg::RowCounter counter;
        reg::ListingCount count(counter, [this](qint64 n) { m_shown << n; });
        const QString sql = reg::tableCountStatement();
        if (early) {
            count.startEarly(params(), counted(sql));
            QVERIFY(counter.wait(count.pendingRequest(), 10'000).has_value()); // answered before listing
        }
        const quint64 before = count.pendingRequest();
        count.listingStarting();
        QVERIFY(m_shown.isEmpty()); // not before the rows are there
        QVERIFY(count.listingOpened(params(), counted(sql, cap), 0));
        QCOMPARE(count.pendingRequest() == before, early); // the early count is not run twice
        QTRY_COMPARE(m_shown, QList<qint64>{shown});
    }

    // Listings that know their rows, and searches, start no count.
    void listingsWithoutCount() {
        reg::RowCounter counter;
        reg::ListingCount count(counter, [this](qint64 n) { m_shown << n; });
        reg::Listing whole;
        whole.total = 7;
        count.listingStarting();
        QVERIFY(!count.listingOpened(params(), whole));
        QCOMPARE(m_shown, QList<qint64>{7});
        count.listingStarting();
        QVERIFY(!count.listingOpened(params(), reg::Listing{}));
        QCOMPARE(count.pendingRequest(), quint64(0));
    }

    // An answer that comes after its listing was replaced never reaches the footer.
    void staleAnswerIsDropped() {
        reg::RowCounter counter;
        reg::ListingCount count(counter, [this](qint64 n) { m_shown << n; });
        QSignalSpy answers(&counter, &reg::RowCounter::counted);
        count.listingStarting();
        count.listingOpened(params(), counted(QStringLiteral("select 7 + sleep(1)")), 0);
        const quint64 slow = count.pendingRequest();
        // the register query reopened by another command
        count.queryChangedElsewhere();
        QTRY_VERIFY(std::any_of(answers.cbegin(), answers.cend(),
                                [&](const QList<QVariant>& a) { return a[0].toULongLong() == slow; }));
        QVERIFY(m_shown.isEmpty());
        // a newer listing: only its own answer is shown, also after the replaced one answered
        count.listingStarting();
        count.listingOpened(params(), counted(QStringLiteral("select 7 + sleep(1)")), 0);
        const quint64 replaced = count.pendingRequest();
        count.listingStarting();
        count.listingOpened(params(), counted(QStringLiteral("select 9")), 0);
        QTRY_VERIFY(std::any_of(answers.cbegin(), answers.cend(),
                                [&](const QList<QVariant>& a) { return a[0].toULongLong() == replaced; }));
        QTRY_COMPARE(m_shown, QList<qint64>{9});
    }

    // A count that fails shows as unknown, never as a number.
    void failedCountShowsUnknown_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("server error") << "select count(*) from yok_boyle_tablo";
        QTest::newRow("not a number") << "select 'çok'";
    }
    void failedCountShowsUnknown() {
        QFETCH(QString, sql);
        reg::RowCounter counter;
        reg::ListingCount count(counter, [this](qint64 n) { m_shown << n; });
        count.listingStarting();
        count.listingOpened(params(), counted(sql), 0);
        QTRY_COMPARE(m_shown, QList<qint64>{reg::ListingCount::kFailed});
        // the counter recovers for the next listing
        count.listingStarting();
        count.listingOpened(params(), counted(reg::tableCountStatement()), 0);
        QTRY_COMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown.last(), qint64(3));
    }

    // Closing the window stops its count: by KILL QUERY when the stopping session reaches the
    // counting session's server, otherwise (another node behind a proxy, where that thread id is
    // someone else's) by cutting the counting session, with no KILL sent. Its answer is not shown.
    void stopEndsTheCount_data() {
        QTest::addColumn<bool>("sameServer");
        QTest::newRow("same server") << true;
        QTest::newRow("another server") << false;
    }
    void stopEndsTheCount() {
        QFETCH(bool, sameServer);
        // Every session another server: its own connection id.
        if (!sameServer) db::DbConnection::setIdentityQueryForTesting("SELECT CONNECTION_ID()");
        struct Restore {
            ~Restore() { db::DbConnection::setIdentityQueryForTesting(nullptr); }
        } restore;
        CutProxy proxy; // sees every statement of the counter's sessions
        const QString sql =
            sameServer ? QStringLiteral("select 1 + sleep(600)") : QStringLiteral("select 3 + sleep(600)");
        reg::RowCounter counter;
        reg::ListingCount count(counter, [this](qint64 n) { m_shown << n; });
        QSignalSpy answers(&counter, &reg::RowCounter::counted);
        count.listingStarting();
        count.listingOpened(proxy.params(*f.db), counted(sql), 0);
        QTRY_VERIFY(counter.busy());
        QTRY_COMPARE(running(sql), 1);
        count.stop();
        QVERIFY(answers.wait(30'000)); // answered at once (as failed), not after ten minutes
        QCOMPARE(answers.first().at(1).toLongLong(), qint64(-1));
        // No KILL goes to a server the counting session may not be on: its socket is cut, and
        // the cancelled count is not repeated on a new session.
        QCOMPARE(proxy.count("KILL QUERY"), sameServer ? 1 : 0);
        QCOMPARE(proxy.count(sql.toLatin1()), 1);
        if (sameServer) QCOMPARE(running(sql), 0);
        // The server goes on sleeping for a cut session: end it here.
        if (!sameServer) {
            QCOMPARE(running(sql), 1);
            endNewest(sql);
        }
        QVERIFY(m_shown.isEmpty());
    }

    // The program ends while a count runs: the counter stops it instead of waiting for it.
    void destructionWhileCounting() {
        auto counter = std::make_unique<reg::RowCounter>();
        counter->request(params(), QStringLiteral("select 2 + sleep(600)"));
        QTRY_VERIFY(counter->busy());
        QTRY_COMPARE(running(QStringLiteral("select 2 + sleep(600)")), 1);
        counter.reset(); // would block for ten minutes (beyond the test's time limit) without it
        QCOMPARE(running(QStringLiteral("select 2 + sleep(600)")), 0);
    }
};

QTEST_GUILESS_MAIN(TestListingCount)
#include "test_listing_count.moc"
