/*
 * Each prompt function first checks scripted mode: when it is on, the prompt is recorded in one
 * shared SeamState and the queued answer is returned, converted to the function's own type;
 * otherwise a Qt dialog is built with Turkish button texts, widened for its caption and run
 * modally. Qt's own dialogs get their Turkish texts from loadQtTurkish, loaded on the first input
 * box or file dialog. tellRemovedLeftovers collects removed leftover paths from whichever thread
 * reports them and shows each batch as one message from the event loop.
 */
#include "MessageBoxes.h"

#include "fileio/WholeFile.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QTreeView>

namespace ktn::ui {

namespace {

const QString kOk = QStringLiteral("Tamam");
const QString kYes = QStringLiteral("Evet");
const QString kNo = QStringLiteral("Hayır");
const QString kCancel = QStringLiteral("İptal");

struct SeamState {
    bool scripted = false;
    QList<QVariant> answers;
    QList<Prompts::Shown> shown;
    Prompts::Observer observer;
};
// A function-local static, created on first use and shared by every Prompts member and prompt
// function.
SeamState& state() {
    static SeamState s;
    return s;
}

QString captionOr(const QString& caption) {
    return caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
}

// The few texts of Qt's file dialog that Qt's Turkish catalogue lacks (the kinds of entries
// its file list shows, and the list's headers where the catalogue has them under another
// context).
class MissingQtTurkish : public QTranslator {
public:
    using QTranslator::QTranslator;
    // Reports itself non-empty so that Qt consults it although it has loaded no file.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct Text {
            const char* context;
            const char* source;
            const char* turkish;
        };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Klasör"},
            {"QAbstractFileIconProvider", "Drive", "Sürücü"},
            {"QAbstractFileIconProvider", "File", "Dosya"},
            {"QAbstractFileIconProvider", "%1 File", "%1 Dosyası"},
            {"QAbstractFileIconProvider", "Unknown", "Bilinmiyor"},
            {"QFileSystemModel", "Name", "Ad"},
            {"QFileSystemModel", "Size", "Boyut"},
            {"QFileSystemModel", "Type", "Tür"},
            {"QFileSystemModel", "Date Modified", "Değiştirilme Tarihi"},
        };
        // An empty result means untranslated, so Qt goes on to the other installed translators.
        if (!context || !sourceText) return {};
        for (const Text& t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.turkish);
        return {};
    }
};

// Qt's own dialogs (the file and folder choosers, the input box's context menu) in Turkish, once
// per program, whatever program shows the first one.
void loadQtTurkish() {
    // done is set before the load, so a failed load is not tried again.
    static bool done = false;
    if (done || !qApp) return;
    done = true;
    // Answers only its few texts; everything else goes on to Qt's catalogue.
    QCoreApplication::installTranslator(new MissingQtTurkish(qApp));
    auto* translator = new QTranslator(qApp);
    // Looks for Turkish qtbase files in Qt's translations folder; the translator is deleted when
    // none is found.
    if (translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// Words in double quotes are one phrase ("TESLİM ALMAYAN"): the box does not break lines inside it.
QString keepQuotedTogether(QString text) {
    // Each double quote flips the state, so an unmatched quote keeps the rest of the text
    // together. Example: "TESLİM ALMAYAN" kayıt turns the space inside the quotes into U+00A0, a
    // no-break space; the quotes stay.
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
    // Example: a caption 300 px wide asks for 300 * 6 / 5 + 160 = 520 px; on a screen 1920 px wide
    // the cap is 1728, so 520 stays.
    int want = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle()) * 6 / 5 + 160;
    if (const QScreen* screen = box.screen())
        want = std::min(want, screen->availableGeometry().width() * 9 / 10);
    // A zero-height spacer in a new bottom row spanning every column sets the minimum width; when
    // the layout is not a grid nothing is added.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(want, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
}
} // namespace

void Prompts::setScripted(bool on) {
    SeamState& s = state();
    s.scripted = on;
    if (!on) {
        s.answers.clear();
        s.shown.clear();
        s.observer = nullptr;
    }
}
bool Prompts::scripted() {
    return state().scripted;
}
void Prompts::nextAnswer(const QVariant& answer) {
    state().answers.append(answer);
}
int Prompts::pendingAnswers() {
    return static_cast<int>(state().answers.size());
}
QList<Prompts::Shown> Prompts::takeShown() {
    // Returns the list and leaves it empty in one step.
    return std::exchange(state().shown, {});
}
QList<Prompts::Shown> Prompts::shown() {
    return state().shown;
}
// Reads without clearing, unlike takeShown.
QStringList Prompts::shownTexts(Kind kind) {
    QStringList texts;
    for (const Shown& s : state().shown)
        if (s.kind == kind) texts.append(s.text);
    return texts;
}
void Prompts::clear() {
    state().answers.clear();
    state().shown.clear();
}
void Prompts::setObserver(Observer observer) {
    state().observer = std::move(observer);
}

QVariant Prompts::record(Kind kind, const QString& caption, const QString& text, const QStringList& buttons,
                         QWidget* parent) {
    SeamState& s = state();
    const Shown shown{kind, caption, text, buttons};
    s.shown.append(shown);
    // The observer sees the prompt before its answer is taken.
    if (s.observer) s.observer(shown, parent);
    // Messages and errors never take an answer, so a queued answer waits for the next question.
    // With the queue empty the invalid QVariant becomes each caller's default: false, -1 or empty
    // text.
    if (kind == Kind::Message || kind == Kind::Error || s.answers.isEmpty()) return {};
    return s.answers.takeFirst();
}

