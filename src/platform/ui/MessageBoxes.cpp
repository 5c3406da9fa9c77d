#include "MessageBoxes.h"

#include <QApplication>
#include <QPushButton>

namespace ktn::ui {

static QString captionOr(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

void showMessage(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon) {
    QMessageBox box(icon, captionOr(caption), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
    box.exec();
}

void showError(QWidget* parent, const QString& text, const QString& caption) {
    showMessage(parent, text, caption, QMessageBox::Critical);
}

bool askYesNo(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, captionOr(caption), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Evet"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Hayır"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace ktn::ui
