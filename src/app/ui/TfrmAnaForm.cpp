/*
 * Builds and runs the program's main window: a ribbon over an MDI area, with a status bar below.
 * The constructor creates each command as an action through BarManager, then places those actions
 * on ribbon tabs, the quick-access bar, the application menu and the status bar. It connects the
 * handlers and finally calls FormCreate, which appends the installed version to the caption. The
 * first setVisible(true) runs FormShow once; it ends the program after a refused login, or else
 * applies the user's rights and tests the database connection. Command handlers work on the
 * DataModule1 global, open child windows in the MDI area or run reports, and skip their data work
 * when DataModule1 is null.
 */
#include "TfrmAnaForm.h"

#include "base/ConnectionSetup.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "login/UserDefinitions.h"
#include "login/ui/AccessLogWindow.h"
#include "login/ui/RightsUi.h"
#include "login/ui/TForm1.h"
#include "process/ProcessControl.h"
#include "register/ui/TIlFormuFrm.h"
#include "reports/PrintCommands.h"
#include "settings/SettingsFile.h"
#include "spreadsheet/ui/SpreadsheetCommands.h"
#include "ui/MessageBoxes.h"
#include "ui/ReportDesigner.h"
#include "ui/ReportPreview.h"
#include "ui/Ribbon.h"
#include "ui/RibbonStatusBar.h"
#include "update/ui/TGuncelleFormu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using ktn::ui::Glyph;
using ktn::ui::glyphIcon;
using ktn::ui::setScreenTip;

// Set in the constructor; the destructor clears it only while it still points to that window.
TfrmAnaForm* frmAnaForm = nullptr;

namespace {

// Sets the busy cursor for its scope. The destructor restores it on every way out of the scope,
// including an exception.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Lines of text aligned left, centred or right, for the alignment buttons of the status bar.
QIcon alignmentIcon(Qt::Alignment alignment) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    const int widths[] = {12, 8, 12, 8, 12};
    for (int i = 0; i < 5; ++i) {
        const int w = widths[i];
        int x = 2;
        // For the 8-wide lines, centred alignment starts at 2 + (12 - 8) / 2 = 4 and right
        // alignment at 14 - 8 = 6. Right-aligned lines of either width therefore end at column 13,
        // and left-aligned ones all start at 2.
        if (alignment == Qt::AlignHCenter) x = 2 + (12 - w) / 2;
        if (alignment == Qt::AlignRight) x = 14 - w;
        // The integer term i / 2 puts the five rows at y = 3, 5, 8, 10 and 13 for i = 0 to 4, so
        // the gaps alternate between 2 and 3 pixels.
        p.drawLine(x, 3 + i * 2 + (i > 0 ? i : 0) / 2, x + w - 1, 3 + i * 2 + (i > 0 ? i : 0) / 2);
    }
    return QIcon(pm);
}

// Tints passed to glyphIcon for the command icons. kGrey is used on the three definition commands
// that start disabled.
const QColor kBlue(0x2f, 0x6e, 0xc0);
const QColor kGreen(0x2e, 0x8b, 0x3a);
const QColor kOrange(0xe0, 0x7b, 0x1a);
const QColor kRed(0xc0, 0x39, 0x2b);
const QColor kGrey(0x70, 0x78, 0x84);
const QColor kPurple(0x7b, 0x4f, 0xa8);

} // namespace

TfrmAnaForm::TfrmAnaForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmAnaForm"));
    frmAnaForm = this;
    // The exit is posted to the event loop instead of being called at once. It therefore takes
    // effect only after the current call chain has returned, including the first setVisible that
    // decides to end the program.
    m_endProgram = [](int code) { QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); }); };

    QFont f = font();
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    setFont(f);
    setMinimumHeight(270);
    // FormCreate, called at the end of this constructor, appends the installed version to this
    // caption.
    setWindowTitle(ktn::base::kMainCaption);

    BarManager = new ktn::ui::BarManager(this);
    Ribbon = new ktn::ui::Ribbon(this);
    setMenuWidget(Ribbon);
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setBackground(QColor(0xab, 0xab, 0xab));
    setCentralWidget(mdiArea);

    // The order matters: the ribbon, quick-access bar, application menu and status bar all place
    // the actions that buildItems creates, so buildItems must run first.
    buildItems();
    buildRibbon();
    buildStatusBar();
    // Shortcuts work whichever tab is showing.
    addActions(BarManager->items());
    // Ctrl+F4 closes the child window in front, as in other programs with child windows.
    auto* closeChild = new QAction(this);
    closeChild->setObjectName(QStringLiteral("actPencereKapat"));
    closeChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    closeChild->setShortcutContext(Qt::WindowShortcut);
    connect(closeChild, &QAction::triggered, mdiArea, [this] {
        // Closes only the active child. With no child window the key does nothing.
        if (QMdiSubWindow* sub = mdiArea->currentSubWindow()) sub->close();
    });
    addAction(closeChild);
    // The child's own menu binds Ctrl+F4 only while the focus is inside the child, and together
    // with the action above the key would be ambiguous and do nothing: it is left to the above.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* sub) {
        if (!sub || !sub->systemMenu()) return;
        for (QAction* a : sub->systemMenu()->actions()) {
            QList<QKeySequence> keys = a->shortcuts();
            // removeAll returns how many entries it removed, so shortcuts are rewritten only on
            // the system-menu actions that actually carried Ctrl+F4.
            if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_F4))) a->setShortcuts(keys);
        }
    });
    // F10 takes the keyboard to the ribbon.
    auto* toRibbon = new QAction(this);
    toRibbon->setObjectName(QStringLiteral("actSeritKlavye"));
    toRibbon->setShortcut(QKeySequence(Qt::Key_F10));
    toRibbon->setShortcutContext(Qt::WindowShortcut);
    connect(toRibbon, &QAction::triggered, Ribbon, &ktn::ui::Ribbon::focusFromKeyboard);
    addAction(toRibbon);

    // This runs last, once the caption and the status bar exist, since FormCreate appends to the
    // caption.
    FormCreate();
}

