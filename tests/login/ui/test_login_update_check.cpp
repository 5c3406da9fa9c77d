// The update check before an automatic login, on the offscreen login dialog against a real
// database and an update server on loopback: when it logs in at once, when it offers the new
// version, what a failed transfer leaves, and a full update taken from the login.
#include "UpdateFixture.h"
#include "UpdatePromptTexts.h"
#include "base/ProgramState.h"
#include "http/InternetState.h"
#include "login/LoginCheck.h"
#include "login/ui/TKullaniciGirisiFormu.h"
#include "ui/MessageBoxes.h"
#include "update/ui/TGuncelleFormu.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace ktn;
using namespace ktn::update;
using Prompts = ktn::ui::Prompts;
namespace s = ktn::data::setting;

// Each row builds its own UpdateFixture and dialog. The shared program state and the internet
// override are reset in init and cleanup.
class TestLoginUpdateCheck : public QObject {
    Q_OBJECT

    QString m_startDir;

    // The workstation logs in automatically as "ayse", an administrator (installing is theirs).
    static void prepare(test::UpdateFixture& f, login::Role role = login::Role::Yonetici) {
        // The default role is the administrator; newerVersionIsNotOfferedToAClerk passes Kullanici
        // instead.
        QVERIFY(login::addUser(*f.dm, QStringLiteral("ayse"), QStringLiteral("Ayşe"),
                               QStringLiteral("Gizli 1"), role));
        // The settings file is written into the fixture folder, the auto-login keys are appended,
        // and that folder becomes current so the dialog reads them.
        f.db.writeSettingsFile(f.dir.path());
        QFile ini(f.dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")));
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("AUTO_LOGIN=Y\r\nAUTO_LOGIN_USER=ayse\r\nAUTO_LOGIN_PASSWORD=Gizli 1\r\n");
        ini.close();
        QVERIFY(QDir::setCurrent(f.dir.path()));
    }
    static QStringList texts(const QList<Prompts::Shown>& shown) { return test::updatePromptTexts(shown); }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init() {
        Prompts::setScripted(true);
        Prompts::clear();
        // Resetting state() keeps the automatic and internet values of one row out of the next.
        state() = {};
        LoginRefused = false;
    }
    void cleanup() {
        // Passing nullopt removes the test override of the internet check.
        http::setInternetConnectedForTests(std::nullopt);
        QDir::setCurrent(m_startDir);
    }

    void paths_data();
    void paths();
    void updateTakenAtLogin();
    void newerVersionIsNotOfferedToAClerk();
};

void TestLoginUpdateCheck::paths_data() {
    QTest::addColumn<QString>("automatic"); // TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("server"); // "404": the version file is missing
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status"); // the status line at the end
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("updateWindow");
    const QStringList none;
    // Both "Hayır" and lowercase "evet" skip the check. As `asked` in paths shows, only exactly
    // "Evet" while online requests the version file.
    QTest::newRow("updating off") << "Hayır" << true << "126" << true << none << "_" << true << false;
    QTest::newRow("evet in small letters") << "evet" << true << "126" << true << none << "_" << true << false;
    QTest::newRow("offline") << "Evet" << false << "126" << true << none << "_" << true << false;
    // The server publishes 125, the same as the stored version, so nothing is asked and the login
    // goes ahead.
    QTest::newRow("same version") << "Evet" << true << "125" << true << none << kNotFoundText << true
                                  << false;
    QTest::newRow("newer, No") << "Evet" << true << "126" << false << QStringList{kLoginQuestion}
                               << kFoundText << true << false;
    // Yes keeps the dialog open with result 0 and opens the update window while state().automatic
    // is kYes.
    QTest::newRow("newer, Yes") << "Evet" << true << "126" << true << QStringList{kLoginQuestion}
                                << kFoundText << false << true;
    // With the version file missing, the connection error is shown and the dialog does not log in.
    QTest::newRow("version file missing")
        << "Evet" << true << "404" << true << QStringList{kConnectionErrorText} << kConnectingText << false
        << false;
    QTest::newRow("version not a number")
        << "Evet" << true << "yeni" << true
        << QStringList{QStringLiteral("'yeni' geçerli bir ondalık sayı değil.")} << kLoadedText << false
        << false;
}

void TestLoginUpdateCheck::paths() {
    QFETCH(QString, automatic);
    QFETCH(bool, online);
    QFETCH(QString, server);
    QFETCH(bool, answer);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);
    QFETCH(bool, loggedIn);
    QFETCH(bool, updateWindow);
    test::UpdateFixture f;
    prepare(f);
    f.set(s::TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI, automatic);
    f.publish(server);
    if (server == QLatin1String("404"))
        f.server.setFault(QStringLiteral("guncelle.ini"), UpdateServer::Fault::NotFound);
    http::setInternetConnectedForTests(online);

