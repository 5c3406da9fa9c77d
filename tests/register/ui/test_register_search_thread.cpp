// The register window's search reads its keys on a thread of its own: while the server works on
// it the window goes on answering and says it is searching; a newer search wins over one still
// running, and closing the window stops the running one on the server. The server is kept busy
// by a table lock another session holds, so that the search waits there as long as the test
// wants.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/SqlText.h"
#include "register/RecordSearch.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ktn;
using ktn::ui::Prompts;

namespace {

// Holds yesil_kart locked for writing on a session of its own (on a thread of its own): every
// read of the table by another session waits until release(), or until maxMs have passed, so
// that a window that waits for the server on its own thread cannot hang the test.
class TableLock {
public:
    TableLock(const db::ConnectionParams& params, int maxMs) {
        m_thread = std::thread([this, params, maxMs] {
            db::DbConnection c;
            try {
                c.setParams(params);
                c.connect();
                c.execute(QStringLiteral("LOCK TABLES yesil_kart WRITE"));
                set(m_locked);
                std::unique_lock lock(m_mutex);
                m_changed.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return m_release; });
                lock.unlock();
                c.execute(QStringLiteral("UNLOCK TABLES"));
            } catch (const db::DbError& e) {
                m_error = e.message();
                set(m_locked);
            }
        });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_locked; });
    }
    ~TableLock() { release(); }
    const QString& error() const { return m_error; }
    void release() {
        set(m_release);
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void set(bool& flag) {
        {
            std::lock_guard lock(m_mutex);
            flag = true;
        }
        m_changed.notify_all();
    }
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_locked = false;
    bool m_release = false;
    QString m_error;
};

} // namespace

class TestRegisterSearchThread : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;

    db::DbQuery& q() { return m_dm->ZQuery_Yesil_Kart; }
    // Statements of other sessions waiting or running on the server that name the column (a
    // search's statements do: the look for its index, then the reading of its keys).
    int running(const QString& column) {
        return m_dm->ZConnection1
            .scalar(QStringLiteral("select count(*) from information_schema.processlist where id <> "
                                   "connection_id() and info like %1")
                        .arg(db::quoted(QLatin1Char('%') + column + QLatin1Char('%'))))
            .toInt();
    }
    std::unique_ptr<TIlFormuFrm> open() {
        auto w = std::make_unique<TIlFormuFrm>(*m_dm, nullptr, m_dir.path() + "/Ayarlar/KTN-WIN32.INI");
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        // the first listing whole and counted before the server is made to wait
        if (!QTest::qWaitFor([&] { return w->cxGrid2()->footerText() == QStringLiteral("3 Adet Kayıt"); }))
            return nullptr;
        // the identity number's duplicate count (on the window's session) runs a moment after
        // the current row changed: let it be done before the table is locked
        QTest::qWait(500);
        return w;
    }
    static void search(TIlFormuFrm* w, const QString& caption, QRadioButton* mode, const QString& value) {
        w->C_KolonAra()->setCurrentText(caption);
        mode->setChecked(true);
        w->E_Ara()->setText(value);
        w->cxSpinEdit1()->setText(QStringLiteral("1000"));
        w->findChild<QPushButton*>(QStringLiteral("B_Ara"))->click();
    }
    static QStringList names(TIlFormuFrm* w) {
        auto* m = w->cxGrid2()->model();
        m->fetchAll();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, m->columnOfField("adi_soyadi")), Qt::DisplayRole).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path(), true);
        m_dm = m_db->connectedDataModule();
        m_dm->ZConnection1.execute("insert into yesil_kart (sbTCKimlikNo, adi_soyadi) values ('12345678950', "
                                   "'ALİ VELİ'), ('12345678951', 'ALİYE KAYA'), ('12345678960', 'VELİ ALİ')");
        data::writeSetting(*m_dm, data::setting::kayit_limiti, "1000");
        Prompts::setScripted(true);
    }
    void cleanupTestCase() {
        Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }
    void init() { Prompts::clear(); }

    // While the server holds the search, the window's own thread goes on (a timer keeps firing,
    // the listing stays) and the footer says it is searching. A second search replaces the
    // first: the first is stopped on the server, and only the second's rows are shown, without
    // an error for the stopped one.
    void newerSearchWins() {
        auto w = open();
        QVERIFY(w);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        TableLock lock(m_db->params(), 8000);
        QCOMPARE(lock.error(), QString());

        search(w.get(), QStringLiteral("Adı Soyadı"), w->R_Icinde(), QStringLiteral("KAYA"));
        QVERIFY(w->searching());
        QCOMPARE(w->cxGrid2()->footerText(), TIlFormuFrm::kSearching);
        QTRY_COMPARE(running("adi_soyadi"), 1); // the server waits on the lock
        ticks = 0;
        QTest::qWait(300);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(names(w.get()).size(), 3); // the listing before the search is still there
        QVERIFY(w->searching());

        search(w.get(), QStringLiteral("TC Kimlik No"), w->R_Baslayan(), QStringLiteral("1234567896"));
        QVERIFY(w->searching());
        QTRY_COMPARE(running("adi_soyadi"), 0); // stopped, not left waiting behind the lock
        QTRY_COMPARE(running("sbTCKimlikNo"), 1);
        QCOMPARE(w->cxGrid2()->footerText(), TIlFormuFrm::kSearching);

        lock.release();
        QTRY_VERIFY(!w->searching());
        QCOMPARE(names(w.get()), QStringList{QStringLiteral("VELİ ALİ")});
        QCOMPARE(w->cxGrid2()->footerText(), QStringLiteral("1 Adet Kayıt"));
        QTest::qWait(200); // nothing late comes after it
        QCOMPARE(names(w.get()), QStringList{QStringLiteral("VELİ ALİ")});
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Error), QStringList{});
    }

    // Closing the window while it searches stops the search on the server and drops its answer;
    // the next window searches on the same thread as before.
    void closingStopsTheSearch() {
        {
            auto w = open();
            QVERIFY(w);
            TableLock lock(m_db->params(), 8000);
            search(w.get(), QStringLiteral("Adı Soyadı"), w->R_Icinde(), QStringLiteral("KAYA"));
            QVERIFY(w->searching());
            QTRY_COMPARE(running("adi_soyadi"), 1);
            w->close();
            QTRY_COMPARE(running("adi_soyadi"), 0);
            w.reset();
            QTest::qWait(100); // the stopped search's answer arrives with no window to take it
        }
        QCOMPARE(Prompts::shownTexts(Prompts::Kind::Error), QStringList{});
        auto w = open();
        QVERIFY(w);
        search(w.get(), QStringLiteral("Adı Soyadı"), w->R_Icinde(), QStringLiteral("KAYA"));
        QTRY_VERIFY(!w->searching());
        QCOMPARE(names(w.get()), QStringList{QStringLiteral("ALİYE KAYA")});
    }
};

QTEST_MAIN(TestRegisterSearchThread)
#include "test_register_search_thread.moc"
