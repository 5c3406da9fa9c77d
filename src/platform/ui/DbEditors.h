#pragma once
// Editors bound to one field of the current row of a data source. Typing puts the row into edit
// mode and writes the field at once; whatever writes the field (a command, a rule, another
// editor) shows at once. While the query is closed an editor is empty and takes no input.
//
// Each editor but the check box emits exited() when the user left it (FieldLink::left); the
// window's rules hang on it.
#include "DbControls.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>

#include <functional>

class QCalendarWidget;
class QToolButton;

namespace ktn::ui {

// What every bound editor shares: the link to its field, showing the field again whenever it may
// have changed, and writing what the user typed without showing the field back meanwhile.
class BoundEditor {
public:
    FieldLink* link() const { return m_link; }
    void setDataSource(db::DbDataSource* source) { m_link->setDataSource(source); }
    void setFieldName(const QString& name) { m_link->setFieldName(name); }

protected:
    explicit BoundEditor(QWidget* control);
    virtual ~BoundEditor() = default;
    // Shows the field's value; not called while the editor writes it.
    virtual void showField() = 0;
    // The field came or went (the query opened or closed): read-only state, length, range.
    virtual void fieldActiveChanged() {}
    // Runs a write of the editor's own; the field is shown again when it returns false.
    bool writing(const std::function<bool()>& write);
    // Writes the text to the field as the user's input.
    bool writeText(const QString& text);

    FieldLink* const m_link;

private:
    bool m_writing = false;
};

// Text editor; with an input mask it is the masked editor.
class DbEdit : public QLineEdit, public BoundEditor {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);
    // Shown but not editable by typing (the field still shows every change).
    void setDisplayOnly(bool on);
    bool displayOnly() const { return m_displayOnly; }

Q_SIGNALS:
    void exited();

private:
    void showField() override;
    void fieldActiveChanged() override;

    bool m_displayOnly = false;
};

// Date editor not bound to a field: a date typed whole as dd.MM.yyyy (or d.M.yyyy) or picked
// from a calendar (its button, F4 or Alt+Down); empty for no date. Leaving it writes a whole date
// in the full form. What it holds is judged by whoever reads date().
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    // The date shown (invalid when empty or half typed).
    QDate date() const;
    // Shows the date as dd.MM.yyyy; empty for an invalid date.
    void setDate(const QDate& d);

    // dd.MM.yyyy or d.M.yyyy; an invalid date for anything else.
    static QDate parse(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // A date picked from the calendar.
    virtual void picked(const QDate& d) { setDate(d); }
    void showCalendar();

private:
    QCalendarWidget* m_calendar = nullptr;
};

// Date editor bound to a field.
class DbDateEdit : public DateEdit, public PendingEditor, public BoundEditor {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);
    bool commitPending() override;
    // Sets the text as a user would, writing the field.
    void setDateAsUser(const QDate& d);

Q_SIGNALS:
    void exited();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void picked(const QDate& d) override { setDateAsUser(d); }

private:
    void showField() override;
    void fieldActiveChanged() override;
    void userEdited(const QString& text);

    bool m_pending = false;
};

// Combo box with a value list that also takes free text.
class DbComboBox : public QComboBox, public BoundEditor {
    Q_OBJECT
public:
    explicit DbComboBox(QWidget* parent = nullptr);
    // Sets the text as a user would, writing the field.
    void setTextAsUser(const QString& text);

Q_SIGNALS:
    void exited();

private:
    void showField() override;
    void fieldActiveChanged() override;
    void userEdited(const QString& text);

    bool m_showing = false; // the edit text is being set from the field
};

// A spin editor over free text: the arrows (and Up/Down, PageUp/PageDown for ten steps) add or
// take the step from the whole number shown; any text may be typed, and the owner judges it.
class SpinTextEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinTextEdit(QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    void setSingleStep(qint64 step) { m_step = step; }
    qint64 singleStep() const { return m_step; }
    void setRange(qint64 min, qint64 max);
    void stepBy(int steps) override;

Q_SIGNALS:
    void textEdited(const QString& text); // typed or stepped by the user

protected:
    StepEnabled stepEnabled() const override;

private:
    qint64 m_step = 1;
    qint64 m_min = 0;
    qint64 m_max = 999'999'999;
};

// The spin editor with fast-step buttons (ten steps) beside it.
class FastSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit FastSpinEdit(QWidget* parent = nullptr);
    SpinTextEdit* spin() const { return m_spin; }
    QString text() const { return m_spin->text(); }
    void setText(const QString& t) { m_spin->setText(t); }

private:
    SpinTextEdit* m_spin;
    QToolButton* m_down;
    QToolButton* m_up;
};

// Spin editor bound to a field that holds a whole number as text (empty allowed).
class DbSpinEdit : public SpinTextEdit, public BoundEditor {
    Q_OBJECT
public:
    explicit DbSpinEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void exited();

private:
    void showField() override;
    void fieldActiveChanged() override;
};

// Check box bound to a field holding one text when checked and another when not.
class DbCheckBox : public QCheckBox, public BoundEditor {
    Q_OBJECT
public:
    explicit DbCheckBox(QWidget* parent = nullptr);
    void setValues(const QString& checked, const QString& unchecked);

private:
    void showField() override;

    QString m_checked = QStringLiteral("Evet");
    QString m_unchecked = QStringLiteral("Hayır");
};

} // namespace ktn::ui
