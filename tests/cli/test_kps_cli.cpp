// `yesilkart lookup` as a clerk runs it: the settings file points at the service simulator, the
// messages of the window come one a line, and the register rows are filled.
#include "CutProxy.h"
#include "SimulatorSettings.h"
#include "TestDatabase.h"
#include "db/DbConnection.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;
using kps::sim::KpsSimulator;

namespace {
// Numbers the simulator answers for after loadBuiltIn. The tests expect kCentre to fill AYŞEGÜL
// KARAAĞAÇ, kKoy a village address, and kDeceased sbDurum ÖLÜ.
const QString kCentre = QStringLiteral("12345678028");
const QString kBelde = QStringLiteral("23456789060");
const QString kKoy = QStringLiteral("34567812028");
const QString kDeceased = QStringLiteral("45678901044");
} // namespace

class TestKpsCli : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    // A direct database connection, used to seed rows and read back what the tool stored.
    db::DbConnection m_sql;
    // The simulator runs inside this test process. The tool reaches it through the settings
    // rewritten in initTestCase.
    KpsSimulator m_sim;

    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }

    // Standard output is split into lines after dropping one trailing newline. Empty output
    // becomes an empty list, not a list holding one empty string.
    struct Run {
        int code;
        QStringList lines;
        QString err;
    };
    // The simulator answers in this process, so the tool is waited for with the event loop running.
    Run yesilkart(const QStringList& args) {
        // QSignalSpy::wait runs the event loop, so the in-process simulator can answer while the
        // tool runs. If the tool is still running after 60 seconds, the test aborts.
        QProcess p;
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(YESILKART_EXE),
                QStringList{QStringLiteral("--settings"), settingsPath()} + args);
        if (!finished.wait(60000)) qFatal("yesilkart did not finish");
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (out.endsWith(u'\n')) out.chop(1);
        return {p.exitCode(), out.isEmpty() ? QStringList() : out.split(u'\n'),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Inserts a register row holding only a number and a file number. Every other column stays
    // empty until a lookup fills it.
    void insertRow(const QString& number, const QString& dosyaNo) {
        m_sql.execute(QStringLiteral("INSERT INTO yesil_kart (sbTCKimlikNo, ysDosyaNo) VALUES (%1, %2)")
                          .arg(db::quoted(number), db::quoted(dosyaNo)));
    }
    // Reads one column of the oldest row, by id, with this number. The tests compare it with
    // QString() when they expect the column to be empty.
    QString stored(const QString& number, const QString& column) {
        return m_sql.scalar(
            QStringLiteral("SELECT %1 FROM yesil_kart WHERE sbTCKimlikNo = %2 ORDER BY id LIMIT 1")
                .arg(column, db::quoted(number)));
    }

private Q_SLOTS:
    // The simulator must be loaded and listening before pointSettingsAtSimulator rewrites the
    // settings file. TANIM_IL_BILGISI is set directly in sys_var.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        m_sim.people().loadBuiltIn();
        QVERIFY(m_sim.listen());
        pointSettingsAtSimulator(settingsPath(), m_sim);
        m_sql.setParams(m_db->params());
        m_sql.connect();
        m_sql.execute(
            QStringLiteral("UPDATE sys_var SET sys_value = 'KASTAMONU' WHERE sys_name = 'TANIM_IL_BILGISI'"));
    }
    // Runs before every test. It empties the register and clears the simulator's behaviours and
    // recorded calls, so counts of rows and calls cover only the current test.
    void init() {
        m_sql.execute(QStringLiteral("DELETE FROM yesil_kart"));
        m_sim.clearBehaviours();
        m_sim.clearCalls();
    }

    // The first lookup finds no row, so it adds one and fills it from the service.
    void oneNumber() {
        Run r = yesilkart({QStringLiteral("lookup"), kCentre});
        QCOMPARE(r.lines, QStringList{kps::kMsgBasarili});
        QCOMPARE(r.code, 0);
        // No row had the number: one was added and filled.
        QCOMPARE(m_sql.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")), QStringLiteral("1"));
        QCOMPARE(stored(kCentre, "adi_soyadi"), QStringLiteral("AYŞEGÜL KARAAĞAÇ"));
        QCOMPARE(stored(kCentre, "ysIkametAdresi"),
                 QStringLiteral("KÜÇÜKESAT MAH. IŞIKLAR CAD. 17 / 4 ANKARA"));
        // The next time the row is found.
        m_sim.setBehaviour(kCentre, KpsSimulator::Mode::Fail, QStringLiteral("TCKimlikNoSorgula"));
        r = yesilkart({QStringLiteral("lookup"), kCentre});
        QCOMPARE(r.lines, (QStringList{kps::kMsgKisiAlinamadi, kps::kMsgTamamlanamadi}));
        QCOMPARE(r.code, 1);
        QCOMPARE(m_sql.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")), QStringLiteral("1"));
        QCOMPARE(stored(kCentre, "sbAd"), QStringLiteral("AYŞEGÜL"));

        // Anything but eleven digits writes nothing.
        for (const QString& wrong : {QStringLiteral("1234567802"), QStringLiteral("+1234567890"),
                                     QStringLiteral(" 1234567890"), QStringLiteral("123456789012")}) {
            r = yesilkart({QStringLiteral("lookup"), wrong});
            QCOMPARE(r.lines, QStringList{kps::kMsgKimlikNoYanlis});
            QCOMPARE(r.code, 1);
            QCOMPARE(m_sql.scalar(QStringLiteral("SELECT COUNT(*) FROM yesil_kart")), QStringLiteral("1"));
        }
    }

    // Four of the five rows carry file number D1, and one of those has a letter in its number. The
    // search over D1 fills three rows and reports the bad one as the 2nd record. The D2 row is
    // neither filled nor sent to the simulator.
    void bulkOverASearch() {
        insertRow(kCentre, QStringLiteral("D1"));
        insertRow(QStringLiteral("1234S678028"), QStringLiteral("D1"));
        insertRow(kBelde, QStringLiteral("D1"));
        insertRow(kKoy, QStringLiteral("D1"));
        insertRow(kDeceased, QStringLiteral("D2"));
        Run r = yesilkart({QStringLiteral("lookup"), QStringLiteral("--all"), QStringLiteral("Dosya No"),
                           QStringLiteral("aynen"), QStringLiteral("D1"), QStringLiteral("--limit"),
                           QStringLiteral("100")});
        QCOMPARE(r.lines,
                 (QStringList{QStringLiteral(
                                  "Sorgulama işlemi tamamlandı: 3 kayıt dolduruldu, 1 kayıt sorgulanamadı."),
                              QStringLiteral("2. kayıt (TC 1234S678028): TC Kimlik No sayı değil")}));
        QCOMPARE(r.code, 1);
        QCOMPARE(stored(kKoy, "sbadrKoyAdresi_Koy"), QStringLiteral("ÖMERHACILI KÖYÜ"));
        QCOMPARE(stored(kDeceased, "sbAd"), QString()); // outside the search
        for (const auto& c : m_sim.calls())
            QVERIFY(c.number != kDeceased);

        // The whole listing.
        r = yesilkart({QStringLiteral("lookup"), QStringLiteral("--all")});
        QCOMPARE(r.lines.size(), 2);
        QCOMPARE(r.lines[0],
                 QStringLiteral("Sorgulama işlemi tamamlandı: 4 kayıt dolduruldu, 1 kayıt sorgulanamadı."));
        QCOMPARE(r.lines[1], QStringLiteral("2. kayıt (TC 1234S678028): TC Kimlik No sayı değil"));
        QCOMPARE(stored(kDeceased, "sbDurum"), QStringLiteral("ÖLÜ"));
    }

    // Malformed lookup command lines. Each must exit 2 before any call reaches the simulator.
    void wrongCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{"lookup"};
        QTest::newRow("two numbers") << QStringList{"lookup", "1", "2"};
        QTest::newRow("unknown caption") << QStringList{"lookup", "--all", "Numara", "aynen", "1"};
        QTest::newRow("unknown mode") << QStringList{"lookup", "--all", "Dosya No", "benzer", "1"};
    }
    void wrongCommandLines() {
        QFETCH(QStringList, args);
        QCOMPARE(yesilkart(args).code, 2);
        QVERIFY(m_sim.calls().isEmpty());
    }

    // KPS_TIMEOUT: each call ends at its time limit, and the lookup goes on.
    void timeLimitFromTheSettings() {
        // KPS_TIMEOUT is set to 1 in the settings file, and every number stalls. The expected four
        // calls, each ending at its limit, take at least 4000 ms in total. The key is cleared
        // right after the run, before any comparison can fail.
        ini::ProfileFile file(settingsPath());
        file.writeString(settings::kSection, kps::kKpsTimeoutKey, QStringLiteral("1"));
        m_sim.setBehaviour(QStringLiteral("*"), KpsSimulator::Mode::Stall);
        QElapsedTimer t;
        t.start();
        const Run r = yesilkart({QStringLiteral("lookup"), kCentre});
        file.writeString(settings::kSection, kps::kKpsTimeoutKey, QString());
        QCOMPARE(r.lines,
                 (QStringList{kps::kMsgKisiAlinamadi, kps::kMsgAdresAlinamadi, kps::kMsgTamamlanamadi}));
        QCOMPARE(m_sim.calls().size(), 4);
        QVERIFY2(t.elapsed() >= 4000 && t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    }

    // A service that does not answer: after five records in a row the run stops with its
    // summary and a non-zero exit, without going through the other rows.
    void stalledServiceStopsTheBulkRun() {
        // Seven rows share kCentre and differ only in file number, with every call stalling at a
        // one-second limit. After five failures the run stops, so the simulator sees five calls.
        // The 6th and 7th rows are never queried.
        for (int i = 0; i < 7; ++i)
            insertRow(kCentre, QStringLiteral("D%1").arg(i));
        ini::ProfileFile file(settingsPath());
        file.writeString(settings::kSection, kps::kKpsTimeoutKey, QStringLiteral("1"));
        m_sim.setBehaviour(QStringLiteral("*"), KpsSimulator::Mode::Stall);
        const Run r = yesilkart({QStringLiteral("lookup"), QStringLiteral("--all")});
        file.writeString(settings::kSection, kps::kKpsTimeoutKey, QString());
        QCOMPARE(r.code, 1);
        // The summary names every record that was not filled.
        QStringList want{kps::kSoruDevam + QStringLiteral(" Hayır"), kps::kMsgTopluOzet.arg(0).arg(5)};
        for (int i = 1; i <= 5; ++i)
            want << kps::kOzetSatiri.arg(i).arg(kCentre, QString(), kps::kNedenKisi);
        QCOMPARE(r.lines, want);
        QCOMPARE(m_sim.calls().size(), 5);
    }

    // The database goes away in the middle of a bulk run (the access-log row of the second record
    // is lost on its way): the run stops with the database's text and what it did before, the
    // first record stays filled, the others unchanged, and the exit status says that it did not
    // complete.
    void databaseLostStopsTheBulkRun() {
        // Three D1 rows are looked up through CutProxy. The settings file in viaProxy points the
        // tool's database connection at the proxy's port, and the proxy is armed to cut as the
        // existing comment describes. The run must report the failed access-log write and the
        // counts so far, then kMsgTamamlanamadi, and exit 1.
        for (const QString& n : {kCentre, kBelde, kKoy})
            insertRow(n, QStringLiteral("D1"));
        CutProxy proxy;
        QTemporaryDir viaProxy;
        m_db->writeSettingsFile(viaProxy.path(), false, proxy.port());
        const QString settings = viaProxy.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI");
        pointSettingsAtSimulator(settings, m_sim);
        proxy.arm(CutProxy::Cut::BeforeServer, "erisim_kayitlari", 2);
        QProcess p;
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(YESILKART_EXE),
                {QStringLiteral("--settings"), settings, QStringLiteral("lookup"), QStringLiteral("--all"),
                 QStringLiteral("--limit"), QStringLiteral("100")});
        QVERIFY(finished.wait(60000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
        QCOMPARE(proxy.cuts(), 1);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Erişim kaydı yazılamadı; işlem durduruldu: ")) &&
                     lines[0].contains(QStringLiteral("bilinmiyor")),
                 qPrintable(lines[0]));
        // What became of the records before the one it stopped at.
        QCOMPARE(lines[1], kps::kMsgTopluKesildi.arg(2).arg(1).arg(0).arg(0));
        QCOMPARE(lines[2], kps::kMsgTamamlanamadi);
        QCOMPARE(p.exitCode(), 1);
        // Only the first record was filled; the two after it keep an empty sbAd.
        QCOMPARE(stored(kCentre, "sbAd"), QStringLiteral("AYŞEGÜL"));
        QCOMPARE(stored(kBelde, "sbAd"), QString());
        QCOMPARE(stored(kKoy, "sbAd"), QString());
    }

    // BUSE is written with a letter among its digits. The lookup must exit 1 and say, on standard
    // error, that the value is not an integer. BUSE is restored to the simulator's user id before
    // the checks, so later tests are unaffected.
    void userIdNotANumber() {
        ini::ProfileFile file(settingsPath());
        file.writeString(settings::kSection, settings::key::BUSE, QStringLiteral("34O01"));
        const Run r = yesilkart({QStringLiteral("lookup"), kCentre});
        file.writeString(settings::kSection, settings::key::BUSE, QString::number(m_sim.userId()));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Ayarlar dosyasındaki BUSE değeri (kimlik paylaşım hizmetinin "
                                               "kullanıcı numarası) okunamadı: '34O01' geçerli bir tam sayı "
                                               "değeri değil. Dosya: ")),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestKpsCli)
#include "test_kps_cli.moc"
