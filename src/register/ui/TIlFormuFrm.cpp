/*
 * The green card register window: a side panel of search, listing and form-query controls beside
 * three tabbed pages (identity data, application data, change history), all bound to the data
 * module's register query and its applications query. At most one window is open at a time:
 * g_instance holds it and showIn reuses it. Listings go through runListing, which stops any
 * background key search, opens the listing under a wait cursor and hands it to a ListingCount that
 * fills the grid footer's total. Keyed searches run on a process-wide SessionWorker and return
 * through searchAnswered. Decision and delivery editors report their exit to the rules object,
 * whose outcome enables the governed editors and moves the focus.
 */
#include "TIlFormuFrm.h"
#include "ChangeHistoryPage.h"

#include "data/DataModule.h"
#include "data/Tables.h"
#include "db/DbError.h"
#include "identity_service/ui/LookupWindow.h"
#include "ini/ProfileFile.h"
#include "login/ui/RightsUi.h"
#include "register/DuplicateNumbers.h"
#include "register/RegisterListing.h"
#include "register/RowCounter.h"
#include "register/TcKimlikNo.h"
#include "register/TurkishWords.h"
#include "reports/PrintCommands.h"
#include "reports/ui/MonthlyStatisticsWindow.h"
#include "settings/SettingsFile.h"
#include "ui/DbControls.h"
#include "ui/DbEditors.h"
#include "ui/DbGrid.h"
#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"
#include "ui/NavigationBar.h"
#include "ui/ReportPreview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ktn;
using ktn::reg::Governed;

namespace {

// The open window, or null. The QPointer clears itself when the window is destroyed; closeEvent
// clears it earlier, so a window that is closing is never reused by showIn.
QPointer<TIlFormuFrm> g_instance;

// The duplicate button's tooltip, set again after a successful count because a failed count
// replaces it with the error text.
const QString kMukerrerIpucu = QStringLiteral("Bu TC Kimlik No ile kayıtlı bütün kayıtları listeler");

// Because the two values are equal, a failed count passed through the constructor's lambda to
// setKnownTotal needs no translation.
static_assert(reg::ListingCount::kFailed == ui::DatasetModel::kUnknownTotal,
              "a failed count shows as unknown");

// Right-aligned so that a column's captions line up against their editors.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A column box of caption/editor lines.
struct Column {
    // The box owns the grid layout. row is the next free grid row: add writes to it and then
    // advances it.
    QGroupBox* box;
    QGridLayout* grid;
    int row = 0;

    // Column 1 holds the editors and takes all the extra width, so captions keep their natural
    // size.
    Column(const QString& title, QWidget* parent)
        : box(new QGroupBox(title, parent)), grid(new QGridLayout(box)) {
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        grid->setColumnStretch(1, 1);
    }
    // The buddy lets the caption's Alt mnemonic move the focus to the editor.
    void add(const QString& text, QWidget* editor) {
        auto* l = caption(text, box);
        l->setBuddy(editor);
        grid->addWidget(l, row, 0);
        grid->addWidget(editor, row, 1);
        ++row;
    }
    // A stretch row under the last line keeps the lines at the top of the box. Anything added
    // after finish would sit below the stretch, so call it last.
    void finish() { grid->setRowStretch(row, 1); }
};

// The grid's columns as the table declares them.
QList<ui::DatasetModel::Column> declaredColumns(const data::TableDecl& table) {
    // Every declared grid column becomes a visible column that is not a check box, with an empty
    // second member.
    QList<ui::DatasetModel::Column> columns;
    for (const auto& c : data::gridColumns(table))
        columns.append({c.fieldName, {}, true, false});
    return columns;
}

// Only positive declared widths are applied; a width of zero or less leaves the grid's own width
// for that column.
void applyDeclaredWidths(ui::DbGrid* grid, const data::TableDecl& table) {
    for (const auto& c : data::gridColumns(table))
        if (c.width > 0) grid->setColumnWidth(c.fieldName, c.width);
}

} // namespace

// The rules' questions, answered by the user in a Yes/No box.
class TIlFormuFrm::Questions : public reg::Questions {
public:
    // m_w is the window that parents each Yes/No box; it is not owned. ask returns true for Yes.
    explicit Questions(QWidget* w) : m_w(w) {}
    bool ask(const QString& text) override { return ui::askYesNo(m_w, text); }

private:
    QWidget* m_w;
};

// The settings path falls back to kRelativeSettingsPath when empty. m_rules is given *m_questions,
// and members initialise in declaration order, so m_questions must be declared before m_rules for
// that reference to be valid.
TIlFormuFrm::TIlFormuFrm(TDataModule1& dm, QWidget* parent, const QString& settingsPath)
    : QWidget(parent), m_dm(dm),
      m_settingsPath(settingsPath.isEmpty() ? settings::kRelativeSettingsPath : settingsPath),
      m_questions(std::make_unique<Questions>(this)),
      m_rules(dm.ZQuery_Yesil_Kart, dm.ZQuery_Yesil_Kart_Basvurular, *m_questions) {
    setObjectName(QStringLiteral("IlFormuFrm"));
    setWindowTitle(QStringLiteral("Yeşil Kart Kayıt Sistemi"));
    // The callback writes the total into m_grid's model. m_grid is created further down, in
    // buildIdentityPage.
    m_count = new reg::ListingCount(
        *reg::RowCounter::shared(), [this](qint64 total) { m_grid->model()->setKnownTotal(total); }, this);
    // The first listing is the whole table: the server counts it while the window is built.
    if (m_dm.ZConnection1.isConnected()) m_count->startEarly(m_dm.ZConnection1.params(), reg::listAllPlan());
    // The worker is shared by every window, so searchAnswered checks the request number before it
    // uses an answer.
    connect(searchWorker(), &reg::SessionWorker::answered, this, &TIlFormuFrm::searchAnswered);
    // Closing destroys the window, and the destructor then stops any running search.
    setAttribute(Qt::WA_DeleteOnClose);
    {
        // A small green card in the window's caption.
        QPixmap card(16, 16);
        // A transparent fill keeps the pixels outside the rounded card clear.
        card.fill(Qt::transparent);
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(0x1e, 0x6b, 0x2e));
        p.setBrush(QColor(0x3c, 0xa5, 0x50));
        // The 13 by 9 card body inside the 16 pixel icon, with two white bars drawn across it.
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        p.fillRect(QRectF(3, 6, 5, 1.2), Qt::white);
        p.fillRect(QRectF(3, 8.5, 8, 1.2), Qt::white);
        p.end();
        setWindowIcon(QIcon(card));
    }

    // Side panel on the left at a fixed width; the pages take the rest (stretch 1 when they are
    // added).
    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    // The side panel: narrow, so that on a 1366 pixel screen the pages keep the rest, and
    // scrolling when the window is lower than its groups.
    auto* sidePanel = new QScrollArea(this);
    sidePanel->setObjectName(QStringLiteral("navigationBarKaydirma"));
    sidePanel->setFrameShape(QFrame::NoFrame);
    sidePanel->setWidgetResizable(true);
    sidePanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new ui::NavigationBar(sidePanel);
    buildSidePanel(bar);
    sidePanel->setWidget(bar);
    // 230 pixels for the bar plus the scroll bar's width, so the bar keeps its full 230 pixels
    // when the vertical scroll bar appears. Horizontal scrolling is off, so the bar never needs
    // more.
    sidePanel->setFixedWidth(230 + sidePanel->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    split->addWidget(sidePanel);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("cxPageControl1"));
    // Each page scrolls when the window is lower than the page needs; otherwise its grid takes
    // what the editors leave.
    auto scrolled = [this](QWidget* page) {
        auto* area = new QScrollArea(m_pages);
        area->setObjectName(page->objectName() + QStringLiteral("Kaydirma"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setWidget(page);
        return area;
    };
    m_pages->addTab(scrolled(buildIdentityPage()), QStringLiteral("Kimlik Bilgileri"));
    m_pages->addTab(scrolled(buildApplicationPage()), QStringLiteral("Yeşil Kart Bilgileri"));
    // The history page goes in without a scroll area.
    m_changeHistory = new ChangeHistoryPage(m_dm.ZConnection1, m_pages);
    m_pages->addTab(m_changeHistory, QStringLiteral("Değişiklik Geçmişi"));
    // The page reads the current row's history when shown; a new current row, or the current
    // row saved or read again, makes what it shows stale.
    connect(&m_dm.DataSource_Yesil_Kart, &db::DbDataSource::dataChanged, m_changeHistory,
            [this](db::DbField* f) {
                // A non-null field means only that field's value changed. Only record-wide changes
                // reach setRow.
                if (f) return;
                auto& q = m_dm.ZQuery_Yesil_Kart;
                qint64 id = 0;
                // The id stays 0 when the query is closed, has no current row, or its current row
                // is a row being inserted. 0 tells the page that there is no row.
                if (q.isOpen() && q.currentRow() >= 0 && !q.isInsertRow(q.currentRow()))
                    if (const db::DbField* key = q.findField(QStringLiteral("id"))) id = key->asInteger();
                m_changeHistory->setRow(id);
            });
    split->addWidget(m_pages, 1);
    // Every tab change reloads the applications history (see cxPageControl1Change).
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { cxPageControl1Change(); });

    // Tab order: the side panel, then each page's editors in the order the staff type them.
    const QList<QWidget*> side = {m_kolonAra,      m_ara,   m_icinde, m_baslayan,  m_aynen,   m_araButton,
                                  m_limit->spin(), m_order, m_goster, m_formStart, m_formEnd, m_sorgula};
    // Chains each neighbouring pair, so Tab goes from each widget in the list to the next.
    for (qsizetype i = 1; i < side.size(); ++i)
        QWidget::setTabOrder(side[i - 1], side[i]);

    // A save reads its row back; a row another workstation saved since it was read is said so.
    m_dm.ZQuery_Yesil_Kart.setCheckOtherSaves(true);
    // The message is shown after such a save has gone through.
    connect(&m_dm.ZQuery_Yesil_Kart, &db::DbQuery::savedOverOtherSave, this,
            [this] { ui::showMessage(this, kMsgOthersSaved); });

    // A listing opened by anything else makes a count stale.
    connect(&m_dm.ZQuery_Yesil_Kart, &db::DbQuery::activeChanged, m_count,
            [this] { m_count->queryChangedElsewhere(); });

    // An application-wide filter, so that Enter reaches FormKeyPress from every child. It is
    // removed in the destructor.
    qApp->installEventFilter(this);
    // Set here, not in showIn, so instance() also finds a window that was built directly.
    g_instance = this;
    resize(1180, 720);
    // Runs after both pages exist, because it fills m_formStart, m_formEnd, m_limit and m_order.
    FormCreate();
    // Applied last, once every widget that the rights can touch exists.
    login::ui::applyRegisterRights(this);
}

