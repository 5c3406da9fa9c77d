// The query object against a real server: states, navigation, streaming, saving by key and by
// original values, conversions, and the errors the windows show.
#include "TestDatabase.h"
#include "data/Tables.h"
#include "db/DbConnection.h"
#include "db/DbQuery.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace ktn::db;

namespace {

// A loopback port as a server's address can be found: nothing listening there any more, a
// listener whose queue is full (it answers nothing), or one that accepts and closes at once.
class Peer {
public:
    // Closed frees the port so connecting is refused. Full leaves a listener that never accepts.
    // ClosesAtOnce accepts one connection and closes it.
    enum State { Closed, Full, ClosesAtOnce };
    explicit Peer(State state) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The port stays known after the socket is closed, and nothing listens there any more, so
        // a connection to it is refused.
        if (state == Closed) {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        ::listen(m_listen, 0);
        if (state == Full) {
            // Connections nobody accepts fill the queue; the kernel then drops further attempts.
            for (int i = 0; i < 8; ++i) {
                // Non-blocking sockets let each connect return at once instead of waiting for an
                // accept that never comes. They are kept open until the destructor so the queue
                // stays full for the whole test.
                const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                (void)::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
                m_waiting.push_back(c);
            }
            return;
        }
        // Accepts at most one connection within ten seconds and closes it at once, so the client
        // sees the peer close before any greeting.
        m_thread = std::thread([this] {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 10000) > 0) ::close(::accept(m_listen, nullptr, nullptr));
        });
    }
    // Joins the accepting thread before closing the listening socket it polls.
    ~Peer() {
        if (m_thread.joinable()) m_thread.join();
        for (int c : m_waiting)
            ::close(c);
        if (m_listen >= 0) ::close(m_listen);
    }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::vector<int> m_waiting;
    std::thread m_thread;
};

// Returns the kind of the DbError that f throws, or DbErrorKind(-1) when f returns normally; the
// protocols rows use -1 to mean "connects". Exceptions of any other type pass through.
DbErrorKind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.kind();
    }
    return DbErrorKind(-1);
}

} // namespace

class TestDbQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    DbConnection m_conn;

    // Each row's number, name and surname come from the same value: %1 appears three times and one
    // arg fills all three. For example, i = 3 gives ("10000000003", "Ad10000000003",
    // "Soyad10000000003").
    void fillRegister(int rows) {
        m_conn.execute(QStringLiteral("delete from yesil_kart"));
        // With no rows, the join would leave nothing after "values ", so the insert is skipped and
        // only the delete runs.
        if (rows == 0) return;
        QStringList values;
        for (int i = 1; i <= rows; ++i)
            values << QStringLiteral("(\"%1\", \"Ad%1\", \"Soyad%1\")").arg(10000000000LL + i);
        m_conn.execute(QStringLiteral("insert into yesil_kart (sbTCKimlikNo, sbAd, sbSoyad) values ") +
                       values.join(QLatin1Char(',')));
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_conn.setParams(m_db->params());
        m_conn.connect();
    }
    void cleanupTestCase() {
        m_conn.disconnect();
        m_db.reset();
    }

    void protocols_data() {
        QTest::addColumn<QString>("protocol");
        // The column holds a DbErrorKind as an int, so both the refused kinds and the -1 from
        // kindOf compare directly.
        QTest::addColumn<int>("error"); // -1: connects
        QTest::newRow("mysql-5") << "mysql-5" << -1;
        QTest::newRow("mysqld-5") << "mysqld-5" << -1;
        QTest::newRow("mysql-4.1") << "mysql-4.1" << -1;
        QTest::newRow("mysql-3.23") << "mysql-3.23" << -1;
        QTest::newRow("default MySQL") << "MySQL" << int(DbErrorKind::UnknownProtocol);
        // Protocol names are matched with their letter case, so the upper-case spelling is unknown
        // rather than merely unsupported.
        QTest::newRow("letter case counts") << "MYSQL-5" << int(DbErrorKind::UnknownProtocol);
        QTest::newRow("empty") << "" << int(DbErrorKind::UnknownProtocol);
        // A name of another database system is recognised but refused with its own kind, apart
        // from names that are not known at all.
        QTest::newRow("another system") << "postgresql-7.4" << int(DbErrorKind::UnsupportedProtocol);
        QTest::newRow("sqlite") << "sqlite-3" << int(DbErrorKind::UnsupportedProtocol);
    }
    void protocols() {
        QFETCH(QString, protocol);
        QFETCH(int, error);
        DbConnection c;
        auto p = m_db->params();
        p.protocol = protocol;
        c.setParams(p);
        QCOMPARE(int(kindOf([&] { c.connect(); })), error);
        // A failed connect must also leave the connection marked as not connected.
        QCOMPARE(c.isConnected(), error == -1);
    }

    void doubleQuotesAreLiteralsWhateverTheServerDefault() {
        // Under the ANSI mode, double quotes name identifiers, so a new session that did not set
        // its own mode would read "x" as a column name.
        m_conn.execute(QStringLiteral("SET GLOBAL sql_mode = 'ANSI'"));
        DbConnection c;
        c.setParams(m_db->params());
        QString value;
        try {
            c.connect();
            value = c.scalar(QStringLiteral("select \"x\""));
        } catch (const DbError&) {
        }
        // Reset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the server in ANSI mode for the tests that follow.
        m_conn.execute(QStringLiteral("SET GLOBAL sql_mode = DEFAULT"));
        QCOMPARE(value, QStringLiteral("x"));
    }

    void wrongPasswordAndDeadServer() {
        DbConnection c;
        auto p = m_db->params();
        p.password = QStringLiteral("yanlis");
        c.setParams(p);
        QCOMPARE(kindOf([&] { c.connect(); }), DbErrorKind::Connection);
        p = m_db->params();
        p.port = 1; // nothing listens there
        c.setParams(p);
        QCOMPARE(kindOf([&] { c.connect(); }), DbErrorKind::Connection);
    }

    // Why a connection failed or broke, as the login, the command line and the backup utility show
    // it: a Turkish sentence naming the cause and the server, the library's words after it, never
    // the password.
    void connectionErrorsInTurkish_data() {
        QTest::addColumn<QString>("situation");
        // The expected start of the message. %PORT% becomes the port actually used and %DB% the
        // database name, and the code is the number the error must carry.
        QTest::addColumn<QString>("said"); // the message's start; %PORT%, %DB% filled in
        QTest::addColumn<unsigned>("code");
        const QString reach = QStringLiteral("Veritabanı sunucusuna bağlanılamadı: ");
        QTest::newRow("nothing listens")
            << "closed port"
            << reach +
                   "127.0.0.1:%PORT% adresi bağlantıyı reddetti; orada çalışan bir veritabanı sunucusu yok"
            << 2002u;
        QTest::newRow("no answer") << "full queue"
                                   << reach + "127.0.0.1:%PORT% adresi 1 saniye içinde yanıt vermedi"
                                   << 2002u;
        QTest::newRow("unknown host")
            << "unknown host" << reach + "\"yok.invalid\" adında bir ana makine bulunamadı" << 2005u;
        QTest::newRow("accepts and closes")
            << "closes at once" << reach + "127.0.0.1:%PORT% adresi bağlantıyı kabul etti ama hemen kapattı"
            << 2013u;
        QTest::newRow("wrong password") << "wrong password"
                                        << reach + "127.0.0.1:%PORT% sunucusu girişi reddetti; veritabanı "
                                                   "kullanıcısının adı ya da şifresi yanlış"
                                        << 1045u;
        QTest::newRow("unknown database")
            << "unknown database"
            << reach + "127.0.0.1:%PORT% sunucusunda 'yok_veritabani' adında bir veritabanı yok" << 1049u;
        QTest::newRow("database not allowed")
            << "no right"
            << reach + "127.0.0.1:%PORT% sunucusunda veritabanı kullanıcısının '%DB%' veritabanına "
                       "erişim izni yok"
            << 1044u;
        QTest::newRow("answer too slow")
            << "read time-out"
            << "Veritabanı sunucusuyla bağlantı koptu: sunucu yanıtını bitirmeden bağlantı kesildi" << 2013u;
    }
    void connectionErrorsInTurkish() {
        QFETCH(QString, situation);
        QFETCH(QString, said);
        QFETCH(unsigned, code);
        const QString password = QStringLiteral("Gizli-Parola-93");
        const QString account = QStringLiteral("izinsiz_%1").arg(QCoreApplication::applicationPid());
        auto p = m_db->params();
        std::unique_ptr<Peer> peer;
        if (situation == QLatin1String("closed port")) peer = std::make_unique<Peer>(Peer::Closed);
        if (situation == QLatin1String("full queue")) peer = std::make_unique<Peer>(Peer::Full);
        if (situation == QLatin1String("closes at once")) peer = std::make_unique<Peer>(Peer::ClosesAtOnce);
        if (peer) p.port = peer->port();
        // The test password goes only to servers it is meant for: fake peers and the
        // wrong-password row. The message check at the end then has a known secret to look for.
        if (peer || situation == QLatin1String("wrong password")) p.password = password;
        if (situation == QLatin1String("unknown host")) p.host = QStringLiteral("yok.invalid");
        if (situation == QLatin1String("unknown database")) p.database = QStringLiteral("yok_veritabani");
        // A fresh account with no grants, named after the process so parallel runs do not clash.
        // It can log in but may not use the test database.
        if (situation == QLatin1String("no right")) {
            m_conn.execute(QStringLiteral("DROP USER IF EXISTS %1@'127.0.0.1'").arg(quoted(account)));
            m_conn.execute(QStringLiteral("CREATE USER %1@'127.0.0.1' IDENTIFIED BY %2")
                               .arg(quoted(account), quoted(password)));
            p.user = account;
            p.password = password;
        }
        // Drops the account on every way out of the test, including a failed check or QFAIL. The
        // user comparison limits this to the row that created the account.
        const auto dropAccount = qScopeGuard([&] {
            if (p.user == account)
                m_conn.execute(QStringLiteral("DROP USER IF EXISTS %1@'127.0.0.1'").arg(quoted(account)));
        });
        DbConnection c;
        c.setParams(p);
        // One second bounds the silent queue of the Full peer; the "1 saniye" in the expected text
        // is this value.
        c.setConnectTimeout(1);
        try {
            if (situation == QLatin1String("read time-out")) {
                c.setReadTimeout(1);
                c.connect();
                // The sleep lasts three seconds against a one-second read limit, so the read is
                // cut off mid-answer.
                c.scalar(QStringLiteral("select sleep(3)"));
            } else {
                c.connect();
            }
            QFAIL("no error");
        } catch (const DbError& e) {
            const QString start = QString(said)
                                      .replace(QStringLiteral("%PORT%"), QString::number(p.port))
                                      .replace(QStringLiteral("%DB%"), p.database);
            QVERIFY2(e.message().startsWith(start), qPrintable(e.message()));
            // The library's words and number after the sentence, for the technician.
            QVERIFY2(e.message().endsWith(QStringLiteral(" (%1))").arg(code)), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(password), qPrintable(e.message()));
            QCOMPARE(e.kind(), DbErrorKind::Connection);
            QCOMPARE(e.serverCode(), code);
        }
    }

    void statesAndErrors() {
        fillRegister(0);
        DbQuery q(QStringLiteral("q"), &m_conn);
        q.setFieldDefs(ktn::data::yesilKartFields());
        q.setSql(QStringLiteral("select * from yesil_kart"));
        // closed
        QCOMPARE(kindOf([&] { q.next(); }), DbErrorKind::Closed);
        QCOMPARE(kindOf([&] { q.edit(); }), DbErrorKind::Closed);
        QCOMPARE(kindOf([&] { q.fieldByName(QStringLiteral("ili")); }), DbErrorKind::Closed);
        q.open();
        QCOMPARE(q.state(), DbQuery::State::Browse);
        QVERIFY(q.isEmpty() && q.eof() && q.bof());
        QCOMPARE(q.recNo(), 0);
        // assigning outside edit mode
        QCOMPARE(kindOf([&] { q.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("x")); }),
                 DbErrorKind::NotEditing);
        QCOMPARE(kindOf([&] { q.fieldByName(QStringLiteral("nosuchfield")); }), DbErrorKind::FieldNotFound);
        // edit on an empty result starts an insert
        q.edit();
        QCOMPARE(q.state(), DbQuery::State::Insert);
        q.fieldByName(QStringLiteral("sbTCKimlikNo"))->setAsString(QStringLiteral("12345678901"));
        q.post();
        QCOMPARE(q.state(), DbQuery::State::Browse);
        QCOMPARE(m_conn.scalar(QStringLiteral("select count(*) from yesil_kart")), QStringLiteral("1"));
        // the added key came back from the server; texts not assigned have their default
        QVERIFY(q.fieldByName(QStringLiteral("id"))->asInteger() > 0);
        QVERIFY(!q.fieldByName(QStringLiteral("id"))->visible());
        QVERIFY(!q.fieldByName(QStringLiteral("ili"))->isNull());
        QVERIFY(q.fieldByName(QStringLiteral("ysTarih"))->isNull());
        // cancel restores
        q.edit();
        q.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("İZMİR"));
        QCOMPARE(q.fieldByName(QStringLiteral("ili"))->asString(), QStringLiteral("İZMİR"));
        q.cancel();
        QCOMPARE(q.fieldByName(QStringLiteral("ili"))->asString(), QString());
        // append then cancel leaves no row behind
        q.append();
        // A row being appended counts as the second, but cancelling removes it and puts the cursor
        // back on the first.
        QCOMPARE(q.recNo(), 2);
        q.cancel();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.recNo(), 1);
        // a statement the server refuses: the query stays closed, the text is the server's
        q.close();
        q.setSql(QStringLiteral("select * from no_such_table"));
        try {
            q.open();
            QFAIL("opened");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbErrorKind::Server);
            QVERIFY(e.message().contains(QLatin1String("no_such_table")));
        }
        // A failed open() leaves the query closed, not half-open.
        QVERIFY(!q.isOpen());
        // a declared field the result lacks
        q.setSql(QStringLiteral("select sbAd from yesil_kart"));
        // The declared fields include ones this narrower select does not return, so open() fails
        // on the missing field.
        QCOMPARE(kindOf([&] { q.open(); }), DbErrorKind::FieldNotFound);
        QVERIFY(!q.isOpen());
    }

    void navigation_data() {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("read at once") << false;
        QTest::newRow("streaming") << true;
    }
    void navigation() {
        QFETCH(bool, streaming);
        fillRegister(3);
        DbQuery q(QStringLiteral("q"), &m_conn);
        q.setStreaming(streaming);
        q.setSql(QStringLiteral("select sbTCKimlikNo from yesil_kart order by id"));
        q.open();
        QStringList seen;
        // Both variants must give the same walk. In streaming mode the later rows arrive only as
        // next() reaches them.
        for (q.first(); !q.eof(); q.next())
            seen << q.field(0)->asString().right(1);
        QCOMPARE(seen, (QStringList{"1", "2", "3"}));
        QVERIFY(q.eof() && !q.bof());
        // Stepping past the last row sets eof but leaves recNo on the last row, 3.
        QCOMPARE(q.recNo(), 3);
        q.prior();
        q.prior();
        QCOMPARE(q.recNo(), 1);
        QVERIFY(!q.bof());
        q.prior();
        // A prior() from the first row sets bof and stays on row 1 rather than going to 0.
        QVERIFY(q.bof());
        QCOMPARE(q.recNo(), 1);
        q.last();
        QVERIFY(q.eof());
        QCOMPARE(q.recNo(), 3);
        q.setRecNo(2);
        QCOMPARE(q.field(0)->asString(), QStringLiteral("10000000002"));
        QVERIFY(q.locate(QStringLiteral("sbTCKimlikNo"), QStringLiteral("10000000003")));
        // A failed locate() leaves the cursor where the previous successful locate put it, row 3.
        QVERIFY(!q.locate(QStringLiteral("sbTCKimlikNo"), QStringLiteral("1")));
        QCOMPARE(q.recNo(), 3);
        QCOMPARE(q.recordCount(), 3);
        // without declared fields the result describes itself; a computed column cannot be saved
        QVERIFY(q.field(0)->visible());
        q.close();
        q.setSql(QStringLiteral("select count(*) as n from yesil_kart"));
        q.open();
        QCOMPARE(q.field(0)->asString(), QStringLiteral("3"));
        // The result of count(*) has no table row behind it, so editing is refused with ReadOnly.
        QCOMPARE(kindOf([&] { q.edit(); }), DbErrorKind::ReadOnly);
    }

    void textsDatesAndNumbers() {
        fillRegister(1);
        DbQuery q(QStringLiteral("q"), &m_conn);
        q.setFieldDefs(ktn::data::yesilKartFields());
        q.setSql(QStringLiteral("select * from yesil_kart"));
        q.open();
        q.edit();
        auto f = [&](const char* n) { return q.fieldByName(QLatin1String(n)); };
        const QString turkish = QString::fromUtf8("ğşıİĞŞ çöü ÇÖÜ");
        f("sbAd")->setAsString(turkish);
        // The field is declared as text(25), so the 30 characters assigned are cut to 25 in the
        // buffer.
        f("ili")->setAsString(QString(30, QLatin1Char('x'))); // text(25)
        QCOMPARE(f("ili")->asString().size(), 25);
        f("sbSoyad")->setAsString(QString::fromUtf8("a\"b\\c:d 'e' €"));
        f("ysTarih")->setAsString(QStringLiteral("13.12.2026"));
        f("ysVerilisTarihi")->setAsDate(QDate(2010, 3, 5));
        // A date that does not exist is refused with InvalidValue when assigned; setting an empty
        // string afterwards stores null.
        QCOMPARE(kindOf([&] { f("ysIptalTarihi")->setAsString(QStringLiteral("31.02.2020")); }),
                 DbErrorKind::InvalidValue);
        f("ysIptalTarihi")->setAsString(QString());
        q.post();
        // read back through a fresh query: what the server holds, not what the buffer held
        DbQuery r(QStringLiteral("r"), &m_conn);
        r.setFieldDefs(ktn::data::yesilKartFields());
        r.setSql(QStringLiteral("select * from yesil_kart"));
        r.open();
        QCOMPARE(r.fieldByName(QStringLiteral("sbAd"))->asString(), turkish);
        QCOMPARE(r.fieldByName(QStringLiteral("ili"))->asString(), QString(25, QLatin1Char('x')));
        // € has no latin5 byte: it is stored as '?'
        QCOMPARE(r.fieldByName(QStringLiteral("sbSoyad"))->asString(), QStringLiteral("a\"b\\c:d 'e' ?"));
        QCOMPARE(r.fieldByName(QStringLiteral("ysTarih"))->asDate(), QDate(2026, 12, 13));
        QCOMPARE(r.fieldByName(QStringLiteral("ysTarih"))->asString(), QStringLiteral("13.12.2026"));
        QCOMPARE(r.fieldByName(QStringLiteral("ysVerilisTarihi"))->asString(), QStringLiteral("05.03.2010"));
        QVERIFY(r.fieldByName(QStringLiteral("ysIptalTarihi"))->isNull());
        // the bytes on the server are latin5
        QCOMPARE(m_conn.scalar(QStringLiteral("select hex(left(sbAd, 6)) from yesil_kart")),
                 QStringLiteral("F0FEFDDDD0DE"));
        // the same values found through a statement built from typed text
        r.close();
        // The statement is built from quoted() text containing a double quote, a backslash and a
        // single quote. Finding exactly one row shows the quoting matches what was stored, '?'
        // included.
        r.setSql(QStringLiteral("select * from yesil_kart where sbSoyad = ") +
                 quoted(QString::fromUtf8("a\"b\\c:d 'e' ?")) + QStringLiteral(" and sbAd like ") +
                 quoted(QString::fromUtf8("ğş%")));
        r.open();
        QCOMPARE(r.recordCount(), 1);
    }

    void requiredFieldsAndHook() {
        DbQuery q(QStringLiteral("sys"), &m_conn);
        q.setFieldDefs(ktn::data::sysVarFields());
        q.setSql(QStringLiteral("select * from sys_var where sys_name = \"yok\""));
        q.open();
        q.edit();
        q.fieldByName(QStringLiteral("sys_value"))->setAsString(QStringLiteral("1"));
        const QString before = m_conn.scalar(QStringLiteral("select count(*) from sys_var"));
        // sys_name is required and was left unset, so post() fails before anything reaches the
        // server; the row count below confirms that.
        QCOMPARE(kindOf([&] { q.post(); }), DbErrorKind::RequiredField);
        QCOMPARE(q.state(), DbQuery::State::Insert); // nothing lost: still editable
        QCOMPARE(m_conn.scalar(QStringLiteral("select count(*) from sys_var")), before);
        // a hook that refuses keeps the row in edit mode; one that fills a value lets it through
        int calls = 0;
        // The first call throws, and post() must pass that error on and stay in Insert. The second
        // call fills the missing required name, so the save then succeeds.
        q.beforePost = [&](DbQuery&) {
            if (++calls == 1) throw DbError::notEditing();
            q.fieldByName(QStringLiteral("sys_name"))->setAsString(QStringLiteral("yeni"));
        };
        QCOMPARE(kindOf([&] { q.post(); }), DbErrorKind::NotEditing);
        QCOMPARE(q.state(), DbQuery::State::Insert);
        q.post();
        QCOMPARE(m_conn.scalar(QStringLiteral("select sys_value from sys_var where sys_name = \"yeni\"")),
                 QStringLiteral("1"));
        // Removes the row this test added so a rerun finds sys_var as before.
        m_conn.execute(QStringLiteral("delete from sys_var where sys_name = \"yeni\""));
    }

    void autoNumberAndDelete() {
        DbQuery h(QStringLiteral("h"), &m_conn);
        h.setFieldDefs(ktn::data::basvurularFields());
        h.setSql(QStringLiteral("select * from yesil_kart_basvurular"));
        h.open();
        h.append();
        h.fieldByName(QStringLiteral("sbTCKimlikNo"))->setAsString(QStringLiteral("10000000146"));
        h.post();
        const qint64 first = h.fieldByName(QStringLiteral("SiraNo"))->asInteger();
        QVERIFY(first > 0);
        h.append();
        h.fieldByName(QStringLiteral("sbTCKimlikNo"))->setAsString(QStringLiteral("10000000146"));
        h.post();
        // Two appends in a row get consecutive numbers from the server, and each post() brings the
        // new number back into the buffer.
        QCOMPARE(h.fieldByName(QStringLiteral("SiraNo"))->asInteger(), first + 1);
        h.first();
        // Removing the first row leaves only the second, whose number the direct count confirms.
        h.remove();
        QCOMPARE(h.recordCount(), 1);
        QCOMPARE(m_conn.scalar(QStringLiteral("select SiraNo from yesil_kart_basvurular")),
                 QString::number(first + 1));
        h.remove();
        QVERIFY(h.isEmpty());
    }

    void tableWithoutKeyIsUpdatedOneRowAtATime() {
        // An older users table without a key column: rows are found by all their values.
        m_conn.execute(QStringLiteral("create table eski_opduser (loginname varchar(250) not null, "
                                      "password varchar(250) not null default '', picture longblob null) "
                                      "character set latin5"));
        // The two rows are identical, so a statement that matched rows by their values without a
        // limit would change both.
        m_conn.execute(
            QStringLiteral("insert into eski_opduser values (\"ali\", \"1\", null), (\"ali\", \"1\", null)"));
        DbQuery q(QStringLiteral("u"), &m_conn);
        q.setSql(QStringLiteral("select * from eski_opduser"));
        q.open();
        QVERIFY(q.fieldByName(QStringLiteral("loginname"))->required());
        q.edit();
        q.fieldByName(QStringLiteral("password"))->setAsString(QStringLiteral("2"));
        q.post();
        QCOMPARE(m_conn.scalar(
                     QStringLiteral("select group_concat(password order by password) from eski_opduser")),
                 QStringLiteral("1,2"));
        // The current row is the edited one, so removing it deletes the row whose password is 2
        // and leaves the "1".
        q.remove();
        QCOMPARE(m_conn.scalar(QStringLiteral("select group_concat(password) from eski_opduser")),
                 QStringLiteral("1"));
        m_conn.execute(QStringLiteral("drop table eski_opduser"));
    }

    // The refusals a person causes by a value, as the users grid and every other window show
    // them: in Turkish with the value or the field, the server's words kept after it.
    void personErrorsInTurkish_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("said");
        QTest::addColumn<unsigned>("code");
        QTest::newRow("duplicate key") << "insert into ebeveyn (ad) values ('ALİ')"
                                       << "'ALİ' değeri başka bir kayıtta zaten var; aynı değer ikinci kez "
                                          "kaydedilemez."
                                       << 1062u;
        // ad is varchar(5), so this fifteen-character name cannot be stored.
        QTest::newRow("too long") << "insert into ebeveyn (ad) values ('ÇOK UZUN BİR AD')"
                                  << "'ad' alanına girilen değer çok uzun; alanın alabileceğinden fazla "
                                     "karakter var."
                                  << 1406u;
        QTest::newRow("required, null") << "insert into ebeveyn (ad) values (null)"
                                        << "'ad' alanı boş bırakılamaz." << 1048u;
        // ebeveyn_id is not null and has no default, so an insert that leaves it out is refused.
        QTest::newRow("required, left out") << "insert into cocuk (not_) values ('x')"
                                            << "'ebeveyn_id' alanına bir değer girilmelidir." << 1364u;
        QTest::newRow("reference to nothing")
            << "insert into cocuk (ebeveyn_id) values (999)"
            << "Girilen değer, bağlı olduğu tabloda kayıtlı değil." << 1452u;
        // The child row inserted during setup refers to the only parent, so deleting the parents
        // is refused.
        QTest::newRow("referred to") << "delete from ebeveyn"
                                     << "Bu kayda başka kayıtlar bağlı; önce onlar silinmeli ya da "
                                        "değiştirilmeli."
                                     << 1451u;
    }
    void personErrorsInTurkish() {
        QFETCH(QString, statement);
        QFETCH(QString, said);
        QFETCH(unsigned, code);
        // Tables are dropped first because a failed earlier row returns before the drop at the end
        // and would leave them behind.
        m_conn.execute(QStringLiteral("drop table if exists cocuk, ebeveyn"));
        m_conn.execute(
            QStringLiteral("create table ebeveyn (id int primary key auto_increment, ad varchar(5) "
                           "not null, unique key ux_ebeveyn_ad (ad)) engine=InnoDB"));
        m_conn.execute(QStringLiteral("create table cocuk (id int primary key auto_increment, ebeveyn_id int "
                                      "not null, not_ varchar(5), foreign key (ebeveyn_id) references "
                                      "ebeveyn (id)) engine=InnoDB"));
        m_conn.execute(QStringLiteral("insert into ebeveyn (ad) values ('ALİ')"));
        m_conn.execute(QStringLiteral("insert into cocuk (ebeveyn_id) values (last_insert_id())"));
        try {
            m_conn.execute(statement);
            QFAIL("the server took it");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbErrorKind::Server);
            QCOMPARE(e.serverCode(), code);
            // The Turkish sentence comes first, then the server's words in parentheses ending with
            // the number. For the duplicate row, the message ends with " (1062))".
            QVERIFY2(e.message().startsWith(said + QStringLiteral(" (")), qPrintable(e.message()));
            QVERIFY2(e.message().endsWith(QStringLiteral(" (%1))").arg(code)), qPrintable(e.message()));
        }
        // The same through a saved row of a query (a prepared statement).
        if (code == 1062u) {
            DbQuery q(QStringLiteral("q"), &m_conn);
            q.setSql(QStringLiteral("select * from ebeveyn"));
            q.open();
            q.append();
            q.fieldByName(QStringLiteral("ad"))->setAsString(QStringLiteral("ALİ"));
            try {
                q.post();
                QFAIL("the server took it");
            } catch (const DbError& e) {
                QVERIFY2(e.message().startsWith(said), qPrintable(e.message()));
            }
            // Leaves the refused insert so the query is no longer editing when it goes out of
            // scope.
            q.cancel();
        }
        m_conn.execute(QStringLiteral("drop table cocuk, ebeveyn"));
    }

    void rowGoneFromServer() {
        fillRegister(1);
        DbQuery q(QStringLiteral("q"), &m_conn);
        q.setSql(QStringLiteral("select * from yesil_kart"));
        q.open();
        m_conn.execute(QStringLiteral("delete from yesil_kart"));
        q.edit();
        q.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("x"));
        QCOMPARE(kindOf([&] { q.post(); }), DbErrorKind::RowChanged);
        // The row vanished from the server, so post() reports RowChanged and stays in Edit with
        // the typed value kept.
        QCOMPARE(q.state(), DbQuery::State::Edit);
    }

    void streamingLargeResult() {
        fillRegister(20000);
        DbQuery a(QStringLiteral("a"), &m_conn);
        a.setFieldDefs(ktn::data::yesilKartFields());
        a.setStreaming(true);
        a.setSql(QStringLiteral("select * from yesil_kart order by id"));
        QSignalSpy fetched(&a, &DbQuery::rowsFetched);
        a.open();
        QVERIFY(a.fetchedCount() < 100); // the first rows, not the whole result
        QVERIFY(!a.allFetched());
        // Exactly the count asked for arrives, and one rowsFetched signal marks the batch.
        QCOMPARE(a.fetchMore(500), 500);
        QCOMPARE(fetched.count(), 1);
        // the main session stays free while rows are pending: saves go through
        a.setRecNo(10);
        a.edit();
        a.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("ADANA"));
        a.post();
        QCOMPARE(m_conn.scalar(QStringLiteral("select count(*) from yesil_kart where ili = \"ADANA\"")),
                 QStringLiteral("1"));
        // a second streaming query takes the channel: the first reads the rest of its rows first
        DbQuery b(QStringLiteral("b"), &m_conn);
        b.setStreaming(true);
        b.setSql(QStringLiteral("select sbTCKimlikNo from yesil_kart order by id desc"));
        // Opening a second streaming query makes the first read all its remaining rows, which is
        // why a is complete right after.
        b.open();
        QVERIFY(a.allFetched());
        QCOMPARE(a.fetchedCount(), 20000);
        QCOMPARE(b.field(0)->asString(), QStringLiteral("10000020000"));
        // closing with rows pending and opening again works; refresh returns to the same row
        b.close();
        a.close();
        a.open();
        a.setRecNo(1234);
        const QString at = a.fieldByName(QStringLiteral("sbTCKimlikNo"))->asString();
        a.refresh();
        // refresh() brings the cursor back to the same record by its content, not just to row
        // number 1234.
        QCOMPARE(a.fieldByName(QStringLiteral("sbTCKimlikNo"))->asString(), at);
        QCOMPARE(a.recordCount(), 20000);
        // append reads the whole result and lands on the new last row
        a.close();
        a.open();
        a.append();
        // append() first reads every row of a streaming result, so the new row is number 20001.
        QCOMPARE(a.recNo(), 20001);
        a.cancel();
        a.close();
    }

    // The reading session is killed on the server halfway through a listing: the read fails
    // with the server's error, the query knows it holds only the first part, and a command that
    // needs every row is refused. The connection goes on.
    void listingCutOffOnTheServer() {
        fillRegister(2000);
        DbQuery q(QStringLiteral("q"), &m_conn);
        q.setStreaming(true);
        // four million rows: the server is still sending when its session is killed
        q.setSql(QStringLiteral("select a.sbTCKimlikNo, b.sbAd from yesil_kart a, yesil_kart b"));
        QSignalSpy interrupted(&q, &DbQuery::readInterrupted);
        q.open();
        // The rows so far came without error, so the listing still counts as complete.
        QCOMPARE(q.fetchMore(1199), 1199);
        QVERIFY(q.isComplete());
        // Finds the streaming session through its statement text, leaving out this session's own
        // id so it does not kill itself.
        const QString reader = m_conn.scalar(QStringLiteral(
            "select id from information_schema.processlist where info like 'select a.sbTCKimlikNo%' "
            "and id <> connection_id()"));
        QVERIFY(!reader.isEmpty());
        m_conn.execute(QStringLiteral("KILL CONNECTION ") + reader);

        QString error;
        try {
            while (!q.allFetched())
                q.fetchMore(100'000);
        } catch (const DbError& e) {
            error = e.message();
        }
        QVERIFY(!error.isEmpty());
        // The broken read counts as finished and marks the listing as partial. The error is stored
        // and signalled once with the same text.
        QVERIFY(q.allFetched()); // nothing more will come ...
        QVERIFY(q.readFailed()); // ... but that is not the whole result
        QVERIFY(!q.isComplete());
        QCOMPARE(q.readError(), error);
        QCOMPARE(interrupted.count(), 1);
        QCOMPARE(interrupted.first().at(0).toString(), error);
        QVERIFY(q.fetchedCount() >= 1199 && q.fetchedCount() < 4'000'000);
        QCOMPARE(kindOf([&] { q.checkComplete(); }), DbErrorKind::Incomplete);
        // The count of a cut listing is refused rather than returned as a partial number.
        QCOMPARE(kindOf([&] { q.recordCount(); }), DbErrorKind::Incomplete); // not a partial number

        // reopened, the listing is whole again; saves on the main session went on meanwhile
        q.setSql(QStringLiteral("select sbTCKimlikNo from yesil_kart"));
        q.open();
        QVERIFY(q.isComplete());
        QCOMPARE(q.recordCount(), 2000);
        QCOMPARE(m_conn.scalar(QStringLiteral("select count(*) from yesil_kart")), QStringLiteral("2000"));
    }

    // A transaction on the main session: kept when committed, taken back otherwise, one at a
    // time.
    void transactions() {
        fillRegister(0);
        auto count = [&] { return m_conn.scalar(QStringLiteral("select count(*) from yesil_kart")).toInt(); };
        auto insert = [&] { m_conn.execute(QStringLiteral("insert into yesil_kart (sbAd) values (\"T\")")); };
        {
            DbTransaction t(m_conn);
            insert();
            QVERIFY(m_conn.inTransaction());
            // A second transaction on the same session while one is open is refused with the
            // Server kind.
            QCOMPARE(kindOf([&] { DbTransaction nested(m_conn); }), DbErrorKind::Server);
            t.commit();
        }
        QVERIFY(!m_conn.inTransaction());
        QCOMPARE(count(), 1);
        try {
            DbTransaction t(m_conn);
            insert();
            insert();
            // Leaving the block by an exception without commit() rolls the transaction back, so
            // neither insert stays and the count is still 1.
            throw DbError(DbErrorKind::Server, QStringLiteral("ikinci kayıt olmadı"));
        } catch (const DbError&) {
        }
        QVERIFY(!m_conn.inTransaction());
        QCOMPARE(count(), 1);
        // saves of a query take part too
        DbQuery h(QStringLiteral("h"), &m_conn);
        h.setSql(QStringLiteral("select * from yesil_kart"));
        h.open();
        {
            DbTransaction t(m_conn);
            h.append();
            h.fieldByName(QStringLiteral("sbAd"))->setAsString(QStringLiteral("U"));
            h.post();
        }
        QCOMPARE(count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDbQuery)
#include "test_db_query.moc"
