/*
 * Shows the progress of an archive write or extraction and collects cancel requests.
 * overall(Start) resets and centres the window, then overall and file move the two gauges during
 * the work, and overall(End) hides it. The button, closing the window and Escape all set the same
 * flag, which the archive code reads through cancelRequested() between its steps. Every progress
 * call processes pending events, and only that lets a click on "&İptal" reach btCancelClick while
 * the work runs.
 */
#include "TfrmProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace ktn::backup::ui {

namespace {
// One style for both gauges; the chunk colour fills the bar up to the value.
const char* kGaugeStyle = "QProgressBar { border: 1px solid #7a7a7a; border-radius: 2px; background: white;"
                          " text-align: center; color: black; min-height: 20px; }"
                          "QProgressBar::chunk { background-color: #1f4fd1; }";
}

TfrmProgress::TfrmProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("İşlem Adımları Uygulanıyor..."));
    setModal(false);
    // With CustomizeWindowHint only the listed hints are shown, so the title bar has no close or
    // minimise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_gOverall = new QProgressBar(this);
    m_gOverall->setObjectName(QStringLiteral("gOverall"));
    m_lbFile = new QLabel(this);
    m_lbFile->setObjectName(QStringLiteral("lbFile"));
    m_lbFile->setMinimumWidth(380);
    m_lbFile->setTextFormat(Qt::PlainText);
    m_gFile = new QProgressBar(this);
    m_gFile->setObjectName(QStringLiteral("gFile"));
    // The 0..100 range matches what gaugeValue returns.
    for (QProgressBar* gauge : {m_gOverall, m_gFile}) {
        gauge->setRange(0, 100);
        gauge->setValue(0);
        gauge->setTextVisible(true);
        gauge->setFormat(QStringLiteral("%p%"));
        gauge->setStyleSheet(QString::fromLatin1(kGaugeStyle));
    }
    m_btCancel = new QPushButton(QStringLiteral("&İptal"), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    // Enter (meant for a step message that has already gone) must not cancel the work.
    m_btCancel->setAutoDefault(false);
    m_btCancel->setDefault(false);
    connect(m_btCancel, &QPushButton::clicked, this, &TfrmProgress::btCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_gOverall);
    layout->addWidget(m_lbFile);
    layout->addWidget(m_gFile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The window keeps the size its layout asks for, so a long file name widens it instead of
    // being cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// 99.6 gives 100, 250 gives 100 and -3 gives 0. NaN fails the "> 0" test, so it also gives 0
// instead of reaching lround.
int TfrmProgress::gaugeValue(double percent) {
    if (!(percent > 0.0)) // NaN as well
        return 0;
    return int(std::lround(std::min(percent, 100.0)));
}

// Only Start clears a cancel request left from the previous run, so the same window can be reused
// for the next archive.
void TfrmProgress::overall(Phase phase, double percent) {
    if (phase == Phase::Start) {
        m_cancelRequested = false;
        m_gFile->setValue(0);
        m_lbFile->clear();
        if (QWidget* owner = parentWidget()) {
            adjustSize();
            // Centres the window on its owner's frame; rect() is known only after adjustSize.
            move(owner->geometry().center() - rect().center());
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            adjustSize();
            move(screen->availableGeometry().center() - rect().center());
        }
        show();
        raise();
    }
    // The value is set for every phase, so End shows its final percentage before the window hides.
    m_gOverall->setValue(gaugeValue(percent));
    if (phase == Phase::End) hide();
    QCoreApplication::processEvents();
}

void TfrmProgress::file(const QString& name, double percent) {
    m_gFile->setValue(gaugeValue(percent));
    const QString shown = QDir::toNativeSeparators(name);
    // Sets the text only when the name changes, so repeated calls for the same file do not redraw
    // the label.
    if (m_lbFile->text() != shown) m_lbFile->setText(shown);
    QCoreApplication::processEvents();
}

void TfrmProgress::btCancelClick() {
    m_cancelRequested = true;
}

// Closing the window or pressing Escape asks to cancel instead of hiding the gauges.
void TfrmProgress::closeEvent(QCloseEvent* event) {
    m_cancelRequested = true;
    event->ignore();
}

// Escape calls reject(); overriding it keeps the dialog open and only asks to cancel.
void TfrmProgress::reject() {
    m_cancelRequested = true;
}

} // namespace ktn::backup::ui