TIlFormuFrm::~TIlFormuFrm() {
    // Removed first, so that no key event reaches a window that is being destroyed.
    qApp->removeEventFilter(this);
    // Stops this window's pending request on the shared worker.
    cancelSearch();
}

reg::SessionWorker* TIlFormuFrm::searchWorker() {
    // One worker per process. Its parent is the application, so it outlives every window, and it
    // is made again if it has been destroyed.
    static QPointer<reg::SessionWorker> worker;
    if (!worker)
        worker = new reg::SessionWorker(QStringLiteral("RecordSearch"), QCoreApplication::instance());
    return worker;
}

TIlFormuFrm* TIlFormuFrm::instance() {
    return g_instance;
}

// showIn brings an existing window forward instead of building a second one.
TIlFormuFrm* TIlFormuFrm::showIn(QMdiArea* area, TDataModule1& dm) {
    if (g_instance) {
        // The parent is an MDI sub-window only when the window was placed by showIn; otherwise the
        // window is only raised and activated.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(g_instance->parentWidget())) {
            if (sub->isMinimized()) sub->showNormal();
            area->setActiveSubWindow(sub);
        }
        g_instance->raise();
        g_instance->activateWindow();
        return g_instance;
    }
    // Built without a parent; addSubWindow makes the sub-window its parent.
    auto* w = new TIlFormuFrm(dm);
    QMdiSubWindow* sub = area->addSubWindow(w);
    // The sub-window is also deleted on close, so the window and its frame go together.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(w->windowIcon());
    sub->showMaximized();
    return w;
}

// Forwards to the reg function of the same name.
QString TIlFormuFrm::RakamiYaziyaCevir(double x) {
    return reg::RakamiYaziyaCevir(x);
}
QString TIlFormuFrm::UcBasamakYaziyaCevir(int n) {
    return reg::UcBasamakYaziyaCevir(n);
}

// --- building ---------------------------------------------------------------------------------

