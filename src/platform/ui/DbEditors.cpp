/*
 * Implements the bound editors, each a Qt input widget combined with BoundEditor, which owns a
 * FieldLink to that widget. The link's dataChanged redisplays the field through showField unless
 * the editor is writing itself, and activeChanged calls fieldActiveChanged to set read-only state
 * and limits. User edits go to writeText, which writes through the link and shows the field again
 * on failure. DbDateEdit adds a pending state for a half-typed date, committed on leaving;
 * SpinTextEdit and FastSpinEdit step an integer held as free text.
 */
#include "DbEditors.h"

#include "MessageBoxes.h"
#include "db/DbField.h"
#include "db/DbQuery.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>

namespace ktn::ui {
namespace {

int fieldSize(const FieldLink* link) {
    db::DbField* f = link->field();
    // Only a Text field with a positive size limits the length; anything else, including no field,
    // gets 32767, QLineEdit's default maximum.
    return f && f->type() == db::FieldType::Text && f->size() > 0 ? f->size() : 32767;
}

// Keeps the cursor where it was when the shown text is replaced by the same text.
void setLineText(QLineEdit* e, const QString& text) {
    if (e->text() == text) return;
    e->setText(text);
}

QIcon calendarIcon() {
    // A 16x16 picture: a framed box, a coloured top strip, and dots at x 3, 6, 9, 12 and y 7, 10,
    // which makes 8 dots.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(1, 2, 14, 3, QColor(200, 60, 50));
    p.setPen(QColor(90, 90, 90));
    for (int y = 7; y <= 12; y += 3)
        for (int x = 3; x <= 12; x += 3)
            p.drawPoint(x, y);
    return QIcon(pm);
}

} // namespace

// --- BoundEditor ------------------------------------------------------------------------------

BoundEditor::BoundEditor(QWidget* control) : m_link(new FieldLink(control)) {
    QObject::connect(m_link, &FieldLink::dataChanged, control, [this] {
        // m_writing suppresses the echo of this editor's own write, so the text and cursor being
        // typed are not replaced.
        if (!m_writing) showField();
    });
    QObject::connect(m_link, &FieldLink::activeChanged, control, [this] { fieldActiveChanged(); });
}

bool BoundEditor::writing(const std::function<bool()>& write) {
    m_writing = true;
    // On failure the field's current text is shown again, so the control does not keep a value the
    // field rejected.
    const bool ok = write();
    m_writing = false;
    if (!ok) showField();
    return ok;
}

bool BoundEditor::writeText(const QString& text) {
    return writing([&] { return m_link->writeText(text); });
}

// --- DbEdit -----------------------------------------------------------------------------------

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), BoundEditor(this) {
    connect(m_link, &FieldLink::left, this, &DbEdit::exited);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only for user edits, not for setText, so showField never writes back; a
        // display-only edit never writes.
        if (!m_displayOnly) writeText(text);
    });
    // Called here because the BoundEditor constructor runs before this object is a DbEdit and
    // cannot reach this override.
    fieldActiveChanged();
}

void DbEdit::setDisplayOnly(bool on) {
    m_displayOnly = on;
    // Shown on the window's colour, so that it does not invite typing.
    QPalette p = palette();
    // The base colour is the window colour when display-only, otherwise the application palette's
    // base colour for this widget.
    p.setColor(QPalette::Base,
               on ? p.color(QPalette::Window) : QApplication::palette(this).color(QPalette::Base));
    setPalette(p);
    fieldActiveChanged();
}

void DbEdit::fieldActiveChanged() {
    // Read-only when display-only or when there is no field.
    setReadOnly(m_displayOnly || !m_link->active());
    setMaxLength(fieldSize(m_link));
}

void DbEdit::showField() {
    setLineText(this, m_link->text());
    // The cursor moves to the start while unfocused, so a long value shows from its beginning.
    if (!hasFocus()) setCursorPosition(0);
}

// --- DateEdit ---------------------------------------------------------------------------------

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* pick = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Takvim"));
    connect(pick, &QAction::triggered, this, &DateEdit::showCalendar);
    // The whole date, the calendar button and the frame's margins, in this platform's font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 52);
}

QDate DateEdit::parse(const QString& text) {
    // Accepts a one- or two-digit day and month and a four-digit year, with surrounding spaces. A
    // day beyond the month's length makes QDate invalid, so such text counts as no date.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QDate DateEdit::date() const {
    return parse(text());
}

