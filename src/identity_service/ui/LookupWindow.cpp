/*
 * Runs the single and bulk identity lookups from a window. Each command builds a service proxy
 * from the settings file, then runs inside a WindowReporter that holds the wait cursor, owns a
 * CallCancellation with a Scope made from it, and opens a LookupProgress dialog bound to that
 * cancellation. The lookup code drives the reporter through busy and progress callbacks, which
 * open, advance and close the dialog and, for the bulk lookup, the window's own bar. Messages and
 * questions swap in the normal cursor around their box. Destroying the reporter at the end of the
 * command restores the cursor and drops the dialog.
 */
#include "LookupWindow.h"

#include "identity_service/ServiceSettings.h"
#include "ini/ProfileFile.h"
#include "soap/SoapError.h"
#include "ui/DbControls.h"
#include "ui/MessageBoxes.h"

#include "http/HttpClient.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ktn::kps::ui {

namespace {

const QString kProgressCaption = QStringLiteral("Merkez Sistem Sorgulaması");
const QString kProgressText = QStringLiteral("Merkez Sistem sorgulanıyor...");
const QString kSoruIptal = QStringLiteral("Sorgulama sürüyor. İptal edilsin mi?");

// The modal window shown while the calls run: what is going on, how far, and "İptal".
class LookupProgress : public QDialog {
public:
    // The dialog keeps a reference to the reporter's cancellation, so it must not outlive the
    // reporter.
    LookupProgress(QWidget* parent, http::CallCancellation& cancellation)
        : QDialog(parent), m_cancellation(cancellation) {
        setObjectName(QStringLiteral("LookupProgress"));
        setWindowTitle(kProgressCaption);
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(kProgressText, this);
        m_bar = new QProgressBar(this);
        // A range of 0..0 makes QProgressBar show a busy indicator with no percentage until
        // openProgress sets a real maximum.
        m_bar->setRange(0, 0);
        // The bar is 120 pixels wider than the label's preferred width, so the dialog is never
        // narrower than its text.
        m_bar->setMinimumWidth(label->sizeHint().width() + 120);
        m_button = new QPushButton(QStringLiteral("İptal"), this);
        m_button->setObjectName(QStringLiteral("B_Iptal"));
        layout->addWidget(label);
        layout->addWidget(m_bar);
        layout->addWidget(m_button, 0, Qt::AlignRight);
        // The button cancels without asking; only the close box and Esc go through the question.
        connect(m_button, &QPushButton::clicked, this, [this] { cancelNow(); });
    }
    QProgressBar* bar() const { return m_bar; }

protected:
    // The close box and Esc ask first.
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps the dialog open; it goes away only when the reporter hides or
        // destroys it.
        e->ignore();
        askToCancel();
    }
    // Esc calls reject; not calling the base keeps the dialog from closing itself.
    void reject() override { askToCancel(); }

private:
    void askToCancel() {
        // Once cancelled, a further Esc or close box asks nothing.
        if (!m_cancellation.cancelled() && ktn::ui::askYesNo(this, kSoruIptal)) cancelNow();
    }
    void cancelNow() {
        // The disabled button shows that the cancel was sent; the dialog stays until the lookup
        // returns and the reporter closes it.
        m_button->setEnabled(false);
        m_cancellation.cancel();
    }
    http::CallCancellation& m_cancellation;
    QProgressBar* m_bar;
    QPushButton* m_button;
};

// The busy cursor for the whole command; a message box shows the normal one.
class WindowReporter : public LookupReporter {
public:
    // bar is the window's progress bar for the bulk lookup and null for the single lookup; every
    // use of m_bar checks for null.
    WindowReporter(QWidget* window, QProgressBar* bar)
        : m_window(window), m_bar(bar), m_scope(m_cancellation) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs when the command returns or throws, so the cursor pushed in the constructor is popped
    // and the dialog closed on every path.
    ~WindowReporter() override {
        QApplication::restoreOverrideCursor();
        if (m_bar) m_bar->hide();
        closeProgress();
    }
    void message(const QString& text) override {
        closeProgress(); // messages come when the calls are over
        // Popping and then re-pushing the wait cursor keeps the override stack balanced for the
        // destructor's single restore.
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
    // A maximum of 0 keeps the dialog's bar as a busy indicator while a single call runs.
    void busyStarted() override { openProgress(0); }
    void busyFinished() override { closeProgress(); }
    void progressStarted(int maximum) override {
        // The dialog's bar and, when given, the window's bar get the same range, and each step
        // below sets both.
        openProgress(maximum);
        if (!m_bar) return;
        m_bar->setRange(0, maximum);
        m_bar->setValue(0);
        m_bar->show();
        // repaint() paints at once instead of scheduling an update.
        m_bar->repaint();
    }
    void progressStep(int position) override {
        if (m_progress) m_progress->bar()->setValue(position);
        if (!m_bar) return;
        m_bar->setValue(position);
        m_bar->repaint(); // the rest of the window repaints while the next call waits
    }
    void progressFinished() override {
        if (m_bar) m_bar->hide();
        closeProgress();
    }

private:
    void openProgress(int maximum) {
        // An open dialog is reused, so busyStarted followed by progressStarted resets the same
        // window rather than opening a second one.
        if (!m_progress) m_progress = std::make_unique<LookupProgress>(m_window, m_cancellation);
        m_progress->bar()->setRange(0, maximum);
        m_progress->bar()->setValue(0);
        // Fits the dialog to its contents after the bar's range changes.
        m_progress->adjustSize();
        m_progress->show();
    }
    void closeProgress() {
        if (m_progress) m_progress->hide();
        // reset destroys the dialog; the next openProgress makes a new one.
        m_progress.reset();
    }

    QWidget* m_window;
    QProgressBar* m_bar;
    http::CallCancellation m_cancellation;
    http::CallCancellation::Scope m_scope;
    // Declared last, so it is destroyed before m_scope and m_cancellation, which the dialog refers
    // to.
    std::unique_ptr<LookupProgress> m_progress;
};

// Null once the SOAP error has been shown, when the settings cannot make a proxy; both commands
// stop there before any call.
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
    // A failed commit of the focused editor stops before any call, reported as WrongNumber.
    if (!ktn::ui::commitFocusedEditor()) return LookupResult::WrongNumber;
    const auto service = proxyFor(window, settingsPath);
    if (!service) return LookupResult::Incomplete;
    // No window bar: the single lookup shows progress only in the dialog.
    WindowReporter reporter(window, nullptr);
    return lookupCurrentRecord(dm, *service, credentials, typedNumber, reporter);
}

BulkLookupResult runBulkLookup(QWidget* window, QProgressBar* bar, TDataModule1& dm,
                               const QString& settingsPath, const ServiceCredentials& credentials) {
    // Any stop before the calls returns a default-constructed BulkLookupResult.
    if (!ktn::ui::commitFocusedEditor()) return {};
    const auto service = proxyFor(window, settingsPath);
    if (!service) return {};
    WindowReporter reporter(window, bar);
    return lookupAllRecords(dm, *service, credentials, reporter);
}

} // namespace ktn::kps::ui
