/*
 * Main window of the backup utility, with three tabs: taking a backup and listing the new archive,
 * choosing an archive and target folder and restoring, and a page with only a picture and text.
 * FormCreate reads the settings once into m_settings. Each action then builds a fresh
 * ServiceControl whose idle callback processes events, so the window repaints while commands run
 * and the server is polled. beginWork and endWork bracket every action, disabling the buttons and
 * refusing to close through m_working. Each handler tests m_working first, because processEvents
 * can deliver another click while work goes on.
 */
#include "TfmMain.h"

#include "backup/RestoreRight.h"

#include "settings/SettingsFile.h"

#include "BackupPrompts.h"
#include "TfrmProgress.h"
#include "ui/MessageBoxes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ktn::backup::ui {

namespace {

// The text each of the three archive detail labels shows when the archive field is empty.
const QString kNoInfo = QStringLiteral("eBilgi");

// The step messages in message boxes.
class BoxSteps : public StepReporter {
public:
    // Each step message becomes an information box parented to the window.
    explicit BoxSteps(QWidget* window) : m_window(window) {}
    void step(const QString& message) override {
        showBackupMessage(m_window, message, MessageKind::Information);
    }

private:
    QWidget* m_window;
};

// Bridges the zip layer's overwrite question to the window's four-button box, so a restore in Ask
// mode asks once per existing file.
class BoxQuestion : public zip::OverwriteQuestion {
public:
    explicit BoxQuestion(QWidget* window) : m_window(window) {}
    zip::OverwriteAnswer askOverwrite(const QFileInfo& existing, const zip::MemberInfo& archived) override {
        return ktn::backup::ui::askOverwrite(m_window, existing, archived);
    }

private:
    QWidget* m_window;
};

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QPushButton* ellipsis(const QString& name, QWidget* parent) {
    QPushButton* b = button(QStringLiteral("..."), name, parent);
    b->setFixedWidth(32);
    return b;
}

// Adds a trailing native separator only when missing, so a chosen "C:/Yedek" shows as "C:\Yedek\"
// on Windows, like the backup location read from the settings.
QString withSeparator(const QString& folder) {
    const QString shown = QDir::toNativeSeparators(folder);
    return shown.endsWith(QDir::separator()) ? shown : shown + QDir::separator();
}

} // namespace