void TIlFormuFrm::buildSidePanel(ui::NavigationBar* bar) {
    // A single main group "Arama Kriterleri" holding three collapsible sub-groups: search,
    // listing, form query.
    ui::CollapsibleGroup* main = bar->addGroup(QStringLiteral("Arama Kriterleri"));

    // Yeşil Kartlı Arama
    ui::CollapsibleGroup* g1 = ui::NavigationBar::addSubGroup(main, QStringLiteral("Yeşil Kartlı Arama"));
    auto* l1 = new QVBoxLayout(g1->content());
    l1->setContentsMargins(6, 4, 6, 6);
    l1->setSpacing(3);
    auto* lblAlan = new QLabel(QStringLiteral("Veri Alanı Seçimi"), g1->content());
    m_kolonAra = new QComboBox(g1->content());
    m_kolonAra->setObjectName(QStringLiteral("C_KolonAra"));
    // The items are the search field captions in reg's order. setCurrentText selects the default
    // caption only if it is among them.
    for (const auto& f : reg::searchFields())
        m_kolonAra->addItem(f.caption);
    m_kolonAra->setCurrentText(reg::kDefaultSearchCaption);
    m_kolonAra->setMaxVisibleItems(10);
    lblAlan->setBuddy(m_kolonAra);
    auto* lblDeger = new QLabel(QStringLiteral("Aranacak değer"), g1->content());
    m_ara = new QLineEdit(g1->content());
    m_ara->setObjectName(QStringLiteral("E_Ara"));
    lblDeger->setBuddy(m_ara);
    m_icinde = new QRadioButton(QStringLiteral("içinde olan"), g1->content());
    m_icinde->setObjectName(QStringLiteral("R_Icinde"));
    // The three radio buttons share a parent and so exclude each other; "içinde olan" (contains)
    // is the one that starts checked.
    m_icinde->setChecked(true);
    m_baslayan = new QRadioButton(QStringLiteral("ile başlayan"), g1->content());
    m_baslayan->setObjectName(QStringLiteral("R_Baslayan"));
    m_aynen = new QRadioButton(QStringLiteral("aynen"), g1->content());
    m_aynen->setObjectName(QStringLiteral("R_Aynen"));
    m_araButton = new QPushButton(QStringLiteral("Ara"), g1->content());
    m_araButton->setObjectName(QStringLiteral("B_Ara"));
    // Disabled until E_AraPropertiesChange sees both a field and a value. Only typing in m_ara
    // calls it.
    m_araButton->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{lblAlan, m_kolonAra, lblDeger, m_ara, m_icinde,
                                                      m_baslayan, m_aynen, m_araButton})
        l1->addWidget(w);
    connect(m_ara, &QLineEdit::textChanged, this, [this] { E_AraPropertiesChange(); });
    connect(m_araButton, &QPushButton::clicked, this, [this] { B_AraClick(); });

    // Kayıt Gösterme
    ui::CollapsibleGroup* g2 = ui::NavigationBar::addSubGroup(main, QStringLiteral("Kayıt Gösterme"));
    auto* l2 = new QGridLayout(g2->content());
    l2->setContentsMargins(6, 4, 6, 6);
    l2->setHorizontalSpacing(4);
    l2->setVerticalSpacing(3);
    auto* lblLimit = new QLabel(QStringLiteral("Kayıt Limiti"), g2->content());
    m_limit = new ui::FastSpinEdit(g2->content());
    m_limit->setObjectName(QStringLiteral("cxSpinEdit1"));
    // Steps of 1000 within 0 to 999,999,999. The text "1000" holds only until FormCreate puts the
    // saved limit in its place.
    m_limit->spin()->setSingleStep(1000);
    m_limit->spin()->setRange(0, 999'999'999);
    m_limit->setText(QStringLiteral("1000"));
    lblLimit->setBuddy(m_limit->spin());
    m_order = new QComboBox(g2->content());
    m_order->setObjectName(QStringLiteral("cxComboBox1"));
    m_order->addItems({reg::kOrderArtan, reg::kOrderAzalan});
    // Descending is the default; FormCreate may change it from the settings.
    m_order->setCurrentText(reg::kOrderAzalan);
    m_goster = new QPushButton(QStringLiteral("&Göster"), g2->content());
    m_goster->setObjectName(QStringLiteral("cxButton9"));
    // The caption spans both columns. The limit and the order share a line at a width ratio of 3
    // to 2, and the button spans the line below.
    l2->addWidget(lblLimit, 0, 0, 1, 2);
    l2->addWidget(m_limit, 1, 0);
    l2->addWidget(m_order, 1, 1);
    l2->addWidget(m_goster, 2, 0, 1, 2);
    l2->setColumnStretch(0, 3);
    l2->setColumnStretch(1, 2);
    connect(m_goster, &QPushButton::clicked, this, [this] { cxButton9Click(); });

    //  Form Sorgulama
    ui::CollapsibleGroup* g3 = ui::NavigationBar::addSubGroup(main, QStringLiteral(" Form Sorgulama"));
    auto* l3 = new QGridLayout(g3->content());
    l3->setContentsMargins(6, 4, 6, 6);
    l3->setHorizontalSpacing(4);
    l3->setVerticalSpacing(3);
    // Typed whole (dd.MM.yyyy) or picked from the calendar; empty until the window's creation
    // fills them.
    auto makeDate = [&](const char* name) {
        auto* d = new ui::DateEdit(g3->content());
        d->setObjectName(QLatin1String(name));
        return d;
    };
    m_formStart = makeDate("cxDateEdit1");
    m_formEnd = makeDate("cxDateEdit2");
    // "S&orgula": Alt+S belongs to "Tek &Sorgula".
    m_sorgula = new QPushButton(QStringLiteral("S&orgula"), g3->content());
    m_sorgula->setObjectName(QStringLiteral("cxButton15"));
    // Each caption above its date: the panel is too narrow for both on one line in some fonts.
    auto above = [&](const QString& text) {
        QLabel* l = caption(text, g3->content());
        l->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        return l;
    };
    l3->addWidget(above(QStringLiteral("Başlangıç Tarihi :")), 0, 0);
    l3->addWidget(m_formStart, 1, 0);
    l3->addWidget(above(QStringLiteral("Bitiş Tarihi :")), 2, 0);
    l3->addWidget(m_formEnd, 3, 0);
    l3->addWidget(m_sorgula, 4, 0);
    l3->setColumnStretch(1, 1);
    // The statistics command; it checks the dates first.
    connect(m_sorgula, &QPushButton::clicked, this, [this] { cxButton15Click(); });
    // The same counts month by month, as a chart.
    auto* aylik = new QPushButton(QStringLiteral("Aylık &İstatistik"), g3->content());
    aylik->setObjectName(QStringLiteral("btnAylikIstatistik"));
    l3->addWidget(aylik, 5, 0);
    connect(aylik, &QPushButton::clicked, this, [this] {
        // formDatesValid has already shown the error and focused the bad date when it returns
        // false.
        if (formDatesValid())
            MonthlyStatisticsWindow::open(this, m_dm, m_formStart->date(), m_formEnd->date());
    });
}

namespace {

// E must offer setDataSource and setFieldName. Without an explicit name the object is named "ed_"
// plus the field, so "sbAd" gives "ed_sbAd".
template <typename E>
E* bound(QWidget* parent, db::DbDataSource* ds, const char* field, const QString& objectName = {}) {
    auto* e = new E(parent);
    e->setObjectName(objectName.isEmpty() ? QStringLiteral("ed_") + QLatin1String(field) : objectName);
    e->setDataSource(ds);
    e->setFieldName(QLatin1String(field));
    return e;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // The minimum width is measured on the caption without its '&' mnemonic marker. "Tek &Sorgula"
    // is measured as "Tek Sorgula", plus 32 pixels.
    b->setObjectName(QLatin1String(name));
    // Room around the caption in this platform's font, so that it never touches the edges.
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(shown) + 32);
    return b;
}

} // namespace

