// The update's steps against a real database and a real update server on loopback: the check,
// the installation that keeps nothing when its installer cannot start, and the same steps from
// the command line, with a published update signed by the tool's own keys.
#include "UpdateFixture.h"
#include "update/UpdateSteps.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace ktn;
using namespace ktn::update;
namespace s = ktn::data::setting;

// Each test builds its own UpdateFixture, which gives it a fresh database, server and folder.
class TestUpdateSteps : public QObject {
    Q_OBJECT

    struct Run {
        // A Run returned as {} after a timeout keeps -1 and empty texts, so any check on the exit
        // code fails.
        int exitCode = -1;
        QString out, err;
    };
    // Runs the tool while this thread keeps serving the update server.
    static Run yesilkart(const QStringList& args, const QString& settingsFile = {}) {
        QProcess p;
        QStringList all = args;
        // --settings goes before the subcommand so the tool reads the test database's settings
        // file.
        if (!settingsFile.isEmpty()) all = QStringList{QStringLiteral("--settings"), settingsFile} + args;
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral(YESILKART_EXE), all);
        // QSignalSpy::wait runs this thread's event loop, which lets the in-process update server
        // answer the child process; without it the child's requests would stall.
        if (!finished.wait(60'000)) return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void check_data();
    void check();
    void installStartsTheInstaller();
    void olderOrEqualVersionIsNeverInstalled_data();
    void olderOrEqualVersionIsNeverInstalled();
    void installerThatCannotStartKeepsNothing_data();
    void installerThatCannotStartKeepsNothing();
    void publishAndInstallFromTheCommandLine();
    void commandLineInstallRefuses_data();
    void commandLineInstallRefuses();
};

void TestUpdateSteps::check_data() {
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("server");
    // A row with empty notes must throw, and its error text is then compared.
    QTest::addColumn<QStringList>("notes"); // empty: the check fails with the error below
    QTest::addColumn<QString>("error");
    // Every successful check starts its notes with the published date and the description
    // "Aciklama", the text the fixture publishes.
    const QStringList head{QStringLiteral("01.02.2027"), QStringLiteral("Aciklama")};
    QTest::newRow("same") << "125"
                          << "125" << head + QStringList{"", kNotFoundText, kCurrentText} << "";
    QTest::newRow("newer") << "125"
                           << "126" << head + QStringList{"", kFoundText} << "";
    QTest::newRow("installed with the other separator")
        << "125,5"
        << "125" << QStringList() << "'125,5' geçerli bir ondalık sayı değil.";
    QTest::newRow("text on the server")
        << "125"
        << "yeni" << QStringList() << "'yeni' geçerli bir ondalık sayı değil.";
    QTest::newRow("no version on the server") << "125"
                                              << "" << QStringList() << "'' geçerli bir ondalık sayı değil.";
    // The installed version is also parsed, and an empty one is refused before any comparison.
    QTest::newRow("installed version empty")
        << ""
        << "126" << QStringList() << "'' geçerli bir ondalık sayı değil.";
}

void TestUpdateSteps::check() {
    QFETCH(QString, installed);
    QFETCH(QString, server);
    QFETCH(QStringList, notes);
    QFETCH(QString, error);
    test::UpdateFixture f;
    f.set(s::TANIM_VERSION_INTEGER, installed);
    f.publish(server);
    try {
        const CheckResult r = runCheck(*f.dm, f.paths());
        // Reaching this line in a row that expects an error fails the row.
        QVERIFY2(error.isEmpty(), "checked");
        QCOMPARE(r.notes, notes);
        QCOMPARE(r.newer, server == QLatin1String("126"));
    } catch (const UpdateError& e) {
        QCOMPARE(e.message(), error);
    }
    // In every row, including the failing ones, the check leaves the installed version as it was.
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), installed);
}

void TestUpdateSteps::installStartsTheInstaller() {
    test::UpdateFixture f;
    // The version is stored as the text "126.25" together with the date; the installer is the
    // fixture's shell script, which runs on its own, so its mark is waited for for up to 10 s.
    recordAndStartInstaller(*f.dm, parseVersion(QStringLiteral("126.25")), QStringLiteral("01.02.2027"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.installerMark()), 10'000);
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("126.25"));
    QCOMPARE(f.setting(s::TANIM_VERSION_UPDATE_TARIHI), QStringLiteral("01.02.2027"));
}

