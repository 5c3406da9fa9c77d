/*
 * Shows a DatasetModel over a query as a table whose current cell and the query's current row
 * follow each other. When the user moves to another row, GridView::currentChanged commits the
 * focused editor and moves the query, and jumps back to the query's row when the move does not
 * take. When the query moves, the model's currentRowChanged reaches DbGrid::syncCurrentFromQuery,
 * which sets GridView::m_syncing so the view does not write the move back. A filter button in a
 * column header opens showFilterMenu, which sets a filter on the model; the model's filterChanged
 * then redraws the filter bar. The footer draws footerText() in the cell under the footer field's
 * column and repaints when totals, column widths or the horizontal scroll change.
 */
#include "DbGrid.h"

#include "DbControls.h"
#include "MessageBoxes.h"
#include "db/DbQuery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace ktn::ui {
namespace {

// Built once, on first call; shared by the case folding of the incremental search and by the
// number formatting of the footer.
const QLocale& turkish() {
    static const QLocale l(QLocale::Turkish, QLocale::Turkey);
    return l;
}

// The row indicator: a triangle on the current row, a pencil mark while it is edited, a star on
// a new row.
class IndicatorHeader : public QHeaderView {
public:
    // Fixed at 16 px and not clickable, so the column only carries the marker and a click on it
    // does not select the row.
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        setFixedWidth(16);
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        p->save(); // the base leaves an empty clip behind
        QHeaderView::paintSection(p, rect, logicalIndex);
        p->restore();
        // A model that is not a DatasetModel gets no marker, and only the row the model reports as
        // current gets one.
        auto* m = qobject_cast<DatasetModel*>(model());
        if (!m || logicalIndex != m->currentModelRow()) return;
        db::DbQuery* q = m->query();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(30, 30, 30));
        const QPointF c = QRectF(rect).center();
        // Insert: three 8 px strokes through the centre at 0, 60 and 120 degrees make a
        // six-pointed star.
        if (q && q->state() == db::DbQuery::State::Insert) {
            p->setPen(QPen(QColor(30, 30, 30), 1.6));
            for (int a = 0; a < 3; ++a) {
                QTransform t;
                t.translate(c.x(), c.y());
                t.rotate(a * 60);
                p->drawLine(t.map(QLineF(0, -4, 0, 4)));
            }
        } else if (q && q->state() == db::DbQuery::State::Edit) {
            // Edit: a 9 px upright stroke with 5 px bars at top and bottom.
            p->setPen(QPen(QColor(30, 30, 30), 1.6));
            p->drawLine(QPointF(c.x(), c.y() - 4.5), QPointF(c.x(), c.y() + 4.5));
            p->drawLine(QPointF(c.x() - 2.5, c.y() - 4.5), QPointF(c.x() + 2.5, c.y() - 4.5));
            p->drawLine(QPointF(c.x() - 2.5, c.y() + 4.5), QPointF(c.x() + 2.5, c.y() + 4.5));
        } else {
            // Browsing: a filled triangle pointing right, from (-2.5, -4.5) through (3, 0) to
            // (-2.5, 4.5) around the centre.
            QPainterPath path;
            path.moveTo(c.x() - 2.5, c.y() - 4.5);
            path.lineTo(c.x() + 3, c.y());
            path.lineTo(c.x() - 2.5, c.y() + 4.5);
            path.closeSubpath();
            p->drawPath(path);
        }
        p->restore();
    }
};

// Column headers with a filter button at the right edge of each section.
class FilterHeader : public QHeaderView {
public:
    // onButton receives the logical section index when a left press lands on that section's
    // button; mouse tracking lets the hover state follow the pointer without a button held.
    FilterHeader(QWidget* parent, std::function<void(int)> onButton)
        : QHeaderView(Qt::Horizontal, parent), m_onButton(std::move(onButton)) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setMouseTracking(true);
    }

    // A 13×13 square whose left edge is 15 px left of the section's right edge, centred
    // vertically. For a section with right() 199 and height 25 it spans x 184..196 and y
    // top+6..top+18.
    static QRect buttonRect(const QRect& section) {
        return QRect(section.right() - 15, section.top() + (section.height() - 13) / 2, 13, 13);
    }

