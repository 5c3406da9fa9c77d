#pragma once
// Every message box, question, input box and file or folder choice of the programs goes through
// here, with the Turkish buttons the staff know: "Tamam", "Evet", "Hayır", "İptal".
//
// Tests never show a dialog: they switch the seam to scripted mode, queue the answers the
// person would give before the action (`Prompts::nextAnswer`), and read what was shown
// afterwards (`Prompts::takeShown`). A scripted prompt without a queued answer takes the
// default one (No, cancelled, nothing chosen) and is recorded all the same.
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QWidget;

namespace ktn::ui {

class Prompts {
public:
    enum class Kind { Message, Error, Question, Choice, Input, OpenFile, SaveFile, Folder };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;
    };

    // Scripted mode on: no dialog is shown, answers come from the queue.
    static void setScripted(bool on);
    static bool scripted();
    // The next answer: bool for a question, int (button index) for a choice, QString for an
    // input box or a file or folder choice; an invalid QVariant means "cancelled".
    static void nextAnswer(const QVariant& answer);
    // What was shown since the last call, oldest first.
    static QList<Shown> takeShown();
    static QList<Shown> shown();
    static void clear();

    // Used by the functions below.
    static QVariant record(Kind kind, const QString& caption, const QString& text);
};

// A plain message with "Tamam". The caption is the application's title unless given.
void showMessage(QWidget* parent, const QString& text, const QString& caption = {},
                 QMessageBox::Icon icon = QMessageBox::NoIcon);
void showError(QWidget* parent, const QString& text, const QString& caption = {});
// A Yes/No question with the question icon; true only for "Evet".
bool askYesNo(QWidget* parent, const QString& text, const QString& caption = {});
// A box with the given buttons; the index of the one pressed, -1 when closed.
int askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& caption = {},
              QMessageBox::Icon icon = QMessageBox::Question);
// An input box ("Tamam", "İptal"); nothing when cancelled. `masked` for passwords.
std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& label,
                               const QString& initial = {}, bool masked = false);
// File and folder choices; empty text when nothing was chosen.
QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter = {});
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter = {});
QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir);

} // namespace ktn::ui
