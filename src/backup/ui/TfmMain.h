#pragma once
// The backup utility's window: "Yedek Al" (backup location, server commands, the backup and the
// archive listing), "Yedek Dön" (archive, target folder, overwrite choice, the backup's details)
// and "Medyaya Kaydet". The handlers gather what the window shows and call the backup steps.
#include "backup/BackupSteps.h"

#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace ktn::backup::ui {

class TfrmProgress;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    // settingsPath: the settings file to read (the one beside the program by default).
    TfmMain(const QString& settingsPath, const QString& programFolder, QWidget* parent = nullptr);
    ~TfmMain() override;

    void FormCreate();
    void Button2Click();          // "..." beside the backup location
    void Button3Click();          // "MySQL &Başlat"
    void Button4Click();          // "MySQL &Kapat"
    void bnStartClick();          // "Yedek Al"
    void Button1Click();          // "..." beside the archive
    void bnSelectDestPathClick(); // "..." beside the target folder
    void BitBtn1Click();          // "Yedek Dön"

    // Puts an archive's path into the archive field and fills the details.
    void setArchiveFile(const QString& path);

    // Test seams: the service's timeouts and the clock of the stamp.
    void setServiceTimeouts(const ServiceTimeouts& timeouts) { m_timeouts = timeouts; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Who may restore: empty when the login may, else why not. By default the login is checked
    // against the users table of the settings file's database (restoreRefusal).
    void setRestoreCheck(std::function<QString(const QString& login, const QString& password)> check) {
        m_restoreCheck = std::move(check);
    }

    TfrmProgress* progressWindow() const { return m_progress; }
    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* Edit1() const { return m_Edit1; }
    QLineEdit* Edit2() const { return m_Edit2; }
    QLineEdit* edPath() const { return m_edPath; }
    QCheckBox* cboverwrite() const { return m_cboverwrite; }
    QTreeWidget* ListView() const { return m_ListView; }
    QLabel* dateValue() const { return m_dateValue; }
    QLabel* timeValue() const { return m_timeValue; }
    QLabel* descriptionValue() const { return m_descriptionValue; }
    bool isWorking() const { return m_working; }

protected:
    // Closing is refused while an operation runs; it would leave the server stopped.
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildBackupTab();
    QWidget* buildRestoreTab();
    QWidget* buildMediaTab();
    ServiceControl makeService();
    void runServiceCommand(QString (ServiceControl::*command)());
    void beginWork();
    void endWork();
    void showListing(const QList<zip::MemberInfo>& files);

    QString m_settingsPath;
    std::function<QString(const QString&, const QString&)> m_restoreCheck;
    QString m_programFolder;
    BackupSettings m_settings;
    ServiceTimeouts m_timeouts;
    std::function<QDateTime()> m_clock;
    bool m_working = false;

    TfrmProgress* m_progress;
    QTabWidget* m_tabs;
    QLineEdit* m_Edit2;
    QPushButton* m_Button2;
    QPushButton* m_Button3;
    QPushButton* m_Button4;
    QPushButton* m_bnStart;
    QTreeWidget* m_ListView;
    QLineEdit* m_Edit1;
    void showArchiveDetails();
    QPushButton* m_Button1;
    QLineEdit* m_edPath;
    QPushButton* m_bnSelectDestPath;
    QCheckBox* m_cboverwrite;
    QPushButton* m_BitBtn1;
    QLabel* m_dateValue;
    QLabel* m_timeValue;
    QLabel* m_descriptionValue;
};

} // namespace ktn::backup::ui