protected:
    // The button is drawn only when the column has a filter (yellow face, blue triangle) or is
    // under the pointer (near-white face, dark triangle); otherwise the section is left as the
    // base drew it.
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        p->save();
        QHeaderView::paintSection(p, rect.adjusted(0, 0, 0, 0), logicalIndex);
        p->restore();
        auto* m = qobject_cast<DatasetModel*>(model());
        const bool filtered = m && !m->filter(logicalIndex).isEmpty();
        const bool hot = logicalIndex == m_hover;
        if (!filtered && !hot) return;
        const QRect b = buttonRect(rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QColor(120, 120, 120));
        p->setBrush(filtered ? QColor(255, 226, 140) : QColor(250, 250, 250));
        p->drawRect(b.adjusted(0, 0, -1, -1));
        p->setPen(Qt::NoPen);
        p->setBrush(filtered ? QColor(30, 60, 160) : QColor(40, 40, 40));
        QPainterPath tri;
        tri.moveTo(b.left() + 3, b.top() + 5);
        tri.lineTo(b.right() - 3, b.top() + 5);
        tri.lineTo(b.center().x() + 0.5, b.bottom() - 3);
        tri.closeSubpath();
        p->drawPath(tri);
        p->restore();
    }

    // logicalIndexAt gives -1 outside any section; the viewport is repainted only when the hovered
    // section changes.
    void mouseMoveEvent(QMouseEvent* e) override {
        const int s = logicalIndexAt(e->position().toPoint());
        if (s != m_hover) {
            m_hover = s;
            viewport()->update();
        }
        QHeaderView::mouseMoveEvent(e);
    }

    // Leaving the header clears the hover, so the button of an unfiltered column disappears.
    void leaveEvent(QEvent* e) override {
        m_hover = -1;
        viewport()->update();
        QHeaderView::leaveEvent(e);
    }

    // The section rect is rebuilt from its viewport position, so the hit area matches what
    // paintSection drew after horizontal scrolling. A press on the button returns early, so the
    // base class never sees it.
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        const int s = logicalIndexAt(pos);
        if (s >= 0 && e->button() == Qt::LeftButton) {
            const QRect section(sectionViewportPosition(s), 0, sectionSize(s), height());
            if (buttonRect(section).contains(pos)) {
                m_onButton(s);
                return;
            }
        }
        QHeaderView::mousePressEvent(e);
    }

private:
    std::function<void(int)> m_onButton;
    int m_hover = -1;
};

// Upper-cases with Turkish rules, so "i" matches "İ" and "ı" matches "I"; both the typed text and
// each cell pass through it before comparing.
QString fold(const QString& s) {
    return turkish().toUpper(s);
}

// Cells drawn plainly: background, text cut with an ellipsis, the focus frame. It asks the model
// for the text alone, which keeps paging through a large register smooth.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Check-box columns go to the base painter. Other cells: the highlight when selected, else a
    // light blue shade on the model's current row, then the text inset 3 px each side and elided
    // on the right when too wide, then a dotted frame when the cell has focus.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
        auto* m = qobject_cast<const DatasetModel*>(index.model());
        if (m && m->columns().value(index.column()).checkBox) {
            QStyledItemDelegate::paint(p, opt, index);
            return;
        }
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup cg =
            (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        if (selected)
            p->fillRect(opt.rect, opt.palette.brush(cg, QPalette::Highlight));
        else if (m && index.row() == m->currentModelRow())
            p->fillRect(opt.rect, QColor(0xdc, 0xe8, 0xf8)); // current row
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            const QRect r = opt.rect.adjusted(3, 0, -3, 0);
            p->setPen(opt.palette.color(cg, selected ? QPalette::HighlightedText : QPalette::Text));
            p->setFont(opt.font);
            const QString shown = opt.fontMetrics.horizontalAdvance(text) > r.width()
                                      ? opt.fontMetrics.elidedText(text, Qt::ElideRight, r.width())
                                      : text;
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
        if (opt.state & QStyle::State_HasFocus) {
            p->setPen(QPen(opt.palette.color(cg, selected ? QPalette::HighlightedText : QPalette::Text), 1,
                           Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        }
    }
};

} // namespace