QWidget* TIlFormuFrm::buildIdentityPage() {
    // The page has no parent here; the scroll area it is placed in becomes its parent.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cxTabSheet1"));
    db::DbDataSource* ds = &m_dm.DataSource_Yesil_Kart;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);

    // Top line: identity number, indicator, commands.
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    auto* lblTc = new QLabel(QStringLiteral("TC Kimlik :"), page);
    // The identity number editor, bound to sbTCKimlikNo. Both its validity shape and the duplicate
    // count follow its text.
    m_tcEdit = bound<ui::DbEdit>(page, ds, "sbTCKimlikNo", QStringLiteral("cxDBMaskEdit7"));
    m_tcEdit->setFixedWidth(130);
    lblTc->setBuddy(m_tcEdit);
    // A 16 pixel box filled with the palette's Window colour. It starts green, and
    // cxDBMaskEdit7PropertiesChange sets it green or red on every change of the number.
    m_shape = new QFrame(page);
    m_shape->setObjectName(QStringLiteral("Shape1"));
    m_shape->setFixedSize(16, 16);
    m_shape->setToolTip(QStringLiteral("Geçerli Bir TC Kimlik No olup olmadığını gösterir"));
    m_shape->setAutoFillBackground(true);
    m_shape->setFrameShape(QFrame::Box);
    {
        QPalette p = m_shape->palette();
        p.setColor(QPalette::Window, QColor(0, 128, 0));
        m_shape->setPalette(p);
    }
    auto* b5 = button(QStringLiteral("Tek &Sorgula"), "cxButton5", page);
    auto* b4 = button(QStringLiteral("Toplu So&rgula"), "cxButton4", page);
    auto* b14 = button(QStringLiteral("İ&ptal Yazdır"), "cxButton14", page);
    auto* b8 = button(QStringLiteral("&Liste Yazdır"), "cxButton8", page);
    auto* b7 = button(QStringLiteral("&Tek Yazdır"), "cxButton7", page);
    auto* b6 = button(QStringLiteral("&Karne Yazdır"), "cxButton6", page);
    top->addWidget(lblTc);
    top->addWidget(m_tcEdit);
    // The duplicate notice: its text and visibility come from updateDuplicateIndicator, and a
    // click lists the records with the number.
    m_btnMukerrer = new QToolButton(page);
    m_btnMukerrer->setObjectName(QStringLiteral("btnMukerrer"));
    m_btnMukerrer->setAutoRaise(true);
    m_btnMukerrer->setCursor(Qt::PointingHandCursor);
    m_btnMukerrer->setToolTip(kMukerrerIpucu);
    m_btnMukerrer->setStyleSheet(QStringLiteral("QToolButton { color: #b01e1e; font-weight: bold; }"));
    {
        // The notice has a line of its own under the number, kept while hidden, so that nothing
        // moves when it comes and goes.
        QSizePolicy sp = m_btnMukerrer->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        m_btnMukerrer->setSizePolicy(sp);
    }
    m_btnMukerrer->hide();
    // Single-shot, so each start begins the 150 ms again. A burst of key presses leads to one
    // count, 150 ms after the last of them.
    m_duplicateTimer = new QTimer(this);
    m_duplicateTimer->setSingleShot(true);
    m_duplicateTimer->setInterval(150);
    top->addWidget(m_shape);
    top->addSpacing(8);
    for (QPushButton* b : {b5, b4, b14, b8, b7, b6})
        top->addWidget(b);
    top->addStretch(1);
    v->addLayout(top);
    auto* notice = new QHBoxLayout;
    notice->setContentsMargins(0, 0, 0, 0);
    // Indents the notice by the caption width plus one spacing, so that it starts under the number
    // editor.
    notice->addSpacing(lblTc->sizeHint().width() + top->spacing());
    notice->addWidget(m_btnMukerrer);
    notice->addStretch(1);
    v->addLayout(notice);
    // The validity colour updates at once; the duplicate count waits for the timer.
    connect(m_tcEdit, &QLineEdit::textChanged, this, [this] { cxDBMaskEdit7PropertiesChange(); });
    // The count follows the typing and the record shown, after a short pause.
    connect(m_tcEdit, &QLineEdit::textChanged, m_duplicateTimer, qOverload<>(&QTimer::start));
    // Moving to another record, a change of edit state, and opening or closing the query all
    // restart the same wait.
    connect(&m_dm.ZQuery_Yesil_Kart, &db::DbQuery::currentRowChanged, m_duplicateTimer,
            qOverload<>(&QTimer::start));
    connect(&m_dm.ZQuery_Yesil_Kart, &db::DbQuery::stateChanged, m_duplicateTimer,
            qOverload<>(&QTimer::start));
    connect(&m_dm.ZQuery_Yesil_Kart, &db::DbQuery::activeChanged, m_duplicateTimer,
            qOverload<>(&QTimer::start));
    connect(m_duplicateTimer, &QTimer::timeout, this, [this] { updateDuplicateIndicator(); });
    connect(m_btnMukerrer, &QToolButton::clicked, this, [this] { btnMukerrerClick(); });
    connect(b5, &QPushButton::clicked, this, [this] { cxButton5Click(); });
    connect(b4, &QPushButton::clicked, this, [this] { cxButton4Click(); });
    connect(b14, &QPushButton::clicked, this, [this] { cxButton14Click(); });
    connect(b8, &QPushButton::clicked, this, [this] { cxButton8Click(); });
    connect(b7, &QPushButton::clicked, this, [this] { cxButton7Click(); });
    connect(b6, &QPushButton::clicked, this, [this] { cxButton6Click(); });

    // The four columns.
    QList<QWidget*> order = {m_tcEdit, b5, b4, b14, b8, b7, b6};
    auto* cols = new QHBoxLayout;
    cols->setSpacing(4);
    Column kimlik(QStringLiteral("Kimlik Bilgileri"), page);
    Column kayit(QStringLiteral("Kayıtlı Olduğu"), page);
    Column cuzdan(QStringLiteral("Cüzdanın"), page);
    Column adres(QStringLiteral("Adresi"), page);
    // Adds a caption and a bound editor to a column and appends the editor to the tab order.
    auto add = [&](Column& c, const QString& text, const char* field) {
        auto* e = bound<ui::DbEdit>(c.box, ds, field);
        c.add(text, e);
        order << e;
        return e;
    };
    add(kimlik, QStringLiteral("Adı :"), "sbAd");
    add(kimlik, QStringLiteral("Soyadı :"), "sbSoyad");
    add(kimlik, QStringLiteral("Baba Adı :"), "sbBabaAd");
    add(kimlik, QStringLiteral("Ana Adı :"), "sbAnaAd");
    add(kimlik, QStringLiteral("Doğum Yeri :"), "sbDogumYer");
    add(kimlik, QStringLiteral("Doğum Tarihi :"), "sbDogumTarih");
    {
        auto* c = bound<ui::DbComboBox>(kimlik.box, ds, "sbCinsiyet");
        c->addItems(reg::kCinsiyetler);
        kimlik.add(QStringLiteral("Cinsiyet :"), c);
        order << c;
    }
    add(kimlik, QStringLiteral("Durum :"), "sbDurum");
    add(kayit, QStringLiteral("İl :"), "sbIlAd");
    add(kayit, QStringLiteral("İlçe :"), "sbIlceAd");
    add(kayit, QStringLiteral("Cilt No :"), "sbCiltKod");
    add(kayit, QStringLiteral("Aile Sıra No :"), "sbAileSiraNo");
    add(kayit, QStringLiteral("Sıra No :"), "sbBireySiraNo");
    add(kayit, QStringLiteral("Medeni Hali :"), "sbMedeniHal");
    add(kayit, QStringLiteral("Ölüm Tarihi :"), "sbOlumTarih");
    add(cuzdan, QStringLiteral("Verildiği Yer :"), "sbVerildigiIlceAd");
    add(cuzdan, QStringLiteral("Veriliş Nedeni :"), "sbverilmeNeden");
    add(cuzdan, QStringLiteral("Veriliş Tarihi :"), "sbVerilmeTarih");
    {
        // The series and number fields share one line at a width ratio of 1 to 2.
        auto* pair = new QWidget(cuzdan.box);
        auto* h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(3);
        auto* seri = bound<ui::DbEdit>(pair, ds, "sbCuzdanSeri");
        auto* no = bound<ui::DbEdit>(pair, ds, "sbCuzdanNo");
        h->addWidget(seri, 1);
        h->addWidget(no, 2);
        cuzdan.add(QStringLiteral("Seri / No :"), pair);
        // Column::add made the pair container the caption's buddy. The caption just added sits at
        // row - 1, column 0, and is pointed at the series editor instead, so its mnemonic focuses
        // a real editor.
        static_cast<QLabel*>(cuzdan.grid->itemAtPosition(cuzdan.row - 1, 0)->widget())->setBuddy(seri);
        order << seri << no;
    }
    add(cuzdan, QStringLiteral("Dini :"), "sbDin");
    add(cuzdan, QStringLiteral("Aile Hekimi :"), "sbBagliDoktorAdi");
    add(cuzdan, QStringLiteral("Hata Mesajı :"), "sbHata");
    add(adres, QStringLiteral("İl :"), "sbadrKoyAdresi_Il");
    add(adres, QStringLiteral("İlçe :"), "sbadrKoyAdresi_Ilce");
    add(adres, QStringLiteral("Bucak :"), "sbadrKoyAdresi_Bucak");
    add(adres, QStringLiteral("Köy :"), "sbadrKoyAdresi_Koy");
    add(adres, QStringLiteral("Mahalle :"), "sbadrKoyAdresi_Mahalle");
    add(adres, QStringLiteral("Cadde/Sokak :"), "sbadrKoyAdresi_Csbm");
    add(adres, QStringLiteral("Dış Kapı No :"), "sbadrKoyAdresi_DisKapiNo");
    add(adres, QStringLiteral("İç Kapı No :"), "sbadrKoyAdresi_IcKapiNo");
    // finish before adding each box; the four boxes share the width equally.
    for (Column* c : {&kimlik, &kayit, &cuzdan, &adres}) {
        c->finish();
        cols->addWidget(c->box, 1);
    }
    v->addLayout(cols);

    // Navigator, progress bar, register grid.
    m_navigator = new ui::DbNavigator(page);
    m_navigator->setObjectName(QStringLiteral("cxDBNavigator1"));
    m_navigator->setButtons({{ui::DbNavigator::First, QStringLiteral("İlk Kayıt")},
                             {ui::DbNavigator::Prior, QStringLiteral("Önceki Kayıt")},
                             {ui::DbNavigator::Next, QStringLiteral("Sonraki Kayıt")},
                             {ui::DbNavigator::Last, QStringLiteral("Son Kayıt")},
                             {ui::DbNavigator::Insert, QStringLiteral("Yeni Kayıt")},
                             {ui::DbNavigator::Delete, QStringLiteral("Kayıt Sil")},
                             {ui::DbNavigator::Post, QStringLiteral("Kaydet")},
                             {ui::DbNavigator::Cancel, QStringLiteral("İptal")},
                             {ui::DbNavigator::Refresh, QStringLiteral("Yenile")}});
    // The navigator moves and edits the register query through the same data source as the
    // editors.
    m_navigator->setDataSource(ds);
    v->addWidget(m_navigator);
    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // Hidden until needed. It is passed to the bulk lookup.
    m_progress->hide();
    v->addWidget(m_progress);

    m_grid = new ui::DbGrid(page);
    m_grid->setObjectName(QStringLiteral("cxGrid2"));
    m_grid->setDataSource(ds);
    QList<ui::DatasetModel::Column> columns = declaredColumns(data::yesilKartTable());
    columns.append({QStringLiteral("sms_gonderildi_mi"), {}, false, true}); // the hidden check box
    // The footer shows the row count under the adi_soyadi column in the given format.
    m_grid->setFooterCount(QStringLiteral("adi_soyadi"), QStringLiteral("##,# Adet Kayıt"));
    m_grid->setColumns(columns);
    applyDeclaredWidths(m_grid, data::yesilKartTable());
    m_grid->setMinimumHeight(100);
    v->addWidget(m_grid, 1);
    order << m_grid;
    // Applies the order gathered while the page was built.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return page;
}

