/*
 * Implements what the data-aware controls share: error, message and question helpers that forward
 * to MessageBoxes.h, a runner that turns a thrown error into a shown message and a false result,
 * and FieldLink. A FieldLink watches its control's focus and emits leaving at once and left after
 * the focus has settled. It rewires its query connections whenever the data source changes and
 * re-emits them as dataChanged or activeChanged, so the control reads text() again. Its writes go
 * through guarded, so a failure is reported against the control and comes back as false.
 */
#include "DbControls.h"

#include "MessageBoxes.h"
#include "db/DbError.h"
#include "db/DbQuery.h"
#include "process/ExceptionText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

namespace ktn::ui {

void reportDataError(QWidget* parent, const QString& text) {
    showError(parent, text);
}

void reportMessage(QWidget* parent, const QString& text) {
    showMessage(parent, text);
}

bool confirm(QWidget* parent, const QString& text) {
    return askYesNo(parent, text);
}

bool guarded(QWidget* parent, const std::function<void()>& f) {
    // DbError is caught first so its own message() is shown; any other std::exception is shown
    // through exceptionText, and anything not derived from std::exception is not caught here.
    try {
        f();
        return true;
    } catch (const db::DbError& e) {
        showError(parent, e.message());
    } catch (const std::exception& e) {
        showError(parent, ktn::process::exceptionText(e));
    }
    return false;
}

bool commitFocusedEditor() {
    // Walks up from the focus widget and stops at the first PendingEditor or at the top-level
    // window, so an editor nested in a composite widget is found. No focus widget, or no editor up
    // to the window, means nothing is pending: true.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* p = dynamic_cast<PendingEditor*>(w)) return p->commitPending();
        if (w->isWindow()) break;
    }
    return true;
}

bool isLeavingFocus(const QFocusEvent* e) {
    // Only popup and window-activation reasons are excluded; Tab, mouse clicks, shortcuts and
    // every other reason count as leaving.
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

FieldLink::FieldLink(QWidget* control) : QObject(control), m_control(control) {
    // Parented to the control, so the link is deleted with it; the filter sees the control's
    // events before the control does.
    control->installEventFilter(this);
}

bool FieldLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_control && event->type() == QEvent::FocusOut &&
        isLeavingFocus(static_cast<QFocusEvent*>(event))) {
        // Emitted inside the filter, before the control's own focusOutEvent runs, so an editor can
        // still write what it holds.
        Q_EMIT leaving();
        // Left once the focus has settled, and only when it really went elsewhere: not while a
        // popup (the control's own drop-down list or calendar) holds it, nor when it came back.
        QTimer::singleShot(0, this, [this] {
            if (QApplication::activePopupWidget()) return;
            QWidget* now = QApplication::focusWidget();
            if (now && (now == m_control || m_control->isAncestorOf(now))) return;
            Q_EMIT left();
        });
    }
    // The event is never consumed, so the control still gets its focus-out.
    return QObject::eventFilter(watched, event);
}

db::DbQuery* FieldLink::query() const {
    // m_source is a QPointer, so a destroyed data source yields nullptr here.
    return m_source ? m_source->dataSet() : nullptr;
}

void FieldLink::setDataSource(db::DbDataSource* source) {
    if (m_source == source) return;
    m_source = source;
    // The old query's connections are dropped before the signals go out; after the reconnect,
    // handlers reading text() already see the new source.
    connectQuery();
    Q_EMIT activeChanged();
    Q_EMIT dataChanged();
}

void FieldLink::setFieldName(const QString& name) {
    // There is no equality check: setting the same name emits both signals again.
    m_fieldName = name;
    Q_EMIT activeChanged();
    Q_EMIT dataChanged();
}

void FieldLink::connectQuery() {
    // Disconnecting a never-used Connection only returns false, so the first call is harmless.
    for (auto& c : m_conns)
        QObject::disconnect(c);
    db::DbQuery* q = query();
    if (!q) return;
    auto changed = [this] { Q_EMIT dataChanged(); };
    m_conns[0] = connect(q, &db::DbQuery::activeChanged, this, [this] {
        Q_EMIT activeChanged();
        Q_EMIT dataChanged();
    });
    m_conns[1] = connect(q, &db::DbQuery::currentRowChanged, this, changed);
    m_conns[2] = connect(q, &db::DbQuery::stateChanged, this, changed);
    m_conns[3] = connect(q, &db::DbQuery::rowChanged, this, [this](int row) {
        // Only the current row matters, because text() reads the current row.
        if (db::DbQuery* qq = query(); qq && row == qq->currentRow()) Q_EMIT dataChanged();
    });
    m_conns[4] = connect(q, &db::DbQuery::fieldChanged, this, [this](db::DbField* f) {
        // Names compare case-insensitively; a null field is ignored.
        if (f && f->fieldName().compare(m_fieldName, Qt::CaseInsensitive) == 0) Q_EMIT dataChanged();
    });
    m_conns[5] = connect(q, &db::DbQuery::rowRemoved, this, changed);
}

db::DbField* FieldLink::field() const {
    db::DbQuery* q = query();
    // No source, a closed query or an empty name give nullptr, so active() is false.
    if (!q || !q->isOpen() || m_fieldName.isEmpty()) return nullptr;
    return q->findField(m_fieldName);
}

QString FieldLink::text() const {
    db::DbField* f = field();
    if (!f) return {};
    try {
        // A DbError while reading is swallowed and shows as empty text.
        return f->asString();
    } catch (const db::DbError&) {
        return {};
    }
}

bool FieldLink::isNull() const {
    db::DbField* f = field();
    if (!f) return true;
    try {
        return f->isNull();
    } catch (const db::DbError&) {
        return true;
    }
}

bool FieldLink::edit() {
    db::DbQuery* q = query();
    if (!q) return false;
    return guarded(m_control, [q] { q->edit(); });
}

bool FieldLink::writeText(const QString& value) {
    db::DbQuery* q = query();
    if (!q) return false;
    return guarded(m_control, [&] {
        // edit() is only called when the row is not already in edit, so each keystroke after the
        // first writes directly.
        if (!q->isEditing()) q->edit();
        q->fieldByName(m_fieldName)->setAsString(value);
    });
}

} // namespace ktn::ui