TfrmAnaForm::~TfrmAnaForm() {
    if (frmAnaForm == this) frmAnaForm = nullptr;
}

void TfrmAnaForm::buildItems() {
    auto* m = BarManager;
    // BarManager registers each action under its object name. Actions created with a third
    // argument of true are the ones later checked or put in exclusive groups.
    dxBarButtonNew = m->addButton(QStringLiteral("dxBarButtonNew"), QStringLiteral("Zozuv Edaz Urevuve"));
    dxBarButtonNew->setIcon(glyphIcon(Glyph::New, kGreen));
    dxBarLargeButton11 = m->addButton(QStringLiteral("dxBarLargeButton11"), QStringLiteral("Hatırlatma"));
    dxBarLargeButton11->setIcon(glyphIcon(Glyph::Bell, kOrange));
    dxBarLargeButton11->setEnabled(false);
    dxBarLargeButton23 =
        m->addButton(QStringLiteral("dxBarLargeButton23"), QStringLiteral("Excelden TCKimlik Listesi Al"));
    dxBarLargeButton23->setIcon(glyphIcon(Glyph::Import, kGreen));
    dxBarLargeButton12 = m->addButton(QStringLiteral("dxBarLargeButton12"),
                                      QStringLiteral("Programdan Excele Adres Listesi Ver"));
    dxBarLargeButton12->setIcon(glyphIcon(Glyph::Export, kGreen));
    dxBarButtonPrint = m->addButton(QStringLiteral("dxBarButtonPrint"), QStringLiteral("Yazdır"));
    dxBarButtonPrint->setIcon(glyphIcon(Glyph::Print, kBlue));
    setScreenTip(dxBarButtonPrint, QStringLiteral("Yazdır"), QStringLiteral("Dökümanı yazdırır."));
    dxBarLargeButton13 =
        m->addButton(QStringLiteral("dxBarLargeButton13"), QStringLiteral("Kullanıcı ve Diğer Tanımlar"));
    dxBarLargeButton13->setIcon(glyphIcon(Glyph::Users, kBlue));
    dxBarButton4 =
        m->addButton(QStringLiteral("dxBarButton4"), QStringLiteral("Programı İnternetten Güncelle"));
    dxBarButton4->setIcon(glyphIcon(Glyph::Update, kBlue));
    dxBarButtonExit = m->addButton(QStringLiteral("dxBarButtonExit"), QStringLiteral("Çıkış"));
    dxBarButtonExit->setIcon(glyphIcon(Glyph::Exit, kRed));
    dxBarButtonExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));

    dxBarLargeButton3 = m->addButton(QStringLiteral("dxBarLargeButton3"), QStringLiteral("Mavi"), true);
    dxBarLargeButton3->setIcon(glyphIcon(Glyph::Swatch, QColor(0x6f, 0x9f, 0xdc)));
    setScreenTip(dxBarLargeButton3, QStringLiteral("Mavi"), QStringLiteral("Mavi kod şeması"));
    dxBarLargeButton4 = m->addButton(QStringLiteral("dxBarLargeButton4"), QStringLiteral("Siyah"), true);
    dxBarLargeButton4->setIcon(glyphIcon(Glyph::Swatch, QColor(0x30, 0x30, 0x30)));
    setScreenTip(dxBarLargeButton4, QStringLiteral("Siyah"), QStringLiteral("Siyah kod şeması"));
    dxBarLargeButton5 = m->addButton(QStringLiteral("dxBarLargeButton5"), QStringLiteral("Gümüş"), true);
    dxBarLargeButton5->setIcon(glyphIcon(Glyph::Swatch, QColor(0xc4, 0xc8, 0xd0)));
    setScreenTip(dxBarLargeButton5, QStringLiteral("Gümüş"), QStringLiteral("Gümüş kod şeması"));
    // At most one of the three colour-scheme actions is checked at a time. Blue starts checked,
    // and each one's handler passes the matching scheme name to the ribbon.
    m->addExclusiveGroup({dxBarLargeButton3, dxBarLargeButton4, dxBarLargeButton5});
    dxBarLargeButton3->setChecked(true);

    dxBarLargeButton6 = m->addButton(QStringLiteral("dxBarLargeButton6"), QStringLiteral("Yeni Form"), true);
    dxBarLargeButton6->setIcon(glyphIcon(Glyph::Form, kBlue));
    setScreenTip(dxBarLargeButton6, QStringLiteral("Menü Form"), QStringLiteral("Menü formu"));
    // The view toggles start checked. Their handlers later set the check from the ribbon's real
    // state rather than trusting the click.
    dxBarLargeButton6->setChecked(true);
    dxBarLargeButton7 =
        m->addButton(QStringLiteral("dxBarLargeButton7"), QStringLiteral("Uygulama Düğmeleri"), true);
    dxBarLargeButton7->setIcon(glyphIcon(Glyph::AppButton, kBlue));
    setScreenTip(dxBarLargeButton7, QStringLiteral("Uygulama Butonu"),
                 QStringLiteral("Uygulama Butonunu gösterir / gizler"));
    dxBarLargeButton7->setChecked(true);
    dxBarLargeButton10 = m->addButton(QStringLiteral("dxBarLargeButton10"), QStringLiteral("Görünsün"), true);
    dxBarLargeButton10->setIcon(glyphIcon(Glyph::Toolbar, kBlue));
    setScreenTip(dxBarLargeButton10, QStringLiteral("Araç Çubuğu Hızlı Erişimi"),
                 QStringLiteral("Hızlı Erişim Menüsünü gösterir / gizler"));
    dxBarLargeButton10->setChecked(true);
    dxBarLargeButton8 =
        m->addButton(QStringLiteral("dxBarLargeButton8"), QStringLiteral("Tuşlar Yukarıda"), true);
    dxBarLargeButton8->setIcon(glyphIcon(Glyph::Up, kBlue));
    setScreenTip(dxBarLargeButton8, QStringLiteral("Menü Yukarıda"),
                 QStringLiteral("Erişim Çubuğunu yukarı çıkartır"));
    dxBarLargeButton9 =
        m->addButton(QStringLiteral("dxBarLargeButton9"), QStringLiteral("Tuşlar Aşağıda"), true);
    dxBarLargeButton9->setIcon(glyphIcon(Glyph::Down, kBlue));
    setScreenTip(dxBarLargeButton9, QStringLiteral("Menü Aşağıda"),
                 QStringLiteral("Erişim Çubuğunu aşağı indir"));
    // The above/below pair is exclusive. Above starts checked, and the ribbon's position signal
    // keeps the pair current afterwards.
    m->addExclusiveGroup({dxBarLargeButton8, dxBarLargeButton9});
    dxBarLargeButton8->setChecked(true);

    dxBarLargeButton14 =
        m->addButton(QStringLiteral("dxBarLargeButton14"), QStringLiteral("Program Tanımları"));
    dxBarLargeButton14->setIcon(glyphIcon(Glyph::Settings, kGrey));
    // The three definition commands start disabled and have no handler connected below.
    dxBarLargeButton14->setEnabled(false);
    dxBarLargeButton15 =
        m->addButton(QStringLiteral("dxBarLargeButton15"), QStringLiteral("Görsel Tanımlar"));
    dxBarLargeButton15->setIcon(glyphIcon(Glyph::Form, kGrey));
    dxBarLargeButton15->setEnabled(false);
    dxBarLargeButton16 =
        m->addButton(QStringLiteral("dxBarLargeButton16"), QStringLiteral("Hareketli Uyarılar"));
    dxBarLargeButton16->setIcon(glyphIcon(Glyph::Bell, kGrey));
    dxBarLargeButton16->setEnabled(false);

    dxBarLargeButton20 = m->addButton(QStringLiteral("dxBarLargeButton20"), QStringLiteral("Rapor Tasarımı"));
    dxBarLargeButton20->setIcon(glyphIcon(Glyph::Design, kPurple));
    dxBarLargeButton19 = m->addButton(QStringLiteral("dxBarLargeButton19"), QStringLiteral("Listeyi Yazdır"));
    dxBarLargeButton19->setIcon(glyphIcon(Glyph::List, kPurple));
    dxBarLargeButton19->setEnabled(false);
    // Print commands that sit on no ribbon group.
    dxBarLargeButton17 =
        m->addButton(QStringLiteral("dxBarLargeButton17"), QStringLiteral("Ziyaretleri Yazdır"));
    dxBarLargeButton18 =
        m->addButton(QStringLiteral("dxBarLargeButton18"), QStringLiteral("Kurumları Yazdır"));
    dxBarButton14 = m->addButton(QStringLiteral("dxBarButton14"), QStringLiteral("Adres - Etiket"));

    dxBarLargeButton24 =
        m->addButton(QStringLiteral("dxBarLargeButton24"), QStringLiteral("Telefon Rehberini Excele Kaydet"));
    dxBarLargeButton24->setIcon(glyphIcon(Glyph::Export, kGreen));
    dxBarLargeButtonErisim =
        m->addButton(QStringLiteral("dxBarLargeButtonErisim"), QStringLiteral("Erişim Kayıtları"));
    dxBarLargeButtonErisim->setIcon(glyphIcon(Glyph::List, kBlue));
    dxBarLargeButtonMukerrer =
        m->addButton(QStringLiteral("dxBarLargeButtonMukerrer"), QStringLiteral("Mükerrer Kayıtlar"));
    dxBarLargeButtonMukerrer->setIcon(glyphIcon(Glyph::List, kRed));
    setScreenTip(dxBarLargeButtonMukerrer, QStringLiteral("Mükerrer Kayıtlar"),
                 QStringLiteral("Birden fazla kayıtta bulunan TC Kimlik No'ların kayıtlarını listeler."));
    dxBarButtonSave =
        m->addButton(QStringLiteral("dxBarButtonSave"), QStringLiteral("Veritabanını .SQL script kaydet"));
    dxBarButtonSave->setIcon(glyphIcon(Glyph::Save, kBlue));
    dxBarButtonSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    dxBarButtonWebKaydet = m->addButton(QStringLiteral("dxBarButtonWebKaydet"),
                                        QStringLiteral("Adres Kayıt Sitemi Webe Kaydet"));
    dxBarButtonWebKaydet->setEnabled(false);
    dxBarButtonLocalKaydet = m->addButton(QStringLiteral("dxBarButtonLocalKaydet"),
                                          QStringLiteral("Adres Kayıt Sitemi Local Kaydet"));
    dxBarButtonLocalKaydet->setEnabled(false);

    dxBarButtonSolaYasla =
        m->addButton(QStringLiteral("dxBarButtonSolaYasla"), QStringLiteral("Sola Yasla"), true);
    dxBarButtonSolaYasla->setIcon(alignmentIcon(Qt::AlignLeft));
    dxBarButtonSolaYasla->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    dxBarButtonOrtala = m->addButton(QStringLiteral("dxBarButtonOrtala"), QStringLiteral("Ortala"), true);
    dxBarButtonOrtala->setIcon(alignmentIcon(Qt::AlignHCenter));
    dxBarButtonOrtala->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    dxBarButtonSagaYasla =
        m->addButton(QStringLiteral("dxBarButtonSagaYasla"), QStringLiteral("Sağa Yasla"), true);
    dxBarButtonSagaYasla->setIcon(alignmentIcon(Qt::AlignRight));
    dxBarButtonSagaYasla->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m->addExclusiveGroup({dxBarButtonSolaYasla, dxBarButtonOrtala, dxBarButtonSagaYasla});
    // The alignment exclusive group starts with none pressed; QActionGroup allows that until one is.

    connect(dxBarButtonNew, &QAction::triggered, this, &TfrmAnaForm::dxBarButtonNewClick);
    connect(dxBarLargeButton23, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton23Click);
    connect(dxBarLargeButton12, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton12Click);
    // Both spreadsheet export commands share one handler, and applyRights gates both with the same
    // Export right.
    connect(dxBarLargeButton24, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton12Click);
    connect(dxBarButtonPrint, &QAction::triggered, this, &TfrmAnaForm::dxBarButtonPrintClick);
    connect(dxBarLargeButton13, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton13Click);
    connect(dxBarButton4, &QAction::triggered, this, &TfrmAnaForm::dxBarButton4Click);
    connect(dxBarButtonExit, &QAction::triggered, this, &TfrmAnaForm::dxBarButtonExitClick);
    connect(dxBarLargeButton3, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton3Click);
    connect(dxBarLargeButton4, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton4Click);
    connect(dxBarLargeButton5, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton5Click);
    connect(dxBarLargeButton6, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton6Click);
    connect(dxBarLargeButton7, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton7Click);
    connect(dxBarLargeButton10, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton10Click);
    connect(dxBarLargeButton8, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton8Click);
    connect(dxBarLargeButton9, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton9Click);
    connect(dxBarLargeButton20, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton20Click);
    connect(dxBarLargeButton19, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton19Click);
    connect(dxBarLargeButton17, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton17Click);
    connect(dxBarLargeButton18, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButton18Click);
    connect(dxBarButton14, &QAction::triggered, this, &TfrmAnaForm::dxBarButton14Click);
    connect(dxBarLargeButtonMukerrer, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButtonMukerrerClick);
    connect(dxBarLargeButtonErisim, &QAction::triggered, this, &TfrmAnaForm::dxBarLargeButtonErisimClick);
}