QWidget* TIlFormuFrm::buildApplicationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("cxTabSheet2"));
    db::DbDataSource* ds = &m_dm.DataSource_Yesil_Kart;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);

    // Top line.
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    // Opens a new application through the rules (fixButtonClick).
    auto* fix = button(QStringLiteral("&Yeni Başvuru Aç"), "fixButton", page);
    // A second view of the identity number, display-only and under its own object name. With
    // click-only focus it stays out of the Tab chain.
    auto* tc = bound<ui::DbEdit>(page, ds, "sbTCKimlikNo", QStringLiteral("ed_sbTCKimlikNo2"));
    tc->setDisplayOnly(true);
    tc->setFocusPolicy(Qt::ClickFocus);
    tc->setFixedWidth(130);
    auto* ad = bound<ui::DbEdit>(page, ds, "adi_soyadi");
    ad->setDisplayOnly(true);
    ad->setFocusPolicy(Qt::ClickFocus);
    ad->setMinimumWidth(220);
    auto* b10 = button(QStringLiteral("&Karne Yazdır"), "cxButton10", page);
    top->addWidget(fix);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("TC Kimlik :"), page));
    top->addWidget(tc);
    top->addWidget(new QLabel(QStringLiteral("Adı Soyadı :"), page));
    top->addWidget(ad);
    top->addWidget(b10);
    top->addStretch(1);
    v->addLayout(top);
    connect(fix, &QPushButton::clicked, this, [this] { fixButtonClick(); });
    // The same card print as the identity page's "Karne Yazdır".
    connect(b10, &QPushButton::clicked, this, [this] { cxButton6Click(); });

    QList<QWidget*> order;
    auto* cols = new QHBoxLayout;
    cols->setSpacing(4);
    Column basvuru(QStringLiteral("Başvuru Bilgileri"), page);
    Column karne(QStringLiteral("Karne Bilgileri"), page);
    Column iptal(QStringLiteral("Red - İptal Bilgileri"), page);
    Column iletisim(QStringLiteral("İletişim Bilgileri"), page);
    // Adds the editor to a column and appends it to this page's tab order.
    auto add = [&](Column& c, const QString& text, QWidget* e) {
        c.add(text, e);
        order << e;
    };

    add(basvuru, QStringLiteral("Tarih :"),
        bound<ui::DbDateEdit>(basvuru.box, ds, "ysTarih", QStringLiteral("cxDBDateEdit1")));
    {
        // Added with basvuru.add directly, so this display-only field stays out of the tab order.
        auto* defter = bound<ui::DbEdit>(basvuru.box, ds, "ysDefterSiraNo");
        defter->setDisplayOnly(true);
        defter->setFocusPolicy(Qt::ClickFocus);
        basvuru.add(QStringLiteral("Defter Sıra No :"), defter);
    }
    // The editors that the rules enable, disable or focus are kept as members for governedEditor
    // and applyOutcome.
    m_dosyaNo = bound<ui::DbEdit>(basvuru.box, ds, "ysDosyaNo", QStringLiteral("cxDBMaskEdit26"));
    add(basvuru, QStringLiteral("Dosya No :"), m_dosyaNo);
    m_karar = bound<ui::DbComboBox>(basvuru.box, ds, "ysKarar", QStringLiteral("cxDBComboBox5"));
    m_karar->addItems({reg::kVerilen, reg::kRed});
    add(basvuru, QStringLiteral("Karar :"), m_karar);
    m_kararNo = bound<ui::DbEdit>(basvuru.box, ds, "ysKararNo", QStringLiteral("cxDBMaskEdit61"));
    add(basvuru, QStringLiteral("Karar  No :"), m_kararNo);
    m_verilme = bound<ui::DbComboBox>(basvuru.box, ds, "ysVerilmeDurumu", QStringLiteral("cxDBComboBox1"));
    m_verilme->addItems({reg::kTeslimAlan, reg::kTeslimAlmayan});
    add(basvuru, QStringLiteral("Verilme Durumu :"), m_verilme);
    m_verilis = bound<ui::DbDateEdit>(basvuru.box, ds, "ysVerilisTarihi", QStringLiteral("cxDBDateEdit2"));
    add(basvuru, QStringLiteral("Veriliş Tarihi :"), m_verilis);

    auto* yoklama = bound<ui::DbDateEdit>(karne.box, ds, "ysYoklamaTarihi", QStringLiteral("cxDBDateEdit5"));
    add(karne, QStringLiteral("Yoklama Tarihi :"), yoklama);
    auto* seri = bound<ui::DbEdit>(karne.box, ds, "ysKarneSeri", QStringLiteral("cxDBMaskEdit49"));
    add(karne, QStringLiteral("Karne Seri :"), seri);
    auto* karneNo = bound<ui::DbEdit>(karne.box, ds, "ysKarneNo", QStringLiteral("cxDBMaskEdit48"));
    add(karne, QStringLiteral("Karne No :"), karneNo);
    auto* kacinci =
        bound<ui::DbSpinEdit>(karne.box, ds, "ysKacinciDefaVerildigi", QStringLiteral("cxDBSpinEdit1"));
    add(karne, QStringLiteral("Kaçıncı Defa Ver. :"), kacinci);
    auto* ilKodu = bound<ui::DbEdit>(karne.box, ds, "ysIlKodu", QStringLiteral("cxDBMaskEdit28"));
    add(karne, QStringLiteral("İl Kodu :"), ilKodu);
    auto* ilceKodu = bound<ui::DbEdit>(karne.box, ds, "ysIlceKodu", QStringLiteral("cxDBMaskEdit29"));
    add(karne, QStringLiteral("İlçe Kodu :"), ilceKodu);
    auto* kisiKodu = bound<ui::DbEdit>(karne.box, ds, "ysKisiKodu", QStringLiteral("cxDBMaskEdit30"));
    add(karne, QStringLiteral("Kişi Kodu :"), kisiKodu);
    // The card group, which the rules enable or disable as one. Its first editor stands for the
    // whole group in governedEditor.
    m_cardGroup = {yoklama, seri, karneNo, kacinci, ilKodu, ilceKodu, kisiKodu};

    m_iptalNedeni = bound<ui::DbComboBox>(iptal.box, ds, "ysIptalNedeni", QStringLiteral("cxDBComboBox3"));
    m_iptalNedeni->addItems(reg::kIptalNedenleri);
    add(iptal, QStringLiteral("İptal Nedeni :"), m_iptalNedeni);
    m_iptalTarihi = bound<ui::DbDateEdit>(iptal.box, ds, "ysIptalTarihi", QStringLiteral("cxDBDateEdit3"));
    add(iptal, QStringLiteral("İptal Tarihi :"), m_iptalTarihi);
    m_redNedeni = bound<ui::DbEdit>(iptal.box, ds, "ysRedNedeni", QStringLiteral("cxDBMaskEdit27"));
    add(iptal, QStringLiteral("Red Nedeni :"), m_redNedeni);
    add(iptal, QStringLiteral("Açıklama :"), bound<ui::DbEdit>(iptal.box, ds, "ysAciklama"));
    add(iptal, QStringLiteral("İkamet Adresi :"), bound<ui::DbEdit>(iptal.box, ds, "ysIkametAdresi"));

    // Captions are narrow literals, so they are read with fromUtf8.
    for (auto [caption, field] : {std::pair{"Ev Telefonu :", "ev_tel_1"}, {"Cep Telefonu :", "cep_tel_1"}}) {
        auto* phone = bound<ui::DbEdit>(iletisim.box, ds, field);
        // Room for a number written in groups, "0312 555 12 34".
        phone->setMinimumWidth(phone->fontMetrics().horizontalAdvance(QStringLiteral("0000 000 00 00")) + 16);
        add(iletisim, QString::fromUtf8(caption), phone);
    }
    {
        auto* kan = bound<ui::DbComboBox>(iletisim.box, ds, "ysKanGrubu");
        kan->addItems(reg::kKanGruplari);
        add(iletisim, QStringLiteral("Kan Grubu :"), kan);
        auto* organ = bound<ui::DbComboBox>(iletisim.box, ds, "ysOrganBagisi");
        organ->addItems(reg::kOrganBagisiSecenekleri);
        add(iletisim, QStringLiteral("Organ Bağışı :"), organ);
    }
    // The two address prints under the contact data, where the shorter column leaves room: beside
    // it they would make the page wider than a 1366 pixel screen.
    auto* b12 = button(QStringLiteral("&Liste. Adresleri Yazdır"), "cxButton12", iletisim.box);
    auto* b13 = button(QStringLiteral("Tek &Adres Yazdır"), "cxButton13", iletisim.box);
    // Both buttons span the two columns below the last line; finish then puts the stretch under
    // them.
    iletisim.grid->addWidget(b12, iletisim.row++, 0, 1, 2);
    iletisim.grid->addWidget(b13, iletisim.row++, 0, 1, 2);
    // The cancellation column holds the long texts (remarks, residence address).
    for (auto [c, stretch] : {std::pair{&basvuru, 4}, {&karne, 4}, {&iptal, 5}, {&iletisim, 4}}) {
        c->finish();
        cols->addWidget(c->box, stretch);
    }
    v->addLayout(cols);
    // The address prints run the same commands as the identity page's list and single prints.
    connect(b12, &QPushButton::clicked, this, [this] { cxButton8Click(); });
    connect(b13, &QPushButton::clicked, this, [this] { cxButton7Click(); });

    // Leaving a decision, delivery, cancellation reason or delivery date editor runs the matching
    // rule.
    connect(m_karar, &ui::DbComboBox::exited, this, [this] { cxDBComboBox5Exit(); });
    connect(m_verilme, &ui::DbComboBox::exited, this, [this] { cxDBComboBox1Exit(); });
    connect(m_iptalNedeni, &ui::DbComboBox::exited, this, [this] { cxDBComboBox3Exit(); });
    connect(m_verilis, &ui::DbDateEdit::exited, this, [this] { cxDBDateEdit2Exit(); });

    // Earlier applications.
    auto* band = new ui::CaptionBand(QStringLiteral("Önceki Başvuru Bilgileri"), page);
    band->setObjectName(QStringLiteral("bandOncekiBasvurular"));
    v->addWidget(band);
    m_navigator2 = new ui::DbNavigator(page);
    m_navigator2->setObjectName(QStringLiteral("cxDBNavigator2"));
    // A second navigator on the register data source, limited to edit, save, cancel and refresh.
    m_navigator2->setButtons({{ui::DbNavigator::Edit, QStringLiteral("Kayıt Düzenle")},
                              {ui::DbNavigator::Post, QStringLiteral("Kaydet")},
                              {ui::DbNavigator::Cancel, QStringLiteral("İptal")},
                              {ui::DbNavigator::Refresh, QStringLiteral("Yenile")}});
    m_navigator2->setDataSource(ds);
    v->addWidget(m_navigator2);

    // The earlier applications come from the applications query, through its own data source and
    // navigator.
    m_historyGrid = new ui::DbGrid(page);
    m_historyGrid->setObjectName(QStringLiteral("cxGrid1"));
    m_historyGrid->setDataSource(&m_dm.DataSource_Yesil_Kart_Basvurular);
    m_historyGrid->setColumns(declaredColumns(data::basvurularTable()));
    applyDeclaredWidths(m_historyGrid, data::basvurularTable());
    m_historyGrid->setMinimumHeight(90);
    v->addWidget(m_historyGrid, 1);

    m_historyNavigator = new ui::DbNavigator(page);
    m_historyNavigator->setObjectName(QStringLiteral("cxDBNavigator3"));
    m_historyNavigator->setButtons({{ui::DbNavigator::Delete, QStringLiteral("Başvuru Kaydı Sil")},
                                    {ui::DbNavigator::Refresh, QStringLiteral("Başvuru Kaydı Güncelle")}});
    m_historyNavigator->setDataSource(&m_dm.DataSource_Yesil_Kart_Basvurular);
    v->addWidget(m_historyNavigator);

    // After the editors come the page's buttons, then the history grid.
    order << fix << b10 << b12 << b13 << m_historyGrid;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return page;
}

