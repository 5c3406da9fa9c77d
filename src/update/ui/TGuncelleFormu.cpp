/*
 * Builds the update window and runs its check and download. It serves as the DownloadView of the
 * update steps, which report connecting, progress, completion and a cancel function back to it.
 * The check stores the server's result, its address and m_checked, which cxButton2Click requires;
 * m_busy, held by Busy around each transfer, makes button presses and closing wait. A single-shot
 * timer a second after construction either enables the check button or, in automatic mode, runs
 * the check and then the download.
 */
#include "TGuncelleFormu.h"

#include "base/ConnectionSetup.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"
#include "login/Rights.h"
#include "process/ProcessControl.h"
#include "ui/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ktn;

namespace {

// Marks a transfer as running for as long as it lives.
struct Busy {
    // The destructor clears the flag during exception unwinding too, so a failed transfer never
    // leaves the window busy.
    explicit Busy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Busy() { m_flag = false; }
    bool& m_flag;
};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TGuncelleFormu::TGuncelleFormu(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("GuncelleFormu"));
    setWindowTitle(QStringLiteral("İnternetten Programı Güncelle"));
    // Set here so a caller can replace the paths before the timer fires.
    paths = update::UpdatePaths::ofRunningProgram(EXE_YOLU);
    // The default ends all copies of the program; tests can swap it out.
    endProgram = [] { process::EndAllCopies(); };

