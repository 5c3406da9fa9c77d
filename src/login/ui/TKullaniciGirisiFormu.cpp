/*
 * The login dialog builds its controls in code, reads EXE_YOLU from the settings file when
 * constructed and starts an optional script, then on show points the shared data module at the
 * configured database and may arm a one-second timer for automatic login. "&Tamam" passes the
 * typed name and password to login::login and turns its outcome into accept, reject or a retry
 * with the name selected; a database error may become the first-run prompt instead. The timer's
 * tick runs the update check, which either logs in directly or, for a role allowed to install,
 * offers the update window. LoginRefused ends false only on an accepted login.
 */
#include "TKullaniciGirisiFormu.h"

#include "base/ConnectionSetup.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "login/LoginCheck.h"
#include "login/ui/FirstRunPrompt.h"
#include "settings/SettingsFile.h"
#include "settings/ui/TVeriBaglantiFormu.h"
#include "ui/MessageBoxes.h"
#include "update/ui/TGuncelleFormu.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ktn;

// Global pointer to the live dialog, set by the constructor and cleared by the destructor.
TKullaniciGirisiFormu* KullaniciGirisiFormu = nullptr;

namespace {

// The wait cursor lasts for the scope of one login call and is restored even when that call throws
// a DbError.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Draws the "&Ayarlar" icon at run time into a transparent 32x32 pixmap, so no image file has to
// ship with the program.
QIcon settingsIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A database drum with a small gear: the connection settings.
    const QColor body(0x3a, 0x78, 0xc4);
    p.setPen(QPen(body.darker(140), 1));
    p.setBrush(body);
    p.drawRect(QRectF(5, 8, 18, 17));
    p.setBrush(body.lighter(140));
    p.drawEllipse(QRectF(5, 4, 18, 8));
    p.setBrush(body);
    p.drawEllipse(QRectF(5, 21, 18, 8));
    p.setPen(QPen(Qt::white, 1.2));
    // Qt arc angles are in sixteenths of a degree: start 180*16 with span 180*16 draws the lower
    // half of each ellipse, the two bands across the drum.
    p.drawArc(QRectF(5, 10, 18, 8), 180 * 16, 180 * 16);
    p.drawArc(QRectF(5, 15, 18, 8), 180 * 16, 180 * 16);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2.2));
    p.setBrush(QColor(0xe0, 0xe0, 0xe0));
    p.drawEllipse(QPointF(24, 24), 4.5, 4.5);
    // Six teeth at 60 degree steps; save and restore around translate and rotate keep each tooth's
    // transform from adding to the next one's.
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(24, 24);
        p.rotate(i * 60);
        p.drawLine(QPointF(0, -5), QPointF(0, -7));
        p.restore();
    }
    return QIcon(pm);
}

} // namespace

