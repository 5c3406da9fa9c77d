// The check and repair of every table: only damaged tables are repaired, names that need quoting
// reach the server as identifiers, and a statement that fails stops the check.
#include "DamagedTable.h"
#include "TestDatabase.h"
#include "data/DatabaseCheck.h"
#include "db/DbError.h"
#include "db/DbQuery.h"

#include <QtTest>

using namespace ktn;

class TestDatabaseCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statementsQuoteTheName_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("check");
        QTest::newRow("plain") << "yesil_kart"
                               << "check table `yesil_kart`";
        QTest::newRow("blank") << "eski kayit"
                               << "check table `eski kayit`";
        QTest::newRow("backtick") << "a`; drop table x; --"
                                  << "check table `a``; drop table x; --`";
    }
    void statementsQuoteTheName() {
        QFETCH(QString, table);
        QFETCH(QString, check);
        QCOMPARE(data::checkTableStatement(table), check);
        QCOMPARE(data::repairTableStatement(table), QStringLiteral("repair") + check.mid(5));
    }

    void repairsOnlyTheDamagedTable() {
        TestDatabase tdb; // the register's tables, all sound
        db::DbConnection c;
        c.setParams(tdb.params());
        c.connect();
        makeDamagedTable(c, tdb.name(), QStringLiteral("eski_kayit"));
        // Odd names are checked like any other.
        c.execute(QStringLiteral("CREATE TABLE `ara tablo` (a INT) ENGINE=MyISAM"));
        c.execute(QStringLiteral("CREATE TABLE `x``y` (a INT) ENGINE=MyISAM"));

        db::DbQuery q(QStringLiteral("ZQuery1"), &c);
        QList<int> steps;
        int total = -1;
        QStringList announced;
        data::CheckObserver o;
        o.started = [&](int n) { total = n; };
        o.checking = [&](int i, const QString&) { steps << i; };
        o.repairing = [&](const QString& t) { announced << t; };
        const QStringList repaired = data::checkAndRepairTables(q, o);

        QCOMPARE(repaired, QStringList{QStringLiteral("eski_kayit")});
        QCOMPARE(announced, repaired);
        QCOMPARE(total, int(c.scalar(QStringLiteral("select count(*) from information_schema.tables where "
                                                    "table_schema = database()"))
                                .toInt()));
        QCOMPARE(steps.size(), total);
        QCOMPARE(steps.last(), total);
        QVERIFY(!q.isOpen());
        // Repaired: a second check finds nothing, and the table answers again.
        QCOMPARE(data::checkAndRepairTables(q), QStringList());
        c.scalar(QStringLiteral("select count(*) from eski_kayit"));
    }

    void emptyDatabase() {
        TestDatabase tdb(false);
        db::DbConnection c;
        c.setParams(tdb.params());
        c.connect();
        db::DbQuery q(QStringLiteral("ZQuery1"), &c);
        int total = -1;
        data::CheckObserver o;
        o.started = [&](int n) { total = n; };
        QCOMPARE(data::checkAndRepairTables(q, o), QStringList());
        QCOMPARE(total, 0);
    }

    // A table the server cannot check (here: held by another session's lock past the wait
    // limit): its message ends the check there, later tables are not checked.
    // An InnoDB table without its tablespace cannot be repaired: the check stops with the
    // server's reasons, never with "Kontrol Başarılı.".
    void failedRepairKeepsTheReason() {
        TestDatabase tdb(false);
        db::DbConnection c;
        c.setParams(tdb.params());
        c.connect();
        c.execute(QStringLiteral("CREATE TABLE bos_alan (a INT) ENGINE=InnoDB"));
        c.execute(QStringLiteral("ALTER TABLE bos_alan DISCARD TABLESPACE"));
        db::DbQuery q(QStringLiteral("ZQuery1"), &c);
        try {
            data::checkAndRepairTables(q);
            QFAIL("a table that was not repaired passed");
        } catch (const db::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("bos_alan tablosu onarılamadı: ")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("Tablespace has been discarded")),
                     qPrintable(e.message()));
        }
    }

    void failingCheckStops() {
        TestDatabase tdb(false);
        db::DbConnection locker;
        locker.setParams(tdb.params());
        locker.connect();
        for (const char* t : {"a_once", "b_kilitli", "c_sonra"})
            locker.execute(QStringLiteral("CREATE TABLE %1 (a INT) ENGINE=MyISAM").arg(QLatin1String(t)));
        locker.execute(QStringLiteral("LOCK TABLES b_kilitli WRITE"));

        db::DbConnection c;
        c.setParams(tdb.params());
        c.connect();
        c.execute(QStringLiteral("SET SESSION lock_wait_timeout = 1"));
        db::DbQuery q(QStringLiteral("ZQuery1"), &c);
        QStringList checked;
        data::CheckObserver o;
        o.checking = [&](int, const QString& t) { checked << t; };
        try {
            data::checkAndRepairTables(q, o);
            QFAIL("the check went on past the locked table");
        } catch (const db::DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("b_kilitli")) &&
                         e.message().contains(QStringLiteral("Lock wait")),
                     qPrintable(e.message()));
        }
        QCOMPARE(checked, (QStringList{QStringLiteral("a_once"), QStringLiteral("b_kilitli")}));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCheck)
#include "test_database_check.moc"
