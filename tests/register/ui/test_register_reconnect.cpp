// The register window and the command-line tool across a stop and start of the server, as the
// backup utility does it every evening while the register stays open: the next command works.
#include "TestDatabase.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/SqlText.h"
#include "ini/ProfileFile.h"
#include "register/ui/TIlFormuFrm.h"
#include "ui/DbControls.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/MessageBoxes.h"

#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktn;

// Both tests share one data module and one settings file; initTestCase adds SECURITY/BUSE to that
// file, plus two register rows and the limit, order and code settings that the window reads when
// it opens.
class TestRegisterReconnect : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataModule1> m_dm;
    static QStringList messages() { return ui::Prompts::shownTexts(ui::Prompts::Kind::Message); }
    static QStringList errors() { return ui::Prompts::shownTexts(ui::Prompts::Kind::Error); }

    QString settingsPath() const { return m_dir.path() + QStringLiteral("/Ayarlar/KTN-WIN32.INI"); }
    // Restarts the test server; nothing here reconnects the connections opened before, including
    // the data module's, so the next statement on them is the first to meet the broken session.
    static void restart() {
        TestDatabase::stopServer();
        TestDatabase::startServer();
    }
    // fetchAll comes first so that rowCount counts every row, not only the ones fetched so far.
    int gridRows(TIlFormuFrm* w) {
        auto* m = w->cxGrid2()->model();
        m->fetchAll();
        return m->rowCount();
    }

private Q_SLOTS:
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        m_db->writeSettingsFile(m_dir.path());
        ini::ProfileFile(settingsPath())
            .writeString(QStringLiteral("SECURITY"), QStringLiteral("BUSE"), QStringLiteral("4711"));
        m_dm = std::make_unique<TDataModule1>();
        m_dm->ZConnection1.setParams(m_db->params());
        m_dm->ZConnection1.connect();
        m_dm->ZConnection1.execute(QStringLiteral(
            "insert into yesil_kart (sbTCKimlikNo, adi_soyadi) values ('12345678950', 'ALİ VELİ'), "
            "('12345678951', 'AYŞE KAYA')"));
        data::writeSetting(*m_dm, data::setting::kayit_limiti, QStringLiteral("10"));
        data::writeSetting(*m_dm, data::setting::kayit_limiti_siralama, QStringLiteral("Artan"));
        data::writeSetting(*m_dm, data::setting::TANIM_IL_KODU, QStringLiteral("037"));
        data::writeSetting(*m_dm, data::setting::TANIM_ILCE_KODU, QStringLiteral("01"));
        ui::Prompts::setScripted(true);
    }
    void cleanupTestCase() {
        ui::Prompts::setScripted(false);
        m_dm.reset();
        m_db.reset();
    }

    void windowCommandsAfterARestart() {
        TIlFormuFrm w(*m_dm, nullptr, settingsPath());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(gridRows(&w), 2);
        QVERIFY2(errors().isEmpty(), qPrintable(QStringLiteral("open: ") + errors().join(QLatin1Char('\n'))));

        // A limit of 10 with two rows in the register, so "&Göster" still lists both.
        w.cxSpinEdit1()->setText(QStringLiteral("10"));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cxButton9")), Qt::LeftButton);
        QVERIFY2(errors().isEmpty(),
                 qPrintable(QStringLiteral("before: ") + errors().join(QLatin1Char('\n'))));
        // Clearing before the restart means the checks below see only what the click after the
        // restart produced.
        ui::Prompts::clear();
        restart();
        // The first statement after the restart: no error, the kLimitUpdated message and both rows
        // still listed.
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cxButton9")), Qt::LeftButton);
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join(QLatin1Char('\n'))));
        QCOMPARE(messages(), QStringList{TIlFormuFrm::kLimitUpdated});
        QCOMPARE(gridRows(&w), 2);

        // A save, as the first statement after the next restart.
        restart();
        auto& q = m_dm->ZQuery_Yesil_Kart;
        QVERIFY(q.locate(QStringLiteral("sbTCKimlikNo"), QStringLiteral("12345678951")));
        q.edit();
        q.fieldByName(QStringLiteral("ysDosyaNo"))->setAsString(QStringLiteral("YEDEK-1"));
        q.post();
        QCOMPARE(m_dm->ZConnection1.scalar(
                     QStringLiteral("select ysDosyaNo from yesil_kart where sbTCKimlikNo = '12345678951'")),
                 QStringLiteral("YEDEK-1"));
    }

    // The tool reaches the server on the port its settings name, before and after a restart.
    void commandLineAcrossARestart() {
        // Runs the built tool as a separate process with the same settings file and reads
        // kayit_limiti. It waits up to 60 s and returns the exit code with stderr, so success is
        // exit code 0 and no error text.
        auto run = [this] {
            QProcess p;
            p.start(QStringLiteral(YESILKART_EXE),
                    {QStringLiteral("--settings"), settingsPath(), QStringLiteral("setting"),
                     QStringLiteral("get"), QStringLiteral("kayit_limiti")});
            p.waitForFinished(60000);
            return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
        };
        QCOMPARE(run(), (std::pair{0, QString()}));
        // The second run is a new process, so it opens its own connection after the restart.
        restart();
        QCOMPARE(run(), (std::pair{0, QString()}));
    }
};

QTEST_MAIN(TestRegisterReconnect)
#include "test_register_reconnect.moc"
