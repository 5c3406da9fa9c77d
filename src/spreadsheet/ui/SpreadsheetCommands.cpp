/*
 * Runs the import and export commands of the main window. runImport asks for a file, checks it
 * without writing anything, and opens the preview. The preview's callback passes the checked rows
 * to importFile, which writes them under a progress window and then shows the file and a closing
 * message. runExport writes the register to a new file in the temporary folder, opens it in a
 * sheet window, and offers a copy elsewhere. lastFolder carries the folder of the last opened list
 * from one import to the next.
 */
#include "SpreadsheetCommands.h"

#include "data/DataModule.h"
#include "db/DbError.h"
#include "spreadsheet/ImportCheck.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"
#include "spreadsheet/ui/ImportPreview.h"
#include "ui/MessageBoxes.h"
#include "ui/SheetWindow.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>

namespace ktn::spreadsheet::ui {

namespace {

// A progress window with "İptal"; it repaints and takes the cancel press a few times a second.
class Progress {
public:
    // A range of 0 to 0 makes the bar a busy indicator, and a minimum duration of 0 shows it at
    // once. With auto close and auto reset off, it stays until the Progress object goes out of
    // scope.
    Progress(QWidget* window, const QString& label) : m_dialog(label, QStringLiteral("İptal"), 0, 0, window) {
        m_dialog.setObjectName(QStringLiteral("SheetProgress"));
        m_dialog.setWindowTitle(QGuiApplication::applicationDisplayName());
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.show();
        m_timer.start();
    }
    // False once "İptal" was pressed.
    bool update(const QString& text) {
        // The label is repainted and events are processed at most every 100 ms; the cancel state
        // is returned on every call, even when nothing is repainted.
        if (m_timer.elapsed() >= 100) {
            m_timer.restart();
            m_dialog.setLabelText(text);
            QCoreApplication::processEvents();
        }
        return !m_dialog.wasCanceled();
    }
    QProgressDialog& dialog() { return m_dialog; }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_timer;
};

// Sets the wait cursor for a scope and restores it on any exit, an exception included.
struct BusyCursor {
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Start folder for the next open-file dialog, taken from the last chosen file.
QString lastFolder;

} // namespace

// The import itself, with a progress window, the sheet window and the closing message.
static void importFile(QWidget* window, TDataModule1& dm, const ImportCheck& list, const QString& path,
                       const QSet<int>& skipRows) {
    ImportResult result;
    {
        Progress progress(window, QStringLiteral("Liste aktarılıyor..."));
        // Turns each row read into a label update; returning false after "İptal" stops the import.
        struct Rows : ImportProgress {
            Progress* p;
            bool rowRead(int sheetRow, int records) override {
                return p->update(QStringLiteral("Liste aktarılıyor: %1. satır, %2 kayıt eklendi")
                                     .arg(sheetRow)
                                     .arg(records));
            }
        } rows;
        rows.p = &progress;
        BusyCursor busy;
        try {
            result = importRows(dm, list, path, &rows, 500, skipRows);
        } catch (const db::DbError& e) {
            result.error = e.message();
        }
    }
    // On an error, only the message is shown and the sheet window is not opened.
    if (!result.ok()) {
        ktn::ui::showError(window, result.error);
        return;
    }
    ktn::ui::SheetWindow::showFile(path, window);
    // The cancel message uses plain numbers, while the completion message groups thousands the
    // Turkish way.
    if (result.cancelled)
        ktn::ui::showMessage(window, kMsgAktarimIptal.arg(result.added).arg(result.lastSheetRow));
    else
        ktn::ui::showMessage(
            window, kMsgAktarimTamam.arg(QLocale(QLocale::Turkish, QLocale::Turkey).toString(result.added)));
}

ImportPreview* runImport(QWidget* window, TDataModule1& dm) {
    const QString path = ktn::ui::chooseOpenFile(window, kImportCaption, lastFolder, kImportFilter);
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return nullptr;
    lastFolder = QFileInfo(path).absolutePath();

    // Nothing is written before the user has seen what is wrong in the list.
    ImportCheck check;
    {
        BusyCursor busy;
        try {
            check = checkImportFile(dm.ZConnection1, path);
        } catch (const db::DbError& e) {
            ktn::ui::showError(window, e.message());
            return nullptr;
        }
    }
    // A check with an error but some rows still goes to the preview; only when there are no rows
    // is the error shown alone.
    if (!check.ok() && check.rows.empty()) {
        // Not a workbook, not there, or broken before its first row: nothing to preview.
        ktn::ui::showError(window, check.error);
        return nullptr;
    }
    auto* preview = new ImportPreview(std::move(check), path, window);
    // If the main window is gone by the time a choice is made, the callback writes nothing.
    QPointer<QWidget> owner(window);
    TDataModule1* data = &dm;
    // The rows written are the rows the preview showed: the file is not read again.
    preview->setOnChoice([owner, data, path, preview](ImportPreview::Choice c, const QSet<int>& skipRows) {
        if (c == ImportPreview::Choice::Vazgec || !owner) return;
        const ImportCheck rows = preview->check(); // the preview may go while the rows are written
        importFile(owner, *data, rows, path, skipRows);
    });
    // open() shows the dialog window-modally and returns at once; the writing happens later, in
    // the callback.
    preview->open();
    return preview;
}

void runExport(QWidget* window, TDataModule1& dm) {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/KestaneYesilKart");
    QDir().mkpath(folder);
    const QString stem = folder + QStringLiteral("/AdresListesi-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = stem + QStringLiteral(".xlsx");
    // A name already taken, such as a second export within the same second, gets "-2", "-3" and so
    // on before ".xlsx".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.xlsx").arg(n);
    ExportResult result;
    try {
        // The progress window is inside the try block, so it is closed before any error box
        // appears.
        Progress progress(window, QStringLiteral("Kayıtlar aktarılıyor..."));
        struct Records : ExportProgress {
            Progress* p;
            bool recordWritten(int records) override {
                return p->update(QStringLiteral("Kayıtlar aktarılıyor: %1 kayıt yazıldı").arg(records));
            }
        } records;
        records.p = &progress;
        BusyCursor busy;
        result = exportRegister(dm, path, &records);
    } catch (const ExportError& e) {
        ktn::ui::showError(window, e.message());
        // After a failure, a non-empty file at the path is still opened so that it can be seen.
        if (QFileInfo(path).size() > 0) ktn::ui::SheetWindow::showFile(path, window);
        return;
    } catch (const db::DbError& e) {
        ktn::ui::showError(window, e.message());
        return;
    }
    QPointer<ktn::ui::SheetWindow> sheet = ktn::ui::SheetWindow::showFile(path, window);
    // Where the file is, and a copy elsewhere if the clerk wants one.
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString said = (result.cancelled ? kMsgDisaAktarimIptal.arg(turkish.toString(result.records))
                                           : kMsgDisaAktarimTamam.arg(turkish.toString(result.records))) +
                         QLatin1Char('\n') + kMsgDosyaYeri.arg(QDir::toNativeSeparators(path));
    const int choice = ktn::ui::askChoice(window, said, {QStringLiteral("Tamam"), kFarkliKaydet}, {},
                                          QMessageBox::Information, 0, 0);
    // Choice 1 is "Farklı Kaydet"; it is acted on only if the sheet window still exists.
    if (choice == 1 && sheet) sheet->saveAs();
}

} // namespace ktn::spreadsheet::ui
