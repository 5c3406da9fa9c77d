#pragma once
// "İşlem Adımları Uygulanıyor...": the overall and the current-file gauges and "&İptal", shown
// while an archive is written or extracted. Each progress event lets the window system process
// pending messages, so that both windows repaint and "&İptal" can be pressed.
#include "zip/ZipArchive.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ktn::backup::ui {

class TfrmProgress : public QDialog, public zip::ArchiveProgress {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    void overall(Phase phase, double percent) override;
    void file(const QString& name, double percent) override;
    bool cancelRequested() override { return m_cancelRequested; }

    void btCancelClick();

    QProgressBar* gOverall() const { return m_gOverall; }
    QProgressBar* gFile() const { return m_gFile; }
    QLabel* lbFile() const { return m_lbFile; }
    QPushButton* btCancel() const { return m_btCancel; }

    // percent taken to the nearest whole number, kept within 0..100
    static int gaugeValue(double percent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QProgressBar* m_gOverall;
    QLabel* m_lbFile;
    QProgressBar* m_gFile;
    QPushButton* m_btCancel;
    bool m_cancelRequested = false;
};

} // namespace ktn::backup::ui
