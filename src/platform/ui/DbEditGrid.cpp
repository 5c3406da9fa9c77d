/*
 * Builds an editable grid from an EditableDatasetModel shown in a DbGrid, a one-row NewRowTable
 * above it and a DbNavigator below. Existing rows are edited in place: setData moves the query to
 * the row, puts it into edit mode and writes the cell's text, passing a masked column through the
 * Store conversion. The new-record row is a QTableWidget whose cells keep typed text apart from
 * shown text. Enter, or a delegate's SubmitModelCache hint, calls commitNewRow, which appends,
 * fills the non-empty cells, posts, and cancels on any exception. layoutNewRow keeps the row's
 * column widths and indicator width in step with the grid, and the grid's horizontal scrolling is
 * mirrored onto it.
 */
#include "DbEditGrid.h"

#include "DbControls.h"
#include "DbNavigator.h"
#include "db/DbField.h"
#include "db/DbQuery.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ktn::ui {

namespace {
// For a masked column the cell's DisplayRole holds kMask, so newRowText reads the typed text from
// this role there; other columns are read from their shown text.
constexpr int kTypedRole = Qt::UserRole + 1; // the new-record row's typed text
}

// --- EditableDatasetModel ----------------------------------------------------------------------

EditableDatasetModel::EditableDatasetModel(QObject* parent) : DatasetModel(parent) {}

void EditableDatasetModel::setMaskedField(const QString& fieldName, Store store) {
    m_maskedField = fieldName;
    m_store = std::move(store);
}

bool EditableDatasetModel::isMasked(int column) const {
    // No masked field, or a column outside the model's columns, is never masked.
    return !m_maskedField.isEmpty() && column >= 0 && column < columns().size() &&
           columns()[column].fieldName.compare(m_maskedField, Qt::CaseInsensitive) == 0;
}

QString EditableDatasetModel::stored(int column, const QString& typed) const {
    // Without a Store, the typed text is stored unchanged even in a masked column.
    return isMasked(column) && m_store ? m_store(typed) : typed;
}

QVariant EditableDatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (isMasked(index.column())) {
        // The stored value never reaches the screen, not even as a tool tip.
        if (role == Qt::EditRole) return QString();
        if (role != Qt::DisplayRole) return {};
        // A set value shows kMask and an empty one stays blank, so the user can see whether a
        // value exists without seeing it.
        return DatasetModel::data(index, Qt::DisplayRole).toString().isEmpty() ? QString() : kMask;
    }
    // EditRole is served from DisplayRole, so the editor starts from the text the cell shows.
    if (role == Qt::EditRole) return DatasetModel::data(index, Qt::DisplayRole);
    return DatasetModel::data(index, role);
}

Qt::ItemFlags EditableDatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = DatasetModel::flags(index);
    // Cells are editable only while the query is open and canModify() holds; otherwise the base
    // flags are returned unchanged.
    if (db::DbQuery* q = query(); index.isValid() && q && q->isOpen() && q->canModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditableDatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    db::DbQuery* q = query();
    // queryRow maps the view row to a query row; a negative result means there is no such row.
    const int row = queryRow(index.row());
    if (!q || !q->isOpen() || row < 0) return false;
    const QString typed = value.toString();
    // An empty masked cell keeps the stored value (a password is only ever replaced).
    if (isMasked(index.column()) && typed.isEmpty()) return false;
    const QString fieldName = columns()[index.column()].fieldName;
    // A null parent: errors are reported without a parent widget.
    return guarded(nullptr, [&] {
        // setRecNo is 1-based: view row mapped to query row 4 calls setRecNo(5). The row is
        // checked again after the move, and the edit and write are skipped when the query did not
        // reach it.
        if (q->currentRow() != row) q->setRecNo(row + 1);
        if (q->currentRow() != row) return;
        q->edit();
        q->fieldByName(fieldName)->setAsString(stored(index.column(), typed));
        // Only this cell is signalled, so the view repaints it with the written value.
        Q_EMIT dataChanged(index, index);
    });
}

// --- MaskedCellDelegate ------------------------------------------------------------------------

QWidget* MaskedCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex&) const {
    auto* e = new QLineEdit(parent);
    // Password echo hides the characters as they are typed.
    e->setEchoMode(QLineEdit::Password);
    return e;
}

void MaskedCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // In the new-record row this is the text typed earlier. In the grid, data() returns nothing
    // for this role on a masked column, so the editor opens empty.
    static_cast<QLineEdit*>(editor)->setText(index.data(kTypedRole).toString());
}

// --- PickListDelegate --------------------------------------------------------------------------

PickListDelegate::PickListDelegate(QStringList items, QObject* parent)
    : QStyledItemDelegate(parent), m_items(std::move(items)) {}

QWidget* PickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const {
    auto* c = new QComboBox(parent);
    // Items are listed in the given order; moving the value between the combo box and the model is
    // left to QStyledItemDelegate's default handling.
    c->addItems(m_items);
    return c;
}

