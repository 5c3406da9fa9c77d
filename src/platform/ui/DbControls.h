#pragma once
// What the data-aware controls (grid, navigator, bound editors) share: the way they report a
// data-layer error, and the link of one control to one field of the current row of a data source.
//
// Errors, messages and questions go through the one seam of MessageBoxes.h; the three functions
// below are its older names and only forward to it.
#include "db/DbQuery.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QFocusEvent;
class QWidget;

namespace ktn::db {
class DbDataSource;
class DbField;
class DbQuery;
} // namespace ktn::db

namespace ktn::ui {

// showError, showMessage and askYesNo of MessageBoxes.h.
void reportDataError(QWidget* parent, const QString& text);
void reportMessage(QWidget* parent, const QString& text);
bool confirm(QWidget* parent, const QString& text);

// Runs f; a DbError (or other std::exception) it throws is reported and false returned.
bool guarded(QWidget* parent, const std::function<void()>& f);

// An editor that may hold typed text not yet written to its field (a half-typed date).
class PendingEditor {
public:
    virtual ~PendingEditor() = default;
    // Writes what is typed; reports the error and returns false when it is not a valid value.
    virtual bool commitPending() = 0;
};
// Before a command saves or leaves the row: lets the focused editor write what it holds. False
// when that editor's text is not valid (the command should stop).
bool commitFocusedEditor();

// True for a focus change that means "the user left this control": not for its own popup, not
// when another program is activated.
bool isLeavingFocus(const QFocusEvent* e);

// One control's view of one field of the current row. It tells the control when what it shows
// may have changed (another row, another state, a command wrote the field) and when the user left
// it, and writes what the user types, putting the row into edit mode first.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QWidget* control);

    void setDataSource(db::DbDataSource* source);
    db::DbDataSource* dataSource() const { return m_source; }
    db::DbQuery* query() const;
    void setFieldName(const QString& name);
    const QString& fieldName() const { return m_fieldName; }

    // The field while the query is open and has it; nullptr otherwise.
    db::DbField* field() const;
    bool active() const { return field() != nullptr; }
    // The field's text on the current row; empty when there is no field or no row.
    QString text() const;
    bool isNull() const;

    // Puts the row into edit mode (starting a row on an empty result). Errors are reported;
    // false when the row cannot be edited.
    bool edit();
    // Writes the value as text (a date field takes dd.MM.yyyy; empty clears it). Errors are
    // reported; false when nothing was written.
    bool writeText(const QString& value);

Q_SIGNALS:
    // What the control shows may be stale: show text() again.
    void dataChanged();
    // The query opened or closed (field size, read-only state may change).
    void activeChanged();
    // The user is leaving the control (isLeavingFocus): at once, before the control sees the
    // focus change (an editor writes what it holds), and once the focus change is over.
    void leaving();
    void left();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectQuery();

    QWidget* m_control;
    QPointer<db::DbDataSource> m_source;
    QString m_fieldName;
    QMetaObject::Connection m_conns[6];
};

} // namespace ktn::ui
