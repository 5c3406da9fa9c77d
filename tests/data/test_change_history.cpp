// The register's change history on a real database: the rows an insert, a change and a delete
// leave, whoever writes (the register's query, the bulk identity lookup, the list import), with
// the acting user; a failed save leaves neither its change nor history; a history that cannot be
// written fails the save, and login names what is missing; an older database without the history
// says so and still saves; "db init" adds the table and triggers without touching its rows.
#include "TestDatabase.h"
#include "data/ChangeHistory.h"
#include "data/DataModule.h"
#include "data/Schema.h"
#include "db/DbTransaction.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "spreadsheet/ListImport.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace ktn;

namespace {

const QString kCentre = QStringLiteral("12345678028"); // a person the simulator knows

struct Quiet : kps::LookupReporter {
    void message(const QString&) override {}
    bool ask(const QString&) override { return true; }
    void progressStarted(int) override {}
    void progressStep(int) override {}
    void progressFinished() override {}
};

// kind field old new, one text per history row
QStringList rows(const std::vector<data::HistoryEntry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << QStringList{e.kind, e.field, e.oldValue, e.newValue}.join(QLatin1Char('|'));
    return out;
}

} // namespace

class TestChangeHistory : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbConnection& c() { return m_dm->ZConnection1; }
    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    QString sql(const QString& s) { return c().scalar(s); }
    int historyCount() { return sql(QStringLiteral("SELECT COUNT(*) FROM degisiklik_gecmisi")).toInt(); }
    void openRows() {
        q().close();
        q().setSql(QStringLiteral("SELECT * FROM yesil_kart ORDER BY id"));
        q().open();
    }
    qint64 currentId() { return q().fieldByName(QStringLiteral("id"))->asInteger(); }
    void set(const char* field, const QString& value) {
        q().fieldByName(QLatin1String(field))->setAsString(value);
    }
    // A row added through the register's query (the save rules make its full name "name " and
    // no residence address); returns its key.
    qint64 addPerson(const QString& number, const QString& name) {
        openRows();
        q().append();
        set("sbTCKimlikNo", number);
        set("sbAd", name);
        q().post();
        return currentId();
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDataModule1>();
        c().setParams(m_db->params());
        c().connect();
        QCOMPARE(data::attachChangeHistory(c(), QStringLiteral("ayşe")), QString());
    }
    void cleanupTestCase() {
        m_dm.reset();
        m_db.reset();
    }
    void init() {
        q().close();
        c().execute(QStringLiteral("DELETE FROM yesil_kart"));
        c().execute(QStringLiteral("DELETE FROM degisiklik_gecmisi"));
    }

    // Insert, change (only the fields whose value changed, a change of letter case included, a
    // date shown as the register shows it, the full name the save rules derive), delete (the
    // row and its filled fields).
    void insertChangeDelete() {
        const qint64 id = addPerson(QStringLiteral("10000000146"), QStringLiteral("Ahmet"));
        auto h = data::historyOfRow(c(), id);
        QCOMPARE(rows(h), QStringList{"Ekleme|||"});
        QCOMPARE(h[0].user, QStringLiteral("ayşe"));
        QCOMPARE(h[0].tcKimlikNo, QStringLiteral("10000000146"));
        QCOMPARE(h[0].rowId, id);
        QVERIFY(QDateTime::fromString(h[0].time, QStringLiteral("dd.MM.yyyy HH:mm:ss")).isValid());

        q().edit();
        set("sbAd", QStringLiteral("AHMET"));
        set("ili", QStringLiteral("ÇANKIRI"));
        set("sbTCKimlikNo", QStringLiteral("10000000146")); // assigned, not changed
        q().fieldByName(QStringLiteral("ysTarih"))->setAsDate(QDate(2024, 3, 5));
        q().post();
        h = data::historyOfRow(c(), id);
        QCOMPARE(rows(h),
                 (QStringList{"Ekleme|||", "Değişiklik|adi_soyadi|Ahmet |AHMET ", "Değişiklik|ili||ÇANKIRI",
                              "Değişiklik|sbAd|Ahmet|AHMET", "Değişiklik|ysTarih||05.03.2024"}));
        QCOMPARE(data::historyFieldLabel(h[1].field), QStringLiteral("Adı Soyadı"));

        // A write that is not the program's query (every column compared).
        c().execute(
            QStringLiteral("UPDATE yesil_kart SET ili = 'çankırı', ozel_kod_1 = 'X' WHERE id = %1").arg(id));
        QCOMPARE(rows(data::historyOfRow(c(), id)).mid(5),
                 (QStringList{"Değişiklik|ili|ÇANKIRI|çankırı", "Değişiklik|ozel_kod_1||X"}));
        c().execute(
            QStringLiteral("UPDATE yesil_kart SET ili = 'ÇANKIRI', ozel_kod_1 = '' WHERE id = %1").arg(id));
        q().refresh();

        q().remove();
        QCOMPARE(rows(data::historyOfRow(c(), id)).mid(9),
                 (QStringList{"Silme|||", "Silme|adi_soyadi|AHMET |", "Silme|ili|ÇANKIRI|",
                              "Silme|sbTCKimlikNo|10000000146|", "Silme|sbAd|AHMET|",
                              "Silme|ysTarih|05.03.2024|"}));
        // The number's history holds the deleted row too.
        QCOMPARE(data::historyOfNumber(c(), QStringLiteral("10000000146")).size(), size_t(15));
        QVERIFY(data::historyOfNumber(c(), QStringLiteral("99999999999")).empty());
    }

    // A save that fails leaves no history; a history write that fails fails the save; writes
    // in one transaction take their history with them when it is rolled back.
    void failedSaveLeavesNothing() {
        const qint64 id = addPerson(QStringLiteral("10000000146"), QStringLiteral("Ali"));
        const int before = historyCount();

        // The history cannot be written (its list of fields too narrow): the change is refused.
        c().execute(QStringLiteral("ALTER TABLE degisiklik_gecmisi MODIFY alanlar VARCHAR(5) NULL"));
        q().edit();
        set("sbAd", QStringLiteral("Veli"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, q().post());
        q().cancel();
        c().execute(QStringLiteral("ALTER TABLE degisiklik_gecmisi MODIFY alanlar TEXT NULL"));
        QCOMPARE(sql(QStringLiteral("SELECT sbAd FROM yesil_kart WHERE id = %1").arg(id)),
                 QStringLiteral("Ali"));
        QCOMPARE(historyCount(), before);

        // The row is gone on the server: the update finds nothing and nothing is recorded.
        c().execute(QStringLiteral("DELETE FROM yesil_kart WHERE id = %1").arg(id));
        const int afterDelete = historyCount();
        q().edit();
        set("sbAd", QStringLiteral("Veli"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, q().post());
        q().cancel();
        QCOMPARE(historyCount(), afterDelete);

        // Two saves in one transaction (as "Yeni Başvuru Aç"), rolled back: no history either.
        const qint64 other = addPerson(QStringLiteral("20000000138"), QStringLiteral("Can"));
        const int beforeTx = historyCount();
        {
            db::DbTransaction tx(c());
            q().edit();
            set("ili", QStringLiteral("SİNOP"));
            q().post();
            QCOMPARE(historyCount(), beforeTx + 1); // written with the change, inside it
        }
        QCOMPARE(historyCount(), beforeTx);
        QCOMPARE(sql(QStringLiteral("SELECT ili FROM yesil_kart WHERE id = %1").arg(other)), QString());
    }

    // Writes of other sessions: without the program's user, the database account is recorded.
    void userOfOtherSessions() {
        db::DbConnection plain;
        plain.setParams(m_db->params());
        plain.connect();
        plain.execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES ('30000000120')"));
        const auto h = data::historyOfNumber(c(), QStringLiteral("30000000120"));
        QCOMPARE(h.size(), size_t(1));
        QCOMPARE(h[0].user, QStringLiteral("root"));
        // The program's user stays across a new session.
        c().disconnect();
        c().connect();
        addPerson(QStringLiteral("40000000112"), QStringLiteral("Ece"));
        QCOMPARE(data::historyOfNumber(c(), QStringLiteral("40000000112")).at(0).user,
                 QStringLiteral("ayşe"));
    }

    // The bulk lookup's one save per record: a change row per field the service filled.
    void bulkLookupChange() {
        kps::sim::KpsSimulator sim;
        sim.people().loadBuiltIn();
        QVERIFY(sim.listen());
        auto proxy = kps::CreateServiceProxy(false, sim.endpoint());
        const kps::ServiceCredentials credentials{sim.userId(), sim.password()};
        const qint64 id = addPerson(kCentre, QString());
        const int before = int(data::historyOfRow(c(), id).size());
        openRows();
        Quiet quiet;
        const auto result = kps::lookupAllRecords(*m_dm, *proxy, credentials, quiet);
        QCOMPARE(result.filled, 1);
        const auto h = data::historyOfRow(c(), id);
        QVERIFY(int(h.size()) > before + 5);
        QStringList sbAd;
        for (const auto& e : h) {
            QCOMPARE(e.user, QStringLiteral("ayşe"));
            if (e.field == u"sbAd") sbAd << e.kind + u'|' + e.oldValue + u'|' + e.newValue;
        }
        QCOMPARE(sbAd, QStringList{"Değişiklik||AYŞEGÜL"});
    }

    // The import's groups: an insert row per record, with the record's key and number.
    void importGroup() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liste.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("TC;Doktor\n10000000146;Dr. Ayşe\n20000000138;Dr. Can\n30000000120;Dr. Ece\n");
        f.close();
        const auto r = spreadsheet::importIdentityList(*m_dm, path, nullptr, 2);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.added, 3);
        const QString pairs = sql(QStringLiteral(
            "SELECT GROUP_CONCAT(CONCAT(h.islem, ':', h.sbTCKimlikNo, ':', h.kayit_id = y.id, ':', "
            "h.kullanici) "
            "ORDER BY h.id) FROM degisiklik_gecmisi h JOIN yesil_kart y ON y.sbTCKimlikNo = h.sbTCKimlikNo"));
        QCOMPARE(pairs, QStringLiteral("Ekleme:10000000146:1:ayşe,Ekleme:20000000138:1:ayşe,"
                                       "Ekleme:30000000120:1:ayşe"));
    }

    // Only the table was dropped; the triggers stayed: login names the table, and no insert,
    // change or delete of a register row is saved without its history, each failing with a text
    // that says what to do. (Other tables are written as before.)
    void tableDroppedTriggersLeft() {
        QVERIFY(data::kNoTableSignalText.size() <= 128);
        TestDatabase damaged;
        db::DbConnection conn;
        conn.setParams(damaged.params());
        conn.connect();
        conn.execute(QStringLiteral(
            "INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi, ili) VALUES ('10000000146', 'Ali', 'RİZE')"));
        conn.execute(QStringLiteral("DROP TABLE degisiklik_gecmisi"));
        QCOMPARE(data::attachChangeHistory(conn, QStringLiteral("mehmet")),
                 data::changeHistoryTableDroppedText());

        // The server's text is the whole message: "SQL hatası: <text> (1146)".
        auto refused = [&](const std::function<void()>& write) {
            try {
                write();
                return QStringLiteral("saved");
            } catch (const db::DbError& e) {
                return e.message().contains(data::kNoTableSignalText) ? data::kNoTableSignalText
                                                                      : e.message();
            }
        };
        db::DbQuery reg(QStringLiteral("reg"), &conn);
        reg.setSql(QStringLiteral("SELECT * FROM yesil_kart"));
        reg.open();
        reg.edit();
        reg.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("SİNOP"));
        QCOMPARE(refused([&] { reg.post(); }), data::kNoTableSignalText);
        reg.cancel();
        QCOMPARE(refused([&] { reg.remove(); }), data::kNoTableSignalText);
        QCOMPARE(refused([&] {
                     conn.execute(
                         QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES ('20000000138')"));
                 }),
                 data::kNoTableSignalText);
        QCOMPARE(
            conn.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(sbTCKimlikNo, ili)) FROM yesil_kart")),
            QStringLiteral("10000000146RİZE"));
        conn.execute(QStringLiteral("UPDATE sys_var SET sys_value = sys_value"));

        // "db init" brings the table back, and saves with it.
        QCOMPARE(data::initDatabase(damaged.params()).tablesCreated, QStringList{"degisiklik_gecmisi"});
        QCOMPARE(data::attachChangeHistory(conn, QStringLiteral("mehmet")), QString());
        reg.refresh();
        reg.edit();
        reg.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("SİNOP"));
        reg.post();
        QCOMPARE(rows(data::historyOfNumber(conn, QStringLiteral("10000000146"))),
                 QStringList{"Değişiklik|ili|RİZE|SİNOP"});
    }

    // An init that stopped half-way (the table made, a trigger not) and a trigger of another
    // text: login names them; "db init" puts each in place.
    void triggersMissingOrOld() {
        TestDatabase half;
        db::DbConnection conn;
        conn.setParams(half.params());
        conn.connect();
        conn.execute(QStringLiteral("DROP TRIGGER yesil_kart_gecmis_degisiklik"));
        conn.execute(QStringLiteral("DROP TRIGGER yesil_kart_gecmis_silme"));
        conn.execute(
            QStringLiteral("CREATE TRIGGER yesil_kart_gecmis_silme AFTER DELETE ON yesil_kart FOR EACH ROW "
                           "SET @eski = 1"));
        const data::HistoryState state = data::changeHistoryState(conn);
        QVERIFY(state.table);
        QCOMPARE(state.triggersAmiss,
                 QStringList({"yesil_kart_gecmis_degisiklik", "yesil_kart_gecmis_silme"}));
        const QString notice = data::attachChangeHistory(conn, QStringLiteral("mehmet"));
        QCOMPARE(notice, data::changeHistoryTriggersMissingText(state.triggersAmiss));
        QVERIFY(notice.contains(QStringLiteral("yesil_kart_gecmis_degisiklik, yesil_kart_gecmis_silme")));
        QVERIFY(notice.contains(QStringLiteral("yesilkart db init")));

        QCOMPARE(data::initDatabase(half.params()).triggersCreated,
                 QStringList({"yesil_kart_gecmis_degisiklik", "yesil_kart_gecmis_silme"}));
        QCOMPARE(data::attachChangeHistory(conn, QStringLiteral("mehmet")), QString());
        QVERIFY(data::initDatabase(half.params()).triggersCreated.isEmpty());

        // An account that may not see triggers (no TRIGGER right) is not told they are missing.
        const QString account = QStringLiteral("gecmis_%1").arg(QCoreApplication::applicationPid());
        conn.execute(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'x'").arg(account));
        auto dropUser = qScopeGuard(
            [&] { conn.execute(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(account)); });
        conn.execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON `%1`.* TO '%2'@'127.0.0.1'")
                         .arg(half.name(), account));
        db::ConnectionParams limited = half.params();
        limited.user = account;
        limited.password = QStringLiteral("x");
        db::DbConnection clerk;
        clerk.setParams(limited);
        clerk.connect();
        QCOMPARE(data::attachChangeHistory(clerk, QStringLiteral("zeynep")), QString());
        clerk.execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo) VALUES ('20000000138')"));
        QCOMPARE(conn.scalar(QStringLiteral("SELECT CONCAT(kullanici, islem) FROM degisiklik_gecmisi")),
                 QStringLiteral("zeynepEkleme"));
    }

    // An older database without the table and its triggers: said once with the table's name and
    // the command; saving works; "db init" adds the table and its triggers and leaves the rows
    // as they were.
    void missingTableAndInit() {
        TestDatabase old;
        db::DbConnection conn;
        conn.setParams(old.params());
        conn.connect();
        for (const char* t :
             {"yesil_kart_gecmis_ekleme", "yesil_kart_gecmis_degisiklik", "yesil_kart_gecmis_silme"})
            conn.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(t)));
        conn.execute(QStringLiteral("DROP TABLE degisiklik_gecmisi"));
        conn.execute(QStringLiteral(
            "INSERT INTO yesil_kart (sbTCKimlikNo, adi_soyadi) VALUES ('10000000146', 'Ali')"));

        const QString notice = data::attachChangeHistory(conn, QStringLiteral("mehmet"));
        QVERIFY(notice.contains(QStringLiteral("degisiklik_gecmisi")));
        QVERIFY(notice.contains(QStringLiteral("yesilkart db init")));
        db::DbQuery reg(QStringLiteral("reg"), &conn);
        reg.setSql(QStringLiteral("SELECT * FROM yesil_kart"));
        reg.open();
        reg.edit();
        reg.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("SİNOP"));
        reg.post();
        QCOMPARE(conn.scalar(QStringLiteral("SELECT ili FROM yesil_kart")), QStringLiteral("SİNOP"));
        try {
            data::historyOfRow(conn, 1);
            QFAIL("read a missing table");
        } catch (const db::DbError& e) {
            QVERIFY(data::isMissingTableError(e));
        }

        const QString checksum =
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")) +
            conn.scalar(QStringLiteral("SELECT CONCAT_WS('|', id, sbTCKimlikNo, adi_soyadi, "
                                       "ili) FROM yesil_kart"));
        const auto report = data::initDatabase(old.params());
        QCOMPARE(report.tablesCreated, QStringList{"degisiklik_gecmisi"});
        QCOMPARE(report.triggersCreated.size(), 3);
        QCOMPARE(
            conn.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")) +
                conn.scalar(QStringLiteral("SELECT CONCAT_WS('|', id, sbTCKimlikNo, adi_soyadi, ili) FROM "
                                           "yesil_kart")),
            checksum);
        QCOMPARE(data::attachChangeHistory(conn, QStringLiteral("mehmet")), QString());
        reg.refresh();
        reg.edit();
        reg.fieldByName(QStringLiteral("ili"))->setAsString(QStringLiteral("RİZE"));
        reg.post();
        QCOMPARE(rows(data::historyOfNumber(conn, QStringLiteral("10000000146"))),
                 QStringList{"Değişiklik|ili|SİNOP|RİZE"});
        // A second run finds everything in place; a trigger of another text is replaced.
        const auto again = data::initDatabase(old.params());
        QVERIFY(again.tablesCreated.isEmpty());
        QVERIFY(again.triggersCreated.isEmpty());
        conn.execute(QStringLiteral("DROP TRIGGER yesil_kart_gecmis_silme"));
        conn.execute(
            QStringLiteral("CREATE TRIGGER yesil_kart_gecmis_silme AFTER DELETE ON yesil_kart FOR EACH ROW "
                           "SET @eski = 1"));
        QCOMPARE(data::initDatabase(old.params()).triggersCreated, QStringList{"yesil_kart_gecmis_silme"});
        conn.execute(QStringLiteral("DELETE FROM yesil_kart"));
        const QStringList deleted = rows(data::historyOfNumber(conn, QStringLiteral("10000000146")));
        QCOMPARE(deleted.at(1), QStringLiteral("Silme|||"));
        QVERIFY(deleted.contains(QStringLiteral("Silme|ili|RİZE|")));
    }
};

QTEST_GUILESS_MAIN(TestChangeHistory)
#include "test_change_history.moc"
