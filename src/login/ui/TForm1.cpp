/*
 * Edits users and program definitions in one MDI window with two tabs, each a DbEditGrid on a data
 * source of the data module: users on DataSourceUsers, definitions on DataSource_sys_var. Only one
 * window exists at a time, tracked by g_instance, which showIn reuses. The definitions are
 * reloaded through loadDefinitions when the window is shown or their tab becomes current. Closing
 * goes ahead only when both grids' postPending() report true.
 */
#include "TForm1.h"

#include "data/DataModule.h"
#include "db/DbError.h"
#include "login/PasswordHash.h"
#include "login/Rights.h"
#include "login/UserDefinitions.h"
#include "ui/DbEditGrid.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace ktn;

namespace {

// The open window, or nullptr; cleared at close and in the destructor.
TForm1* g_instance = nullptr;

// Shows the busy cursor for its lifetime and restores it even when the load throws.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TForm1::TForm1(TDataModule1& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kullanıcı ve Diğer Tanımlar"));
    setAttribute(Qt::WA_DeleteOnClose);

    cxPageControl2 = new QTabWidget(this);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));

    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    cxGrid1 = new ui::DbEditGrid(cxTabSheet1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    QList<ui::DatasetModel::Column> userColumns;
    // Each opduser field listed here becomes a column whose header is the field name itself.
    for (const char* f : {"loginname", "name", "password", "accessright", "department", "departmentposition",
                          "entryposition", "picture", "startfullscreen", "doctorcode", "drug_access_level",
                          "groupname", "visible_menu", "viewallmenu", "lab_staff"}) {
        const QString name = QString::fromLatin1(f);
        userColumns.append({name, name});
    }
    cxGrid1->setColumns(userColumns);
    cxGrid1->setDataSource(&dm.DataSourceUsers);
    // A password is never shown; what is typed becomes the new password, stored as its hash.
    cxGrid1->setMaskedField(QStringLiteral("password"),
                            [](const QString& typed) { return login::hashPassword(typed); });
    // The role is one of three words (empty, on rows from before roles, counts as "Yönetici").
    cxGrid1->setPickList(QStringLiteral("accessright"), login::roleNames());
    cxGrid1->grid()->setFooterCount(QStringLiteral("loginname"), QStringLiteral("##,# Kullanıcı"));
    auto* l1 = new QVBoxLayout(cxTabSheet1);
    l1->setContentsMargins(4, 4, 4, 4);
    l1->addWidget(cxGrid1);

    cxTabSheet4 = new QWidget;
    cxTabSheet4->setObjectName(QStringLiteral("cxTabSheet4"));
    cxGrid2 = new ui::DbEditGrid(cxTabSheet4);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setColumns({{QStringLiteral("sys_name"), QStringLiteral("Tanım Adı")},
                         {QStringLiteral("sys_value"), QStringLiteral("Tanım Değeri")}});
    cxGrid2->setDataSource(&dm.DataSource_sys_var);
    cxGrid2->grid()->setColumnWidth(QStringLiteral("sys_name"), 190);
    cxGrid2->grid()->setColumnWidth(QStringLiteral("sys_value"), 190);
    {
        // A definition's name is shown whole (the longest read so far); the value takes the rest.
        ui::GridView* view = cxGrid2->grid()->view();
        view->horizontalHeader()->setStretchLastSection(true);
        QAbstractItemModel* model = view->model();
        // Measures every row's name in the view's font, adds 24 pixels of margin and never goes
        // below 190; a name 300 pixels wide gives a column of 324.
        const auto fitNames = [view, model] {
            const int column = 0; // "Tanım Adı"
            int widest = 190;
            const QFontMetrics metrics(view->font());
            for (int r = 0; r < model->rowCount(); ++r)
                widest = std::max(widest,
                                  metrics.horizontalAdvance(model->index(r, column).data().toString()) + 24);
            view->setColumnWidth(column, widest);
        };
        // The width is refitted after a reload resets the model and after rows are added, so it
        // follows the longest name read so far.
        connect(model, &QAbstractItemModel::modelReset, view, fitNames);
        connect(model, &QAbstractItemModel::rowsInserted, view, fitNames);
    }
    cxGrid2->grid()->setFooterCount(QStringLiteral("sys_name"), QStringLiteral("##,# Tanım"));
    auto* l4 = new QVBoxLayout(cxTabSheet4);
    l4->setContentsMargins(4, 4, 4, 4);
    l4->addWidget(cxGrid2);

    cxPageControl2->addTab(cxTabSheet1, QStringLiteral("Kullanıcı Tanımları"));
    cxPageControl2->addTab(cxTabSheet4, QStringLiteral("Diğer Tanımlar"));
    // The definitions tab is made current before the change signal is connected below, so
    // construction does not load; the first load comes from showEvent.
    cxPageControl2->setCurrentWidget(cxTabSheet4);

    cxButton2 = new QPushButton(QStringLiteral("&Diğer Ayarlar"), this);
    cxButton2->setObjectName(QStringLiteral("cxButton2"));
    // The other-settings button is created disabled, and nothing is connected to it.
    cxButton2->setEnabled(false);
    cxButton3 = new QPushButton(QStringLiteral("&Tamam"), this);
    cxButton3->setObjectName(QStringLiteral("cxButton3"));

    auto* strip = new QHBoxLayout;
    strip->addWidget(cxButton2);
    strip->addStretch(1);
    strip->addWidget(cxButton3);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(cxPageControl2, 1);
    l->addLayout(strip);
    // Wide enough for the definitions' long names beside their values.
    resize(640, 500);

    connect(cxPageControl2, &QTabWidget::currentChanged, this, [this] { cxPageControl2Change(); });
    connect(cxButton3, &QPushButton::clicked, this, &TForm1::cxButton3Click);
    g_instance = this;
}