namespace {

// The new-record row keeps the typed text apart from what it shows, so that a masked cell shows
// the mask.
class NewRowMaskedDelegate : public MaskedCellDelegate {
public:
    using MaskedCellDelegate::MaskedCellDelegate;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // The typed text goes to kTypedRole, and the shown text becomes kMask, or empty when
        // nothing was typed.
        const QString text = static_cast<QLineEdit*>(editor)->text();
        model->setData(index, text, kTypedRole);
        model->setData(index, text.isEmpty() ? QString() : EditableDatasetModel::kMask, Qt::DisplayRole);
    }
};

class NewRowTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    std::function<void()> onEnter;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Enter and Escape are taken here only while no cell editor is open. While one is open
        // they reach the base class and close the editor; for Enter, the delegate's closeEditor
        // connection then saves the row.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState) {
            if (onEnter) onEnter();
            return;
        }
        if (e->key() == Qt::Key_Escape && state() != EditingState) {
            if (onEscape) onEscape();
            return;
        }
        // Every other key keeps the table's normal handling, including Tab between cells.
        QTableWidget::keyPressEvent(e);
    }
};

} // namespace

// --- DbEditGrid --------------------------------------------------------------------------------

DbEditGrid::DbEditGrid(QWidget* parent)
    : QWidget(parent), m_model(new EditableDatasetModel(this)), m_grid(new DbGrid(m_model, this)),
      m_newRow(new NewRowTable(1, 0, this)), m_navigator(new DbNavigator(this)) {
    GridView* v = m_grid->view();
    // Double-click, the edit key or any typed key opens an editor in the grid.
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    v->setSelectionMode(QAbstractItemView::SingleSelection);

    // The cast holds because m_newRow was created as a NewRowTable in the initializer list.
    auto* row = static_cast<NewRowTable*>(m_newRow);
    row->setObjectName(QStringLiteral("newRecordRow"));
    row->horizontalHeader()->hide();
    // A first estimate; layoutNewRow later sets the grid header's actual width.
    row->verticalHeader()->setFixedWidth(v->verticalHeader()->sizeHint().width());
    row->setVerticalHeaderLabels({QStringLiteral("*")});
    row->setToolTip(QStringLiteral("Yeni kayıt: değerleri yazıp Enter'a basın; Esc ile vazgeçin"));
    row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A single click or any key opens a cell editor in the new row.
    row->setEditTriggers(QAbstractItemView::AllEditTriggers);
    row->setTabKeyNavigation(true);
    row->setStyleSheet(QStringLiteral("QTableWidget { background: #fffbe0; }"));
    row->verticalHeader()->setDefaultSectionSize(v->verticalHeader()->defaultSectionSize());
    // One row tall plus the frame at top and bottom, so exactly one row shows and no scroll bars
    // are needed.
    row->setFixedHeight(row->verticalHeader()->defaultSectionSize() + 2 * row->frameWidth());
    row->onEnter = [this] { commitNewRow(); };
    row->onEscape = [this] { clearNewRow(); };
    // Enter in a cell of the new row ends the cell and saves the row.
    connect(row->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache) commitNewRow();
            });

    m_navigator->setButtons({{DbNavigator::First, QStringLiteral("İlk Kayıt")},
                             {DbNavigator::Prior, QStringLiteral("Önceki Kayıt")},
                             {DbNavigator::Next, QStringLiteral("Sonraki Kayıt")},
                             {DbNavigator::Last, QStringLiteral("Son Kayıt")},
                             {DbNavigator::Insert, QStringLiteral("Kayıt Ekle")},
                             {DbNavigator::Delete, QStringLiteral("Kayıt Sil")},
                             {DbNavigator::Edit, QStringLiteral("Kaydı Düzenle")},
                             {DbNavigator::Post, QStringLiteral("Kaydet")},
                             {DbNavigator::Cancel, QStringLiteral("Vazgeç")},
                             {DbNavigator::Refresh, QStringLiteral("Yenile")}});
    m_navigator->setDeleteQuestion(QString());

    // The new row sits on top, the grid takes the stretch, and the navigator is left-aligned below
    // a 2-pixel gap.
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_newRow);
    l->addWidget(m_grid, 1);
    l->addSpacing(2);
    l->addWidget(m_navigator, 0, Qt::AlignLeft);

    // Resized columns and changed header geometry re-run the layout.
    connect(v->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { layoutNewRow(); });
    connect(v->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { layoutNewRow(); });
    connect(v->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { layoutNewRow(); });
    // The new row's own scroll bar is hidden, so it follows the grid's.
    connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, m_newRow->horizontalScrollBar(),
            &QScrollBar::setValue);
}

void DbEditGrid::setDataSource(db::DbDataSource* source) {
    m_grid->setDataSource(source);
    m_navigator->setDataSource(source);
}

void DbEditGrid::setColumns(const QList<DatasetModel::Column>& columns) {
    m_grid->setColumns(columns);
    m_newRow->setColumnCount(int(columns.size()));
    // Every cell gets an item, because setNewRowText, newRowText and clearNewRow dereference
    // item(0, c) without a check.
    for (int c = 0; c < columns.size(); ++c) {
        auto* item = new QTableWidgetItem;
        m_newRow->setItem(0, c, item);
    }
    layoutNewRow();
}

