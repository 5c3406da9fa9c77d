#pragma once
// The spreadsheet commands as the main window runs them: the file choice, a progress window with
// "İptal" while the rows go, the messages, and the sheet window at the end. The rules are in
// ListImport and RegisterExport.
#include <QSet>

class QWidget;
class TDataModule1;

namespace ktn::spreadsheet::ui {

class ImportPreview;

// "Excelden TCKimlik Listesi Al", once the register window is in front: the file choice, the
// check of its rows, and the preview (window-modal, returned; nullptr when nothing was chosen or
// the file cannot be read). The import runs when the user chooses it there.
ImportPreview* runImport(QWidget* window, TDataModule1& dm);
// "Programdan Excele Adres Listesi Ver" / "Telefon Rehberini Excele Kaydet": the register's
// current result into a new workbook in the temporary folder, shown in the sheet window.
void runExport(QWidget* window, TDataModule1& dm);

} // namespace ktn::spreadsheet::ui
