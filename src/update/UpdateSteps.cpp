/*
 * Runs the online update step by step on top of UpdateSignature and an HTTP downloader. runCheck
 * reads the settings, downloads the version file and compares versions. approveRelease then
 * verifies the version file's signature and ties it to the announced version, date and program
 * file name. downloadSignedStep fetches the program file and has it checked against that release
 * before it stands at its name, and recordAndStartInstaller finally records the new version inside
 * a transaction and launches the installer. State shared for the whole run lives in the
 * function-local UpdateState returned by state().
 */
#include "UpdateSteps.h"

#include "UpdateSignature.h"
#include "base/ConnectionSetup.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "http/FileDownload.h"
#include "http/InternetState.h"
#include "ini/ProfileFile.h"
#include "login/Rights.h"
#include "process/ProcessControl.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

namespace ktn::update {

UpdateState& state() {
    // Constructed on first call; every caller shares this one instance.
    static UpdateState s;
    return s;
}

bool internetTest() {
    const bool on = http::internetConnected();
    state().internet = on ? kYes : kNo;
    return on;
}

QString UpdatePaths::versionFilePath(const QString& versionFileName) const {
    // exeYolu and the name are joined directly, so exeYolu must end with its own separator.
    return ini::nativePath(exeYolu + versionFileName);
}

UpdatePaths UpdatePaths::ofRunningProgram(const QString& exeYolu) {
    UpdatePaths p;
    p.versionFolder = settings::programFolder();
    p.exeYolu = exeYolu;
    p.programFile = QCoreApplication::applicationFilePath();
    return p;
}

QString urlFileName(const QString& url) {
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? url : url.mid(slash + 1);
}

namespace {

QString download(const QString& url, const QString& folder, DownloadView* view, int stallMs, int totalMs,
                 qint64 maxBytes, std::function<QString(const QString&)> check) {
    QString target = ini::nativePath(folder);
    // An empty folder leaves just the file name, which is then relative to the current directory.
    if (!target.isEmpty() && !target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
    target += urlFileName(url);
    if (view) view->downloadConnecting();
    http::FileDownload d;
    d.setUrl(QUrl(url));
    d.setTargetFile(target);
    d.setStallTimeout(stallMs);
    d.setTotalTimeout(totalMs);
    d.setMaxSize(maxBytes);
    d.setCheck(std::move(check));
    if (view) {
        // The lambdas use d as their context object, so they are disconnected when the local d is
        // destroyed.
        QObject::connect(&d, &http::FileDownload::progress, &d,
                         [view](qint64 total, qint64 received) { view->downloadProgress(total, received); });
        QObject::connect(&d, &http::FileDownload::fileDone, &d, [view] { view->downloadDone(); });
    }
    // The cancel function refers to the local d, so it is handed to the view only for as long as
    // start() runs and is withdrawn right after.
    if (view) view->downloadCancellable([&d] { d.cancel(); });
    const bool ok = d.start();
    if (view) view->downloadCancellable({});
    if (!ok) {
        // The order decides the exception type: a cancellation wins over a size or time limit, the
        // limit over a refused check, and anything else is a connection failure.
        if (d.cancelled()) throw DownloadCancelled(d.errorString());
        if (d.limitExceeded()) throw UpdateError(d.errorString());
        if (d.checkRefused()) throw SignatureRefused(d.errorString());
        throw ConnectionError(d.errorString());
    }
    return target;
}

} // namespace

qint64 maxProgramFileBytes(TDataModule1& dm) {
    base::ensureConnected(dm);
    bool ok = false;
    const int mb = data::readSetting(dm, TANIM_GUNCELLEME_EN_BUYUK_MB).trimmed().toInt(&ok);
    // The shift is done in 64 bits. For example, 512 MB gives 536870912 bytes, while 4096 << 20
    // would overflow an int. A zero, negative or non-numeric setting falls back to
    // kDefaultMaxProgramMb.
    return qint64(ok && mb > 0 ? mb : kDefaultMaxProgramMb) << 20;
}

QString downloadStep(const QString& url, const QString& folder, DownloadView* view, int stallMs) {
    return download(url, folder, view, stallMs, kVersionFileTotalMs, kMaxVersionFileBytes, {});
}

QString downloadSignedStep(const QString& url, const QString& folder, const SignedRelease& release,
                           DownloadView* view, int stallMs, qint64 maxBytes, int totalMs) {
    // The signed length is checked before any connection is made. The MB shown is rounded up, so a
    // length of 307212 is reported as 1 MB.
    if (maxBytes > 0 && release.length > maxBytes)
        throw UpdateError(QStringLiteral("Güncelleme dosyası %1 MB; izin verilen en çok %2 MB (tanım %3). "
                                         "Dosya indirilmedi.")
                              .arg((release.length + (1 << 20) - 1) >> 20)
                              .arg(maxBytes >> 20)
                              .arg(TANIM_GUNCELLEME_EN_BUYUK_MB));
    // The check runs on the download's thread, on the whole file beside its name.
    return download(url, folder, view, stallMs, totalMs, maxBytes, [release](const QString& file) {
        try {
            checkFileAgainst(file, release);
            return QString();
        } catch (const SignatureRefused& e) {
            return e.message();
        }
    });
}

CheckSettings readCheckSettings(TDataModule1& dm, const QLocale& locale) {
    base::ensureConnected(dm);
    CheckSettings s;
    // parseVersion may throw UpdateError here, before anything is downloaded.
    s.installed = parseVersion(data::readSetting(dm, data::setting::TANIM_VERSION_INTEGER), locale);
    s.serverUrl = data::readSetting(dm, data::setting::TANIM_DEFAULT_UPDATE_URL);
    s.versionFileName = data::readSetting(dm, data::setting::TANIM_GUNCELLEME_DOSYASI);
    return s;
}

CheckResult compareWithVersionFile(const QString& path, Version installed, const QLocale& locale) {
    CheckResult r;
    r.installed = installed;
    r.file = readVersionFile(path);
    r.server = parseVersion(r.file.version, locale);
    // Only a strictly higher server version counts as newer; an equal version reports the two
    // not-found lines.
    r.newer = r.installed < r.server;
    r.notes = noteLines(r.file);
    r.notes << QString();
    if (r.newer)
        r.notes << kFoundText;
    else
        r.notes << kNotFoundText << kCurrentText;
    return r;
}

CheckResult runCheck(TDataModule1& dm, const UpdatePaths& paths, DownloadView* view, int stallMs,
                     const QLocale& locale) {
    const CheckSettings s = readCheckSettings(dm, locale);
    // The returned path is not used; the file is read back at versionFilePath, built from exeYolu.
    downloadStep(s.serverUrl + s.versionFileName, paths.versionFolder, view, stallMs);
    return compareWithVersionFile(paths.versionFilePath(s.versionFileName), s.installed, locale);
}

SignedRelease approveRelease(TDataModule1& dm, const CheckResult& check, const QString& programFileName,
                             const QLocale& locale) {
    base::ensureConnected(dm);
    // The signature is verified before any of its values are compared with the version file.
    const SignedRelease release =
        verifyRelease(check.file.signature, data::readSetting(dm, TANIM_GUNCELLEME_ACIK_ANAHTAR));
    Version announced = 0;
    try {
        announced = parseVersion(check.file.version, locale);
    } catch (const UpdateError&) {
        // A version file value that does not convert is reported through the same mismatch refusal
        // below, with -1 standing for it.
        announced = -1;
    }
    // The dates are compared as exact strings, so a different date format is a mismatch.
    if (announced != release.version || check.file.date != release.date)
        throw SignatureRefused(
            QStringLiteral(
                "Sürüm dosyasındaki sürüm ya da tarih (%1, %2) imzalı olanlarla (%3, %4) uyuşmuyor.")
                .arg(check.file.version, check.file.date, versionText(release.version, locale),
                     release.date));
    if (release.fileName != programFileName)
        throw SignatureRefused(QStringLiteral("İmza %1 dosyası için; indirilecek dosya %2.")
                                   .arg(release.fileName, programFileName));
    // This compares with the installed version as read by the check; recordAndStartInstaller reads
    // it again.
    if (release.version <= check.installed) throw UpdateError(kNotNewerText);
    return release;
}

void checkDownloadedFile(const QString& file, const SignedRelease& release) {
    try {
        checkFileAgainst(file, release);
    } catch (const SignatureRefused&) {
        // Only a refused file is removed; a read error has already become SignatureRefused in
        // checkFileAgainst, so it is removed too. The bare throw passes the same exception on.
        QFile::remove(file);
        throw;
    }
}

void recordAndStartInstaller(TDataModule1& dm, Version server, const QString& date, const QLocale& locale) {
    // The right is checked before any setting is read or written.
    login::requireRight(login::Right::UpdateInstall);
    base::ensureConnected(dm);
    const QString command = data::readSetting(dm, data::setting::TANIM_GUNCELLEME_EXE_DOSYASI);
    // splitCommand honours quotes, so a program path with spaces can be quoted; the first element
    // is the program and the rest are its arguments.
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty())
        throw UpdateError(
            QStringLiteral("Güncelleme programı tanımlı değil (TANIM_GUNCELLEME_EXE_DOSYASI)."));
    const QString program = ini::nativePath(args.takeFirst());