// The footer band under the rows: the count in the cell under its column.
class GridFooter : public QWidget {
public:
    // One text line plus 8 px high.
    explicit GridFooter(DbGrid* grid) : QWidget(grid), m_grid(grid) {
        setFixedHeight(fontMetrics().height() + 8);
    }
    void setColumn(int c) {
        m_column = c;
        update();
    }

protected:
    // Without a resolved column (-1) only the band and its top line are drawn. The cell's x is the
    // vertical header width plus the frame width plus the section's viewport position; with a 16
    // px header, a 1 px frame and a section at 120, the cell starts at 138. The section and scroll
    // connections in the DbGrid constructor keep it lined up.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        if (m_column < 0) return;
        QTableView* v = m_grid->view();
        const int x = v->verticalHeader()->width() + v->frameWidth() +
                      v->horizontalHeader()->sectionViewportPosition(m_column);
        const int w = v->horizontalHeader()->sectionSize(m_column);
        const QRect cell(x + 1, 2, w - 2, height() - 4);
        p.setPen(palette().mid().color());
        p.setBrush(palette().base());
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(palette().text().color());
        const QString text = m_grid->footerText();
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 8));
    }

private:
    DbGrid* m_grid;
    int m_column = -1;
};

// --- GridView ---------------------------------------------------------------------------------

GridView::GridView(QWidget* parent) : QTableView(parent) {}

// Null when the view's model is not a DatasetModel; every caller here checks.
DatasetModel* GridView::datasetModel() const {
    return qobject_cast<DatasetModel*>(model());
}

// Searches down the current column (column 0 without a current cell) from the current row itself,
// so a longer prefix keeps the row while it still matches. Past the loaded rows it fetches more
// and gives up when nothing more can be fetched or a fetch adds no rows; it does not wrap to the
// top. On failure m_search is left unchanged.
bool GridView::incrementalSearch(const QString& text) {
    DatasetModel* m = datasetModel();
    if (!m || text.isEmpty()) return false;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    const QString needle = fold(text);
    for (int r = std::max(0, currentIndex().row());; ++r) {
        if (r >= m->rowCount()) {
            if (!m->canFetchMore({})) return false;
            const int before = m->rowCount();
            m->fetchMore({});
            if (m->rowCount() == before) return false;
        }
        const QString cell = m->data(m->index(r, col), Qt::DisplayRole).toString();
        if (fold(cell).startsWith(needle)) {
            // text may be m_search itself (the Backspace path passes it), and setCurrentIndex runs
            // currentChanged, which clears m_search on a row change; the copy keeps the search
            // text across that call.
            const QString keep = text;
            setCurrentIndex(m->index(r, col));
            m_search = keep;
            scrollTo(m->index(r, col));
            return true;
        }
    }
}

// Shift is not excluded, so capitals and shifted characters extend the search as well.
void GridView::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // In an editable cell typing starts the editor instead of the incremental search.
    const bool typesIntoCell =
        (editTriggers() & AnyKeyPressed) && (currentIndex().flags() & Qt::ItemIsEditable);
    // A printable key extends the search; with no match it beeps and the search stays as before.
    if (plain && !typesIntoCell && !t.isEmpty() && t.at(0).isPrint()) {
        if (!incrementalSearch(m_search + t)) QApplication::beep();
        viewport()->update();
        return;
    }
    // Backspace shortens the search and searches again from the current row; once the search is
    // empty the current cell stays where it is.
    if (e->key() == Qt::Key_Backspace && !m_search.isEmpty()) {
        m_search.chop(1);
        if (!m_search.isEmpty()) incrementalSearch(m_search);
        viewport()->update();
        return;
    }
    // Escape is taken only to drop a pending search; with none it reaches the base class.
    if (e->key() == Qt::Key_Escape && !m_search.isEmpty()) {
        m_search.clear();
        viewport()->update();
        return;
    }
    // Any other key ends the search before normal navigation.
    m_search.clear();
    QTableView::keyPressEvent(e);
}