void TfrmAnaForm::buildRibbon() {
    auto* r = Ribbon;
    tabDosya = r->addTab(QStringLiteral("Dosya"));
    auto* gDosya = tabDosya->addGroup(QStringLiteral("Dosya"));
    gDosya->addLargeButton(dxBarButtonNew);
    gDosya->addLargeButton(dxBarLargeButton11);
    gDosya->addSeparator();
    gDosya->addLargeButton(dxBarLargeButton23);
    gDosya->addLargeButton(dxBarLargeButton12);
    gDosya->addSeparator();
    gDosya->addLargeButton(dxBarButtonPrint);
    gDosya->addSeparator();
    gDosya->addLargeButton(dxBarLargeButton13);
    gDosya->addSeparator();
    gDosya->addLargeButton(dxBarButton4);
    gDosya->addLargeButton(dxBarButtonExit);
    auto* gDenetim = tabDosya->addGroup(QStringLiteral("Kayıt Denetimi"));
    gDenetim->addLargeButton(dxBarLargeButtonMukerrer);

    tabGorunum = r->addTab(QStringLiteral("Görünüm"));
    auto* gRenk = tabGorunum->addGroup(QStringLiteral("Menü Renkleri"));
    gRenk->addLargeButton(dxBarLargeButton3);
    gRenk->addLargeButton(dxBarLargeButton4);
    gRenk->addLargeButton(dxBarLargeButton5);
    auto* gSecenek = tabGorunum->addGroup(QStringLiteral("    Menü Seçenekleri"));
    gSecenek->addLargeButton(dxBarLargeButton6);
    gSecenek->addLargeButton(dxBarLargeButton7);
    auto* gQat = tabGorunum->addGroup(QStringLiteral("Hızlı Erişim Araç Kutusu"));
    gQat->addLargeButton(dxBarLargeButton10);
    gQat->addSeparator();
    gQat->addLargeButton(dxBarLargeButton8);
    gQat->addLargeButton(dxBarLargeButton9);

    tabTanimlar = r->addTab(QStringLiteral("Tanımlar"));
    auto* gTanim = tabTanimlar->addGroup(QStringLiteral("Tanımlar"));
    // dxBarLargeButton13 also sits on the Dosya tab, so one action appears in two groups and stays
    // in step in both.
    gTanim->addLargeButton(dxBarLargeButton13);
    gTanim->addLargeButton(dxBarLargeButton14);
    gTanim->addLargeButton(dxBarLargeButton15);
    gTanim->addLargeButton(dxBarLargeButton16);
    gTanim->addLargeButton(dxBarLargeButtonErisim);

    tabRaporlar = r->addTab(QStringLiteral("Raporlar"));
    auto* gRapor = tabRaporlar->addGroup(QStringLiteral("Raporlar"));
    gRapor->addLargeButton(dxBarLargeButton20);
    gRapor->addLargeButton(dxBarLargeButton19);

    // Tabs that exist but are never shown.
    tabDuzen = r->addTab(QStringLiteral("Düzen"));
    tabIslemler = r->addTab(QStringLiteral("İşlemler"));
    // dxBarLargeButton24's only ribbon place is this hidden tab. It is still registered with
    // BarManager, added to the window's actions and gated by applyRights.
    tabIslemler->addGroup(QStringLiteral("İşlemler"))->addLargeButton(dxBarLargeButton24);
    tabAraclar = r->addTab(QStringLiteral("Araçlar"));
    tabYardim = r->addTab(QStringLiteral("Yardım"));
    for (auto* t : {tabDuzen, tabIslemler, tabAraclar, tabYardim})
        r->setTabVisible(t, false);
    // Dosya is made current explicitly, so the window always opens on it whatever order the tabs
    // were added in.
    r->setCurrentTab(tabDosya);

    QToolBar* qat = r->quickAccessToolbar();
    qat->addAction(dxBarButtonNew);
    qat->addAction(dxBarButtonSave);

    setScreenTip(r->applicationButton(), QStringLiteral("Uygulama Menüsü"),
                 QStringLiteral("Aç, Kaydet, Yazdır ve Çıkış butonları için burayı tıklayınız"));
    QMenu* menu = r->applicationMenu();
    menu->addAction(dxBarButtonNew);
    menu->addAction(dxBarButtonSave);
    QMenu* kaydet = menu->addMenu(QStringLiteral("Veritabanını Kaydet"));
    kaydet->setObjectName(QStringLiteral("dxBarSubItemKaydet"));
    // A disabled widget action acts as a bold header row in the submenu. setText also gives the
    // action the label's text, for places that show it as text rather than as a widget.
    auto* header = new QWidgetAction(kaydet);
    auto* headerLabel = new QLabel(QStringLiteral("Veritabani Local - Web KAYDI"));
    headerLabel->setStyleSheet(QStringLiteral(
        "QLabel { font-weight: bold; color: #15428b; background: #dde8f5; padding: 3px 8px; }"));
    header->setDefaultWidget(headerLabel);
    header->setText(headerLabel->text());
    header->setEnabled(false);
    kaydet->addAction(header);
    kaydet->addAction(dxBarButtonWebKaydet);
    kaydet->addAction(dxBarButtonLocalKaydet);
    menu->addAction(dxBarButtonPrint);
    menu->addSeparator();
    menu->addAction(dxBarButtonExit);

    // Keeps the exclusive pair in step with the ribbon's position, whatever changed it. setChecked
    // does not emit triggered, so this never calls back into setQuickAccessPosition.
    connect(r, &ktn::ui::Ribbon::quickAccessPositionChanged, this,
            [this](ktn::ui::Ribbon::QuickAccessPosition p) {
                (p == ktn::ui::Ribbon::QuickAccessPosition::Above ? dxBarLargeButton8 : dxBarLargeButton9)
                    ->setChecked(true);
            });
}

