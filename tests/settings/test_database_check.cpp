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
        QTest::newRow("plain") << "yesil_kart" << "check table `yesil_kart`";
        QTest::newRow("blank") << "eski kayit" << "check table `eski kayit`";
        QTest::newRow("backtick") << "a`; drop table x; --" << "check table `a``; drop table x; --`";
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

    // A table the account may not check: the server's error ends the check there.
    void failingCheckStops() {
        TestDatabase tdb(false);
        db::DbConnection root;
        root.setParams(tdb.params());
        root.connect();
        root.execute(QStringLiteral("CREATE TABLE a_acik (a INT)"));
        root.execute(QStringLiteral("CREATE TABLE b_kapali (a INT)"));
        root.execute(QStringLiteral("CREATE TABLE c_sonra (a INT)"));
        const QString user = QStringLiteral("ck_%1").arg(QCoreApplication::applicationPid());
        const QString account = db::quoted(user) + QStringLiteral("@\"127.0.0.1\"");
        root.execute(QStringLiteral("DROP USER IF EXISTS ") + account);
        root.execute(QStringLiteral("CREATE USER %1 IDENTIFIED BY \"k\"").arg(account));
        const QString dbId = db::quotedIdentifier(tdb.name());
        root.execute(QStringLiteral("GRANT SELECT, INSERT ON %1.a_acik TO %2").arg(dbId, account));
        root.execute(QStringLiteral("GRANT INSERT ON %1.b_kapali TO %2").arg(dbId, account));
        root.execute(QStringLiteral("GRANT SELECT, INSERT ON %1.c_sonra TO %2").arg(dbId, account));

        db::DbConnection c;
        auto p = tdb.params();
        p.user = user;
        p.password = QStringLiteral("k");
        c.setParams(p);
        c.connect();
        db::DbQuery q(QStringLiteral("ZQuery1"), &c);
        QStringList checked;
        data::CheckObserver o;
        o.checking = [&](int, const QString& t) { checked << t; };
        bool failed = false;
        try {
            data::checkAndRepairTables(q, o);
        } catch (const db::DbError& e) {
            failed = true;
            QVERIFY2(e.message().contains(QStringLiteral("b_kapali")), qPrintable(e.message()));
        }
        root.execute(QStringLiteral("DROP USER ") + account);
        QVERIFY(failed);
        QCOMPARE(checked, (QStringList{QStringLiteral("a_acik"), QStringLiteral("b_kapali")}));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCheck)
#include "test_database_check.moc"