// Title, system menu and close hints only, so the dialog gets no minimize or maximize buttons.
TKullaniciGirisiFormu::TKullaniciGirisiFormu(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("KullaniciGirisiFormu"));
    setWindowTitle(QStringLiteral("Bağlantı Ayarları"));
    QFont f = font();
    // Tahoma is asked for first, and the widget's own family is the fallback where Tahoma is not
    // installed.
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    setFont(f);

    auto* labelName = new QLabel(QStringLiteral("Kullanıcı Adı :"), this);
    auto* labelPassword = new QLabel(QStringLiteral("Şifre :"), this);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    cxMaskEdit1 = new QLineEdit(this);
    cxMaskEdit1->setObjectName(QStringLiteral("cxMaskEdit1"));
    cxMaskEdit1->setEchoMode(QLineEdit::Password);
    // The property takes a Unicode code point; 35 makes every masked character show as '#'.
    cxMaskEdit1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }")); // "#"
    labelName->setBuddy(Edit3);
    labelPassword->setBuddy(cxMaskEdit1);

    cxButton3 = new QPushButton(QStringLiteral("&Tamam"), this);
    cxButton3->setObjectName(QStringLiteral("cxButton3"));
    cxButton2 = new QPushButton(QStringLiteral("&İptal"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    cxButton1 = new QToolButton(this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setText(QStringLiteral("&Ayarlar"));
    cxButton1->setIcon(settingsIcon());
    cxButton1->setIconSize(QSize(32, 32));
    cxButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cxButton1->setFocusPolicy(Qt::StrongFocus);
    cxButton1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    cxButton1->setMinimumWidth(72);
    // With autoDefault off neither button becomes the default that Enter would press; Enter is
    // handled by eventFilter instead.
    for (QPushButton* b : {cxButton3, cxButton2}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
    }

    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    cxProgressBar1->setFixedHeight(6);
    cxProgressBar1->setTextVisible(false);
    // Stays hidden until a download reports progress, and is hidden again when the download is
    // done.
    cxProgressBar1->setVisible(false);

    auto* labelStatus = new QLabel(QStringLiteral("Durum :"), this);
    Label10 = new QLabel(QStringLiteral("_"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Shape1 = new QLabel(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFixedSize(12, 12);
    // Grey until the update check paints it green or red from the internet test.
    setLampColor(QColor(0xc0, 0xc0, 0xc0));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(labelName, 0, 0, Qt::AlignRight);
    grid->addWidget(Edit3, 0, 1, 1, 2);
    grid->addWidget(labelPassword, 1, 0, Qt::AlignRight);
    grid->addWidget(cxMaskEdit1, 1, 1, 1, 2);
    grid->addWidget(cxButton3, 2, 1);
    grid->addWidget(cxButton2, 2, 2);
    // The settings button spans the three rows of column 3, standing beside both edits and the
    // button row.
    grid->addWidget(cxButton1, 0, 3, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addWidget(labelStatus);
    statusRow->addWidget(Label10, 1);
    statusRow->addWidget(Shape1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 8);
    v->setSpacing(6);
    v->addLayout(grid);
    v->addWidget(cxProgressBar1);
    v->addStretch(1);
    v->addLayout(statusRow);

    // This order also drives Enter, since eventFilter moves on with focusNextChild, which follows
    // the Tab chain.
    setTabOrder(Edit3, cxMaskEdit1);
    setTabOrder(cxMaskEdit1, cxButton3);
    setTabOrder(cxButton3, cxButton2);
    setTabOrder(cxButton2, cxButton1);

    // A one-second delay that fires once: Timer1Timer stops the timer on its first tick.
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TKullaniciGirisiFormu::Timer1Timer);
    connect(cxButton3, &QPushButton::clicked, this, &TKullaniciGirisiFormu::cxButton3Click);
    connect(cxButton2, &QPushButton::clicked, this, &TKullaniciGirisiFormu::cxButton2Click);
    connect(cxButton1, &QToolButton::clicked, this, &TKullaniciGirisiFormu::cxButton1Click);

    KullaniciGirisiFormu = this;
    FormCreate();
    // Derived from EXE_YOLU, so it must come after FormCreate, which reads that value.
    updatePaths = ktn::update::UpdatePaths::ofRunningProgram(EXE_YOLU);
}

TKullaniciGirisiFormu::~TKullaniciGirisiFormu() {
    // Cleared only while it still points here, so destroying an older dialog after a newer one
    // exists leaves the newer pointer in place.
    if (KullaniciGirisiFormu == this) KullaniciGirisiFormu = nullptr;
}

// Redraws the 12x12 lamp each time; its outline is the fill darkened by a factor of 160.
void TKullaniciGirisiFormu::setLampColor(const QColor& color) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(160), 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    Shape1->setPixmap(pm);
}

void TKullaniciGirisiFormu::FormCreate() {
    // Every key press of the dialog passes the dialog first (see eventFilter).
    for (QWidget* w :
         {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(cxMaskEdit1), static_cast<QWidget*>(cxButton3),
          static_cast<QWidget*>(cxButton2), static_cast<QWidget*>(cxButton1)})
        w->installEventFilter(this);
    // 402 wide inside; with the title bar about 192 high outside.
    setFixedSize(402, std::max(sizeHint().height(), 166));

    const QString folder = settings::programFolder();
    // A missing key leaves EXE_YOLU empty.
    EXE_YOLU = ini::ProfileFile(settings::settingsPathIn(folder))
                   .readString(settings::kSection, settings::key::EXE_YOLU, QString());
    // "srv.sh" beside the program, started without a window and not waited for; a missing or
    // failing script is no concern of the login.
    const QString script = folder + QStringLiteral("srv.sh");
    if (QFileInfo::exists(script)) {
        QProcess srv;
        srv.setProgram(QStringLiteral("/bin/sh"));
        srv.setArguments({script});
        srv.setWorkingDirectory(folder);
        srv.setStandardInputFile(QProcess::nullDevice());
        srv.setStandardOutputFile(QProcess::nullDevice());
        srv.setStandardErrorFile(QProcess::nullDevice());
        // The child outlives the local QProcess, and its standard streams go to the null device,
        // so it holds none of the program's.
        srv.startDetached();
    }
}

void TKullaniciGirisiFormu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only showing by the program runs FormShow; spontaneous show events from the window system do
    // not.
    if (!event->spontaneous()) FormShow();
}

void TKullaniciGirisiFormu::FormShow() {
    // Without a data module the connection is not configured, yet the automatic-login fields are
    // still filled; the login click then does nothing.
    if (DataModule1) login::configureFromSettings(*DataModule1, EXE_YOLU);
    const login::AutoLogin automatic = login::readAutoLogin(EXE_YOLU);
    // With automatic login the fields are filled and the timer armed; the login itself runs from
    // the update check on the first tick.
    if (automatic.on) {
        Edit3->setText(automatic.user);
        cxMaskEdit1->setText(automatic.password);
        Timer1.start();
    }
}

void TKullaniciGirisiFormu::Timer1Timer() {
    // Stopped before the check, which can block in a download or a modal dialog, so the tick never
    // comes twice.
    Timer1.stop();
    updateCheckAtLogin();
}

void TKullaniciGirisiFormu::cxButton3Click() {
    // No data module: nothing happens and the dialog stays open.
    if (!DataModule1) return;
    login::LoginResult result;
    try {
        WaitCursor wait;
        result = login::login(*DataModule1, EXE_YOLU, Edit3->text(), cxMaskEdit1->text());
    } catch (const db::DbError& e) {
        // An empty server: the tables and the first administrator (login/ui/FirstRunPrompt.h).
        QString added;
        // offerFirstRun decides whether the error is an empty server; if it returns false the
        // plain error is shown. When it created an administrator, added holds that login name,
        // which goes into the name field with the password cleared for typing.
        if (!login::offerFirstRun(this, *DataModule1, e, &added)) ui::showError(this, e.message());
        if (!added.isEmpty()) {
            Edit3->setText(added);
            cxMaskEdit1->clear();
            cxMaskEdit1->setFocus();
        }
        return;
    }
    switch (result.outcome) {
    case login::LoginOutcome::Accepted:
        // The login is still accepted when rehashing the password failed; the failure is only
        // reported.
        if (!result.rehashError.isEmpty())
            ui::showError(this, QStringLiteral("Şifre güncellenemedi: ") + result.rehashError);
        if (!result.historyNotice.isEmpty()) ui::showMessage(this, result.historyNotice);
        if (!result.roleNotice.isEmpty()) ui::showMessage(this, result.roleNotice);
        LoginRefused = false;
        QDialog::accept();
        break;
    // The wrong password ends the dialog through QDialog::reject, bypassing the override, so
    // LoginRefused is set here by hand.
    case login::LoginOutcome::WrongPassword:
        ui::showMessage(this, login::kWrongPasswordText);
        LoginRefused = true;
        QDialog::reject();
        break;
    // An ambiguous or unknown name keeps the dialog open with the name selected for retyping.
    case login::LoginOutcome::Ambiguous:
        ui::showMessage(this, login::kAmbiguousUserText);
        Edit3->setFocus();
        Edit3->selectAll();
        break;
    case login::LoginOutcome::UnknownUser:
        ui::showMessage(this, login::kUnknownUserText);
        Edit3->setFocus();
        Edit3->selectAll();
        break;
    }
}

void TKullaniciGirisiFormu::cxButton2Click() {
    reject();
}

void TKullaniciGirisiFormu::cxButton1Click() {
    // Without an owner, modal, freed when it closes; what it saves counts from the next login.
    TVeriBaglantiFormu settingsDialog;
    settingsDialog.exec();
}

void TKullaniciGirisiFormu::reject() {
    // Stopped so that a pending automatic login cannot fire after the user gave up.
    Timer1.stop();
    LoginRefused = true;
    QDialog::reject();
}

void TKullaniciGirisiFormu::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the dialog; "&İptal" and the close box do.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

// Enter moves the focus to the next control in the Tab order; on a button it presses it.
bool TKullaniciGirisiFormu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The keypad bit is masked out, so the keypad Enter counts like Return, while Shift, Ctrl
        // or Alt with Enter are passed on untouched.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (auto* button = qobject_cast<QAbstractButton*>(watched))
                button->click();
            else
                focusNextChild();
            // Consumed, so QDialog never sees this Return or Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The update check that runs before an automatic login: when automatic updating is on and the
// machine is online, the version file is fetched and a newer version is offered; otherwise, or
// when the offer is declined, the login runs at once.

namespace {

// The login window's status line and progress bar, with sizes up to megabytes.
class LoginDownloadView : public update::DownloadView {
public:
    // Neither pointer is owned; both belong to the dialog.
    LoginDownloadView(QLabel* status, QProgressBar* bar) : m_status(status), m_bar(bar) {}
    void downloadConnecting() override { m_status->setText(update::kConnectingText); }
    void downloadProgress(qint64 total, qint64 received) override {
        m_status->setText(update::kLoadingText);
        m_status->setText(update::sizeText(received, total, true));
        // QProgressBar takes int, so totals above 0x7fffffff are scaled down by 1024 and both
        // values shift alike. For a 3 GiB total, 3,221,225,472 becomes a maximum of 3,145,728, and
        // the received count keeps the same ratio.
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
    // The internet test runs first, so the lamp shows its result even without a data module.
    const bool online = update::internetTest();
    setLampColor(online ? QColor(Qt::green) : QColor(Qt::red));
    if (!DataModule1) return;
    QString url, fileName, automatic;
    try {
        // Any DbError here ends the check with a message and no login.
        base::ensureConnected(*DataModule1);
        url = data::readSetting(*DataModule1, data::setting::TANIM_DEFAULT_UPDATE_URL);
        fileName = data::readSetting(*DataModule1, data::setting::TANIM_GUNCELLEME_DOSYASI);
        automatic = data::readSetting(*DataModule1, data::setting::TANIM_GUNCELLEME_OTOMATIK_YAPILSIN_MI);
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return;
    }
    // When automatic updating is off or the update state has no internet, the login proceeds at
    // once.
    if (!update::automaticUpdatingOn(automatic) || update::state().internet != update::kYes) {
        cxButton3Click();
        return;
    }

    Label10->setText(update::kWaitingText);
    // The view lives on the stack for the duration of the synchronous downloadStep.
    LoginDownloadView view(Label10, cxProgressBar1);
    update::Version installed = 0, server = 0;
    try {
        update::downloadStep(url + fileName, updatePaths.versionFolder, &view, updateStallTimeoutMs);
        // The user logged in or gave up while the file came: nothing more to do.
        if (!isVisible()) return;
        server = update::parseVersion(update::readVersionFile(updatePaths.versionFilePath(fileName)).version);
        installed =
            update::parseVersion(data::readSetting(*DataModule1, data::setting::TANIM_VERSION_INTEGER));
    } catch (const update::ConnectionError& e) {
        // A connection error is reported only while the dialog is still visible; either way the
        // check ends without logging in.
        if (isVisible()) ui::showMessage(this, update::connectionErrorText(url + fileName, e.message()));
        return;
    } catch (const update::UpdateError& e) {
        ui::showError(this, e.message());
        return;
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return;
    }
    Label10->setText(update::versionText(installed));
    // An equal or older server version means no update: installed 120 and server 120 leads
    // straight to the login.
    if (installed >= server) {
        Label10->setText(update::kNotFoundText);
        cxButton3Click();
        return;
    }
    Label10->setText(update::kFoundText);
    // Installing is an administrator's: for anyone else the check ends with the login.
    login::Role role = login::Role::SaltOkunur;
    try {
        if (!login::verifiedRole(DataModule1->ZConnection1, Edit3->text(), cxMaskEdit1->text(), &role))
            role = login::Role::SaltOkunur;
    } catch (const db::DbError&) {
        role = login::Role::SaltOkunur;
    }
    if (!login::roleMay(role, login::Right::UpdateInstall)) {
        cxButton3Click();
        return;
    }
    // The session is recorded before the question, so the update window that follows runs as this
    // user and role.
    login::setCurrentSession({Edit3->text(), role});
    if (!ui::askYesNo(this, update::kLoginQuestion, base::kApplicationTitle)) {
        cxButton3Click();
        return;
    }
    update::state().automatic = update::kYes;
    // A set hook takes precedence over the default window. Either way the dialog stays open and no
    // login happens here.
    if (openUpdateWindow) {
        openUpdateWindow();
        return;
    }
    TGuncelleFormu form; // no owner, as every dialog
    form.paths = updatePaths;
    form.stallTimeoutMs = updateStallTimeoutMs;
    form.exec();
}