void TestUpdateSteps::olderOrEqualVersionIsNeverInstalled_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("older") << "124";
    QTest::newRow("equal") << "125";
}

// Properly signed and announced as itself, an older or equal build is refused by the approval
// and by the installation, which reads the installed version again.
void TestUpdateSteps::olderOrEqualVersionIsNeverInstalled() {
    QFETCH(QString, version);
    test::UpdateFixture f;
    f.publish(version);
    const CheckResult r = runCheck(*f.dm, f.paths());
    QVERIFY(!r.newer);
    try {
        // The signature is valid here, so a SignatureRefused fails the row; only the rule that the
        // version must be newer may refuse.
        approveRelease(*f.dm, r, QStringLiteral("KestaneYesilKart"));
        QFAIL("approved");
    } catch (const SignatureRefused& e) {
        QFAIL(qPrintable(e.message()));
    } catch (const UpdateError& e) {
        QCOMPARE(e.message(), kNotNewerText);
    }
    // A check that found 126, then another workstation installed 126 meanwhile.
    f.publish(QStringLiteral("126"));
    const CheckResult newer = runCheck(*f.dm, f.paths());
    QVERIFY(newer.newer);
    const SignedRelease release = approveRelease(*f.dm, newer, QStringLiteral("KestaneYesilKart"));
    // The installed version is raised after approval, so the installation's second reading of the
    // installed version is the only thing that stops it.
    f.set(s::TANIM_VERSION_INTEGER, QStringLiteral("126"));
    try {
        recordAndStartInstaller(*f.dm, release.version, release.date);
        QFAIL("installed");
    } catch (const UpdateError& e) {
        QCOMPARE(e.message(), kNotNewerText);
    }
    // The date is unchanged and the installer never ran, so the refusal comes before anything is
    // recorded or started.
    QCOMPARE(f.setting(s::TANIM_VERSION_UPDATE_TARIHI), QStringLiteral("01.01.2026"));
    QVERIFY(!QFile::exists(f.installerMark()));
}

void TestUpdateSteps::installerThatCannotStartKeepsNothing_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("missing program") << "/yok/boyle/bir/kurulum -s";
    QTest::newRow("empty") << "";
    // Not run through a shell: the ";" is an argument of a program that does not exist.
    QTest::newRow("no shell") << "kurulum-yok; touch kuruldu";
}

void TestUpdateSteps::installerThatCannotStartKeepsNothing() {
    QFETCH(QString, command);
    test::UpdateFixture f;
    f.set(s::TANIM_GUNCELLEME_EXE_DOSYASI, command);
    // Each command fails to start; the lines below show that neither the version nor the date is
    // written before the start succeeds.
    QVERIFY_THROWS_EXCEPTION(UpdateError,
                             recordAndStartInstaller(*f.dm, 1260000, QStringLiteral("01.02.2027")));
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
    QCOMPARE(f.setting(s::TANIM_VERSION_UPDATE_TARIHI), QStringLiteral("01.01.2026"));
    // A later check still offers the update.
    f.publish(QStringLiteral("126"));
    // Nothing was recorded, so the check still sees 126 as newer than 125.
    QVERIFY(runCheck(*f.dm, f.paths()).newer);
}

