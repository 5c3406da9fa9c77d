/*
 * Builds one row of ten tool buttons, each with a glyph painted at startup, that drive the query
 * of a data source. setDataSource connects the query's signals to updateButtons, so each change of
 * state, row or fetched rows sets again which buttons are enabled; setButtons picks which buttons
 * show and in what order. click commits the focused editor, asks the delete question, runs the
 * query's operation inside guarded, then updates the buttons and emits clicked only on success.
 * Last first waits, with user input held back, while the query's rows are still coming.
 */
#include "DbNavigator.h"

#include "DbControls.h"
#include "MessageBoxes.h"
#include "db/DbQuery.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace ktn::ui {
namespace {

// Glyphs drawn for each button, in the style of the classic navigator.
QIcon glyph(DbNavigator::Button b) {
    // The pixmap is made at the screen's pixel ratio so the 16x16 drawing stays sharp on dense
    // screens; with no application object it falls back to 1.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(16, 16) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    const QColor blue(35, 85, 170);
    // A triangle 5 wide and 10 tall (y 3 to 13) starting at x: with left its tip is at x,
    // otherwise at x + 5. For First the bar fills x 3 to 5 and the triangle x 6 to 11.
    auto tri = [&](qreal x, bool left) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 5, 3);
            path.lineTo(x, 8);
            path.lineTo(x + 5, 13);
        } else {
            path.moveTo(x, 3);
            path.lineTo(x + 5, 8);
            path.lineTo(x, 13);
        }
        path.closeSubpath();
        p.fillPath(path, blue);
    };
    switch (b) {
    case DbNavigator::First:
        p.fillRect(QRectF(3, 3, 2, 10), blue);
        tri(6, true);
        break;
    case DbNavigator::Prior:
        tri(5, true);
        break;
    case DbNavigator::Next:
        tri(6, false);
        break;
    case DbNavigator::Last:
        tri(5, false);
        p.fillRect(QRectF(11, 3, 2, 10), blue);
        break;
    case DbNavigator::Insert:
        p.fillRect(QRectF(7, 3, 2, 10), ink);
        p.fillRect(QRectF(3, 7, 10, 2), ink);
        break;
    case DbNavigator::Delete:
        p.fillRect(QRectF(3, 7, 10, 2), ink);
        break;
    case DbNavigator::Edit: {
        QPainterPath path;
        path.moveTo(3, 8);
        path.lineTo(8, 3);
        path.lineTo(13, 8);
        path.closeSubpath();
        p.fillPath(path, ink);
        break;
    }
    case DbNavigator::Post:
        p.setPen(QPen(QColor(20, 130, 40), 2.2));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    case DbNavigator::Cancel:
        p.setPen(QPen(QColor(190, 30, 30), 2.2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case DbNavigator::Refresh: {
        p.setPen(QPen(blue, 1.8));
        // Angles are in sixteenths of a degree: the arc starts at 60° and runs 280°, leaving an
        // 80° gap at the top right where the arrow head is drawn.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(12.5, 1.5);
        head.lineTo(13.5, 6.5);
        head.lineTo(8.5, 5.5);
        head.closeSubpath();
        p.fillPath(head, blue);
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    // The loop relies on First..Refresh being the values 0..9, the ten slots of m_buttons.
    for (int b = First; b <= Refresh; ++b) {
        auto* btn = new QToolButton(this);
        btn->setIcon(glyph(Button(b)));
        btn->setIconSize(QSize(16, 16));
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setAutoRaise(false);
        btn->setFixedSize(24, 22);
        // Buttons stay hidden until setButtons lists them; without that call the row shows only
        // the stretch.
        btn->hide();
        connect(btn, &QToolButton::clicked, this, [this, b] { click(Button(b)); });
        m_buttons[b] = btn;
    }
    l->addStretch(1);
    updateButtons();
}

void DbNavigator::setButtons(const QList<QPair<Button, QString>>& buttons) {
    auto* l = static_cast<QHBoxLayout*>(layout());
    // Every button is taken out, listed or not, so a second call replaces the previous order
    // instead of adding to it; buttons left out stay children of the navigator, hidden.
    for (QToolButton* b : m_buttons) {
        b->hide();
        l->removeWidget(b);
    }
    int pos = 0;
    for (const auto& [b, hint] : buttons) {
        m_buttons[b]->setToolTip(hint);
        m_buttons[b]->setAccessibleName(hint);
        // Inserting at pos keeps the shown buttons ahead of the stretch added in the constructor.
        l->insertWidget(pos++, m_buttons[b]);
        m_buttons[b]->show();
    }
}

QToolButton* DbNavigator::button(Button b) const {
    return m_buttons[b];
}

void DbNavigator::setDataSource(db::DbDataSource* source) {
    // The old query's connections are dropped so that a previous data source no longer updates
    // these buttons.
    for (const auto& c : std::as_const(m_conns))
        disconnect(c);
    m_conns.clear();
    // m_source is a QPointer: once the data source is destroyed it reads as null and updateButtons
    // disables every button.
    m_source = source;
    if (db::DbQuery* q = source ? source->dataSet() : nullptr) {
        auto upd = [this] { updateButtons(); };
        m_conns << connect(q, &db::DbQuery::activeChanged, this, upd);
        m_conns << connect(q, &db::DbQuery::stateChanged, this, upd);
        m_conns << connect(q, &db::DbQuery::currentRowChanged, this, upd);
        m_conns << connect(q, &db::DbQuery::rowsFetched, this, upd);
        m_conns << connect(q, &db::DbQuery::rowRemoved, this, upd);
        m_conns << connect(q, &db::DbQuery::rowInserted, this, upd);
    }
    updateButtons();
}

void DbNavigator::updateButtons() {
    db::DbQuery* q = m_source ? m_source->dataSet() : nullptr;
    const bool open = q && q->isOpen();
    const bool editing = open && q->isEditing();
    const bool modifiable = open && q->canModify();
    const int row = open ? q->currentRow() : -1;
    const bool hasRows = open && q->fetchedCount() > 0;
    // The end is reached only when every row is fetched and the current row is the last one.
    // Example: 50 rows fetched, row 49, more still to fetch: atEnd is false and Next stays
    // enabled.
    const bool atEnd = !open || (q->allFetched() && row >= q->fetchedCount() - 1);
    // First and Prior are off on the first row and when there is no current row (-1).
    m_buttons[First]->setEnabled(open && row > 0);
    m_buttons[Prior]->setEnabled(open && row > 0);
    m_buttons[Next]->setEnabled(open && !atEnd);
    m_buttons[Last]->setEnabled(open && !atEnd);
    m_buttons[Insert]->setEnabled(modifiable);
    m_buttons[Delete]->setEnabled(modifiable && hasRows);
    // Edit is off while a row is being edited; Post and Cancel are on only then.
    m_buttons[Edit]->setEnabled(modifiable && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(open);
}

namespace {

// The last row of a keyed listing needs every key: while they are still read (on a thread of
// their own) the window keeps painting and its timers run; the clerk's input waits.
void waitForKeys(db::DbQuery* q) {
    // Returns at once when no rows are still being read, so Last goes on without a nested loop.
    if (!q->rowsStillComing()) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!q->rowsStillComing()) loop.quit();
    });
    poll.start(10);
    // A nested loop checked every 10 ms: painting and timers go on, key and mouse input waits
    // until the rows stop coming.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool DbNavigator::click(Button b) {
    db::DbQuery* q = m_source ? m_source->dataSet() : nullptr;
    if (!q) return false;
    // Cancel skips committing the focused editor, so a value that cannot be committed can still be
    // discarded; any other button stops when the commit fails.
    if (b != Cancel && !commitFocusedEditor()) return false;
    // An empty question deletes without asking; No ends the click with false.
    if (b == Delete && !m_deleteQuestion.isEmpty() && !askYesNo(this, m_deleteQuestion)) return false;
    const bool wait = b == Last || b == Refresh;
    // Last and Refresh may read many rows, so they show the wait cursor; it is restored below
    // whatever guarded returns.
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = guarded(this, [&] {
        switch (b) {
        case First:
            q->first();
            break;
        case Prior:
            q->prior();
            break;
        case Next:
            q->next();
            break;
        case Last:
            waitForKeys(q);
            q->last();
            break;
        case Insert:
            q->append();
            break;
        case Delete:
            q->remove();
            break;
        case Edit:
            q->edit();
            break;
        case Post:
            q->post();
            break;
        case Cancel:
            q->cancel();
            break;
        case Refresh:
            q->refresh();
            break;
        }
    });
    if (wait) QApplication::restoreOverrideCursor();
    // The buttons are set again whether the operation succeeded or not.
    updateButtons();
    if (ok) Q_EMIT clicked(b);
    return ok;
}

} // namespace ktn::ui
