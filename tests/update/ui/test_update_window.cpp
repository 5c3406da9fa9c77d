// The update window on the offscreen platform against a real database and an update server on
// loopback: both modes, the notes, the signature check before the question, the installation
// and its failures, and presses while a transfer runs.
#include "UpdateFixture.h"
#include "UpdatePromptTexts.h"
#include "http/InternetState.h"
#include "login/Rights.h"
#include "ui/MessageBoxes.h"
#include "update/ui/TGuncelleFormu.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace ktn;
using namespace ktn::update;
using Prompts = ktn::ui::Prompts;
namespace s = ktn::data::setting;

// init resets the shared prompt, internet and update state before every test function, so no test
// depends on the one before it.
class TestUpdateWindow : public QObject {
    Q_OBJECT

    bool m_ended = false;

    std::unique_ptr<TGuncelleFormu> window(const test::UpdateFixture& f) {
        auto w = std::make_unique<TGuncelleFormu>();
        // The window works in the fixture's folder; a stall timeout of 1000 ms ends stalled
        // transfers quickly.
        w->paths = f.paths();
        w->stallTimeoutMs = 1000;
        // A successful installation only sets this flag, so the test process keeps running and the
        // flag can be checked.
        w->endProgram = [this] { m_ended = true; };
        w->show();
        return w;
    }
    static QStringList texts(const QList<Prompts::Shown>& shown) { return test::updatePromptTexts(shown); }

private slots:
    void init() {
        // Scripted prompts record what they show and answer from nextAnswer instead of opening
        // modal boxes.
        Prompts::setScripted(true);
        Prompts::clear();
        http::setInternetConnectedForTests(true);
        state() = {};
        m_ended = false;
    }
    // Clears the internet override set in init.
    void cleanup() { http::setInternetConnectedForTests(std::nullopt); }

    void manualCheck_data();
    void manualCheck();
    void automaticMode_data();
    void automaticMode();
    void download_data();
    void download();
    void offline();
    void installIsAnAdministrators();
    void pressesWhileATransferRuns();
    void cancelLeavesNoFile();
};

void TestUpdateWindow::manualCheck_data() {
    QTest::addColumn<QString>("server");
    // An empty error means the check succeeds; downloadEnabled is expected only when the server's
    // version is newer.
    QTest::addColumn<QString>("last"); // last line of the notes
    QTest::addColumn<bool>("downloadEnabled");
    QTest::addColumn<QString>("error");
    QTest::newRow("same") << "125" << kCurrentText << false << "";
    QTest::newRow("newer") << "126" << kFoundText << true << "";
    QTest::newRow("text") << "yeni"
                          << "" << false << "'yeni' geçerli bir ondalık sayı değil.";
}

void TestUpdateWindow::manualCheck() {
    QFETCH(QString, server);
    QFETCH(QString, last);
    QFETCH(bool, downloadEnabled);
    QFETCH(QString, error);
    test::UpdateFixture f;
    f.publish(server, {QStringLiteral("Arama hızlandı")});
    // The check has to open the connection again by itself.
    f.dm->ZConnection1.disconnect(); // as the main window leaves it: the check opens it
    auto w = window(f);
    QCOMPARE(w->windowTitle(), QStringLiteral("İnternetten Programı Güncelle"));
    QVERIFY(!w->cxButton1->isEnabled());
    QVERIFY(!w->cxButton2->isEnabled());
    // Calling the timer's slot directly stands in for its firing: it enables the check button and
    // stops the timer, so it runs once.
    w->Timer1Timer();
    QVERIFY(w->cxButton1->isEnabled());
    QVERIFY(!w->Timer1.isActive());

    // Pressed twice: both runs' lines stay in the notes.
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    // The check runs twice, so every note appears twice and the error, in the failing row, is
    // shown twice.
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    QCOMPARE(w->cxButton2->isEnabled(), downloadEnabled);
    if (!error.isEmpty()) {
        QCOMPARE(texts(Prompts::takeShown()), QStringList(2, error));
        // A failed check adds nothing to the notes.
        QCOMPARE(w->cxMemo1->toPlainText(), QString());
        return;
    }
    QCOMPARE(Prompts::takeShown().size(), 0);
    const QStringList lines = w->cxMemo1->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.count(QStringLiteral("1: Arama hızlandı")), 2);
    QCOMPARE(lines.last(), last);
    QCOMPARE(w->lblEskiVersiyon->text(), QStringLiteral("125"));
    // The current version and date are filled in only when the server's version is newer.
    QCOMPARE(w->lblGuncelVersiyon->text(), downloadEnabled ? QStringLiteral("126") : QString());
    QCOMPARE(w->lblTarih->text(), downloadEnabled ? QStringLiteral("01.02.2027") : QString());
    QCOMPARE(w->lblDurum->text(), kLoadedText);
    QCOMPARE(w->lblHazir->text(), kInternetYesText);
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
}

void TestUpdateWindow::automaticMode_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("same") << "125";
    QTest::newRow("newer") << "126";
}