    auto& db = dm.ZConnection1;
    db.execute(QStringLiteral("START TRANSACTION"));
    bool started = false;
    try {
        // Never an older build, nor the same one again: the installed version as it stands now.
        if (parseVersion(data::readSetting(dm, data::setting::TANIM_VERSION_INTEGER), locale) >= server)
            throw UpdateError(kNotNewerText);
        data::writeSetting(dm, data::setting::TANIM_VERSION_INTEGER, versionText(server, locale));
        data::writeSetting(dm, data::setting::TANIM_VERSION_UPDATE_TARIHI, date);
        // The installer is started before COMMIT so the records are kept only when it really runs.
        started = QProcess::startDetached(program, args, QDir::currentPath());
        if (!started) throw UpdateError(QStringLiteral("Güncelleme programı başlatılamadı: %1").arg(command));
        db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // Once the installer has started, a failing COMMIT is passed on without a ROLLBACK. A
        // failing ROLLBACK is swallowed so the original exception is the one rethrown.
        if (!started) {
            try {
                db.execute(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }
}

bool automaticUpdatingOn(const QString& value) {
    // Exact, case-sensitive comparison: "evet" or " Evet" count as off.
    return value == kYes;
}

QString installQuestion(int copies) {
    return kInstallQuestion + QLatin1Char('\n') + process::copiesToEndNote(copies);
}

QString connectionErrorText(const QString& url, const QString& reason) {
    const QUrl u(url);
    const QString server =
        u.isValid() && !u.host().isEmpty()
            ? u.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                  .toString()
            : url;
    QString text = kConnectionErrorText + QStringLiteral("\nGüncelleme sunucusu: ") + server;
    // The reason is put on its own line only when there is one.
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    return text;
}

} // namespace ktn::update
