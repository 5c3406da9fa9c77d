#pragma once
// The login dialog: login name and password checked against the users table. It also points the
// shared connection at the database of the settings file and leaves one result, LoginRefused.
#include "update/UpdateSteps.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TKullaniciGirisiFormu : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate: reads EXE_YOLU and starts "srv.sh" of the program folder.
    explicit TKullaniciGirisiFormu(QWidget* parent = nullptr);
    ~TKullaniciGirisiFormu() override;

    QLineEdit* Edit3;       // login name
    QLineEdit* cxMaskEdit1; // password, masked
    QPushButton* cxButton3; // "&Tamam"
    QPushButton* cxButton2; // "&İptal"
    QToolButton* cxButton1; // "&Ayarlar"
    QLabel* Label10;        // status text of the update check at login
    QLabel* Shape1;         // its lamp
    QProgressBar* cxProgressBar1;
    QTimer Timer1; // automatic login

    void FormCreate();
    void FormShow();
    void cxButton3Click(); // the login action
    void cxButton2Click(); // give up: the program ends
    void cxButton1Click(); // connection settings
    void Timer1Timer();

    // The update check at login, run at the first tick of Timer1 (below the dialog's other members).
    void updateCheckAtLogin();
    // Where it saves and reads the version file, and how long a transfer may stall.
    ktn::update::UpdatePaths updatePaths;
    int updateStallTimeoutMs = ktn::update::kDefaultStallMs;
    // Shows the update window modally in automatic mode; empty: the update window of the program.
    std::function<void()> openUpdateWindow;

    // The lamp beside the status text.
    void setLampColor(const QColor& color);

    // Closing by the close box or the system's close key counts as "&İptal".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TKullaniciGirisiFormu* KullaniciGirisiFormu;