void DateEdit::setDate(const QDate& d) {
    setText(d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

void DateEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Only on a real leave with a parseable text: a one-digit day or month is padded to two
    // digits.
    if (const QDate d = date(); d.isValid() && isLeavingFocus(e))
        setLineText(this, d.toString(QStringLiteral("dd.MM.yyyy")));
}

void DateEdit::showCalendar() {
    if (isReadOnly()) return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        // As a popup it takes focus with PopupFocusReason, which isLeavingFocus does not count as
        // leaving the edit.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
        m_calendar->setGridVisible(true);
        // Shared by click and activation: hide, hand the date to picked, and return focus to the
        // edit.
        auto chosen = [this](const QDate& d) {
            m_calendar->hide();
            picked(d);
            setFocus(Qt::PopupFocusReason);
        };
        connect(m_calendar, &QCalendarWidget::clicked, this, chosen);
        connect(m_calendar, &QCalendarWidget::activated, this, chosen);
    }
    const QDate d = date();
    // Opens on the typed date, or on today when the text does not parse.
    m_calendar->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    m_calendar->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        // Placed below the edit; flipped above when it would pass the screen's usable bottom, and
        // shifted left when it would pass the right edge.
        if (pos.y() + m_calendar->height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - m_calendar->height());
        if (pos.x() + m_calendar->width() > avail.right()) pos.setX(avail.right() - m_calendar->width());
    }
    m_calendar->move(pos);
    m_calendar->show();
    m_calendar->setFocus();
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
    // F4 without Ctrl or Alt, or Alt+Down, opens the calendar.
    const bool f4 = e->key() == Qt::Key_F4 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (f4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// --- DbDateEdit -------------------------------------------------------------------------------

DbDateEdit::DbDateEdit(QWidget* parent) : DateEdit(parent), BoundEditor(this) {
    // leaving comes before the focus change completes, so a half-typed date is written or rejected
    // while this editor still holds it.
    connect(m_link, &FieldLink::leaving, this, [this] { commitPending(); });
    connect(m_link, &FieldLink::left, this, &DbDateEdit::exited);
    connect(this, &QLineEdit::textEdited, this, &DbDateEdit::userEdited);
    fieldActiveChanged();
}

void DbDateEdit::fieldActiveChanged() {
    setReadOnly(!m_link->active());
}

void DbDateEdit::showField() {
    // Any half-typed text is dropped, because the field's text replaces it.
    m_pending = false;
    setLineText(this, m_link->text());
    if (!hasFocus()) setCursorPosition(0);
}

// Calling QLineEdit directly skips DateEdit's reformatting on focus-out.
void DbDateEdit::focusOutEvent(QFocusEvent* e) {
    // What it shows is the field's text, written when the date was whole.
    QLineEdit::focusOutEvent(e);
}

void DbDateEdit::userEdited(const QString& text) {
    // Three cases: blank text clears the field; a whole date is written as dd.MM.yyyy; anything
    // else only puts the row into edit mode.
    if (text.trimmed().isEmpty()) {
        m_pending = false;
        writeText(QString());
    } else if (const QDate d = parse(text); d.isValid()) {
        m_pending = false;
        writeText(d.toString(QStringLiteral("dd.MM.yyyy")));
    } else {
        // Half typed: the row goes into edit mode now, the field takes the date once it is whole.
        m_pending = writing([this] { return m_link->edit(); });
    }
}

bool DbDateEdit::commitPending() {
    if (!m_pending) return true;
    m_pending = false;
    const QDate d = parse(text());
    // Text that is still not a date restores the field's text, reports an error and returns false,
    // which stops the caller of commitFocusedEditor.
    if (!d.isValid()) {
        const QString typed = text();
        showField();
        showError(this, QStringLiteral("'%1' geçerli bir tarih değil.").arg(typed));
        return false;
    }
    const bool ok = writeText(d.toString(QStringLiteral("dd.MM.yyyy")));
    // On success the field's normalized text replaces what was typed.
    if (ok) showField();
    return ok;
}

void DbDateEdit::setDateAsUser(const QDate& d) {
    const QString t = d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    setText(t);
    // setText does not emit textEdited, so the write is started here as if the user had typed.
    userEdited(t);
}

void DbDateEdit::keyPressEvent(QKeyEvent* e) {
    // Escape while a date is half typed discards it; otherwise the normal key handling applies.
    if (e->key() == Qt::Key_Escape && m_pending) {
        showField();
        return;
    }
    DateEdit::keyPressEvent(e);
}

// --- DbComboBox -------------------------------------------------------------------------------

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent), BoundEditor(this) {
    connect(m_link, &FieldLink::left, this, &DbComboBox::exited);
    setEditable(true);
    // NoInsert keeps typed text out of the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(12);
    connect(this, &QComboBox::editTextChanged, this, &DbComboBox::userEdited);
    // Stays read-only until activeChanged runs fieldActiveChanged, which the constructor does not
    // call.
    lineEdit()->setReadOnly(true);
}

void DbComboBox::fieldActiveChanged() {
    lineEdit()->setReadOnly(!m_link->active());
    lineEdit()->setMaxLength(fieldSize(m_link));
}

void DbComboBox::showField() {
    const QString t = m_link->text();
    // When both texts already match nothing is set, so no editTextChanged is emitted.
    if (currentText() == t && lineEdit()->text() == t) return;
    // m_showing keeps userEdited from writing back the text being shown.
    m_showing = true;
    // Text not in the list gives index -1; setEditText still shows it.
    const int i = findText(t, Qt::MatchExactly);
    setCurrentIndex(i);
    setEditText(t);
    m_showing = false;
}