TfmMain::TfmMain(const QString& settingsPath, const QString& programFolder, QWidget* parent)
    : QWidget(parent), m_settingsPath(settingsPath), m_programFolder(programFolder) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0"));
    // Title, close and minimise buttons but no maximise, matching the fixed 640 by 480 size set
    // below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->addTab(buildBackupTab(), QStringLiteral("Yedek Al"));
    m_tabs->addTab(buildRestoreTab(), QStringLiteral("Yedek Dön"));
    m_tabs->addTab(buildMediaTab(), QStringLiteral("Medyaya Kaydet"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    setFixedSize(640, 480);

    // One progress window, hidden until used, serves every backup and restore as their
    // ArchiveProgress.
    m_progress = new TfrmProgress(this);
    m_progress->hide();

    // Runs after the tabs exist, because it fills the target and backup location fields.
    FormCreate();
    // Centres the window on the primary screen; with no screen the position is left as it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfmMain::~TfmMain() = default;

QWidget* TfmMain::buildBackupTab() {
    auto* page = new QWidget;
    auto* label = new QLabel(QStringLiteral("Yedekleleme yerini seçiniz"), page);
    m_Edit2 = new QLineEdit(page);
    m_Edit2->setObjectName(QStringLiteral("Edit2"));
    m_Button2 = ellipsis(QStringLiteral("Button2"), page);
    m_Button3 = button(QStringLiteral("MySQL &Başlat"), QStringLiteral("Button3"), page);
    m_Button4 = button(QStringLiteral("MySQL &Kapat"), QStringLiteral("Button4"), page);
    m_bnStart = button(QStringLiteral("Yedek Al"), QStringLiteral("bnStart"), page);
    m_bnStart->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_bnStart->setMinimumWidth(110);

    // Stays hidden until the first backup that finishes with Done shows its listing.
    m_ListView = new QTreeWidget(page);
    m_ListView->setObjectName(QStringLiteral("ListView"));
    m_ListView->setHeaderLabels({QStringLiteral("Dosya Adı"), QStringLiteral("Değiştirme"),
                                 QStringLiteral("İlk Boyut"), QStringLiteral("Oran"),
                                 QStringLiteral("Son Boyut"), QStringLiteral("Yol")});
    m_ListView->setRootIsDecorated(false);
    m_ListView->setUniformRowHeights(true);
    m_ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The path column stretches; the five set widths are replaced by content widths once a listing
    // is shown.
    m_ListView->header()->setStretchLastSection(true);
    m_ListView->setColumnWidth(0, 170);
    m_ListView->setColumnWidth(1, 80);
    m_ListView->setColumnWidth(2, 80);
    m_ListView->setColumnWidth(3, 70);
    m_ListView->setColumnWidth(4, 80);
    m_ListView->hide();

    connect(m_Button2, &QPushButton::clicked, this, &TfmMain::Button2Click);
    connect(m_Button3, &QPushButton::clicked, this, &TfmMain::Button3Click);
    connect(m_Button4, &QPushButton::clicked, this, &TfmMain::Button4Click);
    connect(m_bnStart, &QPushButton::clicked, this, &TfmMain::bnStartClick);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    auto* location = new QHBoxLayout;
    location->addWidget(m_Edit2);
    location->addWidget(m_Button2);
    layout->addLayout(location);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_Button3);
    buttons->addWidget(m_Button4);
    buttons->addStretch();
    buttons->addWidget(m_bnStart);
    layout->addLayout(buttons);
    layout->addWidget(m_ListView, 1);
    layout->addStretch(0);
    return page;
}

QWidget* TfmMain::buildRestoreTab() {
    auto* page = new QWidget;
    auto* archiveLabel =
        new QLabel(QStringLiteral("Yedekten Geriye Dönülecek Yedek Dosyasını Seçiniz"), page);
    m_Edit1 = new QLineEdit(page);
    m_Edit1->setObjectName(QStringLiteral("Edit1"));
    m_Button1 = ellipsis(QStringLiteral("Button1"), page);
    auto* targetLabel = new QLabel(QStringLiteral("Hedef Klasörü Seçiniz"), page);
    m_edPath = new QLineEdit(page);
    m_edPath->setObjectName(QStringLiteral("edPath"));
    m_bnSelectDestPath = ellipsis(QStringLiteral("bnSelectDestPath"), page);
    m_cboverwrite = new QCheckBox(QStringLiteral("Varolan Dosyaların Üzerine Yaz"), page);
    m_cboverwrite->setObjectName(QStringLiteral("cboverwrite"));
    // Checked by default, which makes a restore overwrite without asking.
    m_cboverwrite->setChecked(true);
    m_BitBtn1 = button(QStringLiteral("Yedek Dön"), QStringLiteral("BitBtn1"), page);
    m_BitBtn1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_BitBtn1->setMinimumWidth(110);

    auto* details = new QGroupBox(QStringLiteral(" Yedek Dosyası Ayrıntıları "), page);
    details->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(details);
    m_dateValue = new QLabel(kNoInfo, details);
    m_timeValue = new QLabel(kNoInfo, details);
    m_descriptionValue = new QLabel(kNoInfo, details);
    m_dateValue->setObjectName(QStringLiteral("lbTarih"));
    m_timeValue->setObjectName(QStringLiteral("lbSaat"));
    m_descriptionValue->setObjectName(QStringLiteral("lbAciklama"));
    const QStringList captions = {QStringLiteral("Dosyanın Oluşturulma Tarihi :"),
                                  QStringLiteral("Dosyanın Oluşturulma Saati :"),
                                  QStringLiteral("Dosyanın Açıklaması :")};
    const QList<QLabel*> values = {m_dateValue, m_timeValue, m_descriptionValue};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(captions.at(row), details), row, 0);
        QFont bold = values.at(row)->font();
        bold.setBold(true);
        values.at(row)->setFont(bold);
        grid->addWidget(values.at(row), row, 1);
    }
    grid->setColumnStretch(1, 1);

    connect(m_Button1, &QPushButton::clicked, this, &TfmMain::Button1Click);
    // The details follow every edit of the field, not only a file chosen with the button.
    connect(m_Edit1, &QLineEdit::textChanged, this, [this] { showArchiveDetails(); });
    connect(m_bnSelectDestPath, &QPushButton::clicked, this, &TfmMain::bnSelectDestPathClick);
    connect(m_BitBtn1, &QPushButton::clicked, this, &TfmMain::BitBtn1Click);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(archiveLabel);
    auto* archiveRow = new QHBoxLayout;
    archiveRow->addWidget(m_Edit1);
    archiveRow->addWidget(m_Button1);
    layout->addLayout(archiveRow);
    layout->addSpacing(6);
    layout->addWidget(targetLabel);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(m_edPath);
    targetRow->addWidget(m_bnSelectDestPath);
    layout->addLayout(targetRow);
    auto* actionRow = new QHBoxLayout;
    actionRow->addWidget(m_cboverwrite);
    actionRow->addStretch();
    actionRow->addWidget(m_BitBtn1);
    layout->addLayout(actionRow);
    layout->addSpacing(6);
    layout->addWidget(details);
    layout->addStretch();
    return page;
}

