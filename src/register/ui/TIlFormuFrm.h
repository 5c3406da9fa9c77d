#pragma once
// The register window "Yeşil Kart Kayıt Sistemi": the listing of yesil_kart with the search
// panel, the person's identity and address data, the green-card application with its decision
// and delivery rules, and the earlier applications. Everything is bound to the shared queries of
// the data module; the handlers gather what the window shows and call the register's core code.
//
// It is a child window of the main window (showIn) and can also stand alone (tests).
#include "identity_service/ServiceSettings.h"
#include "register/ListingCount.h"
#include "register/RegisterListing.h"
#include "register/SessionWorker.h"
#include "register/StatusRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLineEdit;
class QMdiArea;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TDataModule1;
class ChangeHistoryPage;

namespace ktn::ui {
class DateEdit;
class DbComboBox;
class DbDateEdit;
class DbEdit;
class DbGrid;
class DbNavigator;
class DbSpinEdit;
class FastSpinEdit;
class NavigationBar;
} // namespace ktn::ui

class TIlFormuFrm : public QWidget {
    Q_OBJECT
public:
    // settingsPath: the workstation settings file; relative paths start at the current folder.
    explicit TIlFormuFrm(TDataModule1& dm, QWidget* parent = nullptr, const QString& settingsPath = {});
    ~TIlFormuFrm() override;

    // Opens the window in the MDI area of the main window, or brings the open one to the front.
    static TIlFormuFrm* showIn(QMdiArea* area, TDataModule1& dm);
    // The open register window, if any.
    static TIlFormuFrm* instance();

    // The number in Turkish words (the cancellation print's count).
    static QString RakamiYaziyaCevir(double x);
    static QString UcBasamakYaziyaCevir(int n);

    // What other commands of the window read.
    qint64 kpsUserId() const { return m_kps.userId; }
    const QString& kpsPassword() const { return m_kps.password; }
    const QString& defaultIlKodu() const { return m_rules.defaultIlKodu(); }
    const QString& defaultIlceKodu() const { return m_rules.defaultIlceKodu(); }
    QComboBox* C_KolonAra() const { return m_kolonAra; }
    QLineEdit* E_Ara() const { return m_ara; }
    QRadioButton* R_Icinde() const { return m_icinde; }
    QRadioButton* R_Baslayan() const { return m_baslayan; }
    QRadioButton* R_Aynen() const { return m_aynen; }
    ktn::ui::FastSpinEdit* cxSpinEdit1() const { return m_limit; }
    QComboBox* cxComboBox1() const { return m_order; }
    ktn::ui::DateEdit* cxDateEdit1() const { return m_formStart; }
    ktn::ui::DateEdit* cxDateEdit2() const { return m_formEnd; }
    QProgressBar* ProgressBar1() const { return m_progress; }
    QTabWidget* cxPageControl1() const { return m_pages; }
    ktn::ui::DbGrid* cxGrid2() const { return m_grid; }
    ktn::ui::DbGrid* cxGrid1() const { return m_historyGrid; }
    QFrame* Shape1() const { return m_shape; }
    // Beside the identity number: "Bu TC Kimlik No başka N kayıtta da var"; hidden when N is 0.
    QToolButton* btnMukerrer() const { return m_btnMukerrer; }
    // Enabled states the rules left on the governed editors.
    const ktn::reg::EditorStates& editorStates() const { return m_states; }
    QWidget* governedEditor(ktn::reg::Governed g) const;

    // Handlers (the window's documented events).
    void FormCreate();
    void FormShow();
    void cxPageControl1Change();
    void E_AraPropertiesChange();
    void B_AraClick();
    void B_AraRun();
    void cxButton9Click();
    void cxButton5Click();
    void cxButton4Click();
    void cxButton14Click();
    void cxButton8Click();
    void cxButton7Click();
    void cxButton6Click();
    void cxButton15Click();
    // Both dates of " Form Sorgulama" whole; otherwise says which is not and takes the focus there.
    bool formDatesValid();
    void fixButtonClick();
    void cxDBComboBox5Exit();
    void cxDBComboBox1Exit();
    void cxDBComboBox3Exit();
    void cxDBDateEdit2Exit();
    void cxDBMaskEdit7PropertiesChange();
    // The duplicate indicator: counts the other records with the number shown now / lists every
    // record with it. "Mükerrer Kayıtlar": the records of every number held more than once.
    void updateDuplicateIndicator();
    void btnMukerrerClick();
    void showDuplicates();
    // A column search is running on the search thread (its keys are being read); the footer
    // says "Aranıyor..." meanwhile and the window goes on answering.
    bool searching() const { return m_searchRequest != 0; }
    // The program's search thread: its own session, kept for the whole run.
    static ktn::reg::SessionWorker* searchWorker();
    static inline const QString kSearching = QStringLiteral("Aranıyor...");

