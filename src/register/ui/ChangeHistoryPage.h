#pragma once
// The register window's page "Değişiklik Geçmişi": the change history of the current register
// row (time, user, kind, field, old and new value). It reads only while it is shown: the
// window tells it which row is current (and when that row was saved), and it reads that row's
// history when it is visible, at once, or when it is next shown.
#include <QWidget>

class QLabel;
class QTableWidget;

namespace ktn::db {
class DbConnection;
}

class ChangeHistoryPage : public QWidget {
public:
    explicit ChangeHistoryPage(ktn::db::DbConnection& connection, QWidget* parent = nullptr);

    // The current register row (0: none, e.g. a row being added); its history is read again.
    void setRow(qint64 rowId);
    qint64 row() const { return m_row; }

    QTableWidget* grid() const { return m_grid; }
    QLabel* notice() const { return m_notice; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void load();

    ktn::db::DbConnection& m_connection;
    qint64 m_row = 0;
    bool m_stale = true;
    QLabel* m_notice = nullptr;
    QTableWidget* m_grid = nullptr;
};
