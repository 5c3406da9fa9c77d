/*
 * Shows the access log to a session with the AccessLog right, in a single MDI window. showIn opens
 * the window or brings the open one forward. filterOf gathers the filter fields, and both
 * btnListeleClick and exportTo pass that filter to audit::readLog over the data module's
 * connection. Each entry point checks the right again, so a call that bypasses the disabled button
 * is refused with a message too. The file-level g_instance pointer is set by the constructor and
 * cleared by the destructor, which is how showIn finds the open window.
 */
#include "AccessLogWindow.h"

#include "RightsUi.h"
#include "base/ConnectionSetup.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "db/DbError.h"
#include "sheet/SheetReader.h"
#include "ui/MessageBoxes.h"

#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace ktn;

namespace {
// The one open window, or nullptr; showIn reuses it instead of opening a second.
AccessLogWindow* g_instance = nullptr;
}

AccessLogWindow::AccessLogWindow(TDataModule1& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
    setObjectName(QStringLiteral("AccessLogWindow"));
    setWindowTitle(QStringLiteral("Erişim Kayıtları"));
    setAttribute(Qt::WA_DeleteOnClose);

    edKullanici = new QLineEdit(this);
    edKullanici->setObjectName(QStringLiteral("edKullanici"));
    // The range starts 30 days before today and ends today, so the first listing covers the last
    // month.
    edBaslangic = new QDateEdit(QDate::currentDate().addDays(-30), this);
    edBaslangic->setObjectName(QStringLiteral("edBaslangic"));
    edBaslangic->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edBaslangic->setCalendarPopup(true);
    edBitis = new QDateEdit(QDate::currentDate(), this);
    edBitis->setObjectName(QStringLiteral("edBitis"));
    edBitis->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edBitis->setCalendarPopup(true);
    edTcKimlikNo = new QLineEdit(this);
    edTcKimlikNo->setObjectName(QStringLiteral("edTcKimlikNo"));
    // Identity numbers are 11 digits, so longer input is cut off here.
    edTcKimlikNo->setMaxLength(11);
    btnListele = new QPushButton(QStringLiteral("&Listele"), this);
    btnListele->setObjectName(QStringLiteral("btnListele"));
    btnExcel = new QPushButton(QStringLiteral("&Excel'e Aktar"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    grid = new QTableWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    // The columns come from audit::logColumns, and each row later gets one item per value of
    // audit::logValues, in the same order.
    grid->setColumnCount(int(audit::logColumns().size()));
    grid->setHorizontalHeaderLabels(audit::logColumns());

    auto* filters = new QFormLayout;
    filters->addRow(QStringLiteral("Kullanıcı :"), edKullanici);
    auto* dates = new QHBoxLayout;
    dates->addWidget(edBaslangic);
    dates->addWidget(edBitis);
    filters->addRow(QStringLiteral("Tarih Aralığı :"), dates);
    filters->addRow(QStringLiteral("TC Kimlik No :"), edTcKimlikNo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnListele);
    buttons->addWidget(btnExcel);
    auto* l = new QVBoxLayout(this);
    l->addLayout(filters);
    l->addLayout(buttons);
    l->addWidget(grid, 1);
    resize(900, 520);

    connect(btnListele, &QPushButton::clicked, this, [this] { btnListeleClick(); });
    connect(btnExcel, &QPushButton::clicked, this, &AccessLogWindow::btnExcelClick);
    g_instance = this;
}

AccessLogWindow::~AccessLogWindow() {
    // Clears the pointer only when it still points here.
    if (g_instance == this) g_instance = nullptr;
}

AccessLogWindow* AccessLogWindow::instance() {
    return g_instance;
}

AccessLogWindow* AccessLogWindow::showIn(QMdiArea* area, TDataModule1& dm) {
    // A refused session sees the refusal from checkRight and gets nullptr, with no window created.
    if (!login::ui::checkRight(area, login::Right::AccessLog)) return nullptr;
    if (g_instance) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(g_instance->parentWidget()))
            area->setActiveSubWindow(sub);
        g_instance->raise();
        return g_instance;
    }
    auto* w = new AccessLogWindow(dm);
    QMdiSubWindow* sub = area->addSubWindow(w);
    // The frame deletes itself on close, and with it the widget, whose destructor clears
    // g_instance.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    // A new window lists the default range at once rather than opening empty.
    w->btnListeleClick();
    return w;
}

static audit::Filter filterOf(const AccessLogWindow& w) {
    audit::Filter f;
    f.from = w.edBaslangic->date();
    f.to = w.edBitis->date();
    f.user = w.edKullanici->text().trimmed();
    f.tcKimlikNo = w.edTcKimlikNo->text().trimmed();
    return f;
}

bool AccessLogWindow::btnListeleClick() {
    if (!login::ui::checkRight(this, login::Right::AccessLog)) return false;
    std::vector<audit::LogRow> rows;
    try {
        base::ensureConnected(m_dm);
        // On a DbError the grid is left as it was: it is refilled only after a whole read
        // succeeds.
        rows = audit::readLog(m_dm.ZConnection1, filterOf(*this));
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return false;
    }
    // Setting the row count drops the rows beyond the new count, and every remaining cell is given
    // a new item.
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QStringList values = audit::logValues(rows[size_t(r)]);
        for (int c = 0; c < values.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(values[c]));
    }
    grid->resizeColumnsToContents();
    return true;
}

bool AccessLogWindow::exportTo(const QString& path) {
    if (!login::ui::checkRight(this, login::Right::AccessLog)) return false;
    try {
        base::ensureConnected(m_dm);
        // The log is read again with the current filter rather than taken from the grid.
        audit::exportLog(audit::readLog(m_dm.ZConnection1, filterOf(*this)), path);
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
        return false;
    } catch (const sheet::SheetError& e) {
        ui::showError(this, QStringLiteral("Dosya yazılamadı: ") + e.message());
        return false;
    }
    return true;
}

void AccessLogWindow::btnExcelClick() {
    const QString path = ui::chooseSaveFile(this, QStringLiteral("Erişim Kayıtlarını Kaydet"),
                                            QDir::homePath(), QStringLiteral("Excel Dosyası (*.xlsx)"));
    // An empty path means the save dialog was cancelled; nothing is written.
    if (path.isEmpty()) return;
    if (exportTo(path)) ui::showMessage(this, QStringLiteral("Erişim kayıtları kaydedildi: ") + path);
}
