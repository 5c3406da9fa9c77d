// yesilkart update check | install | keygen | sign: the online update from the command line, on
// the same steps as the update window, and the tools to publish a signed update.
#include "CliContext.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "ini/ProfileFile.h"
#include "login/Rights.h"
#include "process/ProcessControl.h"
#include "settings/SettingsFile.h"
#include "update/UpdateSignature.h"
#include "update/UpdateSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace ktn::cli {
namespace {

using namespace ktn::update;

constexpr int kNewerExit = 10;

// The check with the version file in a folder of its own that goes when the command ends.
CheckResult check(CliContext& ctx, const QTemporaryDir& tmp, int stallMs) {
    UpdatePaths paths;
    paths.versionFolder = tmp.path() + QLatin1Char('/');
    paths.exeYolu = paths.versionFolder;
    const CheckResult r = runCheck(ctx.dataModule(), paths, nullptr, stallMs);
    ctx.out() << "Eski Versiyon: " << versionText(r.installed) << "\n";
    ctx.out() << "Güncel Versiyon: " << versionText(r.server) << "\n";
    for (const QString& line : r.notes)
        ctx.out() << line << "\n";
    return r;
}

// The program folder of the installation the settings file belongs to: its EXE_YOLU, else the
// folder that holds its Ayarlar folder.
QString installationFolder(const CliContext& ctx) {
    QString folder = ini::ProfileFile(ctx.settingsPath())
                         .readString(settings::kSection, settings::key::EXE_YOLU, QString());
    if (folder.isEmpty())
        folder = QFileInfo(ctx.settingsPath()).absoluteDir().absolutePath() + QStringLiteral("/../");
    folder = ini::nativePath(folder);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// "--timeout SECONDS": how long a transfer may receive nothing.
int stallLimit(QStringList& args) {
    const qsizetype at = args.indexOf(QStringLiteral("--timeout"));
    if (at < 0) return kDefaultStallMs;
    bool ok = false;
    const int seconds = args.value(at + 1).toInt(&ok);
    if (!ok || seconds <= 0)
        throw UsageError{QStringLiteral("update: --timeout saniye cinsinden bir sayı bekler")};
    args.remove(at, 2);
    return seconds * 1000;
}

const QString kUsage = QStringLiteral(
    "update: 'check', 'install', 'keygen [GIZLI_ANAHTAR_DOSYASI]' ya da 'sign DOSYA GIZLI_ANAHTAR_DOSYASI "
    "--version V --date GG.AA.YYYY [--name DOSYA_ADI]' bekleniyor");

// The value after the option, which is taken out; empty when it is not there.
QString takeOption(QStringList& args, const QString& option) {
    const qsizetype at = args.indexOf(option);
    if (at < 0) return {};
    if (at + 1 >= args.size()) throw UsageError{kUsage};
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

// The version to sign, written with "." or with the Turkish ",".
Version signVersion(const QString& text) {
    try {
        return parseVersion(text, QLocale::c());
    } catch (const UpdateError&) {
        return parseVersion(text, QLocale(QLocale::Turkish, QLocale::Turkey));
    }
}

int updateCommand(CliContext& ctx, const QStringList& given) {
    QStringList args = given;
    const int stallMs = stallLimit(args);
    const QString sub = args.value(0);
    try {
        if (sub == QLatin1String("check") && args.size() == 1) {
            QTemporaryDir tmp;
            return check(ctx, tmp, stallMs).newer ? kNewerExit : 0;
        }
        if (sub == QLatin1String("install") && args.size() == 1) {
            QTemporaryDir tmp;
            const CheckResult r = check(ctx, tmp, stallMs);
            if (!r.newer) return 0;
            TDataModule1& dm = ctx.dataModule();
            login::requireRight(login::Right::UpdateInstall);
            UpdatePaths paths;
            paths.programFile = installationFolder(ctx) + process::kProgramExeName;
            const QString folder = paths.programDownloadFolder();
            QDir().mkpath(folder);
            const QString url = readCheckSettings(dm).serverUrl +
                                data::readSetting(dm, data::setting::TANIM_INDIRILECEK_EXE_ADI);
            try {
                // The signature first, then the file against what it signs, before it takes its name.
                const SignedRelease release = approveRelease(dm, r, urlFileName(url));
                downloadSignedStep(url, folder, release, nullptr, stallMs, maxProgramFileBytes(dm));
                recordAndStartInstaller(dm, release.version, release.date);
                ctx.out() << "Yeni versiyon kaydedildi ve güncelleme programı başlatıldı: "
                          << versionText(release.version) << "\n";
            } catch (const SignatureRefused& e) {
                ctx.out().flush();
                ctx.err() << kSignatureRefusedText << "\n" << e.message() << "\n";
                return 1;
            }
            return 0;
        }
        if (sub == QLatin1String("keygen") && args.size() <= 2) {
            const QString path = args.value(1, QStringLiteral("guncelleme-gizli.key"));
            const KeyPair k = makeKeyPair();
            writeSecretKeyFile(path, k.secretKey);
            ctx.out() << k.publicKey.toBase64() << "\n";
            ctx.err() << "Gizli anahtar " << path
                      << " dosyasına yazıldı; açık anahtar TANIM_GUNCELLEME_ACIK_ANAHTAR ayarına girilir.\n";
            return 0;
        }
        if (sub == QLatin1String("sign")) {
            // update sign FILE SECRET_KEY_FILE --version V --date GG.AA.YYYY [--name NAME]
            const QString version = takeOption(args, QStringLiteral("--version"));
            const QString date = takeOption(args, QStringLiteral("--date"));
            const QString name = takeOption(args, QStringLiteral("--name"));
            if (args.size() != 3 || version.isEmpty() || date.isEmpty()) throw UsageError{kUsage};
            const Version v = signVersion(version);
            ctx.out() << signRelease(releaseOfFile(args[1], v, date, name), readSecretKeyFile(args[2]))
                      << "\n";
            return 0;
        }
    } catch (const ConnectionError& e) {
        ctx.out().flush();
        ctx.err() << kConnectionErrorText << " " << e.message() << "\n";
        return 1;
    } catch (const UpdateError& e) {
        ctx.out().flush();
        ctx.err() << e.message() << "\n";
        return 1;
    }
    throw UsageError{kUsage};
}

RegisterCommand update_({QStringLiteral("update"),
                         QStringLiteral("update check|install [--timeout S] | update keygen "
                                        "[GIZLI_ANAHTAR_DOSYASI] | update sign DOSYA GIZLI_ANAHTAR_DOSYASI "
                                        "--version V --date GG.AA.YYYY [--name DOSYA_ADI]"),
                         updateCommand});

} // namespace
} // namespace ktn::cli
