#pragma once
// The steps of the online update, shared by the update window, the check at login and the
// command-line tool: the internet test, the download step, the version check, the signature
// check of the downloaded program file and the installation.
#include "UpdateSignature.h"
#include "Version.h"
#include "VersionFile.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class TDataModule1;

namespace ktn::update {

// Public key (base64) that update program files must be signed for; a program setting.
inline const QString TANIM_GUNCELLEME_ACIK_ANAHTAR = QStringLiteral("TANIM_GUNCELLEME_ACIK_ANAHTAR");

inline const QString kYes = QStringLiteral("Evet");
inline const QString kNo = QStringLiteral("Hayır");
inline const QString kConnectionErrorText = QStringLiteral("Bağlantı Hatası!");
// kConnectionErrorText, the update server the transfer went to (scheme, host and port of the
// URL, without a user or password) and the reason, one line each.
QString connectionErrorText(const QString& url, const QString& reason);
inline const QString kNoInternetText = QStringLiteral(
    "İnternet, bağlantısı sağlanamadı! \rBağlantı, firewall veya AntiVirüs Programınızı \rkontrol ediniz!");
inline const QString kInternetYesText = QStringLiteral("İnternet Bağlantısı Var.");
inline const QString kInternetNoText = QStringLiteral("İnternet Bağlantısı Yok!");
inline const QString kFoundText = QStringLiteral("Yeni Versiyon Bulundu");
inline const QString kNotFoundText = QStringLiteral("Yeni Versiyon Bulunamadı");
inline const QString kCurrentText = QStringLiteral("Şu an güncel versiyonu kullanıyorsunuz");
inline const QString kWaitingText = QStringLiteral("Beklemede");
inline const QString kConnectingText = QStringLiteral("Bağlanıyor ...");
inline const QString kLoadingText = QStringLiteral("Yükleniyor ...");
inline const QString kLoadedText = QStringLiteral("Yükleme Tamamlandı");
inline const QString kInstallCaption = QStringLiteral("Güncelleme");
inline const QString kInstallQuestion =
    QStringLiteral("Programı kapatarak, yeni versiyonu yüklemek istiyormusunuz ?");
// The install question with the number of copies of the program in this login session that
// end with it (this one included).
QString installQuestion(int copies);
inline const QString kLoginQuestion = QStringLiteral("Yeni program bulundu yüklemek istermisiniz?");
inline const QString kSignatureRefusedText =
    QStringLiteral("Güncelleme dosyasının imzası doğrulanamadı, yükleme yapılmadı.");
inline const QString kNotNewerText =
    QStringLiteral("Sunulan sürüm kurulu sürümden yeni değil; yükleme yapılmadı.");

// Values the whole program shares while it runs.
struct UpdateState {
    QString internet;  // "Evet" or "Hayır", set by every internet test
    QString automatic; // "Evet" while the update window runs by itself; empty or "Hayır": manual
};
UpdateState& state();

// Asks the system (nothing is sent) and keeps the answer in state().internet.
bool internetTest();

// Where the update's files go.
struct UpdatePaths {
    QString versionFolder; // the version file is saved here: the running program's folder
    QString exeYolu;       // and read back from EXE_YOLU followed by its name
    QString programFile;   // the running program file