void GridView::mousePressEvent(QMouseEvent* e) {
    m_search.clear();
    QTableView::mousePressEvent(e);
}

// The base runs first so the view's own bookkeeping is done. Changes made while m_syncing is set
// come from the query and are not sent back. A move to the row the query is already on writes
// nothing.
void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    DatasetModel* m = datasetModel();
    if (m_syncing || !m || !current.isValid()) return;
    if (current.column() != previous.column()) m_search.clear();
    if (current.row() == m->currentModelRow()) return;
    db::DbQuery* q = m->query();
    const int qr = m->queryRow(current.row());
    // queryRow gives a negative value for a model row with no query row; such a move is left
    // alone.
    if (!q || qr < 0) return;
    m_search = current.row() == previous.row() ? m_search : QString();
    // setRecNo counts from 1, hence qr + 1. The move counts only when commitFocusedEditor()
    // returns true, guarded() returns true and the query ends on that row.
    const bool ok = commitFocusedEditor() && guarded(this, [&] { q->setRecNo(qr + 1); });
    if (!ok || q->currentRow() != qr) {
        // The row could not be left (its changes do not save): back to it.
        QTimer::singleShot(0, this, [this] {
            if (DatasetModel* mm = datasetModel()) {
                const int r = mm->currentModelRow();
                m_syncing = true;
                if (r >= 0) setCurrentIndex(mm->index(r, std::max(0, currentIndex().column())));
                m_syncing = false;
            }
        });
    }
}

// --- DbGrid -----------------------------------------------------------------------------------

DbGrid::DbGrid(QWidget* parent) : DbGrid(nullptr, parent) {}

// A model passed in is reparented to the grid, so the grid owns it as it owns one it creates.
DbGrid::DbGrid(DatasetModel* model, QWidget* parent)
    : QWidget(parent), m_model(model ? model : new DatasetModel(this)), m_view(new GridView(this)),
      m_footer(new GridFooter(this)), m_filterBar(new QWidget(this)), m_filterLabel(new QLabel(m_filterBar)) {
    m_model->setParent(this);
    m_view->setVerticalHeader(new IndicatorHeader(m_view));
    m_view->setHorizontalHeader(new FilterHeader(m_view, [this](int c) { showFilterMenu(c); }));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CellDelegate(m_view));
    // With no edit triggers typesIntoCell is false, so printable keys always go to the incremental
    // search.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setAlternatingRowColors(false);
    m_view->setWordWrap(false);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Row height is one text line plus 6 px.
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_view->horizontalHeader()->setMinimumSectionSize(24);
    m_view->horizontalHeader()->setStretchLastSection(false);
    // Tab moves focus out of the grid instead of between cells.
    m_view->setTabKeyNavigation(false);

    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(4, 1, 4, 1);
    auto* clear = new QToolButton(m_filterBar);
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Filtreyi Temizle"));
    clear->setAutoRaise(true);
    clear->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(clear);
    bar->addWidget(m_filterLabel, 1);
    // Hidden until updateFilterBar finds a column with a filter.
    m_filterBar->hide();
    connect(clear, &QToolButton::clicked, m_model, &DatasetModel::clearFilters);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_view, 1);
    l->addWidget(m_filterBar);
    l->addWidget(m_footer);
    m_footer->hide();
    setFocusProxy(m_view);

    connect(m_model, &DatasetModel::currentRowChanged, this, &DbGrid::syncCurrentFromQuery);
    // The footer repaints on total changes, and below on column resizes and horizontal scrolling,
    // because its cell follows the column.
    connect(m_model, &DatasetModel::totalChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &DatasetModel::filterChanged, this, &DbGrid::updateFilterBar);
    // A listing that broke off: the database's error, once the grid is done reading.
    connect(
        m_model, &DatasetModel::readFailed, this,
        [this](const QString& message) { showError(this, message); }, Qt::QueuedConnection);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
}

void DbGrid::setDataSource(db::DbDataSource* source) {
    m_model->setDataSource(source);
}

