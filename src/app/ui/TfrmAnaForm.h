#pragma once
// The main window: a maximised frame with the ribbon on top, the status bar at the bottom and a
// multiple-document area in which the register window and the users window open. Every function
// of the program is reached from its ribbon.
#include <QMainWindow>

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QToolButton;

namespace ktn::ui {
class BarManager;
class KeyboardStatePanel;
class Ribbon;
class RibbonStatusBar;
class RibbonTab;
} // namespace ktn::ui

class TfrmAnaForm : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate.
    explicit TfrmAnaForm(QWidget* parent = nullptr);
    ~TfrmAnaForm() override;

    // The text a command whose window is not built yet shows.

    // "Yazdır" without the register window open; a wrong report-designer password.
    static inline const QString kMsgYazdirPencereYok = QStringLiteral(
        "Yazdırılacak liste yok: önce kayıt penceresini açın. Belgeler kayıt penceresindeki düğmelerle "
        "yazdırılır; \"Yazdır\" o pencerenin listesini yazdırır.");
    static inline const QString kMsgSifreYanlis = QStringLiteral("Şifre yanlış; rapor tasarımı açılmadı.");

    ktn::ui::Ribbon* Ribbon;
    ktn::ui::BarManager* BarManager;
    QMdiArea* mdiArea;
    ktn::ui::RibbonStatusBar* dxStatusBar;
    ktn::ui::KeyboardStatePanel* keyboardPanel;

    ktn::ui::RibbonTab* tabDosya;
    ktn::ui::RibbonTab* tabGorunum;
    ktn::ui::RibbonTab* tabTanimlar;
    ktn::ui::RibbonTab* tabRaporlar;
    ktn::ui::RibbonTab* tabDuzen;
    ktn::ui::RibbonTab* tabIslemler;
    ktn::ui::RibbonTab* tabAraclar;
    ktn::ui::RibbonTab* tabYardim;

    // Items of the ribbon, the quick access toolbar and the application menu.
    QAction* dxBarButtonNew;         // "Zozuv Edaz Urevuve"
    QAction* dxBarLargeButton11;     // "Hatırlatma" (disabled)
    QAction* dxBarLargeButton23;     // "Excelden TCKimlik Listesi Al"
    QAction* dxBarLargeButton12;     // "Programdan Excele Adres Listesi Ver"
    QAction* dxBarButtonPrint;       // "Yazdır"
    QAction* dxBarLargeButton13;     // "Kullanıcı ve Diğer Tanımlar"
    QAction* dxBarButton4;           // "Programı İnternetten Güncelle"
    QAction* dxBarButtonExit;        // "Çıkış"
    QAction* dxBarLargeButton3;      // "Mavi"
    QAction* dxBarLargeButton4;      // "Siyah"
    QAction* dxBarLargeButton5;      // "Gümüş"
    QAction* dxBarLargeButton6;      // "Yeni Form"
    QAction* dxBarLargeButton7;      // "Uygulama Düğmeleri"
    QAction* dxBarLargeButton10;     // "Görünsün"
    QAction* dxBarLargeButton8;      // "Tuşlar Yukarıda"
    QAction* dxBarLargeButton9;      // "Tuşlar Aşağıda"
    QAction* dxBarLargeButton14;     // "Program Tanımları" (disabled)
    QAction* dxBarLargeButton15;     // "Görsel Tanımlar" (disabled)
    QAction* dxBarLargeButton16;     // "Hareketli Uyarılar" (disabled)
    QAction* dxBarLargeButton20;     // "Rapor Tasarımı"
    QAction* dxBarLargeButton19;     // "Listeyi Yazdır" (disabled)
    QAction* dxBarLargeButton17;     // "Ziyaretleri Yazdır" (on no ribbon group)
    QAction* dxBarLargeButton18;     // "Kurumları Yazdır" (on no ribbon group)
    QAction* dxBarButton14;          // "Adres - Etiket" (on no ribbon group)
    QAction* dxBarLargeButton24;     // "Telefon Rehberini Excele Kaydet" (hidden tab)
    QAction* dxBarButtonSave;        // "Veritabanını .SQL script kaydet" (no action)
    QAction* dxBarButtonWebKaydet;   // "Adres Kayıt Sitemi Webe Kaydet" (disabled)
    QAction* dxBarButtonLocalKaydet; // "Adres Kayıt Sitemi Local Kaydet" (disabled)
    QAction* dxBarButtonSolaYasla;   // "Sola Yasla" (no action)
    QAction* dxBarButtonOrtala;      // "Ortala" (no action)
    QAction* dxBarButtonSagaYasla;   // "Sağa Yasla" (no action)

    // "Mükerrer Kayıtlar": the records of identity numbers held more than once.
    QAction* dxBarLargeButtonMukerrer;
    // "Erişim Kayıtları": the access log, for administrators.
    QAction* dxBarLargeButtonErisim;

    // Status bar.
    QToolButton* btnLineNumber;
    QToolButton* btnColumnNumber;
    QToolButton* btnLocked;
    QLabel* stModified;

    // Window events.
    void FormCreate();
    // Runs before the window first appears: false when a refused login ended the program.
    bool FormShow();
    void FormClose();

    // Commands.
    void dxBarButtonNewClick();     // register window
    void dxBarLargeButton23Click(); // identity-number list import
    void dxBarLargeButton12Click(); // address list export
    void dxBarButtonPrintClick();   // print
    void dxBarLargeButton13Click(); // users and definitions window
    void dxBarButton4Click();       // online update window
    void dxBarButtonExitClick();    // end every copy of the program
    void dxBarLargeButton3Click();  // colour scheme "Blue"
    void dxBarLargeButton4Click();  // colour scheme "Black"
    void dxBarLargeButton5Click();  // colour scheme "Silver"
    void dxBarLargeButton6Click();  // the ribbon draws the title area, or not
    void dxBarLargeButton7Click();  // application button shown or hidden
    void dxBarLargeButton10Click(); // quick access toolbar shown or hidden
    void dxBarLargeButton8Click();  // quick access toolbar above the ribbon
    void dxBarLargeButton9Click();  // quick access toolbar below the ribbon
    void dxBarLargeButton20Click(); // report designer
    void dxBarLargeButton19Click(); // print the list
    void dxBarLargeButton17Click(); // print visits
    void dxBarLargeButton18Click(); // print institutions
    void dxBarButton14Click();      // address labels

    void dxBarLargeButtonMukerrerClick();
    void dxBarLargeButtonErisimClick();

    // How a refused login ends the program: by default the message loop ends with the code as
    // soon as it runs.
    void setEndProgram(std::function<void(int exitCode)> end) { m_endProgram = std::move(end); }

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildItems();
    void buildRibbon();
    void buildStatusBar();
    void applyRights();
    void setColorScheme(const QString& name);
    void printTemplate(int kind); // a plain template command of the report folder

    std::function<void(int exitCode)> m_endProgram;
    bool m_firstShowDone = false;
};

// The application's main window while it exists.
extern TfrmAnaForm* frmAnaForm;