    // The program file's download folder: its whole path followed by "guncelleme/".
    QString programDownloadFolder() const { return programFile + QStringLiteral("guncelleme/"); }
    QString versionFilePath(const QString& versionFileName) const;
    static UpdatePaths ofRunningProgram(const QString& exeYolu);
};

// What shows a download's progress.
class DownloadView {
public:
    virtual ~DownloadView() = default;
    virtual void downloadConnecting() {}
    virtual void downloadProgress(qint64 total, qint64 received) {}
    virtual void downloadDone() {}
    // While a download runs: calling cancel ends it (DownloadCancelled, no file left). Called
    // with an empty function when it has ended.
    virtual void downloadCancellable(std::function<void()> cancel) {}
};

// A failed transfer: what people are shown is "Bağlantı Hatası!"; message() says why.
class ConnectionError : public UpdateError {
public:
    using UpdateError::UpdateError;
};

// The person ended the download ("İptal"); no file was written.
class DownloadCancelled : public UpdateError {
public:
    using UpdateError::UpdateError;
};

inline constexpr int kDefaultStallMs = 30'000;
// Whole-transfer time limits besides the stall limit: a server sending a byte now and then
// never goes silent.
inline constexpr int kVersionFileTotalMs = 2 * 60'000;
inline constexpr int kProgramFileTotalMs = 60 * 60'000;
// The version file is a few lines of text; the reader takes at most ini::ProfileFile::kMaxFileBytes.
inline constexpr qint64 kMaxVersionFileBytes = qint64(1) << 20;
// The largest program file the update downloads, in MB: the setting, and its value when the
// setting is missing or not a positive whole number.
inline const QString TANIM_GUNCELLEME_EN_BUYUK_MB = QStringLiteral("TANIM_GUNCELLEME_EN_BUYUK_MB");
inline constexpr int kDefaultMaxProgramMb = 512;
qint64 maxProgramFileBytes(TDataModule1& dm);

// The part of the URL after its last "/" (the whole URL without one).
QString urlFileName(const QString& url);
// Downloads the version file at the URL into the folder under that name; returns the file's
// path. Throws ConnectionError, DownloadCancelled, or UpdateError naming the limit for a file
// announced larger than kMaxVersionFileBytes or not whole within kVersionFileTotalMs; the file
// is replaced only by a complete download.
QString downloadStep(const QString& url, const QString& folder, DownloadView* view = nullptr,
                     int stallMs = kDefaultStallMs);

// The settings the check reads (the connection opened first when it is closed). Throws UpdateError when the
// installed version does not convert.
struct CheckSettings {
    Version installed = 0;
    QString serverUrl;       // TANIM_DEFAULT_UPDATE_URL
    QString versionFileName; // TANIM_GUNCELLEME_DOSYASI
};
CheckSettings readCheckSettings(TDataModule1& dm, const QLocale& locale = QLocale());

struct CheckResult {
    Version installed = 0;
    Version server = 0;
    bool newer = false;
    VersionFile file;
    QStringList notes; // the lines the check adds to the notes, the closing ones included
};
// Reads the version file saved at path and compares. Throws UpdateError when "Guncel Versiyon"
// does not convert.
CheckResult compareWithVersionFile(const QString& path, Version installed, const QLocale& locale = QLocale());

// Settings, download of the version file, comparison: the whole check of the window and the tool.
CheckResult runCheck(TDataModule1& dm, const UpdatePaths& paths, DownloadView* view = nullptr,
                     int stallMs = kDefaultStallMs, const QLocale& locale = QLocale());

// Before the program file is downloaded: verifies the version file's signature with the public
// key of the settings table (SignatureRefused), checks that the signed statement names the
// version file's version and date and the program file's name (programFileName, the last part
// of its URL; SignatureRefused when not), and that the signed version is above the installed one
// (UpdateError kNotNewerText). Returns the signed release, whose values are the ones to trust.
SignedRelease approveRelease(TDataModule1& dm, const CheckResult& check, const QString& programFileName,
                             const QLocale& locale = QLocale());
// After the download: the file must have the signed length and hash. Otherwise the file is
// removed (never left where an installer might take it) and SignatureRefused says why.
void checkDownloadedFile(const QString& file, const SignedRelease& release);

// Downloads the program file as downloadStep does and puts it at its name only when it has the
// signed release's length and SHA-256 (approveRelease first); returns its path. A signed or
// announced length above maxBytes (maxProgramFileBytes) is refused before anything is written
// (UpdateError naming both sizes). Throws ConnectionError, DownloadCancelled, or SignatureRefused
// (what people are shown is kSignatureRefusedText; message() says why): a refused file never
// stands at its name (the name keeps what it held).
QString downloadSignedStep(const QString& url, const QString& folder, const SignedRelease& release,
                           DownloadView* view = nullptr, int stallMs = kDefaultStallMs,
                           qint64 maxBytes = qint64(kDefaultMaxProgramMb) << 20,
                           int totalMs = kProgramFileTotalMs);

// The installation once the new program file is there and verified: records the server's
// version and the version file's date and starts the installer command line of the settings
// (as an argument list, without a shell, not waited for). A version not above the installed one
// (read again here) is refused with kNotNewerText, before anything is recorded. The records are
// kept only when the installer started: otherwise they are rolled back and UpdateError says why.
// Installing is an administrator's (login/Rights.h): DbError otherwise. DbError passes.
void recordAndStartInstaller(TDataModule1& dm, Version server, const QString& date,
                             const QLocale& locale = QLocale());

// Automatic updating of the login check: on exactly when the setting is "Evet".
bool automaticUpdatingOn(const QString& value);

} // namespace ktn::update