// Check and download run by themselves, the download step whatever the check found; an equal
// version is refused before anything is downloaded (never installed again); No keeps the file and
// the settings; closing sets the flag back.
void TestUpdateWindow::automaticMode() {
    QFETCH(QString, server);
    test::UpdateFixture f;
    f.publish(server);
    // Automatic mode is set before the window is made, so the timer's run does the check and the
    // download without presses.
    state().automatic = kYes;
    auto w = window(f);
    const bool newer = server == QLatin1String("126");
    // The scripted No answers the install question, so nothing is installed.
    if (newer) Prompts::nextAnswer(false);
    w->Timer1Timer();
    const auto shown = Prompts::takeShown();
    // Exactly one prompt: the refusal for an equal version, or the question after a complete
    // download.
    QCOMPARE(shown.size(), 1);
    QVERIFY(!w->cxButton2->isEnabled());
    if (!newer) {
        QCOMPARE(shown[0].kind, Prompts::Kind::Error);
        QCOMPARE(shown[0].text, kNotNewerText);
        QVERIFY(!QFile::exists(f.downloadedProgram()));
    } else {
        QCOMPARE(shown[0].kind, Prompts::Kind::Question);
        QCOMPARE(shown[0].caption, kInstallCaption);
        QCOMPARE(shown[0].text, installQuestion(1));
        QCOMPARE(test::readFile(f.downloadedProgram()), f.program);
        // The size label ends on the full size over itself.
        QCOMPARE(w->lblBoyut->text(), sizeText(f.program.size(), f.program.size()));
    }
    QVERIFY(!w->cxProgressBar1->isVisible());
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
    QVERIFY(!m_ended);
    w->reject();
    // Closing the window sets the shared automatic flag back to kNo.
    QCOMPARE(state().automatic, kNo);
}

void TestUpdateWindow::download_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("installed");
    QTest::newRow("yes") << "" << true << QStringList{installQuestion(1)} << true;
    QTest::newRow("no") << "" << false << QStringList{installQuestion(1)} << false;
    QTest::newRow("tampered") << "tampered" << true << QStringList{kSignatureRefusedText} << false;
    QTest::newRow("no signature") << "unsigned" << true << QStringList{kSignatureRefusedText} << false;
    QTest::newRow("short file") << "short" << true << QStringList{kConnectionErrorText} << false;
    // After Yes, the installer command that cannot start gives a second prompt that names the
    // command.
    QTest::newRow("installer cannot start")
        << "installer" << true
        << QStringList{installQuestion(1), QStringLiteral("Güncelleme programı başlatılamadı: /yok/kurulum")}
        << false;
}

void TestUpdateWindow::download() {
    QFETCH(QString, problem);
    QFETCH(bool, answer);
    QFETCH(QStringList, shown);
    QFETCH(bool, installed);
    test::UpdateFixture f;
    f.publish(QStringLiteral("126"), {},
              problem == QLatin1String("unsigned") ? QStringLiteral("-") : QString());
    if (problem == QLatin1String("tampered"))
        f.server.setFile(QStringLiteral("KestaneYesilKart"), f.program + "!");
    if (problem == QLatin1String("short"))
        f.server.setFault(QStringLiteral("KestaneYesilKart"), UpdateServer::Fault::HalfWay);
    if (problem == QLatin1String("installer"))
        f.set(s::TANIM_GUNCELLEME_EXE_DOSYASI, QStringLiteral("/yok/kurulum"));
    auto w = window(f);
    w->Timer1Timer();
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    QVERIFY(w->cxButton2->isEnabled());
    // The answer is queued before the press, because the question is asked inside the click.
    Prompts::nextAnswer(answer);
    QTest::mouseClick(w->cxButton2, Qt::LeftButton);

    QCOMPARE(texts(Prompts::takeShown()), shown);
    QCOMPARE(m_ended, installed);
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), installed ? QStringLiteral("126") : QStringLiteral("125"));
    QCOMPARE(f.setting(s::TANIM_VERSION_UPDATE_TARIHI),
             installed ? QStringLiteral("01.02.2027") : QStringLiteral("01.01.2026"));
    if (installed) QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.installerMark()), 10'000);
    // In the rows without an installation, no installer ran.
    QVERIFY(!QFile::exists(f.installerMark()) || installed);
    // Only a verified, complete file stays in the download folder.
    const bool kept = problem.isEmpty() || problem == QLatin1String("installer");
    // A verified file stays after No and after a failed start; tampered, unsigned and short files
    // are deleted.
    QCOMPARE(QFile::exists(f.downloadedProgram()), kept);
    // A short transfer leaves the status label on the loading text.
    if (problem == QLatin1String("short")) QCOMPARE(w->lblDurum->text(), kLoadingText);
    // A later check still finds the version that was not installed.
    if (!installed) {
        // Nothing was recorded, so a new check still ends with the found text.
        QTest::mouseClick(w->cxButton1, Qt::LeftButton);
        QCOMPARE(w->cxMemo1->toPlainText().split(QLatin1Char('\n')).last(), kFoundText);
    }
}