void TfrmAnaForm::buildStatusBar() {
    dxStatusBar = new ktn::ui::RibbonStatusBar(Ribbon, this);
    setStatusBar(dxStatusBar);

    // "Özel 2": line and column, the write lock and the connection report.
    QWidget* panel = dxStatusBar->addToolbarPanel();
    panel->setObjectName(QStringLiteral("Ozel2"));
    // This relies on addToolbarPanel giving the panel a QHBoxLayout; the static_cast does not
    // check that.
    auto* row = static_cast<QHBoxLayout*>(panel->layout());
    auto statusButton = [panel, row](const QString& name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(panel);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // NoFocus keeps a click on a status button from taking the keyboard focus away from the
        // active child window.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    btnLineNumber = statusButton(QStringLiteral("btnLineNumber"), QStringLiteral("   Satır: 0   "),
                                 QStringLiteral("Satır Numarası"));
    btnColumnNumber = statusButton(QStringLiteral("btnColumnNumber"), QStringLiteral("Sütun: 0"),
                                   QStringLiteral("Sütun Numarası"));
    btnLocked = statusButton(QStringLiteral("btnLocked"), QStringLiteral("Kestane Yazılım"),
                             QStringLiteral("Yazma Korumalı"));
    btnLocked->setCheckable(true);
    btnLocked->setStyleSheet(QStringLiteral("QToolButton { color: #808080; }"));
    stModified = new QLabel(panel);
    stModified->setObjectName(QStringLiteral("stModified"));
    stModified->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stretch factor 1 gives this label all of the panel's spare width. FormShow fills it with the
    // connection report, and making the text selectable lets the user copy it.
    row->addWidget(stModified, 1);

    // "Özel 1": alignment buttons, one exclusive group, no action.
    QFrame* align = dxStatusBar->addRaisedPanel(68);
    align->setObjectName(QStringLiteral("Ozel1"));
    for (QAction* a : {dxBarButtonSolaYasla, dxBarButtonOrtala, dxBarButtonSagaYasla}) {
        auto* b = new QToolButton(align);
        // setDefaultAction makes each button show its action's icon and check state, so pressing
        // one checks it within the exclusive alignment group.
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(16, 16));
        align->layout()->addWidget(b);
    }

    keyboardPanel = new ktn::ui::KeyboardStatePanel(dxStatusBar);
    // A permanent widget stays at the right end of the status bar and is not hidden by temporary
    // messages.
    dxStatusBar->addPermanentWidget(keyboardPanel);
}