    lblDurum = new QLabel(this);
    lblEskiVersiyon = new QLabel(this);
    lblGuncelVersiyon = new QLabel(this);
    lblGuncelVersiyon->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblBoyut = new QLabel(this);
    lblTarih = new QLabel(this);
    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setReadOnly(true);
    cxMemo1->setMinimumHeight(140);
    cxButton1 = new QPushButton(QStringLiteral("&Kontrol Et"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton2 = new QPushButton(QStringLiteral("&İndir"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    btnIptal = new QPushButton(QStringLiteral("İptal"), this);
    btnIptal->setObjectName(QStringLiteral("btnIptal"));
    btnIptal->setAutoDefault(false);
    btnIptal->setVisible(false);
    // Both buttons start disabled: the timer enables the check, a successful check enables the
    // download.
    for (QPushButton* b : {cxButton1, cxButton2}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
        b->setMinimumWidth(96);
    }
    Shape1 = new QLabel(this);
    Shape1->setFixedSize(14, 14);
    // Grey until the first internet test paints it green or red.
    setLamp(QColor(0xc0, 0xc0, 0xc0));
    lblHazir = new QLabel(QStringLiteral("Hazır"), this);
    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setTextVisible(false);
    cxProgressBar1->setFixedHeight(10);
    cxProgressBar1->setVisible(false);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    int row = 0;
    for (auto [text, value] : {std::pair{QStringLiteral("Durumu Göster :"), lblDurum},
                               {QStringLiteral("Eski Versiyon :"), lblEskiVersiyon},
                               {QStringLiteral("Güncel Versiyon :"), lblGuncelVersiyon},
                               {QStringLiteral("İndirilen Dosya Boyutu :"), lblBoyut},
                               {QStringLiteral("Güncelleme Tarihi :"), lblTarih}}) {
        grid->addWidget(caption(text, this), row, 0);
        grid->addWidget(value, row++, 1);
    }
    auto* notesCaption = caption(QStringLiteral("Açıklamalar :"), this);
    notesCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(notesCaption, row, 0);
    grid->addWidget(cxMemo1, row, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Shape1);
    buttons->addWidget(lblHazir, 1);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    buttons->addWidget(btnIptal);

    auto* v = new QVBoxLayout(this);
    v->addLayout(grid, 1);
    v->addLayout(buttons);
    v->addWidget(cxProgressBar1);
    resize(520, 380);

    connect(cxButton1, &QPushButton::clicked, this, &TGuncelleFormu::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &TGuncelleFormu::cxButton2Click);
    // Does nothing when no download has offered a cancel function.
    connect(btnIptal, &QPushButton::clicked, this, [this] {
        if (m_cancel) m_cancel();
    });
    // Fires once after the event loop starts, so the window is already shown when the check
    // begins.
    Timer1.setInterval(1000);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &TGuncelleFormu::Timer1Timer);
    Timer1.start();
}

TGuncelleFormu::~TGuncelleFormu() = default;

void TGuncelleFormu::setLamp(const QColor& color) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(160), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
    Shape1->setPixmap(pm);
}

void TGuncelleFormu::done(int result) {
    // Closing is ignored while a transfer runs; otherwise the automatic flag drops to kNo so the
    // next window starts in manual mode.
    if (m_busy) return;
    Timer1.stop();
    update::state().automatic = update::kNo;
    QDialog::done(result);
}

void TGuncelleFormu::Timer1Timer() {
    Timer1.stop();
    if (update::state().automatic == update::kYes) {
        // In automatic mode the download runs straight after a check that reached its end, without
        // the button.
        if (check()) cxButton2Click();
    } else {
        cxButton1->setEnabled(true);
    }
}

// Paints the lamp and its text from the internet test; on failure the user also gets a message
// box.
bool TGuncelleFormu::internet() {
    if (update::internetTest()) {
        setLamp(Qt::green);
        lblHazir->setText(update::kInternetYesText);
        return true;
    }
    setLamp(Qt::red);
    lblHazir->setText(update::kInternetNoText);
    ui::showMessage(this, update::kNoInternetText);
    return false;
}

void TGuncelleFormu::downloadConnecting() {
    lblDurum->setText(update::kConnectingText);
}

void TGuncelleFormu::downloadProgress(qint64 total, qint64 received) {
    cxProgressBar1->setVisible(true);
    lblDurum->setText(update::kLoadingText);
    // The bar counts in kilobytes past what an int holds.
    const int shift = total > 0x7fffffff ? 10 : 0;
    cxProgressBar1->setMaximum(int(total >> shift));
    cxProgressBar1->setValue(int(received >> shift));
    // sizeText's default counts in kilobytes, never megabytes, here.
    lblBoyut->setText(update::sizeText(received, total));
}

void TGuncelleFormu::downloadDone() {
    lblDurum->setText(update::kLoadedText);
    cxProgressBar1->setVisible(false);
}

void TGuncelleFormu::downloadCancellable(std::function<void()> cancel) {
    m_cancel = std::move(cancel);
    // An empty function hides the cancel button again.
    btnIptal->setVisible(bool(m_cancel));
}

void TGuncelleFormu::cxButton1Click() {
    if (m_busy) return;
    check();
}

// The check; true when it ran to its end (a newer version found or not).
bool TGuncelleFormu::check() {
    // No message is shown when the data module is missing; false tells the timer not to go on to
    // the download.
    if (!internet() || !DataModule1) return false;
    QString url;
    try {
        const update::CheckSettings s = update::readCheckSettings(*DataModule1);
        url = s.serverUrl + s.versionFileName;
        lblDurum->setText(update::kWaitingText);
        {
            // Busy covers only the download of the version file, not the comparison that follows.
            Busy b(m_busy);
            update::downloadStep(url, paths.versionFolder, this, stallTimeoutMs);
        }
        // m_last, m_serverUrl and m_checked change only when the whole check succeeded.
        m_last = update::compareWithVersionFile(paths.versionFilePath(s.versionFileName), s.installed);
        m_serverUrl = s.serverUrl;
        m_checked = true;
    } catch (const update::ConnectionError& e) {
        ui::showMessage(this, update::connectionErrorText(url, e.message()));
        return false;
    } catch (const update::DownloadCancelled& e) {
        lblDurum->setText(update::kWaitingText);
        ui::showMessage(this, e.message());
        return false;
    } catch (const update::UpdateError& e) {
        ui::showError(this, e.message());
        return false;
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return false;
    }
    // Each check appends its notes; the memo is not cleared between checks.
    for (const QString& line : m_last.notes)
        cxMemo1->appendPlainText(line);
    lblEskiVersiyon->setText(update::versionText(m_last.installed));
    if (m_last.newer) {
        lblGuncelVersiyon->setText(update::versionText(m_last.server));
        lblTarih->setText(m_last.file.date);
        // In automatic mode the button stays disabled because the timer calls cxButton2Click
        // itself.
        if (update::state().automatic != update::kYes) cxButton2->setEnabled(true);
        // Installing is an administrator's: others see why.
        if (!login::may(login::Right::UpdateInstall)) {
            cxButton2->setEnabled(false);
            cxButton2->setToolTip(login::reasonText(login::Right::UpdateInstall));
        }
    } else {
        cxButton2->setEnabled(false);
    }
    return true;
}

void TGuncelleFormu::cxButton2Click() {
    if (m_busy || !m_checked || !DataModule1) return;
    // Checked again here because the automatic path reaches this method without the button.
    if (!login::may(login::Right::UpdateInstall)) {
        ui::showError(this, login::refusalText(login::Right::UpdateInstall, login::currentSession().role));
        return;
    }
    if (!internet()) return;
    QString url;
    try {
        const QString folder = paths.programDownloadFolder();
        // mkdir returns false for an existing folder, which is ignored.
        QDir().mkdir(ini::nativePath(folder)); // an existing folder is fine
        base::ensureConnected(*DataModule1);
        url = m_serverUrl + data::readSetting(*DataModule1, data::setting::TANIM_INDIRILECEK_EXE_ADI);
        // The signature first: nothing is downloaded for a statement that does not verify.
        const update::SignedRelease release =
            update::approveRelease(*DataModule1, m_last, update::urlFileName(url));
        const qint64 maxBytes = update::maxProgramFileBytes(*DataModule1);
        {
            // A file whose signature does not verify never stands where an installer might take it.
            Busy b(m_busy);
            update::downloadSignedStep(url, folder, release, this, stallTimeoutMs, maxBytes);
        }
        // The question counts this copy plus the others in the session; a "no" returns with the
        // downloaded file left in place.
        if (!ui::askYesNo(this, update::installQuestion(process::OtherCopiesInSession() + 1),
                          update::kInstallCaption))
            return;
        update::recordAndStartInstaller(*DataModule1, release.version, release.date);
    } catch (const update::ConnectionError& e) {
        ui::showMessage(this, update::connectionErrorText(url, e.message()));
        return;
    } catch (const update::DownloadCancelled& e) {
        lblDurum->setText(update::kWaitingText);
        cxProgressBar1->setVisible(false);
        ui::showMessage(this, e.message());
        return;
    } catch (const update::SignatureRefused&) {
        ui::showError(this, update::kSignatureRefusedText);
        return;
    } catch (const update::UpdateError& e) {
        ui::showError(this, e.message());
        return;
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return;
    }
    // Reached only after the installer was started.
    if (endProgram) endProgram();
}
