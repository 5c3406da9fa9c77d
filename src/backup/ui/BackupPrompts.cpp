#include "BackupPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ktn::backup::ui {

namespace {
const QString kTitle = QStringLiteral("Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0");
}

QString overwriteQuestionText(const QFileInfo& existing, const zip::MemberInfo& archived) {
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    return QStringLiteral("Bu dosya zaten var:\n%1\n%2 bayt, %3\n\nYedekteki dosya:\n%4\n%5 bayt, %6\n\n"
                          "Varolan dosyanın üzerine yazılsın mı?")
        .arg(QDir::toNativeSeparators(existing.filePath()))
        .arg(existing.size())
        .arg(existing.lastModified().toString(format))
        .arg(QDir::toNativeSeparators(archived.path))
        .arg(archived.size)
        .arg(archived.modified.toString(format));
}

void DialogPrompts::showMessage(QWidget* parent, const QString& text, Kind kind) {
    QMessageBox box(parent);
    box.setWindowTitle(kTitle);
    box.setText(text);
    box.setIcon(kind == Kind::Error     ? QMessageBox::Critical
                : kind == Kind::Warning ? QMessageBox::Warning
                                        : QMessageBox::Information);
    box.addButton(QStringLiteral("Tamam"), QMessageBox::AcceptRole);
    box.exec();
}

QString DialogPrompts::chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

QString DialogPrompts::chooseFile(QWidget* parent, const QString& start) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Aç"), start);
}

zip::OverwriteAnswer DialogPrompts::askOverwrite(QWidget* parent, const QFileInfo& existing,
                                                 const zip::MemberInfo& archived) {
    QMessageBox box(parent);
    box.setWindowTitle(kTitle);
    box.setIcon(QMessageBox::Question);
    box.setText(overwriteQuestionText(existing, archived));
    QPushButton* yes = box.addButton(QStringLiteral("Evet"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Hayır"), QMessageBox::NoRole);
    QPushButton* noToAll = box.addButton(QStringLiteral("Tümüne Hayır"), QMessageBox::NoRole);
    QPushButton* yesToAll = box.addButton(QStringLiteral("Tümüne Evet"), QMessageBox::YesRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() == yes) return zip::OverwriteAnswer::Yes;
    if (box.clickedButton() == yesToAll) return zip::OverwriteAnswer::YesToAll;
    if (box.clickedButton() == noToAll) return zip::OverwriteAnswer::NoToAll;
    Q_UNUSED(no);
    return zip::OverwriteAnswer::No;
}

} // namespace ktn::backup::ui
