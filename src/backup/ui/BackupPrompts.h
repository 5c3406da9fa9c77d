#pragma once
// What the utility's window asks of the person at the screen, through the message boxes of the
// programs (ui/MessageBoxes.h): its messages carry the utility's title, and restoring over an
// existing file asks a question with four buttons.
#include "zip/ZipArchive.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

class QWidget;

namespace ktn::backup::ui {

enum class MessageKind { Information, Warning, Error };
void showBackupMessage(QWidget* parent, const QString& text, MessageKind kind);

// The overwrite question: "Evet", "Hayır", "Tümüne Hayır", "Tümüne Evet" (button indexes 0 to
// 3); Enter says yes, Escape and closing the box say no.
zip::OverwriteAnswer askOverwrite(QWidget* parent, const QFileInfo& existing,
                                  const zip::MemberInfo& archived);
const QStringList& overwriteButtons();
// The text of the overwrite question.
QString overwriteQuestionText(const QFileInfo& existing, const zip::MemberInfo& archived);

} // namespace ktn::backup::ui