// ---------------------------------------------------------------------------------------------
// Window events

void TfrmAnaForm::FormCreate() {
    // version stays empty when there is no data module or the query throws, so the caption then
    // keeps just the main caption.
    QString version;
    try {
        // Declared inside the try, so it is destroyed during unwinding and the normal cursor is
        // back before any error box appears.
        WaitCursor wait;
        if (DataModule1) version = ktn::base::installedVersion(*DataModule1);
    } catch (const ktn::db::DbError& e) {
        // After a refused login the program ends at the first showing; a database the user did
        // not log in to is no news to them.
        if (!LoginRefused) ktn::ui::showError(nullptr, e.message());
    }
    setWindowTitle(windowTitle() + version);
}

bool TfrmAnaForm::FormShow() {
    // FormShow runs once, from the first setVisible(true). Returning false keeps the window from
    // ever appearing while the posted exit ends the program.
    if (LoginRefused) {
        m_endProgram(0);
        return false;
    }
    applyRights();
    auto& values = ktn::base::connectionValues();
    // The shared connection values are overwritten from the settings profile before the test reads
    // them, so other code that uses connectionValues sees the stored settings from here on.
    values =
        ktn::settings::readConnectionSettings(ktn::ini::ProfileFile(ktn::settings::kRelativeSettingsPath));
    // With no data module the window still shows, but the connection report in the status bar
    // stays empty.
    if (!DataModule1) return true;
    WaitCursor wait;
    stModified->setText(ktn::base::testConnection(*DataModule1, values).text);
    return true;
}