// --- window events ----------------------------------------------------------------------------

template <typename F> bool TIlFormuFrm::waitFor(F&& f) {
    // Shows the wait cursor while f runs under ui::guarded and returns ui::guarded's result. The
    // cursor is restored after that call returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ui::guarded(this, std::forward<F>(f));
    QApplication::restoreOverrideCursor();
    return ok;
}

// Reads the service credentials, fills both form dates with today, then applies the saved register
// settings.
void TIlFormuFrm::FormCreate() {
    // Identity-service credentials from the settings file.
    try {
        // Only SettingsValueError is caught here; any other exception leaves FormCreate.
        m_kps = kps::readServiceCredentials(ini::ProfileFile(m_settingsPath));
    } catch (const kps::SettingsValueError& e) {
        // Without them only the lookups fail; the rest of the window is set up all the same.
        ui::showError(this, e.message());
    }
    const QDate today = QDate::currentDate();
    m_formStart->setDate(today);
    m_formEnd->setDate(today);
    ui::guarded(this, [this] {
        const reg::RegisterSettings s = reg::readRegisterSettings(m_dm);
        m_limit->setText(s.kayitLimiti);
        // The saved order is used only if it is one of the two items; otherwise the default order
        // stays.
        if (m_order->findText(s.kayitLimitiSiralama) >= 0) m_order->setCurrentText(s.kayitLimitiSiralama);
        // The rules receive the default province and district codes from the settings.
        m_rules.setDefaultCodes(s.ilKodu, s.ilceKodu);
    });
}

void TIlFormuFrm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shows that come from the window system, such as restoring from minimized, are skipped.
    // m_shown makes the first listing open only once.
    if (!e->spontaneous() && !m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TIlFormuFrm::FormShow() {
    // The identity-service proxy is made here once the lookups are part of the window.
    runListing([this] { return reg::listAll(m_dm); });
}

bool TIlFormuFrm::runListing(const std::function<reg::Listing()>& command) {
    // Stops a background search first, so that its later answer cannot replace this listing.
    cancelSearch(); // the newer listing wins
    m_count->listingStarting();
    reg::Listing listing;
    // On failure the count is told, so its footer shows an unknown total, and false is returned.
    if (!waitFor([&] { listing = command(); })) {
        m_count->listingFailed();
        return false;
    }
    // A negative total means the total is not known yet. A known total takes neither branch.
    if (listing.total < 0 && listing.countSql.isEmpty()) {
        // A search: most are read whole before the first paint.
        m_grid->model()->fetchFor(20);
    } else if (listing.total < 0) {
        // A large listing: the server counts it while the first rows are painted; reading the
        // rest waits a moment so as not to compete with either.
        m_grid->model()->deferIdleFetch(150);
    }
    // The count receives the opened listing and the connection settings after the fetch strategy
    // is set.
    m_count->listingOpened(m_dm.ZConnection1.params(), listing);
    return true;
}

void TIlFormuFrm::closeEvent(QCloseEvent* e) {
    // The window goes; the shared queries keep their statement and current row. A count still
    // running for its footer is stopped on the server.
    if (g_instance == this) g_instance = nullptr;
    cancelSearch();
    m_count->stop();
    QWidget::closeEvent(e);
}

void TIlFormuFrm::cxPageControl1Change() {
    // With the register query closed there is no history to load.
    if (!m_dm.ZQuery_Yesil_Kart.isOpen()) return;
    waitFor([this] { reg::loadHistory(m_dm); });
}

bool TIlFormuFrm::eventFilter(QObject* watched, QEvent* event) {
    // Because the filter is application-wide, it sees key presses from every window. It acts only
    // on widgets in the same top-level window that are this window or its descendants, so other
    // MDI sub-windows keep their own Enter handling.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() == window() && (w == this || isAncestorOf(w)))
            return FormKeyPress(static_cast<QKeyEvent*>(event), w);
    }
    return QWidget::eventFilter(watched, event);
}