void DbComboBox::userEdited(const QString& text) {
    if (m_showing) return;
    if (!m_link->active()) {
        // Without a field the typed text is reverted instead of written.
        showField();
        return;
    }
    // Only text that differs from the field is written, so a repeated call writes once.
    if (text != m_link->text()) writeText(text);
}

void DbComboBox::setTextAsUser(const QString& text) {
    setEditText(text); // editTextChanged writes it
    userEdited(text);
}

// --- SpinTextEdit -----------------------------------------------------------------------------

SpinTextEdit::SpinTextEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(true);
    // Only user edits of the inner line edit are forwarded as this widget's textEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, &SpinTextEdit::textEdited);
}

QString SpinTextEdit::text() const {
    return lineEdit()->text();
}

void SpinTextEdit::setText(const QString& text) {
    lineEdit()->setText(text);
}

void SpinTextEdit::setRange(qint64 min, qint64 max) {
    m_min = min;
    m_max = max;
}

void SpinTextEdit::stepBy(int steps) {
    if (isReadOnly()) return;
    bool ok = false;
    // Text that does not parse counts as 0. With m_step 1 and range 0 to 99, "95" stepped by 10
    // gives 105, clamped to 99.
    qint64 v = text().trimmed().toLongLong(&ok);
    if (!ok) v = 0;
    v = std::clamp<qint64>(v + qint64(steps) * m_step, m_min, m_max);
    const QString t = QString::number(v);
    lineEdit()->setText(t);
    lineEdit()->selectAll();
    // Setting the text emits no textEdited, so it is emitted here; a bound subclass then writes
    // the value as if it were typed.
    Q_EMIT textEdited(t);
}

QAbstractSpinBox::StepEnabled SpinTextEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    bool ok = false;
    const qint64 v = text().trimmed().toLongLong(&ok);
    // Unparseable text enables both arrows, since stepping treats it as 0.
    if (!ok) return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (v < m_max) e |= StepUpEnabled;
    if (v > m_min) e |= StepDownEnabled;
    return e;
}

FastSpinEdit::FastSpinEdit(QWidget* parent)
    : QWidget(parent), m_spin(new SpinTextEdit(this)), m_down(new QToolButton(this)),
      m_up(new QToolButton(this)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    l->addWidget(m_spin, 1);
    l->addWidget(m_down);
    l->addWidget(m_up);
    m_down->setArrowType(Qt::LeftArrow);
    m_up->setArrowType(Qt::RightArrow);
    m_down->setToolTip(QStringLiteral("Hızlı azalt"));
    m_up->setToolTip(QStringLiteral("Hızlı artır"));
    for (QToolButton* b : {m_down, m_up}) {
        // The buttons take no focus, so clicking them does not move focus away from the spin edit;
        // auto-repeat keeps stepping while held.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setFixedWidth(18);
    }
    // The fast buttons move ten steps at a time.
    connect(m_down, &QToolButton::clicked, this, [this] { m_spin->stepBy(-10); });
    connect(m_up, &QToolButton::clicked, this, [this] { m_spin->stepBy(10); });
    setFocusProxy(m_spin);
}

// --- DbSpinEdit -------------------------------------------------------------------------------

DbSpinEdit::DbSpinEdit(QWidget* parent) : SpinTextEdit(parent), BoundEditor(this) {
    connect(m_link, &FieldLink::left, this, &DbSpinEdit::exited);
    // 0 to 99 until a short text field narrows the range.
    setRange(0, 99);
    connect(this, &SpinTextEdit::textEdited, this, [this](const QString& text) { writeText(text); });
    setReadOnly(true);
}

void DbSpinEdit::fieldActiveChanged() {
    setReadOnly(!m_link->active());
    lineEdit()->setMaxLength(fieldSize(m_link));
    if (db::DbField* f = m_link->field();
        f && f->type() == db::FieldType::Text && f->size() > 0 && f->size() < 10) {
        qint64 max = 1;
        for (int i = 0; i < f->size(); ++i)
            max *= 10;
        // A Text field of size 3 gives 0 to 999; sizes of 10 or more keep the range set before.
        setRange(0, max - 1);
    }
}

void DbSpinEdit::showField() {
    // Set only when different, so the text being typed is not reset.
    if (text() != m_link->text()) setText(m_link->text());
}

// --- DbCheckBox -------------------------------------------------------------------------------

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent), BoundEditor(this) {
    connect(this, &QCheckBox::clicked, this,
            [this](bool checked) { writeText(checked ? m_checked : m_unchecked); });
}

void DbCheckBox::setValues(const QString& checked, const QString& unchecked) {
    m_checked = checked;
    m_unchecked = unchecked;
    showField();
}

void DbCheckBox::showField() {
    // Any field text other than m_checked shows unchecked, including empty text.
    setChecked(m_link->text() == m_checked);
}

} // namespace ktn::ui
