// The update check that runs before an automatic login: when automatic updating is on and the
// machine is online, the version file is fetched and a newer version is offered; otherwise, or
// when the offer is declined, the login runs at once.
#include "TKullaniciGirisiFormu.h"

#include "app/ConnectionSetup.h"
#include "app/ProgramState.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "ui/MessageBoxes.h"
#include "update/ui/TGuncelleFormu.h"

#include <QLabel>
#include <QProgressBar>

using namespace ktn;

namespace {

// The login window's status line and progress bar, with sizes up to megabytes.
class LoginDownloadView : public update::DownloadView {
public:
    LoginDownloadView(QLabel* status, QProgressBar* bar) : m_status(status), m_bar(bar) {}
    void downloadConnecting() override { m_status->setText(update::kConnectingText); }
    void downloadProgress(qint64 total, qint64 received) override {
        m_status->setText(update::kLoadingText);
        m_status->setText(update::sizeText(received, total, true));
        const int shift = total > 0x7fffffff ? 10 : 0;
        m_bar->setMaximum(int(total >> shift));
        m_bar->setValue(int(received >> shift));
        m_bar->setVisible(true);
    }
    void downloadDone() override {
        m_status->setText(update::kLoadedText);
        m_bar->setVisible(false);
    }

private:
    QLabel* m_status;
    QProgressBar* m_bar;
};

} // namespace

void TKullaniciGirisiFormu::updateCheckAtLogin() {
    const bool online = update::internetTest();
    setLampColor(online ? QColor(Qt::green) : QColor(Qt::red));
    if (!DataModule1) return;
    QString url, fileName, automatic;
    try {
        app::ensureConnected(*DataModule1);
        url = data::readSetting(*DataModule1, data::setting::TANIM_DEFAULT_UPDATE_URL);
        fileName = data::readSetting(*DataModule1, data::setting::TANIM_GUNCELLEME_DOSYASI);
        automatic = data::readSetting(*DataModule1, data::setting::TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI);
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return;
    }
    if (!update::automaticUpdatingOn(automatic) || update::state().internet != update::kYes) {
        cxButton3Click();
        return;
    }

    Label10->setText(update::kWaitingText);
    LoginDownloadView view(Label10, cxProgressBar1);
    update::Version installed = 0, server = 0;
    try {
        update::downloadStep(url + fileName, updatePaths.versionFolder, &view, updateStallTimeoutMs);
        // The user logged in or gave up while the file came: nothing more to do.
        if (!isVisible()) return;
        server = update::parseVersion(update::readVersionFile(updatePaths.versionFilePath(fileName)).version);
        installed =
            update::parseVersion(data::readSetting(*DataModule1, data::setting::TANIM_VERSION_INTEGER));
    } catch (const update::ConnectionError&) {
        if (isVisible()) ui::showMessage(this, update::kConnectionErrorText);
        return;
    } catch (const update::UpdateError& e) {
        ui::showError(this, e.message());
        return;
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return;
    }
    Label10->setText(update::versionText(installed));
    if (installed >= server) {
        Label10->setText(update::kNotFoundText);
        cxButton3Click();
        return;
    }
    Label10->setText(update::kFoundText);
    if (!ui::askYesNo(this, update::kLoginQuestion, app::kApplicationTitle)) {
        cxButton3Click();
        return;
    }
    update::state().automatic = update::kYes;
    if (openUpdateWindow) {
        openUpdateWindow();
        return;
    }
    TGuncelleFormu form; // no owner, as every dialog
    form.paths = updatePaths;
    form.stallTimeoutMs = updateStallTimeoutMs;
    form.exec();
}
