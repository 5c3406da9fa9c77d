#pragma once
// Every message box, question, input box and file or folder choice of the programs goes through
// here, with the Turkish buttons the staff know: "Tamam", "Evet", "Hayır", "İptal". Qt's own file
// dialogs are shown with Qt's Turkish texts.
//
// Tests never show a dialog: they switch the seam to scripted mode, queue the answers the
// person would give before the action (`Prompts::nextAnswer`), and read what was shown
// afterwards (`Prompts::takeShown`). A scripted prompt without a queued answer takes the
// default one (No, closed, cancelled, nothing chosen) and is recorded all the same.
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace ktn::ui {

class Prompts {
public:
    enum class Kind { Message, Error, Question, Choice, Input, OpenFile, SaveFile, Folder };
    struct Shown {
        Kind kind;
        QString caption;
        QString text;        // the message, the question, an input box's label, a chooser's folder
        QStringList buttons; // the buttons of a box; empty for a file or folder choice
    };

    // Scripted mode on: no dialog is shown, answers come from the queue. Turning it off also
    // forgets the queue, what was shown and the observer.
    static void setScripted(bool on);
    static bool scripted();
    // The next answer: bool for a question, int (button index) for a choice, QString for an
    // input box or a file or folder choice; an invalid QVariant means "closed" or "cancelled".
    static void nextAnswer(const QVariant& answer);
    // Answers queued but not taken yet (a test expects 0 after the action).
    static int pendingAnswers();
    // What was shown since the last call, oldest first.
    static QList<Shown> takeShown();
    static QList<Shown> shown();
    // Only the texts shown since the last takeShown(), of one kind; the rest stays.
    static QStringList shownTexts(Kind kind);
    static void clear();
    // Scripted mode: called as each prompt is shown, with its parent, so that a test can see
    // the window as the person would see it at that moment (cursor, progress bar).
    using Observer = std::function<void(const Shown& shown, QWidget* parent)>;
    static void setObserver(Observer observer);

    // Used by the functions below: records a scripted prompt and returns its queued answer.
    static QVariant record(Kind kind, const QString& caption, const QString& text,
                           const QStringList& buttons = {}, QWidget* parent = nullptr);
};

// A plain message with "Tamam". The caption is the application's title unless given.
void showMessage(QWidget* parent, const QString& text, const QString& caption = {},
                 QMessageBox::Icon icon = QMessageBox::NoIcon);
// A message with the error icon.
void showError(QWidget* parent, const QString& text, const QString& caption = {});
// A Yes/No question with the question icon; true only for "Evet".
bool askYesNo(QWidget* parent, const QString& text, const QString& caption = {});
// A box with the given buttons, in that order; the index of the one pressed, -1 when closed.
// defaultButton is pressed by Enter; escapeButton by Escape (-1: Escape closes the box).
int askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& caption = {},
              QMessageBox::Icon icon = QMessageBox::Question, int defaultButton = 0, int escapeButton = -1);
// An input box ("Tamam", "İptal"); nothing when cancelled. `masked` for passwords.
std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& label,
                               const QString& initial = {}, bool masked = false);
// File and folder choices; empty text when nothing was chosen.
QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter = {});
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter = {});
QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir);

// The windows' part of the temporary-file cleanup (fileio::WholeFile): when a write removed the
// temporary file a killed writer had left beside its name, the person is told with one message
// (fileio::kMsgArtikSilindi, a line a file) as soon as the program is back in its event loop,
// from whichever thread the write ran on. The programs with windows call this once at start.
void tellRemovedLeftovers();

} // namespace ktn::ui
