// The main window on the offscreen platform: caption from the settings table, the connection
// report of the status bar, a refused login, the ribbon's captions and its view toggles.
#include "TestDatabase.h"
#include "app/ui/TfrmAnaForm.h"
#include "base/ProgramState.h"
#include "data/DataModule.h"
#include "ui/MessageBoxes.h"
#include "ui/Ribbon.h"
#include "ui/RibbonStatusBar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace ktn;
using ktn::ui::Prompts;
using ktn::ui::Ribbon;

// QtTest runs init and cleanup around each test function, so each one gets a fresh test database,
// a temporary folder made current and its own data module.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // The settings file is written under this folder, which init makes the current directory.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TDataModule1> m_dm;
    QString m_startDir;

    // Uses a connection of its own, so changes land in the database before the window is built.
    void sql(const QString& statement) {
        db::DbConnection c;
        c.setParams(m_db->params());
        c.connect();
        c.execute(statement);
    }
    void writeSettings(const QByteArray& body) {
        QDir(m_folder->path()).mkpath(QStringLiteral("Ayarlar"));
        QFile f(m_folder->filePath(QStringLiteral("Ayarlar/KTN-WIN32.INI")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }
    // A null entry stands for a separator and shows as "|" in the expected lists.
    static QStringList captions(const QList<QAction*>& items) {
        QStringList out;
        for (QAction* a : items)
            out << (a ? a->text() : QStringLiteral("|"));
        return out;
    }

private slots:
    void initTestCase() {
        // Saved so cleanup can leave the temporary folder before it is removed.
        m_startDir = QDir::currentPath();
        // Scripted prompts keep message boxes from blocking; what they would show is collected for
        // takeShown.
        Prompts::setScripted(true);
    }
    void init();
    void cleanup();

    void caption_data();
    void caption();
    void connectionReport_data();
    void connectionReport();
    void refusedLoginNeverShows();
    void ribbonCaptions();
    void quickAccessAndMenu();
    void startStatesAndScreenTips();
    void contextMenu();
    void gorunsunToggle();
    void yeniFormToggle();
    void colourSchemes();
    void keyboardToTheRibbon();
};

void TestMainWindow::init() {
    m_db = std::make_unique<TestDatabase>();
    m_folder = std::make_unique<QTemporaryDir>();
    // The current directory changes before the data module is built, so the module finds the
    // settings written there.
    QVERIFY(QDir::setCurrent(m_folder->path()));
    m_dm = std::make_unique<TDataModule1>();
    // As the login leaves it.
    m_dm->ZConnection1.setParams(m_db->params());
    // A global flag: reset here so refusedLoginNeverShows does not leak into later tests.
    LoginRefused = false;
    Prompts::clear();
}

void TestMainWindow::cleanup() {
    // The directory is restored first so the temporary folder is no longer current when it is
    // deleted.
    QDir::setCurrent(m_startDir);
    m_dm.reset();
    m_folder.reset();
    m_db.reset();
}

void TestMainWindow::caption_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");
    // With the row present its value follows "V "; with the row deleted the caption ends in "V "
    // with nothing after it.
    QTest::newRow("version 125")
        << "update sys_var set sys_value=\"125\" where sys_name=\"TANIM_VERSION_INTEGER\""
        << "Kuzeyova Sağlık Müdürlüğü Yeşil Kart Programı V 125";
    QTest::newRow("no row") << "delete from sys_var where sys_name=\"TANIM_VERSION_INTEGER\""
                            << "Kuzeyova Sağlık Müdürlüğü Yeşil Kart Programı V ";
}

void TestMainWindow::caption() {
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    sql(statement);
    TfrmAnaForm w;
    QCOMPARE(w.windowTitle(), expected);
    // Building the window with either setting must raise no prompt.
    QVERIFY(Prompts::takeShown().isEmpty());
}