// A clerk sees the newer version, with "&İndir" disabled and the reason as its tooltip; pressed
// all the same, it refuses and downloads nothing.
void TestUpdateWindow::installIsAnAdministrators() {
    test::UpdateFixture f;
    f.publish(QStringLiteral("126"));
    // A session with the Kullanici role may see updates but not install them.
    login::setCurrentSession({QStringLiteral("katip"), login::Role::Kullanici});
    auto w = window(f);
    w->Timer1Timer();
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    QCOMPARE(w->lblGuncelVersiyon->text(), QStringLiteral("126"));
    QVERIFY(!w->cxButton2->isEnabled());
    QCOMPARE(w->cxButton2->toolTip(), login::reasonText(login::Right::UpdateInstall));
    // A disabled button ignores clicks, so the slot is called directly to show that it refuses on
    // its own.
    w->cxButton2Click();
    QCOMPARE(Prompts::shownTexts(Prompts::Kind::Error),
             QStringList{login::refusalText(login::Right::UpdateInstall, login::Role::Kullanici)});
    // Clears the shown prompts so they do not carry over.
    Prompts::takeShown();
    QVERIFY(!QFile::exists(f.downloadedProgram()));
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
    // Restores the empty session.
    login::setCurrentSession({});
}

void TestUpdateWindow::offline() {
    test::UpdateFixture f;
    f.publish(QStringLiteral("126"));
    http::setInternetConnectedForTests(false);
    auto w = window(f);
    w->Timer1Timer();
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    QCOMPARE(texts(Prompts::takeShown()), QStringList{kNoInternetText});
    QCOMPARE(w->lblHazir->text(), kInternetNoText);
    QCOMPARE(state().internet, kNo);
    // When offline, the version file is never requested.
    QCOMPARE(f.server.requests(QStringLiteral("guncelle.ini")), 0);
}

// While the program file comes, the buttons and the close box do nothing.
void TestUpdateWindow::pressesWhileATransferRuns() {
    test::UpdateFixture f;
    f.publish(QStringLiteral("126"));
    // The program file stalls, so the transfer is still running when the progress bar first
    // changes.
    f.server.setFault(QStringLiteral("KestaneYesilKart"), UpdateServer::Fault::Stall);
    auto w = window(f);
    w->Timer1Timer();
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    bool pressed = false;
    // On the first progress change, while the transfer is busy, both buttons are pressed and the
    // window is asked to close; all of these must have no effect.
    connect(w->cxProgressBar1, &QProgressBar::valueChanged, this, [&] {
        if (pressed) return;
        pressed = true;
        QVERIFY(w->busy());
        QTest::mouseClick(w->cxButton1, Qt::LeftButton);
        QTest::mouseClick(w->cxButton2, Qt::LeftButton);
        w->reject();
    });
    // The transfer runs inside this click, so the handler above fires during it, and the click
    // returns only after the 1000 ms stall timeout ends the transfer with a connection error.
    QTest::mouseClick(w->cxButton2, Qt::LeftButton);
    QVERIFY(pressed);
    QCOMPARE(texts(Prompts::takeShown()), QStringList{kConnectionErrorText});
    QCOMPARE(f.server.requests(QStringLiteral("guncelle.ini")), 1);
    // One request for each file shows that the presses during the transfer started nothing new.
    QCOMPARE(f.server.requests(QStringLiteral("KestaneYesilKart")), 1);
    QVERIFY(w->isVisible());
    QVERIFY(!QFile::exists(f.downloadedProgram()));
}

// "İptal", shown only while the program file comes in, ends the download: nothing is kept or
// recorded, and the next check still offers the version.
void TestUpdateWindow::cancelLeavesNoFile() {
    test::UpdateFixture f;
    f.publish(QStringLiteral("126"));
    // A trickling file keeps the transfer going long enough for the cancel button to be pressed.
    f.server.setFault(QStringLiteral("KestaneYesilKart"), UpdateServer::Fault::Trickle);
    f.server.setTrickleInterval(20);
    auto w = window(f);
    w->Timer1Timer();
    QTest::mouseClick(w->cxButton1, Qt::LeftButton);
    QVERIFY(!w->btnIptal->isVisible());
    bool pressed = false;
    connect(w->cxProgressBar1, &QProgressBar::valueChanged, this, [&] {
        // The handler waits for a progress change while the cancel button is visible, then presses
        // it once.
        if (pressed || !w->btnIptal->isVisible()) return;
        pressed = true;
        QTest::mouseClick(w->btnIptal, Qt::LeftButton);
    });
    QTest::mouseClick(w->cxButton2, Qt::LeftButton);
    QVERIFY(pressed);
    QCOMPARE(texts(Prompts::takeShown()),
             QStringList{QStringLiteral("İndirme iptal edildi; dosya yazılmadı.")});
    QVERIFY(!w->busy());
    QVERIFY(!w->btnIptal->isVisible());
    // Hidden files are listed too, so no partial file in any form is left in the download folder.
    QVERIFY(QDir(QFileInfo(f.downloadedProgram()).absolutePath())
                .entryList(QDir::Files | QDir::Hidden)
                .isEmpty());
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
    QVERIFY(!m_ended);
}

// Widgets need a full application object, unlike the guiless tests.
QTEST_MAIN(TestUpdateWindow)
#include "test_update_window.moc"