// Each width is max(caption width + 30, content + 14), clamped to 50..240 px. With a 60 px caption
// and a 40-character field at 7 px average width, content is 7 × 16 = 112, giving max(90, 126) =
// 126. Dates are sized for "00.00.0000"; fields without a size use the caption alone.
void DbGrid::setColumns(const QList<DatasetModel::Column>& columns) {
    m_model->setColumns(columns);
    // Wide enough for the caption and the filter button, and for what the field usually holds.
    const QFontMetrics fm = fontMetrics();
    const db::DbQuery* q = m_model->query();
    for (int c = 0; c < columns.size(); ++c) {
        const QString caption = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        int content = 0;
        if (q)
            for (const auto& def : q->fieldDefs()) {
                // Field names match case-insensitively; a later matching definition overrides an
                // earlier one.
                if (def.name.compare(columns[c].fieldName, Qt::CaseInsensitive) != 0) continue;
                if (def.type == db::FieldType::Date)
                    content = fm.horizontalAdvance(QStringLiteral("00.00.0000"));
                else if (def.size > 0)
                    content = fm.averageCharWidth() * std::min(def.size, 16);
            }
        m_view->setColumnWidth(
            c, std::clamp(std::max(fm.horizontalAdvance(caption) + 30, content + 14), 50, 240));
        m_view->setColumnHidden(c, !columns[c].visible);
    }
    // Column indices may have changed with the new columns, so the footer's column is looked up
    // again.
    if (!m_footerField.isEmpty()) m_footer->setColumn(m_model->columnOfField(m_footerField));
}

void DbGrid::setColumnWidth(const QString& fieldName, int width) {
    const int c = m_model->columnOfField(fieldName);
    // A field not among the columns is ignored.
    if (c >= 0) m_view->setColumnWidth(c, width);
}

// An empty field name hides the footer; a field not among the columns gives -1 and only the empty
// band is drawn.
void DbGrid::setFooterCount(const QString& fieldName, const QString& format) {
    m_footerField = fieldName;
    m_footerFormat = format;
    m_footer->setVisible(!fieldName.isEmpty());
    m_footer->setColumn(m_model->columnOfField(fieldName));
}

// In order: no footer field gives empty text, a note replaces the count, and the interrupted form
// is used only when the model is not filtered.
QString DbGrid::footerText() const {
    if (m_footerField.isEmpty()) return {};
    if (!m_footerNote.isEmpty()) return m_footerNote;
    const bool interrupted = m_model->readInterrupted() && !m_model->isFiltered();
    return footerFor(m_footerFormat, m_model->totalCount(), interrupted, m_model->rowCount());
}

// The number part is the leading run of '#', '0', ',' and '.', the rest is the suffix. With "#,##0
// kayıt", total 12345 gives "12.345 kayıt". Interrupted after 500 rows, number(500) is "500 kayıt"
// with the suffix chopped, so the text is "500 / 12.345 kayıt" plus the note. Negative counts show
// as "?".
QString DbGrid::footerFor(const QString& format, qint64 total, bool interrupted, qint64 read) {
    // The number part of the format and the text after it.
    qsizetype pattern = 0;
    while (pattern < format.size() && QStringLiteral("#0,.").contains(format[pattern]))
        ++pattern;
    const QString suffix = format.mid(pattern);
    auto number = [&](qint64 n) {
        return n >= 0 ? formatCount(n, format).chopped(suffix.size()) : QStringLiteral("?");
    };
    if (interrupted)
        return number(read) + QStringLiteral(" / ") + number(total) + suffix +
               QStringLiteral(" (okuma yarıda kesildi)");
    // kUnknownTotal shows "?" with the suffix; any other negative total gives empty text.
    if (total == DatasetModel::kUnknownTotal) return QStringLiteral("?") + suffix;
    return total < 0 ? QString() : formatCount(total, format);
}

void DbGrid::setFooterNote(const QString& note) {
    // Repaints only when the note really changes.
    if (m_footerNote == note) return;
    m_footerNote = note;
    m_footer->update();
}

QWidget* DbGrid::footerWidget() const {
    return m_footer;
}