QWidget* TfmMain::buildMediaTab() {
    auto* page = new QWidget;
    auto* picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(96, 96));
    picture->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel(QStringLiteral("Bu Bölüm henüz tasarım aşamasındadır"), page);
    text->setAlignment(Qt::AlignCenter);
    QFont font = text->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    text->setFont(font);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(picture);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addStretch();
    return page;
}

void TfmMain::FormCreate() {
    // The window opens all the same; the user sees which file is missing or unreadable.
    if (const QString problem = settings::settingsFileReadProblem(m_settingsPath); !problem.isEmpty())
        showBackupMessage(this, problem, MessageKind::Error);
    m_settings = readBackupSettings(m_settingsPath, m_programFolder);
    // This field is both the restore target and the folder bnStartClick backs up, so changing it
    // on the restore tab also changes what a backup reads.
    m_edPath->setText(QDir::toNativeSeparators(m_settings.databaseFolder));
    m_Edit2->setText(QDir::toNativeSeparators(m_settings.backupLocation));
}

ServiceControl TfmMain::makeService() {
    // A new controller per action, so every action runs with the settings read at start and with
    // m_timeouts. Processing events in idle keeps the window painting, but it also lets clicks
    // through, hence the m_working checks.
    return ServiceControl(
        m_settings.commands, m_settings.server, [] { QCoreApplication::processEvents(); }, m_timeouts);
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // Closing is refused while work goes on; the service stopped for it must be started again
    // before the window may go.
    if (m_working)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

// Only the seven buttons are disabled; the text fields stay editable, but each request has copied
// their text before the work starts.
void TfmMain::beginWork() {
    m_working = true;
    for (QWidget* w : std::initializer_list<QWidget*>{m_Button1, m_Button2, m_Button3, m_Button4, m_bnStart,
                                                      m_bnSelectDestPath, m_BitBtn1})
        w->setEnabled(false);
    setCursor(Qt::WaitCursor);
}

void TfmMain::endWork() {
    unsetCursor();
    for (QWidget* w : std::initializer_list<QWidget*>{m_Button1, m_Button2, m_Button3, m_Button4, m_bnStart,
                                                      m_bnSelectDestPath, m_BitBtn1})
        w->setEnabled(true);
    m_working = false;
}

void TfmMain::Button2Click() {
    const QString folder =
        ktn::ui::chooseFolder(this, QStringLiteral("Yedeklenecek Klasörü Seçiniz ..."), m_Edit2->text());
    // A cancelled chooser returns empty text and leaves the field unchanged.
    if (!folder.isEmpty()) m_Edit2->setText(withSeparator(folder));
}

// Runs one of the service commands with the window busy, and reports a failure.
void TfmMain::runServiceCommand(QString (ServiceControl::*command)()) {
    if (m_working) return;
    beginWork();
    ServiceControl service = makeService();
    // Both command members return text and never throw, so endWork always runs here.
    const QString failure = (service.*command)();
    endWork();
    if (!failure.isEmpty()) showBackupMessage(this, failure, MessageKind::Warning);
}

void TfmMain::Button3Click() {
    runServiceCommand(&ServiceControl::runStartCommand);
}

void TfmMain::Button4Click() {
    runServiceCommand(&ServiceControl::runStopCommand);
}

void TfmMain::bnStartClick() {
    if (m_working) return;
    beginWork();
    BoxSteps steps(this);
    BackupRequest request;
    request.databaseFolder = m_edPath->text();
    request.backupLocation = m_Edit2->text();
    request.progress = m_progress;
    request.steps = &steps;
    // An empty m_clock makes runBackup use the current local time.
    request.clock = m_clock;
    try {
        ServiceControl service = makeService();
        const BackupResult result = runBackup(request, service);
        // A cancelled backup leaves the previous listing, if any, in view.
        if (result.outcome == zip::Outcome::Done) showListing(result.listing);
        // The window leaves the busy state before the boxes, so it is usable again while they wait
        // for the user.
        endWork();
        showBackupMessage(this, result.message, MessageKind::Information);
        if (!result.serviceWarning.isEmpty())
            showBackupMessage(this, result.serviceWarning, MessageKind::Warning);
    } catch (const BackupError& e) {
        endWork();
        showBackupMessage(this, e.message(), MessageKind::Error);
    }
}

void TfmMain::showListing(const QList<zip::MemberInfo>& files) {
    m_ListView->show();
    m_ListView->clear();
    const QLocale locale; // the program's default: Turkish
    QList<QTreeWidgetItem*> items;
    items.reserve(files.size());
    for (const zip::MemberInfo& m : files) {
        auto* item = new QTreeWidgetItem(listingColumns(m, locale));
        // The sizes and the ratio are right-aligned so their digits line up.
        for (int column : {2, 3, 4})
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    m_ListView->addTopLevelItems(items);
    // The names whole; the path takes what is left.
    for (int column = 0; column < m_ListView->columnCount() - 1; ++column)
        m_ListView->resizeColumnToContents(column);
}

void TfmMain::Button1Click() {
    // A first choice starts in the backup location; later ones start in the folder of the archive
    // already chosen.
    const QString start =
        m_Edit1->text().isEmpty() ? m_Edit2->text() : QFileInfo(m_Edit1->text()).absolutePath();
    const QString file = ktn::ui::chooseOpenFile(this, QStringLiteral("Aç"), start);
    if (!file.isEmpty()) setArchiveFile(file);
}

void TfmMain::setArchiveFile(const QString& path) {
    m_Edit1->setText(QDir::toNativeSeparators(path));
    showArchiveDetails();
}

void TfmMain::showArchiveDetails() {
    // The details follow the field: an emptied field shows none.
    if (m_Edit1->text().trimmed().isEmpty()) {
        for (QLabel* l : {m_dateValue, m_timeValue, m_descriptionValue})
            l->setText(kNoInfo);
        return;
    }
    // The date, time and description come from detailsFromName applied to the field's text.
    const ArchiveDetails details = detailsFromName(m_Edit1->text());
    m_dateValue->setText(details.date);
    m_timeValue->setText(details.time);
    m_descriptionValue->setText(details.description);
}

void TfmMain::bnSelectDestPathClick() {
    const QString folder =
        ktn::ui::chooseFolder(this, QStringLiteral("Hedef Klasörü Seçiniz ..."), m_edPath->text());
    // Unlike the backup location, the target is stored without adding a trailing separator.
    if (!folder.isEmpty()) m_edPath->setText(QDir::toNativeSeparators(folder));
}

void TfmMain::BitBtn1Click() {
    if (m_working) return;
    // Only an administrator restores: asked and checked before anything stops.
    const auto loginName = ktn::ui::askText(this, kRestoreLoginCaption, kRestoreLoginName);
    // Cancelling either prompt ends the click with nothing checked or stopped.
    if (!loginName) return;
    const auto password = ktn::ui::askText(this, kRestoreLoginCaption, kRestoreLoginPassword, {}, true);
    if (!password) return;
    // When m_restoreCheck is set it replaces the database check; it gets the same name and
    // password and returns refusal text the same way.
    const QString refusal = m_restoreCheck ? m_restoreCheck(*loginName, *password)
                                           : restoreRefusal(m_settingsPath, *loginName, *password);
    if (!refusal.isEmpty()) {
        showBackupMessage(this, refusal, MessageKind::Error);
        return;
    }
    // The window turns busy only after the login passes, so a refusal leaves every button enabled.
    beginWork();
    BoxQuestion question(this);
    RestoreRequest request;
    request.archivePath = m_Edit1->text();
    request.targetFolder = m_edPath->text();
    // Unchecked gives Ask, so BoxQuestion is consulted for each file that already exists.
    request.mode = m_cboverwrite->isChecked() ? zip::OverwriteMode::Always : zip::OverwriteMode::Ask;
    request.question = &question;
    request.progress = m_progress;
    BoxSteps steps(this);
    request.steps = &steps;
    try {
        ServiceControl service = makeService();
        const RestoreResult result = runRestore(request, service);
        // As with a backup, the busy state ends before the result and any warning about the server
        // are shown.
        endWork();
        showBackupMessage(this, result.message, MessageKind::Information);
        if (!result.serviceWarning.isEmpty())
            showBackupMessage(this, result.serviceWarning, MessageKind::Warning);
    } catch (const BackupError& e) {
        endWork();
        showBackupMessage(this, e.message(), MessageKind::Error);
    }
}

} // namespace ktn::backup::ui