// keygen and sign as a directorate publishes; check and install as a workstation takes it.
void TestUpdateSteps::publishAndInstallFromTheCommandLine() {
    test::UpdateFixture f;
    // The settings file under Ayarlar lets the child tool reach the same test database.
    f.db.writeSettingsFile(f.dir.path());
    const QString ini = f.dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI"));
    const QString secret = f.dir.filePath(QStringLiteral("gizli.key"));
    // keygen writes the secret key to the given path and prints the public key, which becomes the
    // public key setting.
    const Run keygen = yesilkart({QStringLiteral("update"), QStringLiteral("keygen"), secret});
    QCOMPARE(keygen.exitCode, 0);
    QCOMPARE(QFile(secret).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    f.set(TANIM_GUNCELLEME_ACIK_ANAHTAR, keygen.out.trimmed());
    const QString programFile = f.dir.filePath(QStringLiteral("yayin.bin"));
    test::writeFile(programFile, f.program);
    // sign prints the signature for the file under version 126, the date and the name; the same
    // text is published below under different announced versions.
    const Run sign = yesilkart({QStringLiteral("update"), QStringLiteral("sign"), programFile, secret,
                                QStringLiteral("--version"), QStringLiteral("126"), QStringLiteral("--date"),
                                QStringLiteral("01.02.2027"), QStringLiteral("--name"),
                                QStringLiteral("KestaneYesilKart")});
    QCOMPARE(sign.exitCode, 0);

    // Announced as 125, equal to the installed version: the check exits 0 and reports nothing
    // found.
    f.publish(QStringLiteral("125"), {}, sign.out.trimmed());
    Run r = yesilkart({QStringLiteral("update"), QStringLiteral("check")}, ini);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(kNotFoundText));
    // Announced as 127 under the signature of 126: refused before anything is downloaded.
    f.publish(QStringLiteral("127"), {}, sign.out.trimmed());
    r = yesilkart({QStringLiteral("update"), QStringLiteral("install")}, ini);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(kSignatureRefusedText), qPrintable(r.err));
    // No program file exists in the download folder, so the refusal came before the transfer.
    QVERIFY(!QFile::exists(f.downloadedProgram()));

    f.publish(QStringLiteral("126"), {QStringLiteral("Arama hızlandı")}, sign.out.trimmed());
    r = yesilkart({QStringLiteral("update"), QStringLiteral("check")}, ini);
    // Exit code 10 means a newer version was found; the check still records nothing.
    QCOMPARE(r.exitCode, 10);
    QVERIFY(r.out.contains(QStringLiteral("Eski Versiyon: 125\nGüncel Versiyon: 126\n")));
    QVERIFY(r.out.contains(QStringLiteral("1: Arama hızlandı\n\nYeni Versiyon Bulundu\n")));
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));

    r = yesilkart({QStringLiteral("update"), QStringLiteral("install")}, ini);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.installerMark()), 10'000);
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("126"));
    QCOMPARE(f.setting(s::TANIM_VERSION_UPDATE_TARIHI), QStringLiteral("01.02.2027"));
    // The downloaded file lies in the name's "guncelleme" folder under the version folder, with
    // exactly the published bytes.
    QCOMPARE(test::readFile(f.dir.filePath(QStringLiteral("KestaneYesilKartguncelleme/KestaneYesilKart"))),
             f.program);
}

void TestUpdateSteps::commandLineInstallRefuses_data() {
    QTest::addColumn<QString>("problem");
    // message is the start of the tool's standard error; signature faults give the refusal text
    // and transfer faults the connection error text.
    QTest::addColumn<QString>("message");
    QTest::newRow("tampered file") << "tampered" << kSignatureRefusedText;
    QTest::newRow("signed by another key") << "other key" << kSignatureRefusedText;
    QTest::newRow("no signature") << "unsigned" << kSignatureRefusedText;
    QTest::newRow("no public key set") << "no key" << kSignatureRefusedText;
    QTest::newRow("older build signed as itself, announced newer") << "older signed" << kSignatureRefusedText;
    QTest::newRow("signature of the first format") << "old format" << kSignatureRefusedText;
    QTest::newRow("file shorter than announced") << "short" << kConnectionErrorText;
    QTest::newRow("server stops answering") << "stall" << kConnectionErrorText;
    QTest::newRow("file missing") << "404" << kConnectionErrorText;
    QTest::newRow("signed length above the size setting")
        << "too large"
        << "Güncelleme dosyası 2 MB; izin verilen en çok 1 MB (tanım TANIM_GUNCELLEME_EN_BUYUK_MB).";
    // No size setting is set in this row, and the refusal names 512 MB as the limit for the
    // program file.
    QTest::newRow("announced length above the size setting")
        << "huge"
        << "Sunucunun bildirdiği dosya uzunluğu (1536 MB) izin verilen en çok 512 MB'ı aşıyor";
    // The version file has its own limit of 1 MB, checked against the length the server announces.
    QTest::newRow("version file announced above 1 MB")
        << "huge version file"
        << "Sunucunun bildirdiği dosya uzunluğu (1536 MB) izin verilen en çok 1 MB'ı aşıyor";
}