    TKullaniciGirisiFormu d;
    // updatePaths points the dialog's check at the fixture's loopback server.
    d.updatePaths = f.paths();
    QString flagWhenOpened;
    // Replaces opening the real update window and records state().automatic at the moment it would
    // open.
    d.openUpdateWindow = [&] { flagWhenOpened = state().automatic; };
    d.show();
    QVERIFY(d.Timer1.isActive());
    Prompts::nextAnswer(answer);
    // Calling the timer's handler directly avoids waiting for the tick. The handler stops the
    // timer itself.
    d.Timer1Timer();

    QVERIFY(!d.Timer1.isActive());
    const auto all = Prompts::takeShown();
    QCOMPARE(texts(all), shown);
    if (!all.isEmpty() && all[0].kind == Prompts::Kind::Question)
        QCOMPARE(all[0].caption, base::kApplicationTitle);
    QCOMPARE(d.Label10->text(), status);
    QCOMPARE(!d.isVisible(), loggedIn);
    // A result of 0 means the dialog was neither accepted nor rejected: it is still waiting.
    QCOMPARE(d.result(), loggedIn ? int(QDialog::Accepted) : 0);
    QVERIFY(!LoginRefused);
    QCOMPARE(flagWhenOpened, updateWindow ? kYes : QString());
    QCOMPARE(state().internet, online ? kYes : kNo);
    const bool asked = automatic == QLatin1String("Evet") && online;
    QCOMPARE(f.server.requests(QStringLiteral("guncelle.ini")), asked ? 1 : 0);
    // The check alone never changes the stored version, whichever row runs.
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
}

// Installing is an administrator's: a clerk's automatic login is not asked and logs in.
void TestLoginUpdateCheck::newerVersionIsNotOfferedToAClerk() {
    test::UpdateFixture f;
    prepare(f, login::Role::Kullanici);
    f.set(s::TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI, QStringLiteral("Evet"));
    f.publish(QStringLiteral("126"));
    http::setInternetConnectedForTests(true);
    TKullaniciGirisiFormu d;
    d.updatePaths = f.paths();
    bool opened = false;
    d.openUpdateWindow = [&] { opened = true; };
    d.show();
    // No answer is queued because a clerk is never asked; an unexpected question would still be
    // recorded and fail the comparison.
    d.Timer1Timer();
    QCOMPARE(texts(Prompts::takeShown()), QStringList());
    QVERIFY(!opened);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(login::currentSession().role, login::Role::Kullanici);
}

// Yes at login opens the update window in automatic mode; it checks, downloads, verifies, asks,
// records the version and starts the installer, then ends the program.
void TestLoginUpdateCheck::updateTakenAtLogin() {
    test::UpdateFixture f;
    prepare(f);
    f.set(s::TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI, kYes);
    f.publish(QStringLiteral("126"));
    http::setInternetConnectedForTests(true);

    TKullaniciGirisiFormu d;
    d.updatePaths = f.paths();
    bool ended = false;
    // Runs a real update window modally. endProgram is replaced so that it only accepts the window
    // instead of ending the test process.
    d.openUpdateWindow = [&] {
        TGuncelleFormu form;
        form.paths = f.paths();
        form.endProgram = [&] {
            ended = true;
            form.accept();
        };
        form.exec(); // runs by itself at its timer's tick
    };
    d.show();
    Prompts::nextAnswer(true); // "Yeni program bulundu yüklemek istermisiniz?"
    Prompts::nextAnswer(true); // "Programı kapatarak, yeni versiyonu yüklemek istiyormusunuz ?"
    d.Timer1Timer();
    // Two questions appear in order: the login question, then the install question from the update
    // window.
    QCOMPARE(texts(Prompts::takeShown()), (QStringList{kLoginQuestion, installQuestion(1)}));
    QVERIFY(ended);
    // The automatic flag is back at kNo once the update window has finished.
    QCOMPARE(state().automatic, kNo);
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("126"));
    // The installer's start shows up as a mark file, polled for up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.installerMark()), 10'000);
    // The downloaded program must match the published bytes exactly.
    QCOMPARE(test::readFile(f.downloadedProgram()), f.program);
}

QTEST_MAIN(TestLoginUpdateCheck)
#include "test_login_update_check.moc"
