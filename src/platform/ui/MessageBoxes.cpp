#include "MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace ktn::ui {

namespace {
struct SeamState {
    bool scripted = false;
    QList<QVariant> answers;
    QList<Prompts::Shown> shown;
};
SeamState& state() {
    static SeamState s;
    return s;
}
QString captionOr(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}
// Words in double quotes are one phrase ("TESLİM ALMAYAN"): the box does not break lines inside it.
QString keepQuotedTogether(QString text) {
    bool inQuotes = false;
    for (QChar& c : text) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (inQuotes && c == QLatin1Char(' '))
            c = QChar(0x00A0);
    }
    return text;
}
// A box at least as wide as its caption needs beside the title bar's icon and buttons, so that
// the window manager does not cut the caption; never wider than the screen.
void fitCaption(QMessageBox& box) {
    int want = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) * 6 / 5 + 160;
    if (const QScreen* screen = box.screen())
        want = std::min(want, screen->availableGeometry().width() * 9 / 10);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(want, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
}
} // namespace

void Prompts::setScripted(bool on) {
    state().scripted = on;
}
bool Prompts::scripted() {
    return state().scripted;
}
void Prompts::nextAnswer(const QVariant& answer) {
    state().answers.append(answer);
}
QList<Prompts::Shown> Prompts::takeShown() {
    return std::exchange(state().shown, {});
}
QList<Prompts::Shown> Prompts::shown() {
    return state().shown;
}
void Prompts::clear() {
    state().answers.clear();
    state().shown.clear();
}

QVariant Prompts::record(Kind kind, const QString& caption, const QString& text) {
    state().shown.append({kind, caption, text});
    if (kind == Kind::Message || kind == Kind::Error || state().answers.isEmpty()) return {};
    return state().answers.takeFirst();
}

void showMessage(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon) {
    const Prompts::Kind kind = icon == QMessageBox::Critical ? Prompts::Kind::Error : Prompts::Kind::Message;
    if (Prompts::scripted()) {
        Prompts::record(kind, captionOr(caption), text);
        return;
    }
    QMessageBox box(icon, captionOr(caption), keepQuotedTogether(text), QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
    fitCaption(box);
    box.exec();
}

void showError(QWidget* parent, const QString& text, const QString& caption) {
    showMessage(parent, text, caption, QMessageBox::Critical);
}

bool askYesNo(QWidget* parent, const QString& text, const QString& caption) {
    if (Prompts::scripted())
        return Prompts::record(Prompts::Kind::Question, captionOr(caption), text).toBool();
    QMessageBox box(QMessageBox::Question, captionOr(caption), keepQuotedTogether(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Evet"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Hayır"));
    box.setDefaultButton(QMessageBox::No);
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

int askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& caption,
              QMessageBox::Icon icon) {
    if (Prompts::scripted()) {
        const QVariant a = Prompts::record(Prompts::Kind::Choice, captionOr(caption), text);
        return a.isValid() ? a.toInt() : -1;
    }
    QMessageBox box(icon, captionOr(caption), keepQuotedTogether(text), QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const QString& b : buttons)
        added.append(box.addButton(b, QMessageBox::ActionRole));
    fitCaption(box);
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& label,
                               const QString& initial, bool masked) {
    if (Prompts::scripted()) {
        const QVariant a = Prompts::record(Prompts::Kind::Input, captionOr(caption), label);
        if (!a.isValid()) return std::nullopt;
        return a.toString();
    }
    QInputDialog dlg(parent);
    dlg.setWindowTitle(captionOr(caption));
    dlg.setLabelText(label);
    dlg.setTextValue(initial);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(QStringLiteral("Tamam"));
    dlg.setCancelButtonText(QStringLiteral("İptal"));
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

namespace {
QString scriptedPath(Prompts::Kind kind, const QString& caption, const QString& dir) {
    return Prompts::record(kind, caption, dir).toString();
}
} // namespace

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (Prompts::scripted()) return scriptedPath(Prompts::Kind::OpenFile, caption, dir);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (Prompts::scripted()) return scriptedPath(Prompts::Kind::SaveFile, caption, dir);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir) {
    if (Prompts::scripted()) return scriptedPath(Prompts::Kind::Folder, caption, dir);
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

} // namespace ktn::ui