// Nothing is recorded, nothing started, and no unchecked file left for an installer.
void TestUpdateSteps::commandLineInstallRefuses() {
    QFETCH(QString, problem);
    QFETCH(QString, message);
    test::UpdateFixture f;
    f.db.writeSettingsFile(f.dir.path());
    const QString ini = f.dir.filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI"));
    const QString name = QStringLiteral("KestaneYesilKart");
    if (problem == QLatin1String("too large")) {
        // 2 << 20 = 2097152 bytes, the 2 MB of the message; the file is changed before publish
        // because release() hashes f.program.
        f.program = QByteArray(2 << 20, 'p');
        f.server.setFile(name, f.program);
        f.set(TANIM_GUNCELLEME_EN_BUYUK_MB, QStringLiteral("1"));
    }
    // "-" publishes no Imza line at all; an empty string lets the fixture sign the program file
    // itself.
    f.publish(QStringLiteral("126"), {},
              problem == QLatin1String("unsigned") ? QStringLiteral("-") : QString());
    // The server's file gains a byte after the signature for the original bytes has been
    // published.
    if (problem == QLatin1String("tampered")) f.server.setFile(name, f.program + "!");
    if (problem == QLatin1String("other key"))
        f.set(TANIM_GUNCELLEME_ACIK_ANAHTAR, QString::fromLatin1(makeKeyPair().publicKey.toBase64()));
    if (problem == QLatin1String("no key")) f.set(TANIM_GUNCELLEME_ACIK_ANAHTAR, QString());
    // Announced as 126, but the statement is signed for 124, so the signed version does not match.
    if (problem == QLatin1String("older signed"))
        f.publish(QStringLiteral("126"), {}, signRelease(f.release(QStringLiteral("124")), f.key.secretKey));
    if (problem == QLatin1String("old format")) {
        // The first format signed the file's bytes alone.
        const QByteArray bare(64, 's');
        f.publish(QStringLiteral("126"), {}, QString::fromLatin1(bare.toBase64()));
    }
    if (problem == QLatin1String("short")) f.server.setFault(name, UpdateServer::Fault::HalfWay);
    if (problem == QLatin1String("404")) f.server.setFault(name, UpdateServer::Fault::NotFound);
    if (problem == QLatin1String("stall")) f.server.setFault(name, UpdateServer::Fault::Stall);
    if (problem == QLatin1String("huge")) f.server.setFault(name, UpdateServer::Fault::Huge);
    if (problem == QLatin1String("huge version file"))
        f.server.setFault(QStringLiteral("guncelle.ini"), UpdateServer::Fault::Huge);
    // The file of an earlier download stays as it was: a refused one never takes its name.
    const QString downloaded = f.dir.filePath(QStringLiteral("KestaneYesilKartguncelleme/KestaneYesilKart"));
    // An older download's file takes the name first; a refused transfer must leave it as "eski".
    ktn::test::writeFile(downloaded, "eski");
    // A short timeout, so the stall row ends inside the tool and well within the 60 s wait for the
    // process.
    const Run r = yesilkart({QStringLiteral("update"), QStringLiteral("install"), QStringLiteral("--timeout"),
                             QStringLiteral("1")},
                            ini);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    QCOMPARE(f.setting(s::TANIM_VERSION_INTEGER), QStringLiteral("125"));
    QCOMPARE(f.setting(s::TANIM_VERSION_UPDATE_TARIHI), QStringLiteral("01.01.2026"));
    QCOMPARE(ktn::test::readFile(downloaded), QByteArray("eski"));
    // Only the old file may be in the folder, so no partial or temporary file is left behind.
    QCOMPARE(QDir(QFileInfo(downloaded).absolutePath()).entryList(QDir::Files),
             QStringList{"KestaneYesilKart"});
    QVERIFY(!QFile::exists(f.installerMark()));
    // A file larger than the setting allows is not asked for.
    if (problem == QLatin1String("too large")) QCOMPARE(f.server.requests(name), 0);
}

QTEST_GUILESS_MAIN(TestUpdateSteps)
#include "test_update_steps.moc"