void DbEditGrid::setMaskedField(const QString& fieldName, EditableDatasetModel::Store store) {
    m_model->setMaskedField(fieldName, std::move(store));
    // The column is looked up in the model's columns, so setColumns must run first. For an unknown
    // field the model still records the masked name, but no delegates are installed.
    const int col = m_model->columnOfField(fieldName);
    if (col < 0) return;
    m_grid->view()->setItemDelegateForColumn(col, new MaskedCellDelegate(m_grid->view()));
    auto* d = new NewRowMaskedDelegate(m_newRow);
    // A per-column delegate replaces the row's default one for that column, so its closeEditor
    // needs its own connection for Enter to save the row.
    m_newRow->setItemDelegateForColumn(col, d);
    connect(d, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache) commitNewRow();
            });
}

void DbEditGrid::setPickList(const QString& fieldName, const QStringList& items) {
    const int col = m_model->columnOfField(fieldName);
    if (col < 0) return;
    // Each call installs new delegates, one for the grid and one for the new row.
    m_grid->view()->setItemDelegateForColumn(col, new PickListDelegate(items, m_grid->view()));
    auto* d = new PickListDelegate(items, m_newRow);
    m_newRow->setItemDelegateForColumn(col, d);
    connect(d, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache) commitNewRow();
            });
}

void DbEditGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Run again on show, so the new row takes the grid's column widths once the grid is laid out.
    layoutNewRow();
}

// The new-record row's cells stand exactly over the grid's columns.
void DbEditGrid::layoutNewRow() {
    const int indicator = m_grid->view()->verticalHeader()->width();
    // A width of 0 is skipped, so the row's indicator keeps its earlier width.
    if (indicator > 0) m_newRow->verticalHeader()->setFixedWidth(indicator);
    QHeaderView* h = m_grid->view()->horizontalHeader();
    for (int c = 0; c < m_newRow->columnCount(); ++c)
        m_newRow->setColumnWidth(c, h->sectionSize(c));
}

void DbEditGrid::setNewRowText(const QString& fieldName, const QString& text) {
    const int c = m_model->columnOfField(fieldName);
    if (c < 0) return;
    QTableWidgetItem* item = m_newRow->item(0, c);
    item->setData(kTypedRole, text);
    // A masked column with text "abc" keeps "abc" as the typed text and shows kMask; empty text
    // leaves both roles empty.
    item->setData(Qt::DisplayRole,
                  m_model->isMasked(c) && !text.isEmpty() ? EditableDatasetModel::kMask : text);
}

QString DbEditGrid::newRowText(const QString& fieldName) const {
    const int c = m_model->columnOfField(fieldName);
    if (c < 0) return {};
    const QTableWidgetItem* item = m_newRow->item(0, c);
    // For a plain column, the shown text is what the default delegate wrote.
    return m_model->isMasked(c) ? item->data(kTypedRole).toString() : item->text();
}

bool DbEditGrid::newRowEmpty() const {
    for (int c = 0; c < m_newRow->columnCount(); ++c)
        if (!newRowText(m_model->columns()[c].fieldName).isEmpty()) return false;
    return true;
}

void DbEditGrid::clearNewRow() {
    for (int c = 0; c < m_newRow->columnCount(); ++c) {
        // Both roles are cleared but the items stay, so later calls still find them.
        m_newRow->item(0, c)->setData(kTypedRole, QVariant());
        m_newRow->item(0, c)->setData(Qt::DisplayRole, QString());
    }
}

bool DbEditGrid::commitNewRow() {
    db::DbDataSource* source = m_model->dataSource();
    db::DbQuery* q = source ? source->dataSet() : nullptr;
    // With no query or nothing typed, nothing is appended and the result is false.
    if (!q || newRowEmpty()) return false;
    const bool ok = guarded(this, [&] {
        q->append();
        try {
            for (int c = 0; c < m_model->columns().size(); ++c) {
                const QString& name = m_model->columns()[c].fieldName;
                const QString typed = newRowText(name);
                // Only non-empty cells are written, so the others keep what append() gave them; a
                // masked column goes through stored().
                if (!typed.isEmpty()) q->fieldByName(name)->setAsString(m_model->stored(c, typed));
            }
            q->post();
        } catch (...) {
            // Any failure while filling or posting cancels the appended row before the exception
            // reaches guarded, which reports it. The typed values stay, because clearNewRow only
            // runs on success.
            q->cancel();
            throw;
        }
    });
    if (ok) clearNewRow();
    return ok;
}

bool DbEditGrid::postPending() {
    // When the new row holds text, only it is committed; the row in edit is not posted by this
    // call.
    if (!newRowEmpty()) return commitNewRow();
    db::DbDataSource* source = m_model->dataSource();
    db::DbQuery* q = source ? source->dataSet() : nullptr;
    // No query, or no row in edit, means there is nothing to save: true.
    if (!q || !q->isEditing()) return true;
    return guarded(this, [&] { q->post(); });
}

} // namespace ktn::ui
