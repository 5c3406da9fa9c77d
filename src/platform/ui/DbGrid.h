#pragma once
// The data grid: a read-only table over a data source with a row indicator, cell
// multi-selection, incremental search by typing in a column, column filter buttons and a footer
// with a row count under one column ("##,# Adet Kayıt"). Rows are read as the grid needs them
// (see DatasetModel); the current row of the grid is the current row of the query.
#include "DatasetModel.h"

#include <QTableView>
#include <QWidget>

class QLabel;
class QToolButton;

namespace ktn::ui {

class GridFooter;

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    DatasetModel* datasetModel() const;
    // The text typed for the incremental search in the current column.
    const QString& searchText() const { return m_search; }
    void clearSearch() { m_search.clear(); }
    // Moves to the first row from the current one whose cell in the current column starts with
    // text (letter case ignored); false when there is none.
    bool incrementalSearch(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class DbGrid;
    QString m_search;
    bool m_syncing = false;
};

class DbGrid : public QWidget {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    // A grid over a model of the caller's kind (an editable one); the grid takes it over.
    explicit DbGrid(DatasetModel* model, QWidget* parent = nullptr);

    GridView* view() const { return m_view; }
    DatasetModel* model() const { return m_model; }
    void setDataSource(db::DbDataSource* source);
    void setColumns(const QList<DatasetModel::Column>& columns);
    void setColumnWidth(const QString& fieldName, int width);

    // The footer count under the column of fieldName, in the given format ("##,# Adet Kayıt");
    // an empty field name shows no footer.
    void setFooterCount(const QString& fieldName, const QString& format);
    // The footer's text now (empty while the count is not known yet).
    QString footerText() const;
    QWidget* footerWidget() const;
    // A note the footer shows instead of the count while it is set ("Aranıyor..."); empty
    // shows the count again.
    void setFooterNote(const QString& note);
    // The format applied to a count: the leading digit pattern ("#", "0", "," for thousands)
    // followed by literal text.
    static QString formatCount(qint64 n, const QString& format);
    // The footer for a count in that format: total as formatCount, "?" for
    // DatasetModel::kUnknownTotal, empty while it is not known (-1). When the reading broke off,
    // the rows read over the total, marked: "1.200 / 200.000 Adet Kayıt (okuma yarıda kesildi)".
    static QString footerFor(const QString& format, qint64 total, bool interrupted, qint64 read);

    // Opens the filter menu of a column (as its header button does).
    void showFilterMenu(int column);

private:
    void syncCurrentFromQuery(int modelRow);
    void updateFilterBar();

    DatasetModel* m_model;
    GridView* m_view;
    GridFooter* m_footer;
    QWidget* m_filterBar;
    QLabel* m_filterLabel;
    QString m_footerField;
    QString m_footerFormat;
    QString m_footerNote;
};

} // namespace ktn::ui