bool TIlFormuFrm::FormKeyPress(QKeyEvent* e, QWidget* target) {
    // Only Return and Enter, and only without Ctrl, Alt or Shift. Keypad Enter carries the keypad
    // modifier, which is not tested, so it counts too.
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
    // Enter moves on as Tab would; on a button it presses the button.
    if (auto* b = qobject_cast<QPushButton*>(target)) {
        // Returning true consumes the Enter key press.
        b->animateClick();
        return true;
    }
    // With no focus widget the Enter is left to its normal handling.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The Tab press goes to the focus widget and passes back through this filter, where
    // FormKeyPress returns false at once for Tab.
    QApplication::sendEvent(focus, &tab);
    return true;
}

// --- search and listing -----------------------------------------------------------------------

void TIlFormuFrm::E_AraPropertiesChange() {
    // Both the field caption and the value must be non-empty.
    m_araButton->setEnabled(!m_kolonAra->currentText().isEmpty() && !m_ara->text().isEmpty());
}

void TIlFormuFrm::runOnce(QPushButton* button, const std::function<void()>& command) {
    // One flag serves every command run through runOnce, so a press while any of them runs does
    // nothing.
    if (m_commandRunning) return;
    m_commandRunning = true;
    const bool wasEnabled = button->isEnabled();
    button->setEnabled(false);
    // The guard also runs when command throws, so the button and the flag are always restored.
    auto done = qScopeGuard([&] {
        // Presses queued while the command ran reach the disabled button and are lost.
        QCoreApplication::processEvents();
        button->setEnabled(wasEnabled);
        m_commandRunning = false;
    });
    command();
}

void TIlFormuFrm::B_AraClick() {
    runOnce(m_araButton, [this] { B_AraRun(); });
    // The disabled button passed the focus on (to the record limit); the next search is typed
    // over this one.
    QWidget* focus = QApplication::focusWidget();
    // The focus returns to the search value unless it has left the window.
    if (!focus || focus == m_araButton || isAncestorOf(focus)) {
        m_ara->setFocus(Qt::OtherFocusReason);
        m_ara->selectAll();
    }
}

void TIlFormuFrm::B_AraRun() {
    // An editor whose value cannot be committed stops the search.
    if (!ui::commitFocusedEditor()) return;
    // Chooses the mode from the radio buttons: starts-with, exact, and otherwise contains.
    const reg::MatchMode mode = m_baslayan->isChecked() ? reg::MatchMode::Baslayan
                                : m_aynen->isChecked()  ? reg::MatchMode::Aynen
                                                        : reg::MatchMode::Icinde;
    reg::SearchPlan plan;
    if (!ui::guarded(this, [&] {
            plan = reg::planSearch(m_kolonAra->currentText(), mode, m_ara->text(), m_limit->text());
        }))
        return; // a bad limit: said, and the listing stays
    // A plan over the whole table opens directly; any other plan first collects its keys on the
    // worker.
    if (plan.wholeTable())
        runListing([&] { return reg::showSearch(m_dm, plan); });
    else
        startSearch(plan);
}

void TIlFormuFrm::startSearch(const reg::SearchPlan& plan) {
    cancelSearch();
    // Kept for searchAnswered, which builds the listing from it. The worker's closure captures its
    // own copy of the plan.
    m_searchPlan = plan;
    m_searchRequest = searchWorker()->request(m_dm.ZConnection1.params(), [plan](db::DbConnection& c) {
        return QVariant::fromValue(reg::planKeys(c, plan));
    });
    // A quick search shows its rows in the same step, without the note flashing by.
    const quint64 request = m_searchRequest;
    // A short wait for the answer. If it comes, it is handled now and m_searchRequest is cleared,
    // so the answered signal for the same request is ignored later.
    if (const auto answer = searchWorker()->waitAnswer(request, 30)) {
        searchAnswered(request, *answer);
        return;
    }
    // Otherwise the footer note and the busy cursor stay until searchAnswered or cancelSearch
    // clears them.
    m_grid->setFooterNote(kSearching);
    m_grid->setCursor(Qt::BusyCursor);
}

void TIlFormuFrm::searchAnswered(quint64 request, const reg::SessionWorker::Answer& answer) {
    // A request of 0 or an outdated number is dropped. This covers a cancelled search, a newer
    // search, and an answer already handled in startSearch.
    if (request == 0 || request != m_searchRequest) return; // stopped, replaced, or taken already
    m_searchRequest = 0;
    m_grid->setFooterNote({});
    m_grid->unsetCursor();
    if (!answer.ok()) {
        ui::showError(this, answer.error);
        return;
    }
    // The keys are held in a shared_ptr so the std::function, which must be copyable, can carry
    // them; showSearch then takes the vector by move instead of a copy.
    auto keys = std::make_shared<std::vector<qint64>>(qvariant_cast<std::vector<qint64>>(answer.value));
    // A record typed into meanwhile is saved first; if it cannot be, it stays and the search's
    // rows are not shown (the error says why).
    db::DbQuery& q = m_dm.ZQuery_Yesil_Kart;
    // If the post fails, the error has been shown and the search result is dropped.
    if (q.isOpen() && q.isEditing() && !ui::guarded(this, [&q] { q.post(); })) return;
    runListing([this, keys] { return reg::showSearch(m_dm, m_searchPlan, std::move(*keys)); });
}

void TIlFormuFrm::cancelSearch() {
    // Nothing to stop when no request is pending.
    if (!m_searchRequest) return;
    const quint64 request = m_searchRequest;
    // Cleared before the cancel, so an answer that still arrives is dropped by searchAnswered.
    m_searchRequest = 0;
    searchWorker()->cancel(request);
    m_grid->setFooterNote({});
    m_grid->unsetCursor();
}

void TIlFormuFrm::cxButton9Click() {
    // Lists the register with the typed limit and order. The confirmation appears only when the
    // listing opened.
    runOnce(m_goster, [this] {
        if (!ui::commitFocusedEditor()) return;
        const bool ok =
            runListing([this] { return reg::listWithLimit(m_dm, m_limit->text(), m_order->currentText()); });
        if (ok) ui::showMessage(this, kLimitUpdated);
    });
}

// --- lookups ----------------------------------------------------------------------------------

void TIlFormuFrm::cxButton5Click() {
    // A single identity-service lookup for the number in the identity editor.
    kps::ui::runSingleLookup(this, m_dm, m_settingsPath, m_kps, m_tcEdit->text());
}
void TIlFormuFrm::cxButton4Click() {
    // A bulk lookup that reports its progress in m_progress.
    kps::ui::runBulkLookup(this, m_progress, m_dm, m_settingsPath, m_kps);
}
// --- print commands ---------------------------------------------------------------------------

namespace {
// Chooses the mode the way B_AraRun does, through the window's radio button accessors.
reg::MatchMode matchModeOf(const TIlFormuFrm& w) {
    return w.R_Baslayan()->isChecked() ? reg::MatchMode::Baslayan
           : w.R_Aynen()->isChecked()  ? reg::MatchMode::Aynen
                                       : reg::MatchMode::Icinde;
}
} // namespace