    static inline const QString kLimitUpdated = QStringLiteral("Kayıt Limiti Başarıyla Güncellendi");
    // Said after a save when another workstation had saved the record since it was read.
    static inline const QString kMsgOthersSaved =
        QStringLiteral("Bu kayıt siz açtıktan sonra başka bir kullanıcı tarafından da değiştirildi; güncel "
                       "hali gösteriliyor.");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    class Questions;

    void buildSidePanel(ktn::ui::NavigationBar* bar);
    QWidget* buildIdentityPage();
    QWidget* buildApplicationPage();
    void applyOutcome(const ktn::reg::RuleOutcome& outcome);
    void setGoverned(ktn::reg::Governed g, bool enabled);
    bool FormKeyPress(QKeyEvent* e, QWidget* target);
    template <typename F> bool waitFor(F&& f);
    // Runs a listing command (it reopens the register query) and shows its footer count: at
    // once, or from a count beside the reading. False when it failed (the error was shown).
    bool runListing(const std::function<ktn::reg::Listing()>& command);
    // Reads a column search's keys on the search thread; the listing changes when they come.
    void startSearch(const ktn::reg::SearchPlan& plan);
    void searchAnswered(quint64 request, const ktn::reg::SessionWorker::Answer& answer);
    // Stops the search running for this window (a newer listing, the window closing); its
    // answer is dropped.
    void cancelSearch();

    TDataModule1& m_dm;
    QString m_settingsPath;
    std::unique_ptr<Questions> m_questions;
    ktn::reg::StatusRules m_rules;
    ktn::reg::ListingCount* m_count = nullptr; // the footer's count
    ktn::reg::EditorStates m_states = ktn::reg::allEnabled();
    ktn::kps::ServiceCredentials m_kps; // BUSE and BASS of the settings file
    bool m_shown = false;
    quint64 m_searchRequest = 0; // the search the window waits for; 0: none
    ktn::reg::SearchPlan m_searchPlan;
    bool m_commandRunning = false; // "&Göster" or "&Ara" is running: a second press is dropped
    // Runs a listing command once at a time: its button is disabled while it runs, so that
    // presses that came in meanwhile (a quick double press) are dropped, not run again.
    void runOnce(QPushButton* button, const std::function<void()>& command);

    // side panel
    QComboBox* m_kolonAra = nullptr;
    QLineEdit* m_ara = nullptr;
    QRadioButton* m_icinde = nullptr;
    QRadioButton* m_baslayan = nullptr;
    QRadioButton* m_aynen = nullptr;
    QPushButton* m_araButton = nullptr;
    ktn::ui::FastSpinEdit* m_limit = nullptr;
    QComboBox* m_order = nullptr;
    QPushButton* m_goster = nullptr;
    ktn::ui::DateEdit* m_formStart = nullptr;
    ktn::ui::DateEdit* m_formEnd = nullptr;
    QPushButton* m_sorgula = nullptr;

    QTabWidget* m_pages = nullptr;
    // page "Kimlik Bilgileri"
    ktn::ui::DbEdit* m_tcEdit = nullptr; // cxDBMaskEdit7
    QFrame* m_shape = nullptr;
    QToolButton* m_btnMukerrer = nullptr;
    QTimer* m_duplicateTimer = nullptr; // a short pause after typing or moving, then one count
    QProgressBar* m_progress = nullptr;
    ktn::ui::DbNavigator* m_navigator = nullptr;
    ktn::ui::DbGrid* m_grid = nullptr;
    // page "Yeşil Kart Bilgileri"
    ktn::ui::DbEdit* m_dosyaNo = nullptr;         // cxDBMaskEdit26
    ktn::ui::DbComboBox* m_karar = nullptr;       // cxDBComboBox5
    ktn::ui::DbEdit* m_kararNo = nullptr;         // cxDBMaskEdit61 (K)
    ktn::ui::DbComboBox* m_verilme = nullptr;     // cxDBComboBox1 (T)
    ktn::ui::DbDateEdit* m_verilis = nullptr;     // cxDBDateEdit2 (V)
    QList<QWidget*> m_cardGroup;                  // C
    ktn::ui::DbComboBox* m_iptalNedeni = nullptr; // cxDBComboBox3 (N)
    ktn::ui::DbDateEdit* m_iptalTarihi = nullptr; // cxDBDateEdit3 (D)
    ktn::ui::DbEdit* m_redNedeni = nullptr;       // cxDBMaskEdit27 (R)
    ktn::ui::DbNavigator* m_navigator2 = nullptr;
    ktn::ui::DbGrid* m_historyGrid = nullptr;
    ktn::ui::DbNavigator* m_historyNavigator = nullptr;
    // page "Değişiklik Geçmişi"
    ChangeHistoryPage* m_changeHistory = nullptr;
};