// A ',' anywhere in the number part turns on grouping; the other pattern characters are only
// skipped, and the number is always written in full. "#,##0" gives 12345 as "12.345", "0" gives
// "12345".
QString DbGrid::formatCount(qint64 n, const QString& format) {
    qsizetype i = 0;
    bool grouping = false;
    while (i < format.size() && QStringLiteral("#0,.").contains(format[i])) {
        grouping = grouping || format[i] == QLatin1Char(',');
        ++i;
    }
    QLocale l = turkish();
    if (!grouping) l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(n) + format.mid(i);
}

void DbGrid::syncCurrentFromQuery(int modelRow) {
    // Set for the whole call so GridView::currentChanged does not move the query back.
    m_view->m_syncing = true;
    if (modelRow >= 0) {
        const int col = std::max(0, m_view->currentIndex().column());
        const QModelIndex idx = m_model->index(modelRow, col);
        if (m_view->currentIndex() != idx) {
            // ClearAndSelect replaces any selection with the new current cell; the column is kept,
            // or 0 when there was none.
            m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
            m_view->scrollTo(idx);
        }
    } else {
        // A negative row means the query has no current row, so the view has none either.
        m_view->selectionModel()->clearCurrentIndex();
    }
    // The indicator column and the row shading both depend on the current row.
    m_view->verticalHeader()->viewport()->update();
    m_view->viewport()->update(); // the current row's shade moves
    m_view->m_syncing = false;
}

// Builds "[caption] = 'value'" for each filtered column, joined by " ve ", and hides the bar when
// no column has a filter.
void DbGrid::updateFilterBar() {
    QStringList parts;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString f = m_model->filter(c);
        if (f.isEmpty()) continue;
        parts << QStringLiteral("[%1] = '%2'")
                     .arg(m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), f);
    }
    m_filterLabel->setText(parts.join(QStringLiteral(" ve ")));
    m_filterBar->setVisible(!parts.isEmpty());
    // The filter buttons' colours depend on the filters.
    m_view->horizontalHeader()->viewport()->update();
}

// Indices outside the columns are ignored. The list holds at most 500 distinct values and shows a
// wait cursor while they are read; empty values are left out, and the value equal to the current
// filter is checked.
void DbGrid::showFilterMenu(int column) {
    if (column < 0 || column >= m_model->columnCount()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList values = m_model->distinctValues(column, 500);
    QApplication::restoreOverrideCursor();
    QMenu menu(this);
    menu.setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    const QString current = m_model->filter(column);
    QAction* all = menu.addAction(QStringLiteral("(Tümü)"));
    QAction* custom = menu.addAction(QStringLiteral("(Özel...)"));
    menu.addSeparator();
    for (const QString& v : values) {
        if (v.isEmpty()) continue;
        QAction* a = menu.addAction(v);
        a->setData(v);
        a->setCheckable(true);
        a->setChecked(!current.isEmpty() && current == v);
    }
    const QHeaderView* h = m_view->horizontalHeader();
    // The menu opens under the left edge of the column's header section.
    const QPoint at = h->mapToGlobal(QPoint(h->sectionViewportPosition(column), h->height()));
    QAction* chosen = menu.exec(at);
    if (!chosen) return;
    // "(Tümü)" clears the column's filter.
    if (chosen == all) {
        m_model->setFilter(column, QString());
    } else if (chosen == custom) {
        db::DbQuery* q = m_model->query();
        // The prompt hints at the date form only when the query is open and the column's field
        // exists and is a date.
        const bool isDate =
            q && q->isOpen() && q->findField(m_model->columns()[column].fieldName) &&
            (q->findField(m_model->columns()[column].fieldName)->type() == db::FieldType::Date);
        const QString label = isDate ? QStringLiteral("Tarih (yyyy-mm-dd; * her şeyi karşılar):")
                                     : QStringLiteral("Değer (* her şeyi karşılar):");
        const QString caption = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The current filter is prefilled; a cancelled prompt leaves the filter as it was.
        if (const std::optional<QString> v = askText(this, caption, label, current))
            m_model->setFilter(column, *v);
    } else {
        m_model->setFilter(column, chosen->data().toString());
    }
}

} // namespace ktn::ui