TForm1::~TForm1() {
    if (g_instance == this) g_instance = nullptr;
}

TForm1* TForm1::instance() {
    return g_instance;
}

// Unlike AccessLogWindow::showIn, no right is checked here.
TForm1* TForm1::showIn(QMdiArea* area, TDataModule1& dm) {
    if (g_instance) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(g_instance->parentWidget())) {
            if (sub->isMinimized()) sub->showNormal();
            area->setActiveSubWindow(sub);
        }
        g_instance->show();
        g_instance->raise();
        g_instance->activateWindow();
        return g_instance;
    }
    auto* w = new TForm1(dm);
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The frame is sized to fit the widget's 640 by 500 before it is shown.
    sub->adjustSize();
    sub->show();
    return w;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only shows the program itself requests run FormShow; spontaneous ones sent by the window
    // system do not reload.
    if (!event->spontaneous()) FormShow();
}

void TForm1::FormShow() {
    loadActivePage();
}

void TForm1::cxPageControl2Change() {
    loadActivePage();
}

// The definitions page reloads its rows each time it becomes the active page; the users page
// shows whatever ZQuery_Users holds (the main window's command loads every user).
void TForm1::loadActivePage() {
    if (cxPageControl2->currentWidget() != cxTabSheet4) return;
    // When postPending() reports false the reload is skipped, so the grid's rows are not replaced.
    if (!cxGrid2->postPending()) return;
    try {
        WaitCursor wait;
        // On a DbError the previous rows stay and the message is shown; WaitCursor's destructor
        // has already restored the cursor by then.
        login::loadDefinitions(m_dm);
    } catch (const db::DbError& e) {
        ui::showError(this, e.message());
    }
}

void TForm1::cxButton3Click() {
    // Closes the MDI frame when the form sits in one, otherwise the form itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

bool TForm1::FormClose() {
    // Both grids are asked in turn; with && the definitions grid is not asked when the users grid
    // reports false.
    return cxGrid1->postPending() && cxGrid2->postPending();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!FormClose()) {
        event->ignore();
        return;
    }
    // The pointer is dropped at close, so showIn does not hand out a window that is being deleted.
    if (g_instance == this) g_instance = nullptr;
    QWidget::closeEvent(event);
}