void showMessage(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon) {
    // Only the critical icon records as Error; a warning records as Message.
    const Prompts::Kind kind = icon == QMessageBox::Critical ? Prompts::Kind::Error : Prompts::Kind::Message;
    if (Prompts::scripted()) {
        Prompts::record(kind, captionOr(caption), text, {kOk}, parent);
        return;
    }
    // The shown box gets the no-break spaces; scripted mode above records the text as given.
    QMessageBox box(icon, captionOr(caption), keepQuotedTogether(text), QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(kOk);
    fitCaption(box);
    box.exec();
}

void showError(QWidget* parent, const QString& text, const QString& caption) {
    showMessage(parent, text, caption, QMessageBox::Critical);
}

bool askYesNo(QWidget* parent, const QString& text, const QString& caption) {
    if (Prompts::scripted())
        return Prompts::record(Prompts::Kind::Question, captionOr(caption), text, {kYes, kNo}, parent)
            .toBool();
    QMessageBox box(QMessageBox::Question, captionOr(caption), keepQuotedTogether(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(kYes);
    box.button(QMessageBox::No)->setText(kNo);
    // No is the default, so Enter alone does not confirm.
    box.setDefaultButton(QMessageBox::No);
    fitCaption(box);
    return box.exec() == QMessageBox::Yes;
}

int askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& caption,
              QMessageBox::Icon icon, int defaultButton, int escapeButton) {
    if (Prompts::scripted()) {
        const QVariant a = Prompts::record(Prompts::Kind::Choice, captionOr(caption), text, buttons, parent);
        bool ok = false;
        const int index = a.toInt(&ok);
        // A non-integer or out-of-range answer counts as closed. Example: three buttons and answer
        // 3 give -1.
        return ok && index >= 0 && index < buttons.size() ? index : -1;
    }
    QMessageBox box(icon, captionOr(caption), keepQuotedTogether(text), QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const QString& b : buttons)
        added.append(box.addButton(b, QMessageBox::ActionRole));
    if (defaultButton >= 0 && defaultButton < added.size())
        box.setDefaultButton(static_cast<QPushButton*>(added[defaultButton]));
    if (escapeButton >= 0 && escapeButton < added.size()) box.setEscapeButton(added[escapeButton]);
    fitCaption(box);
    box.exec();
    // When the box is closed without pressing a button, clickedButton matches none of them and the
    // index is -1.
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& label,
                               const QString& initial, bool masked) {
    if (Prompts::scripted()) {
        const QVariant a =
            Prompts::record(Prompts::Kind::Input, captionOr(caption), label, {kOk, kCancel}, parent);
        // An invalid answer means cancelled; a valid empty string is an accepted empty input.
        if (!a.isValid()) return std::nullopt;
        return a.toString();
    }
    loadQtTurkish();
    QInputDialog dlg(parent);
    dlg.setWindowTitle(captionOr(caption));
    dlg.setLabelText(label);
    dlg.setTextValue(initial);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(kOk);
    dlg.setCancelButtonText(kCancel);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

namespace {
QString scriptedPath(Prompts::Kind kind, const QString& caption, const QString& dir, QWidget* parent) {
    // The folder passed in is recorded as the text, with no buttons; no queued answer gives an
    // empty path.
    return Prompts::record(kind, captionOr(caption), dir, {}, parent).toString();
}
} // namespace

namespace {
// Qt's own file dialog, wide enough for the Turkish headers, the size and date columns sized to
// what they show. Empty when cancelled.
QString runFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
    loadQtTurkish();
    QFileDialog d(parent, captionOr(caption), dir, filter);
    // Qt's own dialog rather than the platform's, so the Turkish translators and the column sizing
    // below apply.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(accept);
    d.setFileMode(mode);
    if (mode == QFileDialog::Directory) d.setOption(QFileDialog::ShowDirsOnly);
    d.setViewMode(QFileDialog::Detail);
    d.resize(860, 500);
    // The list is found by its object name; if it is not there the columns keep their sizes.
    if (auto* tree = d.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        tree->header()->setMinimumSectionSize(60);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < tree->header()->count(); ++c)
            tree->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(false);
    }
    // Only the first selected file is returned; cancel or an empty selection gives empty text.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().constFirst();
}
} // namespace

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (Prompts::scripted()) return scriptedPath(Prompts::Kind::OpenFile, caption, dir, parent);
    return runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    if (Prompts::scripted()) return scriptedPath(Prompts::Kind::SaveFile, caption, dir, parent);
    return runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir) {
    if (Prompts::scripted()) return scriptedPath(Prompts::Kind::Folder, caption, dir, parent);
    return runFileDialog(parent, caption, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

void tellRemovedLeftovers() {
    struct Pending {
        QMutex mutex;
        QStringList paths;
        bool posted = false;
    };
    static Pending pending;
    // The reporter may run on the writer's thread, so the mutex guards both the paths and the
    // posted flag.
    fileio::setLeftoverReporter([](const QStringList& removed) {
        QMutexLocker lock(&pending.mutex);
        pending.paths += removed;
        // posted means a message is already queued; later paths join that message. Without an
        // application object the paths stay in the list.
        if (pending.posted || !qApp) return;
        pending.posted = true;
        // Shown from the event loop, not in the middle of the write (which may run on a thread
        // of its own): one message for every file removed until then.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                QStringList paths;
                {
                    QMutexLocker lock(&pending.mutex);
                    // The paths are taken and posted cleared under the lock, so paths reported
                    // while this message is open queue a new one.
                    paths.swap(pending.paths);
                    pending.posted = false;
                }
                QStringList lines;
                for (const QString& p : paths)
                    lines << fileio::kMsgArtikSilindi.arg(p);
                // An empty batch shows nothing.
                if (!lines.isEmpty())
                    showMessage(QApplication::activeWindow(), lines.join(QLatin1Char('\n')));
            },
            Qt::QueuedConnection);
    });
}

} // namespace ktn::ui
