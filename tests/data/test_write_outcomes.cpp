// The register's writes with the connection lost in the middle of a statement: a proxy between
// the program and the server cuts the connection before the server ran the statement or after it.
// Afterwards the server holds each row once or not at all, nothing was sent twice, and what the
// program reports (saved, failed, not known) agrees with what the server holds.
#include "AnswerYes.h"
#include "CutProxy.h"
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "data/RegisterWriter.h"
#include "db/DbError.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/ServiceSoap.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "register/RecordSearch.h"
#include "register/StatusRules.h"
#include "reports/PrintCommands.h"
#include "spreadsheet/ImportCheck.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"

#include <QTemporaryDir>

#include <functional>

#include <QtTest>

using namespace ktn;
using Cut = CutProxy::Cut;

namespace {

const QString kCentre = QStringLiteral("12345678028"); // a person the simulator knows

using Yes = test::AnswerYes;

} // namespace

class TestWriteOutcomes : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<CutProxy> m_proxy;
    std::unique_ptr<TDataModule1> m_dm; // through the proxy
    db::DbConnection m_direct;          // straight to the server, for the checks

    QString sql(const QString& s) { return m_direct.scalar(s); }
    int count(const QString& s) { return sql(s).toInt(); }
    qint64 person(const QString& number, const QString& extra = {}) {
        m_direct.execute(
            QStringLiteral("INSERT INTO yesil_kart SET sbTCKimlikNo = %1%2")
                .arg(db::quoted(number), extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
        return m_direct.lastInsertId();
    }
    void list(const QString& where) {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.close();
        q.setSql(QStringLiteral("SELECT * FROM yesil_kart WHERE %1 ORDER BY id").arg(where));
        q.open();
    }

    // Each path runs its write once and tells what the program said ("saved", "failed",
    // "unknown") and how many of its writes the server holds.
    struct Seen {
        QString reported;
        int onServer = 0;
        int sent = -1; // how often the cut statement went out, taken before a later command
    };
    // The paths that set up through the proxy arm the cut themselves, just before their write.
    std::function<void()> m_arm;
    QByteArray m_match;

    void importGroup(Seen& seen) {
        spreadsheet::ImportCheck rows;
        for (int i = 0; i < 3; ++i)
            rows.rows.push_back({i + 2, QStringLiteral("5000000000%1").arg(i), QStringLiteral("Dr"), 0, 0});
        list(QStringLiteral("1=1"));
        const spreadsheet::ImportResult r = spreadsheet::importRows(*m_dm, rows, QStringLiteral("liste.csv"));
        // never twice: each number once or not at all
        QCOMPARE(count("SELECT COUNT(*) FROM (SELECT sbTCKimlikNo FROM yesil_kart GROUP BY sbTCKimlikNo "
                       "HAVING COUNT(*) > 1) d"),
                 0);
        const int onServer = count("SELECT COUNT(*) FROM yesil_kart WHERE sbTCKimlikNo LIKE '5000000000%'");
        // the count the program gives is the server's, or it says it does not know
        if (r.unknown == 0) {
            QCOMPARE(r.added, onServer);
        } else {
            QCOMPARE(r.added, 0);
            QCOMPARE(r.unknownRow, 2);
            QVERIFY2(r.error.startsWith(spreadsheet::kMsgBilinmiyor.arg(2).arg(4).section(u'(', 0, 0)),
                     qPrintable(r.error));
        }
        seen = {r.unknown ? "unknown" : r.added == 3 ? "saved" : "failed", onServer};
    }

    void lookupSave(Seen& seen) {
        kps::sim::KpsSimulator sim;
        sim.people().loadBuiltIn();
        QVERIFY(sim.listen());
        person(kCentre);
        list(QStringLiteral("1=1"));
        auto service = kps::CreateServiceProxy(false, sim.endpoint());
        Yes yes;
        const auto r = kps::lookupAllRecords(*m_dm, *service, {sim.userId(), sim.password()}, yes);
        QCOMPARE(r.records, 1);
        QCOMPARE(count("SELECT COUNT(*) FROM yesil_kart"), 1);
        const int onServer = count("SELECT COUNT(*) FROM yesil_kart WHERE sbAd <> ''");
        QCOMPARE(r.filled, onServer == 1 && r.unknown == 0 ? 1 : 0);
        if (r.filled + r.unknown == 0) QCOMPARE(r.failed, 1);
        if (r.unknown)
            QVERIFY2(yes.messages.last().contains(kps::kNedenBilinmiyor.section(u':', 0, 0)),
                     qPrintable(yes.messages.last()));
        seen = {r.unknown ? "unknown" : r.filled ? "saved" : "failed", onServer};
    }

    void newApplication(Seen& seen) {
        person(QStringLiteral("70000000001"), QStringLiteral("ysDosyaNo = 'D-1', ysKarar = 'VERİLEN'"));
        list(QStringLiteral("1=1"));
        Yes yes;
        reg::StatusRules rules(m_dm->ZQuery_Yesil_Kart, m_dm->ZQuery_Yesil_Kart_Basvurular, yes);
        QString reported = QStringLiteral("saved");
        try {
            rules.yeniBasvuruAc(QDate(2024, 5, 6));
        } catch (const db::DbError& e) {
            reported = e.kind() == db::DbErrorKind::OutcomeUnknown ? "unknown" : "failed";
        }
        const int archived = count("SELECT COUNT(*) FROM yesil_kart_basvurular");
        // both writes or neither
        QCOMPARE(count("SELECT COUNT(*) FROM yesil_kart WHERE ysKarar = 'RED' AND ysDosyaNo = ''"), archived);
        QVERIFY(archived <= 1);
        seen = {reported, archived};
    }

    void certificateCounts(Seen& seen) {
        person(QStringLiteral("80000000001"));
        person(QStringLiteral("80000000002"));
        list(QStringLiteral("1=1"));
        QString reported = QStringLiteral("saved");
        try {
            QCOMPARE(
                reports::cancellationCommand(*m_dm, {QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde,
                                                     QString(), QStringLiteral("1000")}),
                2);
        } catch (const db::DbError& e) {
            reported = e.kind() == db::DbErrorKind::OutcomeUnknown ? "unknown" : "failed";
        }
        seen = {reported, count("SELECT COUNT(*) FROM yesil_kart WHERE ozel_kod_1 = '2'")};
    }

    // The register window's save: a field changed on the register query and posted (one
    // prepared UPDATE; the change history's trigger writes in the same statement).
    void registerSave(Seen& seen) {
        const qint64 id = person(QStringLiteral("60000000001"), QStringLiteral("sbAd = 'ESKİ'"));
        list(QStringLiteral("1=1"));
        const QString history =
            QStringLiteral("SELECT COUNT(*) FROM degisiklik_gecmisi WHERE kayit_id = %1").arg(id);
        const int historyBefore = count(history);
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.edit();
        q.fieldByName(QStringLiteral("sbAd"))->setAsString(QStringLiteral("YENİ"));
        m_arm();
        QString reported = QStringLiteral("saved");
        try {
            q.post();
        } catch (const db::DbError& e) {
            reported = e.kind() == db::DbErrorKind::OutcomeUnknown ? "unknown" : "failed";
            q.cancel();
        }
        const int onServer =
            count(QStringLiteral("SELECT COUNT(*) FROM yesil_kart WHERE id = %1 AND sbAd = 'YENİ' "
                                 "AND adi_soyadi = 'YENİ'")
                      .arg(id));
        // one history row for the save that reached the server, none for one that did not
        QCOMPARE(count(history) - historyBefore, onServer);
        const int sent = m_proxy->count(m_match);
        // the next save on the same connection works
        list(QStringLiteral("1=1"));
        q.edit();
        q.fieldByName(QStringLiteral("sbSoyad"))->setAsString(QStringLiteral("SONRA"));
        q.post();
        QCOMPARE(sql(QStringLiteral("SELECT sbSoyad FROM yesil_kart WHERE id = %1").arg(id)),
                 QStringLiteral("SONRA"));
        seen = {reported, onServer, sent};
    }

    // A program setting written from the window (the register limit, the province text).
    void settingWrite(Seen& seen) {
        data::readSetting(*m_dm, data::setting::TANIM_IL_BILGISI);
        m_arm();
        QString reported = QStringLiteral("saved");
        try {
            data::writeSetting(*m_dm, data::setting::TANIM_IL_BILGISI, QStringLiteral("KASTAMONU"));
        } catch (const db::DbError& e) {
            reported = e.kind() == db::DbErrorKind::OutcomeUnknown ? "unknown" : "failed";
        }
        seen = {reported,
                count("SELECT COUNT(*) FROM sys_var WHERE sys_name = 'TANIM_IL_BILGISI' AND sys_value = "
                      "'KASTAMONU'"),
                m_proxy->count(m_match)};
        // the next write works, and the setting is there once
        data::writeSetting(*m_dm, data::setting::TANIM_IL_BILGISI, QStringLiteral("SİNOP"));
        QCOMPARE(count("SELECT COUNT(*) FROM sys_var WHERE sys_name = 'TANIM_IL_BILGISI'"), 1);
    }

    // The export reads the listing again on a session of its own: a read that broke off is read
    // again or ends with a message and no file; the file is whole or absent.
    void exportListing(Seen& seen) {
        for (int i = 0; i < 5; ++i)
            person(QStringLiteral("9000000000%1").arg(i));
        list(QStringLiteral("1=1"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kayit.csv"));
        QString reported = QStringLiteral("saved");
        int written = 0;
        m_arm();
        try {
            written = spreadsheet::exportRegister(*m_dm, path).records;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll().count('\n'), written + 1);
        } catch (const spreadsheet::ExportError& e) {
            reported = QStringLiteral("failed");
            QVERIFY2(e.message().contains(QStringLiteral("dosya yazılmadı")), qPrintable(e.message()));
            QVERIFY(!QFile::exists(path));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), reported == u"saved" ? 1 : 0);
        seen = {reported, written};
    }

private Q_SLOTS:
    void init() {
        m_db = std::make_unique<TestDatabase>();
        m_proxy = std::make_unique<CutProxy>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_proxy->params(*m_db));
        m_dm->ZConnection1.connect();
        m_direct.setParams(m_db->params());
        m_direct.connect();
    }
    void cleanup() {
        m_dm.reset();
        m_direct.disconnect();
        m_proxy.reset();
        m_db.reset();
    }

    void cutInTheMiddle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("when");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("onServer");
        // A statement inside a transaction cut either way: the server rolls it back. The commit
        // (or a statement that is a transaction of its own) cut before the server ran it: nothing
        // is stored; after: everything. The program cannot tell which, except the import, which
        // asks the server for its group's mark.
        const struct {
            const char* path;
            const char* inside; // a statement inside the transaction; nullptr: one statement alone
            const char* last;   // the statement that decides
            int rows;
        } paths[] = {{"import group", "INSERT INTO yesil_kart (", "COMMIT", 3},
                     {"lookup save", nullptr, "UPDATE yesil_kart", 1},
                     {"new application", "INSERT INTO yesil_kart_basvurular", "COMMIT", 1},
                     {"certificate counts", nullptr, "UPDATE yesil_kart", 1}};
        // Statements alone whose outcome the program cannot learn, and a read.
        for (const Cut when : {Cut::BeforeServer, Cut::AfterServer}) {
            const char* side = when == Cut::BeforeServer ? "before" : "after";
            const int after = when == Cut::AfterServer ? 1 : 0;
            QTest::addRow("register save, UPDATE cut %s the server", side)
                << "register save" << int(when) << "UPDATE `"
                << "unknown" << after;
            QTest::addRow("setting write, UPDATE cut %s the server", side)
                << "setting write" << int(when) << "UPDATE `"
                << "unknown" << after;
        }
        // The export's read lost before its first row arrived is read again: the file is whole.
        QTest::newRow("export, SELECT cut before the server")
            << "export" << int(Cut::BeforeServer) << "SELECT"
            << "saved" << 5;
        QTest::newRow("export, SELECT cut after the server") << "export" << int(Cut::AfterServer) << "SELECT"
                                                             << "saved" << 5;
        for (const auto& p : paths) {
            for (const Cut when : {Cut::BeforeServer, Cut::AfterServer}) {
                const char* side = when == Cut::BeforeServer ? "before" : "after";
                if (p.inside)
                    QTest::addRow("%s, %s cut %s the server", p.path, p.inside, side)
                        << p.path << int(when) << p.inside << "failed" << 0;
                const bool asked = QLatin1String(p.path) == QLatin1String("import group");
                QTest::addRow("%s, %s cut %s the server", p.path, p.last, side)
                    << p.path << int(when) << p.last
                    << (asked && when == Cut::AfterServer ? "saved" : "unknown")
                    << (when == Cut::AfterServer ? p.rows : 0);
            }
        }
    }
    void cutInTheMiddle() {
        QFETCH(QString, path);
        QFETCH(int, when);
        QFETCH(QString, match);
        QFETCH(QString, reported);
        QFETCH(int, onServer);
        const bool armsItself = path == u"register save" || path == u"setting write" || path == u"export";
        m_match = match.toLatin1();
        m_arm = [&] {
            m_proxy->clearStatements();
            m_proxy->arm(Cut(when), m_match);
        };
        if (!armsItself) m_proxy->arm(Cut(when), match.toLatin1());
        Seen seen;
        if (path == u"import group") importGroup(seen);
        if (path == u"lookup save") lookupSave(seen);
        if (path == u"new application") newApplication(seen);
        if (path == u"certificate counts") certificateCounts(seen);
        if (path == u"register save") registerSave(seen);
        if (path == u"setting write") settingWrite(seen);
        if (path == u"export") exportListing(seen);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(m_proxy->cuts(), 1);
        // a write is never sent again (a read may be: it changes nothing)
        if (path != u"export") QCOMPARE(seen.sent >= 0 ? seen.sent : m_proxy->count(match.toLatin1()), 1);
        QCOMPARE(seen.reported, reported);
        QCOMPARE(seen.onServer, onServer);
    }

    // A group the server refuses is looked at row by row; the rows before the refused one stay.
    // Ids follow the server's auto-increment step (a cluster's is its size).
    void refusedGroupAndIdSteps() {
        m_direct.execute(QStringLiteral(
            "CREATE TRIGGER reddet BEFORE INSERT ON yesil_kart FOR EACH ROW IF NEW.sbTCKimlikNo = '3' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'reddedildi'; END IF"));
        m_dm->ZConnection1.execute(QStringLiteral("SET SESSION auto_increment_increment = 3"),
                                   db::StatementKind::Read);
        data::RegisterWriter writer(m_dm->ZConnection1);
        std::vector<data::RegisterRecord> group(4);
        for (int i = 0; i < 4; ++i)
            group[size_t(i)].setText("sbTCKimlikNo", QString::number(i + 1));
        const data::WriteResult refused = writer.insert(group);
        QCOMPARE(refused.outcome, data::WriteOutcome::Failed);
        QVERIFY(refused.serverRefused());
        QVERIFY2(refused.message.contains(QStringLiteral("reddedildi")), qPrintable(refused.message));
        QCOMPARE(count("SELECT COUNT(*) FROM yesil_kart"), 0); // all or nothing
        group.erase(group.begin() + 2);
        const data::ImportBatch batch{data::newBatchId(), QStringLiteral("a.csv"), 2, 4};
        QVERIFY(writer.insert(group, &batch).saved());
        for (const auto& r : group)
            QCOMPARE(sql(QStringLiteral("SELECT id FROM yesil_kart WHERE sbTCKimlikNo = %1")
                             .arg(db::quoted(r.text("sbTCKimlikNo")))),
                     QString::number(r.id()));
        QCOMPARE(writer.batchState(batch.id), data::RegisterWriter::BatchState::Present);
        QCOMPARE(writer.batchState(data::newBatchId()), data::RegisterWriter::BatchState::Absent);
    }
};

QTEST_MAIN(TestWriteOutcomes)
#include "test_write_outcomes.moc"
