/*
 * Shows the change history of one register row in a read-only six-column grid, and loads it only
 * when needed. setRow records the row and marks the page stale, but reads at once only if the page
 * is visible. Otherwise showEvent reads it on the next show. load empties the grid, then either
 * fills it from data::historyOfRow or shows a notice instead, for a read error, a missing history
 * table or an empty history.
 */
#include "ChangeHistoryPage.h"

#include "data/ChangeHistory.h"
#include "db/DbError.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace ktn;

ChangeHistoryPage::ChangeHistoryPage(db::DbConnection& connection, QWidget* parent)
    : QWidget(parent), m_connection(connection) {
    setObjectName(QStringLiteral("tabDegisiklikGecmisi"));
    auto* layout = new QVBoxLayout(this);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("lblGecmisDurumu"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice);
    m_grid = new QTableWidget(0, 6, this);
    m_grid->setObjectName(QStringLiteral("gridDegisiklikGecmisi"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Zaman"), QStringLiteral("Kullanıcı"),
                                       QStringLiteral("İşlem"), QStringLiteral("Alan"),
                                       QStringLiteral("Eski Değer"), QStringLiteral("Yeni Değer")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Column 5 gets no width here, because the stretched last section takes the rest.
    for (auto [column, width] : {std::pair{0, 150}, {1, 100}, {2, 80}, {3, 150}, {4, 200}})
        m_grid->setColumnWidth(column, width);
    layout->addWidget(m_grid, 1);
}

void ChangeHistoryPage::setRow(qint64 rowId) {
    m_row = rowId;
    m_stale = true;
    if (isVisible()) load();
}

void ChangeHistoryPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_stale) load();
}

void ChangeHistoryPage::load() {
    // The flag is cleared first, so an early return still counts as loaded. A later show does not
    // read again until setRow marks the page stale.
    m_stale = false;
    m_grid->setRowCount(0);
    m_notice->hide();
    // A row id of zero or less leaves the grid empty and shows no notice.
    if (m_row <= 0) return;
    std::vector<data::HistoryEntry> entries;
    try {
        entries = data::historyOfRow(m_connection, m_row);
    } catch (const db::DbError& e) {
        // A missing history table gets its own text. Any other failure shows the database's
        // message after a fixed prefix.
        m_notice->setText(data::isMissingTableError(e)
                              ? data::changeHistoryMissingText()
                              : QStringLiteral("Değişiklik geçmişi okunamadı: ") + e.message());
        m_notice->show();
        return;
    }
    if (entries.empty()) {
        m_notice->setText(QStringLiteral("Kayıt geçmişi yok."));
        m_notice->show();
        return;
    }
    m_grid->setRowCount(int(entries.size()));
    int r = 0;
    for (const auto& e : entries) {
        // An entry with no field name keeps an empty cell instead of looking up a label.
        const QStringList cells = {
            e.time,     e.user,    e.kind, e.field.isEmpty() ? QString() : data::historyFieldLabel(e.field),
            e.oldValue, e.newValue};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        ++r;
    }
    m_grid->scrollToBottom();
}
