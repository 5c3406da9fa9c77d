// yesilkart update check | install | keygen | sign: the online update from the command line, on
// the same steps as the update window, and the tools to publish a signed update.
#include "CliContext.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "ini/ProfileFile.h"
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
            UpdatePaths paths;
            paths.programFile = installationFolder(ctx) + process::kProgramExeName;
            const QString folder = paths.programDownloadFolder();
            QDir().mkpath(folder);
            const QString url = readCheckSettings(dm).serverUrl +
                                data::readSetting(dm, data::setting::TANIM_INDIRILECEK_EXE_ADI);
            try {
                downloadSignedStep(dm, url, folder, r.file.signature, nullptr, stallMs);
            } catch (const SignatureRefused& e) {
                ctx.err() << kSignatureRefusedText << "\n" << e.message() << "\n";
                return 1;
            }
            recordAndStartInstaller(dm, r.server, r.file.date);
            ctx.out() << "Yeni versiyon kaydedildi ve güncelleme programı başlatıldı: "
                      << versionText(r.server) << "\n";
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
        if (sub == QLatin1String("sign") && args.size() == 3) {
            ctx.out() << signFile(args[1], readSecretKeyFile(args[2])) << "\n";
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
    throw UsageError{QStringLiteral("update: 'check', 'install', 'keygen [GIZLI_ANAHTAR_DOSYASI]' ya da "
                                    "'sign DOSYA GIZLI_ANAHTAR_DOSYASI' bekleniyor")};
}

RegisterCommand update_({QStringLiteral("update"),
                         QStringLiteral("update check|install [--timeout S] | update keygen "
                                        "[GIZLI_ANAHTAR_DOSYASI] | update sign DOSYA GIZLI_ANAHTAR_DOSYASI"),
                         updateCommand});

} // namespace
} // namespace ktn::cli
