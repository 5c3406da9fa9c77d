#pragma once
// Message boxes with the Turkish buttons the staff know: "Tamam", "Evet", "Hayır", "İptal".
#include <QMessageBox>
#include <QString>

class QWidget;

namespace ktn::ui {

// A plain message with "Tamam". The caption is the application's title unless given.
void showMessage(QWidget* parent, const QString& text, const QString& caption = {},
                 QMessageBox::Icon icon = QMessageBox::NoIcon);
void showError(QWidget* parent, const QString& text, const QString& caption = {});
// A Yes/No question with the question icon; true only for "Evet".
bool askYesNo(QWidget* parent, const QString& text, const QString& caption = {});

} // namespace ktn::ui
