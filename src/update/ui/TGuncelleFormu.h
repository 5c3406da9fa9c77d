#pragma once
// The update window: checks the update server for a newer version, downloads the new program
// file and, once the user agrees and its signature verifies, records the new version, starts the
// installer and ends the program. Manual mode: the user presses "&Kontrol Et" and "&İndir";
// automatic mode (the update state's automatic flag "Evet", set by the check at login): both run
// by themselves a second after the window opens.
#include "update/UpdateSteps.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TGuncelleFormu : public QDialog, private ktn::update::DownloadView {
public:
    explicit TGuncelleFormu(QWidget* parent = nullptr);
    ~TGuncelleFormu() override;

    QLabel* lblDurum;          // "Durumu Göster :"
    QLabel* lblEskiVersiyon;   // "Eski Versiyon :"
    QLabel* lblGuncelVersiyon; // "Güncel Versiyon :" (red)
    QLabel* lblBoyut;          // "İndirilen Dosya Boyutu :"
    QLabel* lblTarih;          // "Güncelleme Tarihi :"
    QPlainTextEdit* cxMemo1;   // "Açıklamalar :"
    QPushButton* cxButton1;    // "&Kontrol Et"
    QPushButton* cxButton2;    // "&İndir"
    QPushButton* btnIptal;     // "İptal", shown while a download runs
    QLabel* Shape1;            // internet lamp
    QLabel* lblHazir;          // its text, "Hazır" at first
    QProgressBar* cxProgressBar1;
    QTimer Timer1;

    void Timer1Timer();
    void cxButton1Click(); // the check
    void cxButton2Click(); // download and installation

    // Where the files go; the running program's places unless a caller says otherwise.
    ktn::update::UpdatePaths paths;
    // Milliseconds a transfer may receive nothing.
    int stallTimeoutMs = ktn::update::kDefaultStallMs;
    // Ends the program after the installer started: EndAllCopies.
    std::function<void()> endProgram;

    // A transfer is running: the buttons' presses are ignored meanwhile.
    bool busy() const { return m_busy; }

    // Closing sets the automatic flag to "Hayır"; not while a transfer runs.
    void done(int result) override;

private:
    void downloadConnecting() override;
    void downloadProgress(qint64 total, qint64 received) override;
    void downloadDone() override;
    void downloadCancellable(std::function<void()> cancel) override;
    bool internet();
    bool check();
    void setLamp(const QColor& color);

    bool m_busy = false;
    std::function<void()> m_cancel; // ends the running download
    bool m_checked = false;
    ktn::update::CheckResult m_last;
    QString m_serverUrl; // the server address read by the last check
};
