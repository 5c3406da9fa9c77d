#pragma once
// An editable data grid: cells are typed into and written to the current row of the query, which
// saves the row when it is left or posted; a row for entering a new record lies above the rows,
// and a navigator below them. A field may be masked: its cells show a fixed mask instead of the
// value, and what is typed into it is stored through a conversion (a password stored as its hash).
#include "DbGrid.h"

#include <QStyledItemDelegate>

#include <functional>

class QTableWidget;

namespace ktn::ui {

class DbNavigator;

class EditableDatasetModel : public DatasetModel {
    Q_OBJECT
public:
    using Store = std::function<QString(const QString& typed)>;

    explicit EditableDatasetModel(QObject* parent = nullptr);

    static inline const QString kMask = QStringLiteral("••••••");
    void setMaskedField(const QString& fieldName, Store store);
    bool isMasked(int column) const;
    // The text a masked field stores for what was typed.
    QString stored(int column, const QString& typed) const;

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the query to the row, puts it into edit mode and writes the text. Errors are
    // reported; false when nothing was written.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QString m_maskedField;
    Store m_store;
};

// Cells of a masked column: the editor hides what is typed.
class MaskedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

// Cells whose value is chosen from a fixed list.
class PickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    PickListDelegate(QStringList items, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    QStringList m_items;
};

class DbEditGrid : public QWidget {
    Q_OBJECT
public:
    explicit DbEditGrid(QWidget* parent = nullptr);

    DbGrid* grid() const { return m_grid; }
    EditableDatasetModel* model() const { return m_model; }
    DbNavigator* navigator() const { return m_navigator; }
    // The new-record row: one row, a cell per column.
    QTableWidget* newRow() const { return m_newRow; }

    void setDataSource(db::DbDataSource* source);
    void setColumns(const QList<DatasetModel::Column>& columns);
    void setMaskedField(const QString& fieldName, EditableDatasetModel::Store store);
    // The field's value is chosen from the items (in the grid and in the new-record row).
    void setPickList(const QString& fieldName, const QStringList& items);

    // What is typed in the new-record row for a field (the typed text, also when masked).
    void setNewRowText(const QString& fieldName, const QString& text);
    QString newRowText(const QString& fieldName) const;
    bool newRowEmpty() const;
    // Appends the new-record row's values as a new row and saves it. On an error (a duplicate key,
    // an empty required column) the error is reported, the append is undone and the typed values
    // stay for the user to correct; false then.
    bool commitNewRow();
    void clearNewRow();
    // Saves what is pending: the new-record row when something is typed in it, else the row in
    // edit. Errors are reported; false when something could not be saved.
    bool postPending();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layoutNewRow();

    EditableDatasetModel* m_model;
    DbGrid* m_grid;
    QTableWidget* m_newRow;
    DbNavigator* m_navigator;
};

} // namespace ktn::ui
