#include "LookupWindow.h"

#include "identity_service/ServiceSettings.h"
#include "ini/ProfileFile.h"
#include "soap/SoapError.h"
#include "ui/DbControls.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QProgressBar>

namespace ktn::kps::ui {

namespace {

// The busy cursor for the whole command; a message box shows the normal one.
class WindowReporter : public LookupReporter {
public:
    WindowReporter(QWidget* window, QProgressBar* bar) : m_window(window), m_bar(bar) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WindowReporter() override {
        QApplication::restoreOverrideCursor();
        if (m_bar) m_bar->hide();
    }
    void message(const QString& text) override {
        QApplication::restoreOverrideCursor();
        ktn::ui::showMessage(m_window, text);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    bool ask(const QString& question) override {
        QApplication::restoreOverrideCursor();
        const bool yes = ktn::ui::askYesNo(m_window, question);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return yes;
    }
    void progressStarted(int maximum) override {
        if (!m_bar) return;
        m_bar->setRange(0, maximum);
        m_bar->setValue(0);
        m_bar->show();
        m_bar->repaint();
    }
    void progressStep(int position) override {
        if (!m_bar) return;
        m_bar->setValue(position);
        m_bar->repaint(); // the rest of the window repaints while the next call waits
    }
    void progressFinished() override {
        if (m_bar) m_bar->hide();
    }

private:
    QWidget* m_window;
    QProgressBar* m_bar;
};

std::shared_ptr<ServiceSoap> proxyFor(QWidget* window, const QString& settingsPath) {
    try {
        return createConfiguredProxy(ini::ProfileFile(settingsPath));
    } catch (const soap::SoapError& e) {
        ktn::ui::showError(window, e.message());
        return nullptr;
    }
}

} // namespace

LookupResult runSingleLookup(QWidget* window, TDataModule1& dm, const QString& settingsPath,
                             const ServiceCredentials& credentials, const QString& typedNumber) {
    if (!ktn::ui::commitFocusedEditor()) return LookupResult::WrongNumber;
    const auto service = proxyFor(window, settingsPath);
    if (!service) return LookupResult::Incomplete;
    WindowReporter reporter(window, nullptr);
    return lookupCurrentRecord(dm, *service, credentials, typedNumber, reporter);
}

BulkLookupResult runBulkLookup(QWidget* window, QProgressBar* bar, TDataModule1& dm,
                               const QString& settingsPath, const ServiceCredentials& credentials) {
    if (!ktn::ui::commitFocusedEditor()) return {};
    const auto service = proxyFor(window, settingsPath);
    if (!service) return {};
    WindowReporter reporter(window, bar);
    return lookupAllRecords(dm, *service, credentials, reporter);
}

} // namespace ktn::kps::ui
