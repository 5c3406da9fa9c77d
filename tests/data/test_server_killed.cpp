// The database server killed (SIGKILL) while one of the register's operations waits for it, then
// started again: the operation ends at once with the database's Turkish message, the server holds
// the operation's rows whole or not at all, the rows saved before stay, what the program reported
// agrees with the server, and the next command on the same connection works without a restart.
//
// The operation's statement is held on the server by a table lock of another session, so that
// the kill falls in the middle of it; a watcher kills the server once the statement waits.
#include "AnswerYes.h"
#include "CutProxy.h"
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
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

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>

using namespace ktn;

namespace {

const QString kCentre = QStringLiteral("12345678028"); // a person the simulator knows

using Yes = test::AnswerYes;

qint64 serverPid() {
    QFile f(qEnvironmentVariable("KTN_TEST_DB_DIR") + QStringLiteral("/mysqld.pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Whether the process runs. A killed server nobody has reaped yet (a zombie: under a container's
// first process orphans may never be waited for) has ended.
bool running(qint64 pid) {
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

// Kills the server with SIGKILL once a statement of another session waits for the table lock.
class Killer {
public:
    explicit Killer(const db::ConnectionParams& params) {
        m_thread = std::thread([this, params] {
            db::DbConnection watch;
            watch.setParams(params);
            watch.connect();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 20'000) {
                if (watch
                        .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE "
                                               "state LIKE 'Waiting for table%'"))
                        .toInt() > 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            const qint64 pid = serverPid();
            if (pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0) {
                killed = true;
                while (running(pid))
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            try {
                watch.disconnect();
            } catch (...) {
            }
        });
    }
    ~Killer() { join(); }
    void join() {
        if (m_thread.joinable()) m_thread.join();
    }
    std::atomic<bool> killed{false};

private:
    std::thread m_thread;
};

} // namespace

class TestServerKilled : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<CutProxy> m_proxy; // counts what the program sent
    std::unique_ptr<TDataModule1> m_dm;

    std::unique_ptr<db::DbConnection> direct() {
        auto c = std::make_unique<db::DbConnection>();
        c->setParams(m_db->params());
        c->connect();
        return c;
    }
    void list() {
        auto& q = m_dm->ZQuery_Yesil_Kart;
        q.close();
        q.setSql(QStringLiteral("SELECT * FROM yesil_kart ORDER BY id"));
        q.open();
    }
    static QString outcome(const db::DbError& e) {
        return e.kind() == db::DbErrorKind::OutcomeUnknown ? QStringLiteral("unknown")
                                                           : QStringLiteral("failed");
    }

private Q_SLOTS:
    void init() {
        m_db = std::make_unique<TestDatabase>();
        m_proxy = std::make_unique<CutProxy>();
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_proxy->params(*m_db));
        m_dm->ZConnection1.connect();
    }
    void cleanup() {
        // a test that failed half way leaves no server behind it stopped
        if (!running(serverPid())) TestDatabase::startServer();
        m_dm.reset();
        m_proxy.reset();
        m_db.reset();
    }

    void killedInTheMiddle_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("reported"); // "unknown": the write was sent; "failed": nothing stored
        QTest::addColumn<QString>("locked");   // the tables the operation's statement waits for
        const QString registerTables = QStringLiteral("yesil_kart WRITE, degisiklik_gecmisi WRITE");
        // Written alone: sent, the server died before it answered; the program cannot know.
        QTest::newRow("register save") << "register save"
                                       << "unknown" << registerTables;
        // The setting's row is read first: the kill falls on that read, nothing was sent.
        QTest::newRow("setting write") << "setting write"
                                       << "failed"
                                       << "sys_var WRITE";
        QTest::newRow("print that stores counts") << "print counts"
                                                  << "unknown" << registerTables;
        QTest::newRow("bulk lookup's save") << "bulk lookup"
                                            << "unknown" << registerTables;
        // In a transaction: the server rolled it back when it came up again.
        QTest::newRow("import group") << "import"
                                      << "failed" << registerTables;
        QTest::newRow("new application") << "new application"
                                         << "failed" << registerTables;
        // A read: nothing to lose, the file is not written.
        QTest::newRow("export") << "export"
                                << "failed" << registerTables;
    }
    void killedInTheMiddle() {
        QFETCH(QString, operation);
        QFETCH(QString, reported);
        QFETCH(QString, locked);
        {
            // saved before the fault
            direct()->execute(
                QStringLiteral("INSERT INTO yesil_kart SET sbTCKimlikNo = '11111111110', sbAd = 'ÖNCE', "
                               "ysDosyaNo = 'D-1', ysKarar = 'VERİLEN'"));
        }
        list();
        kps::sim::KpsSimulator sim;
        sim.people().loadBuiltIn();
        QVERIFY(sim.listen());
        auto service = kps::CreateServiceProxy(false, sim.endpoint());
        if (operation == u"bulk lookup") {
            direct()->execute(
                QStringLiteral("UPDATE yesil_kart SET sbTCKimlikNo = %1").arg(db::quoted(kCentre)));
            list();
        }
        QTemporaryDir dir;
        const QString exportPath = dir.filePath(QStringLiteral("kayit.csv"));

        // Another session holds the register's table; the operation's statement waits for it.
        std::unique_ptr<db::DbConnection> holder = direct();
        holder->execute(QStringLiteral("LOCK TABLES ") + locked);
        Killer killer(m_db->params());

        QElapsedTimer t;
        t.start();
        QString seen = QStringLiteral("saved");
        QString message;
        Yes yes;
        try {
            if (operation == u"register save") {
                auto& q = m_dm->ZQuery_Yesil_Kart;
                q.edit();
                q.fieldByName(QStringLiteral("sbAd"))->setAsString(QStringLiteral("SONRA"));
                try {
                    q.post();
                } catch (...) {
                    q.cancel();
                    throw;
                }
            } else if (operation == u"setting write") {
                data::writeSetting(*m_dm, data::setting::TANIM_IL_BILGISI, QStringLiteral("SONRA"));
            } else if (operation == u"print counts") {
                reports::cancellationCommand(*m_dm, {QStringLiteral("Adı Soyadı"), reg::MatchMode::Icinde,
                                                     QString(), QStringLiteral("1000")});
            } else if (operation == u"bulk lookup") {
                const auto r = kps::lookupAllRecords(*m_dm, *service, {sim.userId(), sim.password()}, yes);
                seen = r.unknown ? "unknown" : r.filled ? "saved" : "failed";
                message = yes.messages.join(u'\n');
            } else if (operation == u"import") {
                spreadsheet::ImportCheck rows;
                for (int i = 0; i < 3; ++i)
                    rows.rows.push_back(
                        {i + 2, QStringLiteral("5000000000%1").arg(i), QStringLiteral("Dr"), 0, 0});
                const auto r = spreadsheet::importRows(*m_dm, rows, QStringLiteral("liste.csv"));
                seen = r.unknown ? "unknown" : r.added == 3 ? "saved" : "failed";
                message = r.error;
            } else if (operation == u"new application") {
                reg::StatusRules rules(m_dm->ZQuery_Yesil_Kart, m_dm->ZQuery_Yesil_Kart_Basvurular, yes);
                rules.yeniBasvuruAc(QDate(2024, 5, 6));
            } else if (operation == u"export") {
                spreadsheet::exportRegister(*m_dm, exportPath);
            }
        } catch (const db::DbError& e) {
            seen = outcome(e);
            message = e.message();
        } catch (const spreadsheet::ExportError& e) {
            seen = QStringLiteral("failed");
            message = e.message();
        }
        const qint64 took = t.elapsed();
        killer.join();
        QVERIFY(killer.killed);
        TestDatabase::startServer();

        // Ends soon after the kill, with a Turkish message of the database layer.
        QVERIFY2(took < 30'000, qPrintable(QString::number(took)));
        QCOMPARE(seen, reported);
        QVERIFY2(message.contains(QStringLiteral("bağlantı"), Qt::CaseInsensitive) ||
                     message.contains(QStringLiteral("bilinmiyor")) ||
                     message.contains(QStringLiteral("geri alındı")),
                 qPrintable(message));

        // The server: the row saved before is there, the operation's rows are absent (the kill
        // fell while they waited), nothing doubled.
        auto c = direct();
        QCOMPARE(c->scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM yesil_kart WHERE sbAd = 'ÖNCE' OR sbTCKimlikNo = %1")
                               .arg(db::quoted(kCentre)))
                     .toInt(),
                 1);
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")).toInt(), 1);
        QCOMPARE(c->scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM yesil_kart WHERE sbAd = 'SONRA' OR ozel_kod_1 <> '' "
                               "OR ysKarar = 'RED' OR adi_soyadi = 'AYŞEGÜL KARAAĞAÇ'"))
                     .toInt(),
                 0);
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart_basvurular")).toInt(), 0);
        QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM sys_var WHERE sys_value = 'SONRA'")).toInt(),
                 0);
        QVERIFY(!QFile::exists(exportPath));

        // The next command on the same connection works.
        list();
        QCOMPARE(m_dm->ZQuery_Yesil_Kart.recordCount(), 1);
        data::writeSetting(*m_dm, data::setting::TANIM_IL_BILGISI, QStringLiteral("SİNOP"));
        QCOMPARE(
            c->scalar(QStringLiteral("SELECT sys_value FROM sys_var WHERE sys_name = 'TANIM_IL_BILGISI'")),
            QStringLiteral("SİNOP"));
    }
};

QTEST_MAIN(TestServerKilled)
#include "test_server_killed.moc"
