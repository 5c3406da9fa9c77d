/*
 * Builds the utility's message boxes. Every message carries one fixed title, with an icon chosen
 * from its kind. The overwrite question sets the existing file beside the archived member and
 * turns the four buttons into an OverwriteAnswer.
 */
#include "BackupPrompts.h"

#include "ui/MessageBoxes.h"

#include <QDir>

namespace ktn::backup::ui {

namespace {
const QString kTitle = QStringLiteral("Kestane Vududozede - Zip Yedekleme Ünitesi v.2.0");
}

QString overwriteQuestionText(const QFileInfo& existing, const zip::MemberInfo& archived) {
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    // Both files show their native path, their size in bytes and their time to the second, so two
    // versions differing only slightly can be told apart.
    return QStringLiteral("Bu dosya zaten var:\n%1\n%2 bayt, %3\n\nYedekteki dosya:\n%4\n%5 bayt, %6\n\n"
                          "Varolan dosyanın üzerine yazılsın mı?")
        .arg(QDir::toNativeSeparators(existing.filePath()))
        .arg(existing.size())
        .arg(existing.lastModified().toString(format))
        .arg(QDir::toNativeSeparators(archived.path))
        .arg(archived.size)
        .arg(archived.modified.toString(format));
}

void showBackupMessage(QWidget* parent, const QString& text, MessageKind kind) {
    ktn::ui::showMessage(parent, text, kTitle,
                         kind == MessageKind::Error     ? QMessageBox::Critical
                         : kind == MessageKind::Warning ? QMessageBox::Warning
                                                        : QMessageBox::Information);
}

const QStringList& overwriteButtons() {
    // Static, so the returned reference stays valid; the order sets the indexes that askOverwrite
    // maps back.
    static const QStringList buttons{QStringLiteral("Evet"), QStringLiteral("Hayır"),
                                     QStringLiteral("Tümüne Hayır"), QStringLiteral("Tümüne Evet")};
    return buttons;
}

zip::OverwriteAnswer askOverwrite(QWidget* parent, const QFileInfo& existing,
                                  const zip::MemberInfo& archived) {
    switch (ktn::ui::askChoice(parent, overwriteQuestionText(existing, archived), overwriteButtons(), kTitle,
                               QMessageBox::Question, 0, 1)) {
    case 0:
        return zip::OverwriteAnswer::Yes;
    case 2:
        return zip::OverwriteAnswer::NoToAll;
    case 3:
        return zip::OverwriteAnswer::YesToAll;
    default:
        return zip::OverwriteAnswer::No;
    }
}

} // namespace ktn::backup::ui