void TestMainWindow::connectionReport_data() {
    QTest::addColumn<QString>("settings"); // %PORT% and %DB% are filled in; empty: no file
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("connected");
    // The reachable row points at the test database itself, so the report names the server, user
    // and database type.
    QTest::newRow("reachable") << "[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=%PORT%\r\nDB_NAME=%DB%"
                                  "\r\nUSERNAME=root\r\nDB_TYPE=mysql-5\r\n"
                               << "mysql-5: 127.0.0.1 ana makinasına root kullanıcısı ile bağlandı." << true;
    // Port 1 has nobody listening; the report continues past the expected prefix with details from
    // the connection attempt.
    QTest::newRow("nobody listening")
        << "[SECURITY]\r\nDB_SERVER=127.0.0.1\r\nDB_PORT=1\r\nDB_NAME=%DB%\r\nUSERNAME=root\r\nDB_TYPE=mysql-"
           "5\r\n"
        << "mysql-5: 127.0.0.1 ana makinasına root kullanıcısı ile bağlanamadı !! Veritabanı sunucusuna "
           "bağlanılamadı: 127.0.0.1:1 adresi bağlantıyı reddetti; "
        << false;
    // Without a settings file the defaults apply: MySQL, localhost, user sa, and an unknown
    // protocol.
    QTest::newRow("no settings file")
        << ""
        << "MySQL: localhost ana makinasına sa kullanıcısı ile bağlanamadı !! Bilinmeyen veritabanı protokolü"
        << false;
}

void TestMainWindow::connectionReport() {
    QFETCH(QString, settings);
    QFETCH(QString, expected);
    QFETCH(bool, connected);
    // Placeholders are filled with the test database's port and name before the file is written in
    // Latin-1.
    if (!settings.isEmpty())
        writeSettings(QString(settings)
                          .replace(QStringLiteral("%PORT%"), QString::number(m_db->params().port))
                          .replace(QStringLiteral("%DB%"), m_db->name())
                          .toLatin1());
    TfrmAnaForm w;
    w.showMaximized();
    QVERIFY(w.isVisible());
    const QString text = w.stModified->text();
    // A failed connection is checked by prefix only, and the text must carry something beyond it.
    if (connected)
        QCOMPARE(text, expected);
    else
        QVERIFY2(text.startsWith(expected) && text.size() > expected.size(), qPrintable(text));
    // The window must leave the data module from init connected or not, as the row says.
    QCOMPARE(m_dm->ZConnection1.isConnected(), connected);
    QVERIFY(Prompts::takeShown().isEmpty()); // reported in the status bar only
}

void TestMainWindow::refusedLoginNeverShows() {
    // With the login refused, showing the window calls the injected end function once with 0 and
    // the window never appears.
    LoginRefused = true;
    TfrmAnaForm w;
    QList<int> ended;
    w.setEndProgram([&](int code) { ended << code; });
    w.showMaximized();
    QCOMPARE(ended, QList<int>{0});
    QVERIFY(!w.isVisible());
    QVERIFY(w.stModified->text().isEmpty());
}