// The cancellation print uses the same search inputs as the side panel search. Like each print
// command in this window, it hands back the report host's frxReportSMS report.
void TIlFormuFrm::cxButton14Click() {
    if (!ui::commitFocusedEditor()) return;
    const reports::SearchInputs in{m_kolonAra->currentText(), matchModeOf(*this), m_ara->text(),
                                   m_limit->text()};
    ui::runReportCommand(this, [&]() -> report::Report& {
        reports::cancellationCommand(m_dm, in);
        return reports::ReportHost::of(m_dm).frxReportSMS;
    });
}
// The list print, also used by "Liste. Adresleri Yazdır".
void TIlFormuFrm::cxButton8Click() {
    ui::runReportCommand(this, [&]() -> report::Report& {
        reports::plainCommand(m_dm, reports::ReportKind::Liste);
        return reports::ReportHost::of(m_dm).frxReportSMS;
    });
}
// The single-person print, also used by "Tek Adres Yazdır".
void TIlFormuFrm::cxButton7Click() {
    ui::runReportCommand(this, [&]() -> report::Report& {
        reports::singlePersonCommand(m_dm);
        return reports::ReportHost::of(m_dm).frxReportSMS;
    });
}
// The card print, from either page.
void TIlFormuFrm::cxButton6Click() {
    ui::runReportCommand(this, [&]() -> report::Report& {
        reports::plainCommand(m_dm, reports::ReportKind::Karne);
        return reports::ReportHost::of(m_dm).frxReportSMS;
    });
}
// Checks the start date and then the end date. The first invalid one gets the error, the focus and
// a selected text, and false is returned. Blank text gives the "boş" message; any other text, such
// as "12.13", gives a message naming the field and the text.
bool TIlFormuFrm::formDatesValid() {
    for (auto [box, name] : {std::pair{m_formStart, "Başlangıç Tarihi"}, {m_formEnd, "Bitiş Tarihi"}}) {
        if (box->date().isValid()) continue;
        const QString typed = box->text().trimmed();
        ui::showError(
            this, typed.isEmpty()
                      ? QStringLiteral("%1 boş; bir tarih yazın (gg.aa.yyyy).").arg(QString::fromUtf8(name))
                      : QStringLiteral("%1 '%2' geçerli bir tarih değil; tarihi gg.aa.yyyy olarak yazın.")
                            .arg(QString::fromUtf8(name), typed));
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        return false;
    }
    return true;
}

// The statistics command receives both the dates and their typed texts.
void TIlFormuFrm::cxButton15Click() {
    if (!formDatesValid()) return;
    ui::runReportCommand(this, [&]() -> report::Report& {
        reports::statisticsCommand(m_dm, m_formStart->date(), m_formEnd->date(), m_formStart->text(),
                                   m_formEnd->text());
        return reports::ReportHost::of(m_dm).frxReportSMS;
    });
}

// --- identity number --------------------------------------------------------------------------

void TIlFormuFrm::cxDBMaskEdit7PropertiesChange() {
    // Green for a valid number and red for anything else, recomputed on every change of the text.
    QPalette p = m_shape->palette();
    p.setColor(QPalette::Window,
               reg::TCKimlikNoGecerliMi(m_tcEdit->text()) ? QColor(0, 128, 0) : QColor(255, 0, 0));
    m_shape->setPalette(p);
}

void TIlFormuFrm::updateDuplicateIndicator() {
    db::DbQuery& q = m_dm.ZQuery_Yesil_Kart;
    const QString number = m_tcEdit->text();
    // A closed query or a blank number hides the notice without counting.
    if (!q.isOpen() || number.trimmed().isEmpty()) {
        m_btnMukerrer->hide();
        return;
    }
    // A record not saved yet counts every record with the number.
    qint64 id = -1;
    if (q.state() != db::DbQuery::State::Insert && !q.isEmpty())
        if (db::DbField* f = q.findField(QStringLiteral("id")); f && !f->isNull())
            id = f->asString().toLongLong();
    try {
        // A synchronous count of the other records with this number, leaving out the record with
        // the id.
        const qint64 others = reg::otherRecordsWithNumber(m_dm.ZConnection1, number, id);
        m_btnMukerrer->setText(reg::kMsgBaskaKayittaVar.arg(others));
        m_btnMukerrer->setToolTip(kMukerrerIpucu);
        m_btnMukerrer->setEnabled(true);
        // The text is set even for a zero count; the notice is shown only when some other record
        // has the number.
        m_btnMukerrer->setVisible(others > 0);
    } catch (const db::DbError& e) {
        // Shown where the count would be, not in a box on every key press.
        m_btnMukerrer->setText(QStringLiteral("Mükerrer kayıt denetlenemedi"));
        // The tooltip carries the error, and the disabled button cannot start a listing.
        m_btnMukerrer->setToolTip(e.message());
        m_btnMukerrer->setEnabled(false);
        m_btnMukerrer->show();
    }
}

void TIlFormuFrm::btnMukerrerClick() {
    if (!ui::commitFocusedEditor()) return;
    const QString number = m_tcEdit->text();
    // With a blank number there is nothing to list.
    if (number.trimmed().isEmpty()) return;
    runListing([&] { return reg::listNumber(m_dm, number); });
}

void TIlFormuFrm::showDuplicates() {
    if (!ui::commitFocusedEditor()) return;
    // Switches to the identity page, where the register grid is shown.
    m_pages->setCurrentIndex(0);
    // The "no duplicates" message appears only when the listing opened and is empty.
    if (runListing([this] { return reg::listDuplicates(m_dm); }) && m_dm.ZQuery_Yesil_Kart.isEmpty())
        ui::showMessage(this, reg::kMsgMukerrerYok);
}

// --- decision and delivery rules --------------------------------------------------------------

QWidget* TIlFormuFrm::governedEditor(Governed g) const {
    // Maps each governed item to its editor. The card group returns its first editor, or null if
    // the group is empty. A value outside the enum returns null.
    switch (g) {
    case Governed::K:
        return m_kararNo;
    case Governed::T:
        return m_verilme;
    case Governed::V:
        return m_verilis;
    case Governed::C:
        return m_cardGroup.value(0);
    case Governed::N:
        return m_iptalNedeni;
    case Governed::D:
        return m_iptalTarihi;
    case Governed::R:
        return m_redNedeni;
    }
    return nullptr;
}

void TIlFormuFrm::setGoverned(Governed g, bool enabled) {
    // The card group is enabled or disabled as a whole; every other item uses its single editor.
    if (g == Governed::C) {
        for (QWidget* w : std::as_const(m_cardGroup))
            w->setEnabled(enabled);
    } else if (QWidget* w = governedEditor(g)) {
        w->setEnabled(enabled);
    }
}

void TIlFormuFrm::applyOutcome(const reg::RuleOutcome& outcome) {
    // The layout is written into m_states, and then each of the kGovernedCount states is applied
    // to Governed(i) by index.
    reg::applyLayout(outcome.layout, m_states);
    for (int i = 0; i < reg::kGovernedCount; ++i)
        setGoverned(Governed(i), m_states[size_t(i)]);
    QWidget* target = nullptr;
    switch (outcome.focus) {
    case reg::FocusTarget::None:
        break;
    case reg::FocusTarget::KararNo:
        target = m_kararNo;
        break;
    case reg::FocusTarget::VerilisTarihi:
        target = m_verilis;
        break;
    case reg::FocusTarget::IptalTarihi:
        target = m_iptalTarihi;
        break;
    case reg::FocusTarget::DosyaNo:
        target = m_dosyaNo;
        break;
    }
    // The focus moves only after the states are applied, and never to an editor the outcome has
    // just disabled.
    if (target && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
}

void TIlFormuFrm::cxDBComboBox5Exit() {
    reg::RuleOutcome o;
    // The outcome is applied only when the rule ran without an error.
    if (ui::guarded(this, [&] { o = m_rules.kararExit(); })) applyOutcome(o);
}

void TIlFormuFrm::cxDBComboBox1Exit() {
    reg::RuleOutcome o;
    if (ui::guarded(this, [&] { o = m_rules.verilmeDurumuExit(); })) applyOutcome(o);
}

void TIlFormuFrm::cxDBComboBox3Exit() {
    reg::RuleOutcome o;
    if (ui::guarded(this, [&] { o = m_rules.iptalNedeniExit(); })) applyOutcome(o);
}

void TIlFormuFrm::cxDBDateEdit2Exit() {
    // This rule returns no outcome; only its error, if any, is shown.
    ui::guarded(this, [this] { m_rules.verilisTarihiExit(); });
}

void TIlFormuFrm::fixButtonClick() {
    // The typed value is committed before the new application opens, and the rule runs under the
    // wait cursor.
    if (!ui::commitFocusedEditor()) return;
    reg::RuleOutcome o;
    if (waitFor([&] { o = m_rules.yeniBasvuruAc(); })) applyOutcome(o);
}
