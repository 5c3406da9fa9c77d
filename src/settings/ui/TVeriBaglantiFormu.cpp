/*
 * Builds the "Bağlantı Ayarları" dialog, with a connection page and an automatic login page. Each
 * non-spontaneous show refills the fields from the relative settings path. "&Tamam" writes the
 * fields back through saveConnectionForm and closes only on success. "&Bağlan" connects once with
 * the typed values and reports the result. "&Düzelt" connects with a long read timeout to check
 * and repair tables while a progress bar runs; m_checking marks that check and blocks closing the
 * dialog until it ends.
 */
#include "TVeriBaglantiFormu.h"

#include "data/DatabaseCheck.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "login/Rights.h"
#include "settings/ConnectionForm.h"
#include "settings/SettingsFile.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ktn;

namespace {

struct WaitCursor {
    // Restores the cursor when the scope ends, including when an exception leaves the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The pages' picture: a database drum on a network line.
QPixmap pagePicture(bool network) {
    // The drum is a rectangle body between a lighter top ellipse and a bottom ellipse, with two
    // white arcs as bands: blue for the network page, green otherwise.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = network ? QColor(0x3a, 0x78, 0xc4) : QColor(0x3f, 0x9a, 0x55);
    p.setPen(QPen(body.darker(140), 1.5));
    p.setBrush(body);
    p.drawRect(QRectF(12, 14, 40, 34));
    p.setBrush(body.lighter(140));
    p.drawEllipse(QRectF(12, 6, 40, 16));
    p.setBrush(body);
    p.drawEllipse(QRectF(12, 40, 40, 16));
    p.setPen(QPen(Qt::white, 2));
    // Qt counts arc angles in sixteenths of a degree; a start of 180° with a span of 180° draws
    // the lower half of the ellipse.
    p.drawArc(QRectF(12, 18, 40, 16), 180 * 16, 180 * 16);
    p.drawArc(QRectF(12, 29, 40, 16), 180 * 16, 180 * 16);
    return pm;
}

QLabel* pictureLabel(QWidget* parent, bool network) {
    auto* l = new QLabel(parent);
    l->setPixmap(pagePicture(network));
    l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return l;
}

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

TVeriBaglantiFormu::TVeriBaglantiFormu(QWidget* parent)
    : QDialog(parent), ZQuery1(QStringLiteral("ZQuery1"), &ZConnection1) {
    setObjectName(QStringLiteral("VeriBaglantiFormu"));
    setWindowTitle(QStringLiteral("Bağlantı Ayarları"));
    // Read once from the command line; when set, the repair button is shown whatever the host.
    allowFixDb = settings::hasAllowFixDbSwitch(QCoreApplication::arguments());

    PageControl = new QTabWidget(this);

    // --- "Bağlantı" ---
    auto* page1 = new QWidget;
    Edit2 = lineEdit(page1, "Edit2");
    Edit1 = lineEdit(page1, "Edit1");
    Edit3 = lineEdit(page1, "Edit3");
    Edit4 = lineEdit(page1, "Edit4");
    Edit4->setEchoMode(QLineEdit::Password);
    typeedit = new QComboBox(page1);
    typeedit->setObjectName(QStringLiteral("typeedit"));
    typeedit->setEditable(true);
    // Typed text is not added to the list; saving only asks whether it matches an entry.
    typeedit->setInsertPolicy(QComboBox::NoInsert);
    typeedit->addItems(db::knownProtocols());
    typeedit->setCurrentIndex(-1);
    // Only a starting text; FormShow replaces it with the stored protocol.
    typeedit->setEditText(QStringLiteral("mysql-5"));
    PortEdit = new QSpinBox(page1);
    PortEdit->setObjectName(QStringLiteral("PortEdit"));
    PortEdit->setRange(0, 65535);
    // Value 0 shows this text and means the default port, as an empty DB_PORT in the file does.
    PortEdit->setSpecialValueText(QStringLiteral("Varsayılan (3306)"));
    // Keeps a port such as 3306 from being shown with a locale's group separator.
    PortEdit->setGroupSeparatorShown(false);
    TlsCheck = new QCheckBox(QStringLiteral("Şifreli bağlantı (TLS), sunucu sertifikası denetlenir"), page1);
    TlsCheck->setObjectName(QStringLiteral("TlsCheck"));
    TlsCaEdit = lineEdit(page1, "TlsCaEdit");
    TlsCaEdit->setPlaceholderText(QStringLiteral("Sistemin sertifikaları"));
    Edit5 = lineEdit(page1, "Edit5");
    UseProviderCheck = new QCheckBox(QStringLiteral("Webdeki veri ambarını kullan"), page1);
    UseProviderCheck->setObjectName(QStringLiteral("UseProviderCheck"));
    cxButton1 = new QToolButton(page1);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setText(QStringLiteral("&Bağlan"));
    cxButton1->setIcon(
        QIcon(pagePicture(true).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    cxButton1->setIconSize(QSize(32, 32));
    cxButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cxButton1->setFocusPolicy(Qt::StrongFocus);
    cxButton1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    cxButton1->setMinimumWidth(72);
    cxRadioGroup1 = new QGroupBox(QStringLiteral(" Network Konfigrasyonu "), page1);
    cxRadioGroup1->setObjectName(QStringLiteral("cxRadioGroup1"));
    auto* radios = new QVBoxLayout(cxRadioGroup1);
    for (int i = 0; i < 3; ++i) {
        // networkTypeNames holds exactly three entries, one per button; a button's index is the
        // value saved as VT_NETWORK_TYPE.
        networkOptions[i] = new QRadioButton(settings::networkTypeNames()[i], cxRadioGroup1);
        radios->addWidget(networkOptions[i]);
    }
    networkOptions[0]->setChecked(true);

    // Host and the web data store are wide; the connection test stands beside the four fields
    // between them.
    auto* g = new QGridLayout;
    const auto label = [&](const QString& text, QWidget* buddy, int row) {
        auto* l = new QLabel(text, page1);
        l->setBuddy(buddy);
        g->addWidget(l, row, 0, Qt::AlignRight);
    };
    label(QStringLiteral("Host :"), Edit2, 0);
    g->addWidget(Edit2, 0, 1, 1, 2);
    label(QStringLiteral("Database :"), Edit1, 1);
    g->addWidget(Edit1, 1, 1);
    label(QStringLiteral("Kullanıcı Adı :"), Edit3, 2);
    g->addWidget(Edit3, 2, 1);
    label(QStringLiteral("Şifre :"), Edit4, 3);
    g->addWidget(Edit4, 3, 1);
    label(QStringLiteral("Veri Ambarı :"), typeedit, 4);
    g->addWidget(typeedit, 4, 1);
    // Spans rows 1 to 4 of the third column, beside the database, user, password and protocol
    // fields.
    g->addWidget(cxButton1, 1, 2, 4, 1);
    label(QStringLiteral("Port :"), PortEdit, 5);
    g->addWidget(PortEdit, 5, 1);
    g->addWidget(TlsCheck, 6, 1, 1, 2);
    label(QStringLiteral("Sertifika (CA) :"), TlsCaEdit, 7);
    g->addWidget(TlsCaEdit, 7, 1, 1, 2);
    label(QStringLiteral("Web Veri Ambarı :"), Edit5, 8);
    g->addWidget(Edit5, 8, 1, 1, 2);
    g->addWidget(UseProviderCheck, 9, 1, 1, 2);
    auto* l1 = new QVBoxLayout(page1);
    l1->addWidget(pictureLabel(page1, true));
    l1->addLayout(g);
    l1->addWidget(cxRadioGroup1);
    l1->addStretch(1);

    // --- "Otomatik Oturum Açma" ---
    auto* page2 = new QWidget;
    autologincheck = new QCheckBox(QStringLiteral("Kullanıcı Adı ve Parolayı &Hatırla"), page2);
    autologincheck->setObjectName(QStringLiteral("autologincheck"));
    autologinuseredit = lineEdit(page2, "autologinuseredit");
    autologinpasswordedit = lineEdit(page2, "autologinpasswordedit");
    autologinpasswordedit->setEchoMode(QLineEdit::Password);
    auto* g2 = new QGridLayout;
    g2->addWidget(autologincheck, 0, 0, 1, 2);
    auto* ul = new QLabel(QStringLiteral("Kullanıcı Adı :"), page2);
    ul->setBuddy(autologinuseredit);
    auto* pl = new QLabel(QStringLiteral("Şifre :"), page2);
    pl->setBuddy(autologinpasswordedit);
    g2->addWidget(ul, 1, 0, Qt::AlignRight);
    g2->addWidget(autologinuseredit, 1, 1);
    g2->addWidget(pl, 2, 0, Qt::AlignRight);
    g2->addWidget(autologinpasswordedit, 2, 1);
    auto* l2 = new QVBoxLayout(page2);
    l2->addWidget(pictureLabel(page2, false));
    l2->addLayout(g2);
    l2->addStretch(1);

    PageControl->addTab(page1, QStringLiteral("Bağlantı"));
    PageControl->addTab(page2, QStringLiteral("Otomatik Oturum Açma"));

    // --- bottom strip ---
    fixButton = new QPushButton(QStringLiteral("&Düzelt"), this);
    fixButton->setObjectName(QStringLiteral("fixButton"));
    fixButton->setAutoDefault(false);
    cxButton3 = new QPushButton(QStringLiteral("&Tamam"), this);
    cxButton3->setObjectName(QStringLiteral("cxButton3"));
    cxButton3->setAutoDefault(false);
    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setTextVisible(false);
    pg->setMaximumHeight(14);
    // Hidden, it keeps its place: "&Düzelt" stays left, "&Tamam" right.
    QSizePolicy keep = pg->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    pg->setSizePolicy(keep);
    pg->hide();
    fixButton->setMinimumWidth(100);
    cxButton3->setMinimumWidth(100);
    auto* strip = new QHBoxLayout;
    strip->addWidget(fixButton);
    strip->addWidget(pg, 1);
    strip->addWidget(cxButton3);

    auto* l = new QVBoxLayout(this);
    l->addWidget(PageControl, 1);
    l->addLayout(strip);
    // The layouts must fit within 438 by 566 pixels, since the dialog cannot be resized.
    setFixedSize(438, 566);

    setTabOrder(Edit2, Edit1);
    setTabOrder(Edit1, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, typeedit);
    setTabOrder(typeedit, PortEdit);
    setTabOrder(PortEdit, TlsCheck);
    setTabOrder(TlsCheck, TlsCaEdit);
    setTabOrder(TlsCaEdit, Edit5);
    setTabOrder(Edit5, UseProviderCheck);
    setTabOrder(UseProviderCheck, cxButton1);
    setTabOrder(cxButton1, networkOptions[0]);

    // textEdited fires only when the user types, not when FormShow calls setText, which is why
    // FormShow sets m_hostBefore itself. The visibility is judged on the text before this edit:
    // typing after "localhost" keeps the button for that keystroke and hides it on the next one.
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& now) {
        Edit2Editing(m_hostBefore);
        m_hostBefore = now;
    });
    connect(cxButton1, &QToolButton::clicked, this, &TVeriBaglantiFormu::cxButton1Click);
    connect(cxButton3, &QPushButton::clicked, this, &TVeriBaglantiFormu::cxButton3Click);
    connect(fixButton, &QPushButton::clicked, this, &TVeriBaglantiFormu::fixButtonClick);

    // Saving and repairing are an administrator's; others may look and test the connection.
    if (!login::may(login::Right::ConnectionSettings)) {
        // Disabled, with the reason as tooltip; the click handlers check the right again.
        for (QPushButton* b : {cxButton3, fixButton}) {
            b->setEnabled(false);
            b->setToolTip(login::reasonText(login::Right::ConnectionSettings));
        }
    }
}

// False (after the refusal's message) when the session may not change the settings.
static bool mayChangeSettings(QWidget* parent) {
    // Checked at click time, independently of whether the buttons are enabled.
    if (login::may(login::Right::ConnectionSettings)) return true;
    ui::showError(parent, login::refusalText(login::Right::ConnectionSettings, login::currentSession().role));
    return false;
}

TVeriBaglantiFormu::~TVeriBaglantiFormu() {
    // The query is closed before its connection is dropped.
    ZQuery1.close();
    ZConnection1.disconnect();
}

void TVeriBaglantiFormu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window;
    // skipping them keeps unsaved edits.
    if (!event->spontaneous()) FormShow();
}

void TVeriBaglantiFormu::FormShow() {
    // A relative path, so it resolves against the working directory rather than the program
    // folder.
    const ini::ProfileFile file(settings::kRelativeSettingsPath);
    const settings::ConnectionFormRead read = settings::readConnectionForm(file);
    const settings::ConnectionFormValues& v = read.values;
    Edit4->setText(v.password);
    Edit3->setText(v.user);
    Edit2->setText(v.server);
    // Sets the starting point for Edit2Editing by hand, since setText raises no textEdited.
    m_hostBefore = v.server;
    Edit1->setText(v.database);
    Edit5->setText(v.soap);
    autologincheck->setChecked(v.autoLogin);
    autologinuseredit->setText(v.autoLoginUser);
    autologinpasswordedit->setText(v.autoLoginPassword);
    typeedit->setCurrentIndex(v.protocolIndex);
    // A stored protocol that matches no entry leaves the box empty instead of showing the unknown
    // text.
    if (v.protocolIndex < 0) typeedit->setEditText(QString());
    UseProviderCheck->setChecked(v.exProvider);
    PortEdit->setValue(v.port);
    TlsCheck->setChecked(v.tls);
    TlsCaEdit->setText(v.tlsCa);
    // When the network type is not an integer, the error is shown and the rest is skipped: the
    // radio buttons keep their state and the switch is not applied to the repair button.
    if (!read.networkTypeError.isEmpty()) {
        ui::showError(this, read.networkTypeError);
        return;
    }
    // Always in range, because readConnectionForm only sets values below the number of names.
    networkOptions[v.networkType]->setChecked(true);
    if (allowFixDb) fixButton->setVisible(true);
}

void TVeriBaglantiFormu::Edit2Editing(const QString& hostBefore) {
    fixButton->setVisible(settings::repairButtonVisible(hostBefore, allowFixDb));
}

int TVeriBaglantiFormu::networkType() const {
    // Returns the first checked button; 0 when none is checked.
    for (int i = 0; i < 3; ++i)
        if (networkOptions[i]->isChecked()) return i;
    return 0;
}

void TVeriBaglantiFormu::configureConnection(int readTimeout) {
    // Any earlier connection is closed before the new parameters apply.
    ZQuery1.close();
    ZConnection1.disconnect();
    db::ConnectionParams p;
    p.host = Edit2->text();
    p.database = Edit1->text();
    p.user = Edit3->text();
    p.password = Edit4->text();
    // The typed text is passed as it is; unlike saving, it need not match a list entry.
    p.protocol = typeedit->currentText();
    p.port = PortEdit->value();
    p.tls = TlsCheck->isChecked();
    // tlsFault stays unset, because the checkbox only gives on or off.
    p.tlsCa = ini::nativePath(TlsCaEdit->text());
    ZConnection1.setParams(p);
    // An unreachable host, or one that takes the connection and never answers, is given up
    // within the time limit; a long check may take longer per statement.
    ZConnection1.setConnectTimeout(8);
    // 8 seconds for the connection test, 600 for the repair check.
    ZConnection1.setReadTimeout(readTimeout);
}

void TVeriBaglantiFormu::cxButton1Click() {
    configureConnection(8);
    QString error;
    {
        // The block ends the wait cursor before any message box appears.
        WaitCursor wait;
        try {
            ZConnection1.connect();
        } catch (const db::DbError& e) {
            error = e.message();
        }
    }
    // Disconnected whether or not the connection succeeded, so the test leaves nothing open.
    ZConnection1.disconnect();
    if (!error.isEmpty()) {
        // Lines are separated by carriage returns. The target text uses the typed host, port and
        // TLS choice, not the file's values.
        ui::showError(this, QStringLiteral("Bağlantı Hatası !!!\r") + error + QLatin1Char('\r') +
                                settings::connectionTargetText(Edit2->text(), PortEdit->value(),
                                                               TlsCheck->isChecked()));
        return;
    }
    ui::showMessage(this, QStringLiteral("Bağlantı Başarılı"));
}

void TVeriBaglantiFormu::cxButton3Click() {
    if (!mayChangeSettings(this)) return;
    settings::ConnectionFormValues v;
    v.password = Edit4->text();
    v.server = Edit2->text();
    v.user = Edit3->text();
    v.database = Edit1->text();
    v.soap = Edit5->text();
    v.protocolText = typeedit->currentText();
    // Recomputed from the current text, so saveConnectionForm refuses a protocol that matches no
    // entry.
    v.protocolIndex = settings::protocolIndexOf(v.protocolText);
    v.autoLogin = autologincheck->isChecked();
    v.autoLoginUser = autologinuseredit->text();
    v.autoLoginPassword = autologinpasswordedit->text();
    v.exProvider = UseProviderCheck->isChecked();
    v.networkType = networkType();
    v.port = PortEdit->value();
    v.tls = TlsCheck->isChecked();
    v.tlsCa = TlsCaEdit->text();
    try {
        settings::saveConnectionForm(settings::kRelativeSettingsPath, v);
    } catch (const ini::ProfileWriteError& e) {
        // After a failed save the dialog stays open with the user's input.
        ui::showError(this, e.message());
        return;
    }
    accept();
}

void TVeriBaglantiFormu::fixButtonClick() {
    // m_checking stops a second check from starting while one is running.
    if (m_checking || !mayChangeSettings(this)) return;
    if (!ui::askYesNo(this, data::kCheckQuestion)) return;
    configureConnection(600);
    try {
        // Inside the try, so the cursor is also restored when connect throws.
        WaitCursor wait;
        ZConnection1.connect();
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return;
    }
    pg->setValue(0);
    pg->setVisible(true);
    data::CheckObserver observer;
    observer.started = [this](int total) {
        // At least 1, because a maximum of 0 would turn the bar into a busy indicator.
        pg->setMaximum(std::max(total, 1));
        // The web data store field is cleared and then collects the repaired table names during
        // the check.
        Edit5->clear();
    };
    observer.checking = [this](int i, const QString&) {
        pg->setValue(i);
        // Repaint; input waits, so the dialog cannot be closed under the running check.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    observer.repairing = [this](const QString& table) {
        Edit5->setText(Edit5->text() + QStringLiteral(" - ") + table);
    };
    // Set before the check starts, so reject and closeEvent refuse to close the dialog.
    m_checking = true;
    try {
        data::checkAndRepairTables(ZQuery1, observer);
    } catch (const db::DbError& e) {
        // Also reset on failure, so the dialog can be closed again.
        m_checking = false;
        ui::showError(this, e.message());
        return;
    }
    m_checking = false;
    pg->setVisible(false);
    ui::showMessage(this, data::kCheckDoneText);
}

void TVeriBaglantiFormu::reject() {
    // Escape and the dialog's rejection are ignored while the check runs.
    if (m_checking) return;
    QDialog::reject();
}

void TVeriBaglantiFormu::closeEvent(QCloseEvent* event) {
    // A close request is ignored while the check runs; otherwise it takes the normal path.
    if (m_checking) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