// The commands of the logged-in user's role; the others are disabled with the reason.
void TfrmAnaForm::applyRights() {
    using ktn::login::Right;
    using ktn::login::ui::applyRight;
    // Each call ties one command to one right. The handlers for ManageUsers, ReportDesign, Import
    // and Export check the right again when clicked.
    applyRight(dxBarLargeButton13, Right::ManageUsers);
    applyRight(dxBarLargeButton20, Right::ReportDesign);
    applyRight(dxBarLargeButton23, Right::Import);
    applyRight(dxBarLargeButton12, Right::Export);
    applyRight(dxBarLargeButton24, Right::Export);
    applyRight(dxBarLargeButtonErisim, Right::AccessLog);
}

void TfrmAnaForm::FormClose() {
    // Called from both closeEvent and the exit command.
    ktn::process::EndAllCopies();
}

void TfrmAnaForm::setVisible(bool visible) {
    // The flag is set before FormShow runs, so FormShow runs at most once. A refused first show is
    // never retried, and hiding and reshowing the window skips it.
    if (visible && !m_firstShowDone) {
        m_firstShowDone = true;
        if (!FormShow()) return;
    }
    QMainWindow::setVisible(visible);
}

void TfrmAnaForm::closeEvent(QCloseEvent* event) {
    FormClose();
    // No copy of the program bore the program's file name: the window closes the ordinary way.
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmAnaForm::dxBarButtonNewClick() {
    // Several commands call this first so that the register window exists before they work on it.
    if (DataModule1) TIlFormuFrm::showIn(mdiArea, *DataModule1);
}
void TfrmAnaForm::dxBarLargeButton23Click() {
    // The right is checked before anything opens, so a refused user gets no new window.
    if (!ktn::login::ui::checkRight(this, ktn::login::Right::Import)) return;
    dxBarButtonNewClick();
    if (DataModule1) ktn::spreadsheet::ui::runImport(this, *DataModule1);
}
void TfrmAnaForm::dxBarLargeButtonMukerrerClick() {
    dxBarButtonNewClick();
    // instance() can still be null after the call above, for example with no data module, in which
    // case nothing is listed.
    if (auto* w = TIlFormuFrm::instance()) w->showDuplicates();
}
void TfrmAnaForm::dxBarLargeButtonErisimClick() {
    if (DataModule1) AccessLogWindow::showIn(mdiArea, *DataModule1);
}
void TfrmAnaForm::dxBarLargeButton12Click() {
    if (!ktn::login::ui::checkRight(this, ktn::login::Right::Export)) return;
    dxBarButtonNewClick();
    if (DataModule1) ktn::spreadsheet::ui::runExport(this, *DataModule1);
}
void TfrmAnaForm::dxBarButtonPrintClick() {
    // Reopens the spare query with every register row, as it always did; then prints the list
    // of the register window ("&Liste Yazdır"), or says where the documents are printed from.
    if (!DataModule1) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ktn::reports::printCommand(*DataModule1);
        QApplication::restoreOverrideCursor();
    } catch (const ktn::db::DbError& e) {
        // The cursor is restored on both paths, before either the error box or the print step.
        QApplication::restoreOverrideCursor();
        ktn::ui::showError(this, e.message());
        return;
    }
    // Printing the list needs an open register window; without one the user is told where
    // documents are printed from instead.
    if (TIlFormuFrm* w = TIlFormuFrm::instance())
        w->cxButton8Click();
    else
        ktn::ui::showMessage(this, kMsgYazdirPencereYok);
}
void TfrmAnaForm::dxBarLargeButton13Click() {
    if (!DataModule1 || !ktn::login::ui::checkRight(this, ktn::login::Right::ManageUsers)) return;
    // The user window is opened before the query runs, so it shows even if loading every user then
    // fails.
    TForm1::showIn(mdiArea, *DataModule1);
    // The login left ZQuery_Users on the logged-in user's rows: list every user.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ktn::login::loadAllUsers(*DataModule1);
    } catch (const ktn::db::DbError& e) {
        QApplication::restoreOverrideCursor();
        ktn::ui::showError(this, e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
}
void TfrmAnaForm::dxBarButton4Click() {
    // Manual mode unless the check at login has set the automatic flag.
    TGuncelleFormu form;
    form.exec();
}
void TfrmAnaForm::dxBarLargeButton20Click() {
    if (!DataModule1 || !ktn::login::ui::checkRight(this, ktn::login::Right::ReportDesign)) return;
    // When askText gives no value, the password is never checked and the designer stays closed.
    const auto typed =
        ktn::ui::askText(this, QStringLiteral("Şifre Girişi"), QStringLiteral("Şifrenizi Giriniz"), {}, true);
    if (!typed) return;
    try {
        // A database error during the comparison is shown, and the designer is not opened, just as
        // with a wrong password.
        if (!ktn::reports::designerPasswordMatches(*DataModule1, *typed)) {
            ktn::ui::showError(this, kMsgSifreYanlis);
            return;
        }
    } catch (const ktn::db::DbError& e) {
        ktn::ui::showError(this, e.message());
        return;
    }
    // The designer edits frxReportSMS, the same report that printTemplate fills and returns.
    ktn::ui::ReportDesigner::design(this, ktn::reports::ReportHost::of(*DataModule1).frxReportSMS);
}
void TfrmAnaForm::printTemplate(int kind) {
    if (!DataModule1) return;
    // The lambda runs inside runReportCommand. It prepares the report of the given kind on
    // DataModule1 and returns the shared frxReportSMS; kind is carried as an int and cast back to
    // ReportKind.
    ktn::ui::runReportCommand(this, [kind]() -> ktn::report::Report& {
        ktn::reports::plainCommand(*DataModule1, ktn::reports::ReportKind(kind));
        return ktn::reports::ReportHost::of(*DataModule1).frxReportSMS;
    });
}
void TfrmAnaForm::dxBarLargeButton19Click() {
    // Each print command maps to one ReportKind, and printTemplate does the rest of the work.
    printTemplate(int(ktn::reports::ReportKind::Telefon));
}
void TfrmAnaForm::dxBarLargeButton17Click() {
    printTemplate(int(ktn::reports::ReportKind::Ziyaret));
}
void TfrmAnaForm::dxBarLargeButton18Click() {
    printTemplate(int(ktn::reports::ReportKind::Kurum));
}
void TfrmAnaForm::dxBarButton14Click() {
    printTemplate(int(ktn::reports::ReportKind::Etiket));
}

void TfrmAnaForm::dxBarButtonExitClick() {
    ktn::process::EndAllCopies();
    // Still here: the program runs under another file name. Close the window all the same.
    close();
}

void TfrmAnaForm::setColorScheme(const QString& name) {
    // Each colour-scheme handler passes one of the names Blue, Black or Silver.
    Ribbon->setColorSchemeName(name);
    // Repaints the status bar after the ribbon's scheme changes.
    dxStatusBar->update();
}

void TfrmAnaForm::dxBarLargeButton3Click() {
    setColorScheme(QStringLiteral("Blue"));
}
void TfrmAnaForm::dxBarLargeButton4Click() {
    setColorScheme(QStringLiteral("Black"));
}
void TfrmAnaForm::dxBarLargeButton5Click() {
    setColorScheme(QStringLiteral("Silver"));
}

void TfrmAnaForm::dxBarLargeButton6Click() {
    // For a checkable action, triggered arrives after its check has already flipped. The check is
    // therefore set again from the ribbon's state, so the two cannot drift apart. The
    // application-button toggle is enabled only while the title area is drawn.
    Ribbon->setTitleAreaDrawn(!Ribbon->isTitleAreaDrawn());
    dxBarLargeButton6->setChecked(Ribbon->isTitleAreaDrawn());
    dxBarLargeButton7->setEnabled(Ribbon->isTitleAreaDrawn());
}

void TfrmAnaForm::dxBarLargeButton7Click() {
    Ribbon->setApplicationButtonVisible(!Ribbon->isApplicationButtonVisible());
    // The check mirrors the ribbon's actual state after the toggle.
    dxBarLargeButton7->setChecked(Ribbon->isApplicationButtonVisible());
}

void TfrmAnaForm::dxBarLargeButton10Click() {
    Ribbon->setQuickAccessVisible(!Ribbon->isQuickAccessVisible());
    // The above/below pair is enabled only while the quick-access bar is visible, since it
    // positions that bar.
    const bool shown = Ribbon->isQuickAccessVisible();
    dxBarLargeButton10->setChecked(shown);
    dxBarLargeButton8->setEnabled(shown);
    dxBarLargeButton9->setEnabled(shown);
}

void TfrmAnaForm::dxBarLargeButton8Click() {
    // The checked state of the pair is updated by the connection in buildRibbon when the ribbon
    // reports the change.
    Ribbon->setQuickAccessPosition(ktn::ui::Ribbon::QuickAccessPosition::Above);
}

void TfrmAnaForm::dxBarLargeButton9Click() {
    Ribbon->setQuickAccessPosition(ktn::ui::Ribbon::QuickAccessPosition::Below);
}
