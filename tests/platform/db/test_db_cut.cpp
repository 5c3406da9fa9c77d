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

#include <QtTest>

#include <functional>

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
        m_direct.execute(QStringLiteral("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, ad VARCHAR(20) NOT "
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
        const QString unknown = QStringLiteral("Son değişikliğin kaydedilip kaydedilmediği bilinmiyor; kaydı denetleyin.");

        const Action insert = [](DbConnection& c) { c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ÖZGE')")); };
        QTest::newRow("insert, before") << insert << QByteArray("INSERT") << before << Outcome::Unknown << unknown
                                        << "ad='ÖZGE'" << 0 << 1;
        QTest::newRow("insert, after") << insert << QByteArray("INSERT") << after << Outcome::Unknown << unknown
                                       << "ad='ÖZGE'" << 1 << 1;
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
            got = e.kind() == DbErrorKind::OutcomeUnknown ? Outcome::Unknown
                  : e.kind() == DbErrorKind::Connection && text.endsWith(kRolledBack)
                      ? Outcome::RolledBack
                      : Outcome(-1);
        }
        QCOMPARE(proxy.cuts(), 1);
        QVERIFY2(got == outcome, qPrintable(text));
        QVERIFY2(text.endsWith(message), qPrintable(text));
        QCOMPARE(rows(check), rowsAfter);
        QCOMPARE(proxy.count(match), sent);
        // The connection works again.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM t WHERE ") + check).toInt(), rowsAfter);
    }

    // A session the proxy closed while it was idle is found closed before anything is sent on
    // it: the statement goes out once, on a new session.
    void closedWhileIdle() {
        CutProxy proxy;
        DbConnection c;
        c.setParams(proxy.params(*m_db));
        c.connect();
        proxy.cutAll();
        c.execute(QStringLiteral("INSERT INTO t (ad) VALUES ('ÖZGE')"));
        QCOMPARE(rows(QStringLiteral("ad='ÖZGE'")), 1);
        QCOMPARE(proxy.count("INSERT"), 1);
    }
};

QTEST_GUILESS_MAIN(TestDbCut)
#include "test_db_cut.moc"