void TestMainWindow::ribbonCaptions() {
    TfrmAnaForm w;
    Ribbon* r = w.Ribbon;
    // Four tabs show and the first is current, while all eight exist; the last four are hidden.
    QCOMPARE(r->visibleTabCaptions(), (QStringList{"Dosya", "Görünüm", "Tanımlar", "Raporlar"}));
    QCOMPARE(r->currentTab(), w.tabDosya);
    QStringList all;
    for (auto* t : r->tabs())
        all << t->caption();
    QCOMPARE(all, (QStringList{"Dosya", "Görünüm", "Tanımlar", "Raporlar", "Düzen", "İşlemler", "Araçlar",
                               "Yardım"}));

    // Each group reads as "caption: entries", entries joined by commas with "|" for separators.
    auto groupOf = [](ktn::ui::RibbonTab* tab) {
        QStringList out;
        for (auto* g : tab->groups())
            out << g->caption() + QStringLiteral(": ") + captions(g->entries()).join(QLatin1Char(','));
        return out;
    };
    QCOMPARE(groupOf(w.tabDosya),
             (QStringList{"Dosya: Zozuv Edaz Urevuve,Hatırlatma,|,Excelden TCKimlik Listesi Al,"
                          "Programdan Excele Adres Listesi Ver,|,Yazdır,|,Kullanıcı ve Diğer Tanımlar,|,"
                          "Programı İnternetten Güncelle,Çıkış",
                          "Kayıt Denetimi: Mükerrer Kayıtlar"}));
    QCOMPARE(
        groupOf(w.tabGorunum),
        (QStringList{"Menü Renkleri: Mavi,Siyah,Gümüş", "    Menü Seçenekleri: Yeni Form,Uygulama Düğmeleri",
                     "Hızlı Erişim Araç Kutusu: Görünsün,|,Tuşlar Yukarıda,Tuşlar Aşağıda"}));
    QCOMPARE(groupOf(w.tabTanimlar),
             QStringList{"Tanımlar: Kullanıcı ve Diğer Tanımlar,Program Tanımları,Görsel Tanımlar,Hareketli "
                         "Uyarılar,Erişim Kayıtları"});
    QCOMPARE(groupOf(w.tabRaporlar), QStringList{"Raporlar: Rapor Tasarımı,Listeyi Yazdır"});

    // Disabled items, and the shortcuts.
    for (QAction* a : {w.dxBarLargeButton11, w.dxBarLargeButton14, w.dxBarLargeButton15, w.dxBarLargeButton16,
                       w.dxBarLargeButton19, w.dxBarButtonWebKaydet, w.dxBarButtonLocalKaydet})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    QCOMPARE(w.dxBarButtonExit->shortcut(), QKeySequence(QStringLiteral("Alt+X")));
    QCOMPARE(w.dxBarButtonSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(w.dxBarButtonSolaYasla->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    QCOMPARE(w.dxBarButtonOrtala->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    QCOMPARE(w.dxBarButtonSagaYasla->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

    // The status bar's fixed texts.
    QCOMPARE(w.btnLineNumber->text(), QStringLiteral("   Satır: 0   "));
    QCOMPARE(w.btnLineNumber->toolTip(), QStringLiteral("Satır Numarası"));
    QCOMPARE(w.btnColumnNumber->text(), QStringLiteral("Sütun: 0"));
    QCOMPARE(w.btnColumnNumber->toolTip(), QStringLiteral("Sütun Numarası"));
    QCOMPARE(w.btnLocked->toolTip(), QStringLiteral("Yazma Korumalı"));
    QVERIFY(w.btnLocked->isCheckable());
    QCOMPARE(w.minimumHeight(), 270);
}

void TestMainWindow::quickAccessAndMenu() {
    TfrmAnaForm w;
    // The quick access toolbar starts with exactly two items.
    QCOMPARE(captions(w.Ribbon->quickAccessToolbar()->actions()),
             (QStringList{"Zozuv Edaz Urevuve", "Veritabanını .SQL script kaydet"}));
    QMenu* menu = w.Ribbon->applicationMenu();
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(items, (QStringList{"Zozuv Edaz Urevuve", "Veritabanını .SQL script kaydet",
                                 "Veritabanını Kaydet", "Yazdır", "|", "Çıkış"}));
    // The third item of the application menu carries a submenu of three save items.
    QMenu* sub = menu->actions().at(2)->menu();
    QVERIFY(sub);
    QCOMPARE(captions(sub->actions()),
             (QStringList{"Veritabani Local - Web KAYDI", "Adres Kayıt Sitemi Webe Kaydet",
                          "Adres Kayıt Sitemi Local Kaydet"}));
    QCOMPARE(ktn::ui::screenTipHeader(w.Ribbon->applicationButton()), QStringLiteral("Uygulama Menüsü"));
    QCOMPARE(ktn::ui::screenTipDescription(w.Ribbon->applicationButton()),
             QStringLiteral("Aç, Kaydet, Yazdır ve Çıkış butonları için burayı tıklayınız"));
}

void TestMainWindow::startStatesAndScreenTips() {
    TfrmAnaForm w;
    // Each row gives an item, whether it starts checked, and its screen tip header and
    // description.
    struct Tip {
        QAction* item;
        bool checked;
        const char* header;
        const char* description;
    };
    const Tip tips[] = {
        {w.dxBarLargeButton3, true, "Mavi", "Mavi kod şeması"},
        {w.dxBarLargeButton4, false, "Siyah", "Siyah kod şeması"},
        {w.dxBarLargeButton5, false, "Gümüş", "Gümüş kod şeması"},
        {w.dxBarLargeButton6, true, "Menü Form", "Menü formu"},
        {w.dxBarLargeButton7, true, "Uygulama Butonu", "Uygulama Butonunu gösterir / gizler"},
        {w.dxBarLargeButton10, true, "Araç Çubuğu Hızlı Erişimi", "Hızlı Erişim Menüsünü gösterir / gizler"},
        {w.dxBarLargeButton8, true, "Menü Yukarıda", "Erişim Çubuğunu yukarı çıkartır"},
        {w.dxBarLargeButton9, false, "Menü Aşağıda", "Erişim Çubuğunu aşağı indir"},
    };
    for (const Tip& t : tips) {
        QVERIFY2(t.item->isCheckable(), qPrintable(t.item->text()));
        QCOMPARE(t.item->isChecked(), t.checked);
        QCOMPARE(ktn::ui::screenTipHeader(t.item), QString::fromUtf8(t.header));
        QCOMPARE(ktn::ui::screenTipDescription(t.item), QString::fromUtf8(t.description));
    }
    QCOMPARE(ktn::ui::screenTipHeader(w.dxBarButtonPrint), QStringLiteral("Yazdır"));
    QCOMPARE(ktn::ui::screenTipDescription(w.dxBarButtonPrint), QStringLiteral("Dökümanı yazdırır."));
    // The start state: the blue scheme, and the quick access toolbar above the ribbon.
    QCOMPARE(w.Ribbon->colorSchemeName(), QStringLiteral("Blue"));
    QCOMPARE(w.Ribbon->quickAccessPosition(), Ribbon::QuickAccessPosition::Above);

    // Exclusive groups: pressing "Tuşlar Aşağıda" releases "Tuşlar Yukarıda" and moves the toolbar.
    w.dxBarLargeButton9->trigger();
    QVERIFY(w.dxBarLargeButton9->isChecked());
    QVERIFY(!w.dxBarLargeButton8->isChecked());
    QCOMPARE(w.Ribbon->quickAccessPosition(), Ribbon::QuickAccessPosition::Below);
}

void TestMainWindow::contextMenu() {
    TfrmAnaForm w;
    w.showMaximized();
    QToolButton* print = nullptr;
    // The print button is found among the ribbon's large buttons by its default action.
    for (auto* b : w.Ribbon->findChildren<QToolButton*>(QStringLiteral("ribbonLarge")))
        if (b->defaultAction() == w.dxBarButtonPrint) print = b;
    QVERIFY(print);
    const QPoint at = print->mapTo(w.Ribbon, print->rect().center());
    QCOMPARE(w.Ribbon->itemAt(at), w.dxBarButtonPrint);
    // Builds a fresh context menu at the print button for each call, triggers the item with the
    // given text and frees the menu; false when no item matches.
    auto choose = [&](const QString& text) {
        std::unique_ptr<QMenu> menu(w.Ribbon->createContextMenu(at));
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                a->trigger();
                return true;
            }
        return false;
    };
    QToolBar* qat = w.Ribbon->quickAccessToolbar();
    QVERIFY(choose(QStringLiteral("Hızlı Erişim Araç Kutusuna Ekle")));
    // Adding puts the print item last, after the two starting items; removing brings the count
    // back to two.
    QCOMPARE(qat->actions().size(), 3);
    QCOMPARE(qat->actions().last(), w.dxBarButtonPrint);
    QVERIFY(choose(QStringLiteral("Hızlı Erişim Araç Kutusundan Kaldır")));
    QCOMPARE(qat->actions().size(), 2);

    // Moving the toolbar from the menu keeps the "Tuşlar" items in step.
    QVERIFY(choose(QStringLiteral("Hızlı Erişim Araç Kutusunu Şeridin Altında Göster")));
    QCOMPARE(w.Ribbon->quickAccessPosition(), Ribbon::QuickAccessPosition::Below);
    QVERIFY(w.dxBarLargeButton9->isChecked());
    QVERIFY(!w.dxBarLargeButton8->isChecked());

    // Minimizing the ribbon hides the tab contents.
    QVERIFY(choose(QStringLiteral("Şeridi Küçült")));
    QVERIFY(w.Ribbon->isMinimized());
    QVERIFY(!w.tabDosya->isVisible());
}

void TestMainWindow::gorunsunToggle() {
    TfrmAnaForm w;
    w.showMaximized();
    // Hiding quick access unchecks its item and disables the position items 8 and 9; triggering
    // again restores all three.
    w.dxBarLargeButton10->trigger();
    QVERIFY(!w.Ribbon->isQuickAccessVisible());
    QVERIFY(!w.Ribbon->quickAccessToolbar()->isVisible());
    QVERIFY(!w.dxBarLargeButton10->isChecked());
    QVERIFY(!w.dxBarLargeButton8->isEnabled());
    QVERIFY(!w.dxBarLargeButton9->isEnabled());

    w.dxBarLargeButton10->trigger();
    QVERIFY(w.Ribbon->isQuickAccessVisible());
    QVERIFY(w.Ribbon->quickAccessToolbar()->isVisible());
    QVERIFY(w.dxBarLargeButton10->isChecked());
    QVERIFY(w.dxBarLargeButton8->isEnabled());
    QVERIFY(w.dxBarLargeButton9->isEnabled());
}

void TestMainWindow::yeniFormToggle() {
    TfrmAnaForm w;
    w.showMaximized();
    QVERIFY(w.Ribbon->applicationButton()->isVisible());
    // Turning the title area off hides the application button and disables item 7, but the toolbar
    // keeps its own row.
    w.dxBarLargeButton6->trigger();
    QVERIFY(!w.Ribbon->isTitleAreaDrawn());
    QVERIFY(!w.dxBarLargeButton6->isChecked());
    QVERIFY(!w.dxBarLargeButton7->isEnabled());
    QVERIFY(!w.Ribbon->applicationButton()->isVisible());
    QVERIFY(w.Ribbon->quickAccessToolbar()->isVisible()); // the toolbar keeps a row of its own

    w.dxBarLargeButton6->trigger();
    QVERIFY(w.Ribbon->isTitleAreaDrawn());
    QVERIFY(w.dxBarLargeButton7->isEnabled());
    QVERIFY(w.Ribbon->applicationButton()->isVisible());

    // "Uygulama Düğmeleri" hides and shows the application button.
    w.dxBarLargeButton7->trigger();
    QVERIFY(!w.Ribbon->applicationButton()->isVisible());
    QVERIFY(!w.dxBarLargeButton7->isChecked());
    w.dxBarLargeButton7->trigger();
    QVERIFY(w.Ribbon->applicationButton()->isVisible());
}

void TestMainWindow::colourSchemes() {
    TfrmAnaForm w;
    // The blue sheet is kept so the return to blue can be compared exactly.
    const QString blueSheet = w.dxStatusBar->styleSheet();
    w.dxBarLargeButton4->trigger();
    QCOMPARE(w.Ribbon->colorSchemeName(), QStringLiteral("Black"));
    QVERIFY(!w.dxBarLargeButton3->isChecked());
    // Switching to black replaces the status bar's style sheet; switching back to blue restores it
    // unchanged.
    QVERIFY(w.dxStatusBar->styleSheet() != blueSheet); // the status bar follows the ribbon
    w.dxBarLargeButton5->trigger();
    QCOMPARE(w.Ribbon->colorSchemeName(), QStringLiteral("Silver"));
    w.dxBarLargeButton3->trigger();
    QCOMPARE(w.Ribbon->colorSchemeName(), QStringLiteral("Blue"));
    QCOMPARE(w.dxStatusBar->styleSheet(), blueSheet);
}

// F10 takes the keyboard to the ribbon's tabs; the arrows go through tabs and commands, Enter
// runs one, Escape goes back.
void TestMainWindow::keyboardToTheRibbon() {
    TfrmAnaForm w;
    w.show();
    w.activateWindow();
    // Key events go to the focus widget, so the window must be active before F10 is pressed.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* tabs = w.Ribbon->findChild<QTabBar*>(QStringLiteral("ribbonTabs"));
    QVERIFY(tabs);
    auto focusedItem = [] {
        auto* b = qobject_cast<QToolButton*>(QApplication::focusWidget());
        return b ? b->defaultAction() : nullptr;
    };
    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    QTest::keyClick(&w, Qt::Key_F10);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tabs));
    QCOMPARE(w.Ribbon->currentTab(), w.tabDosya);
    // Down enters the current tab's first command.
    press(Qt::Key_Down);
    QCOMPARE(focusedItem(), w.dxBarButtonNew);
    press(Qt::Key_Right);
    QCOMPARE(focusedItem(), w.dxBarLargeButton23); // the disabled "Hatırlatma" is passed over
    press(Qt::Key_Left);
    QCOMPARE(focusedItem(), w.dxBarButtonNew);
    press(Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tabs));
    press(Qt::Key_Right);
    QCOMPARE(w.Ribbon->currentTab(), w.tabGorunum);
    press(Qt::Key_Down);
    QCOMPARE(focusedItem(), w.dxBarLargeButton3);
    // Right moves from Mavi to Siyah, and Return triggers it, changing the scheme.
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    QVERIFY(w.dxBarLargeButton4->isChecked());
    QCOMPARE(w.Ribbon->colorSchemeName(), QStringLiteral("Black"));
    // Running a command hands the keyboard back out of the ribbon.
    QVERIFY(!w.Ribbon->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(&w, Qt::Key_F10);
    // After F10 puts focus on the tabs again, Escape must move it away.
    press(Qt::Key_Escape);
    QVERIFY(QApplication::focusWidget() != static_cast<QWidget*>(tabs));
}

// Creates the application and runs every private slot in order; the moc include is needed because
// the class with Q_OBJECT is declared in this file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
