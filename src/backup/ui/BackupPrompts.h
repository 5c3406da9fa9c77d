#pragma once
// What the utility's window asks of the person at the screen: messages, file and folder choices
// and the overwrite question. The window uses Qt dialogs with Turkish buttons; tests give
// scripted answers.
#include "zip/ZipArchive.h"

#include <QFileInfo>
#include <QString>

class QWidget;

namespace ktn::backup::ui {

class BackupPrompts {
public:
    enum class Kind { Information, Warning, Error };
    virtual ~BackupPrompts() = default;
    virtual void showMessage(QWidget* parent, const QString& text, Kind kind) = 0;
    // empty text: nothing chosen
    virtual QString chooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    virtual QString chooseFile(QWidget* parent, const QString& start) = 0;
    virtual zip::OverwriteAnswer askOverwrite(QWidget* parent, const QFileInfo& existing,
                                              const zip::MemberInfo& archived) = 0;
};

// Message boxes and file dialogs.
class DialogPrompts : public BackupPrompts {
public:
    void showMessage(QWidget* parent, const QString& text, Kind kind) override;
    QString chooseFolder(QWidget* parent, const QString& title, const QString& start) override;
    QString chooseFile(QWidget* parent, const QString& start) override;
    zip::OverwriteAnswer askOverwrite(QWidget* parent, const QFileInfo& existing,
                                      const zip::MemberInfo& archived) override;
};

// The text of the overwrite question.
QString overwriteQuestionText(const QFileInfo& existing, const zip::MemberInfo& archived);

} // namespace ktn::backup::ui
