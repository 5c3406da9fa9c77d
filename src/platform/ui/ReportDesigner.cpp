/*
 * Provides a modal editor for a report template's pages, bands and objects. ReportDesigner routes
 * every change through its editor member, which holds undo, redo, merging and the modified flag.
 * After each structural change it calls designChanged, which rebuilds the tree, finds the
 * selection again by name, and refreshes the shown page, warnings, properties and command buttons.
 * DesignCanvas stacks one page's bands top to bottom, each under a caption strip, draws each
 * object through Report::renderPage, and turns mouse drags into editor geometry changes. The
 * property panel shows the selected object in millimetres and writes back only the values the user
 * altered. showProperties raises m_loading so its own widget updates do not feed back into
 * applyProperties.
 */
#include "ReportDesigner.h"

#include "MessageBoxes.h"
#include "ReportPreview.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace ktn::ui {

using report::kPxPerMm;

const QString ReportDesigner::kAskSave =
    QStringLiteral("Şablonda kaydedilmemiş değişiklikler var. Kaydedilsin mi?");

namespace {
// A function-local static lets the hook be set before any designer exists. When set, design()
// passes the built dialog to the hook instead of showing it.
std::function<void(ReportDesigner&)>& runHook() {
    static std::function<void(ReportDesigner&)> hook;
    return hook;
}
constexpr double kCaption = 16; // the strip above each band that names it, in 1/96 inch
// The side of the resize square, in device pixels.
constexpr int kHandle = 7;

QString bandCaption(const report::Band& b) {
    QString kind = b.className;
    // Strips a leading "Tfrx" from the class name, so "TfrxMasterData" yields "MasterData:
    // <name>", with the data set appended in parentheses when one is set.
    if (kind.startsWith(QLatin1String("Tfrx"))) kind = kind.mid(4);
    return b.dataSetName.isEmpty() ? QStringLiteral("%1: %2").arg(kind, b.name)
                                   : QStringLiteral("%1: %2 (%3)").arg(kind, b.name, b.dataSetName);
}
} // namespace

// ---------------------------------------------------------------------------------------------

DesignCanvas::DesignCanvas(ReportDesigner& designer, QWidget* parent)
    : QWidget(parent), m_designer(designer) {
    setMouseTracking(true);
    setObjectName(QStringLiteral("DesignCanvas"));
}

void DesignCanvas::setPage(int page) {
    m_page = page;
    // The canvas lives in a QScrollArea that does not resize it, so its size follows sizeHint for
    // each page.
    updateGeometry();
    resize(sizeHint());
    update();
}

double DesignCanvas::scale() const {
    // Converts design units (1/96 inch) to device pixels. At 144 dpi the scale is 1.5.
    return logicalDpiX() / 96.0;
}

// Ignores each band's stored top except for ordering: bands are sorted by top, with equal tops
// keeping their file order, then stacked from the top margin with a kCaption strip above each.
// With heights 20 and 30, the first band starts 16 below the margin and the second starts 52 below
// it.
std::vector<DesignCanvas::Placed> DesignCanvas::layout() const {
    const auto& pages = m_designer.report().design().pages;
    std::vector<Placed> out;
    // A page index past the end gives an empty layout.
    if (m_page >= int(pages.size())) return out;
    const report::ReportPage& p = pages[size_t(m_page)];
    std::vector<const report::Band*> bands;
    for (const auto& b : p.bands)
        bands.push_back(&b);
    std::stable_sort(bands.begin(), bands.end(), [](auto* a, auto* b) { return a->top < b->top; });
    double y = p.topMargin * kPxPerMm;
    for (const report::Band* b : bands) {
        y += kCaption;
        out.push_back({b, y});
        y += b->height;
    }
    return out;
}

QSize DesignCanvas::sizeHint() const {
    const auto& pages = m_designer.report().design().pages;
    if (pages.empty()) return {400, 400};
    // Clamps m_page to the last page so the hint stays valid even when the page index is past the
    // end.
    const auto& p = pages[size_t(std::min(m_page, int(pages.size()) - 1))];
    double h = p.paperHeight * kPxPerMm;
    const auto l = layout();
    // The canvas grows taller than the paper when the stacked bands and bottom margin exceed the
    // paper height.
    if (!l.empty()) h = std::max(h, l.back().y + l.back().band->height + p.bottomMargin * kPxPerMm);
    // The extra 20 is the 10 px grey frame on each side. Every drawing offset below starts at 10
    // for this reason.
    return QSize(qCeil(p.paperWidth * kPxPerMm * scale()) + 20, qCeil(h * scale()) + 20);
}

// Searches every laid-out band for the object and returns that band's left edge and top. Objects
// held by no band are placed relative to the page margins.
QPointF DesignCanvas::origin(const report::ReportObject& o) const {
    const auto& p = m_designer.report().design().pages[size_t(m_page)];
    for (const Placed& pl : layout())
        for (const auto& obj : pl.band->objects)
            if (obj.get() == &o) return {p.leftMargin * kPxPerMm + pl.band->left, pl.y};
    return {p.leftMargin * kPxPerMm, p.topMargin * kPxPerMm};
}

// Object coordinates are relative to the origin, then scaled and shifted by the 10 px frame.
// normalized keeps the rect usable for drawing and hit tests if its width or height is negative.
QRectF DesignCanvas::objectRect(const report::ReportObject& o) const {
    const QPointF at = origin(o);
    const double s = scale();
    return QRectF(10 + (at.x() + o.left) * s, 10 + (at.y() + o.top) * s, o.width * s, o.height * s)
        .normalized();
}

void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(150, 150, 150));
    const auto& pages = m_designer.report().design().pages;
    if (m_page >= int(pages.size())) return;
    const report::ReportPage& page = pages[size_t(m_page)];
    const double s = scale();
    // The paper height comes from sizeHint, so the white sheet extends along with the bands.
    const QRectF paper(10, 10, page.paperWidth * kPxPerMm * s, sizeHint().height() - 20);
    p.fillRect(paper, Qt::white);
    const double left = 10 + page.leftMargin * kPxPerMm * s;
    const double width = (page.paperWidth - page.leftMargin - page.rightMargin) * kPxPerMm * s;
    const auto [curPage, curBand] = m_designer.currentBand();
    // The current band is highlighted only when it is on the page being shown.
    const report::Band* current = curPage == m_page && curBand >= 0 ? &page.bands[size_t(curBand)] : nullptr;
    for (const Placed& pl : layout()) {
        const QRectF caption(left, 10 + (pl.y - kCaption) * s, width, kCaption * s);
        p.fillRect(caption, pl.band == current ? QColor(190, 205, 235) : QColor(225, 232, 245));
        p.setPen(QColor(40, 60, 110));
        QFont f = font();
        f.setPointSizeF(7.5);
        p.setFont(f);
        p.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, bandCaption(*pl.band));
        const QRectF area(left, 10 + pl.y * s, width, pl.band->height * s);
        p.setPen(QPen(QColor(180, 190, 210), 1, Qt::DotLine));
        p.drawRect(area);
        for (const auto& o : pl.band->objects) {
            const QRectF r = objectRect(*o);
            report::PreparedPage one;
            // Each object goes through the report renderer as a one-item page. Its position is r
            // divided back by s and its size is unscaled, while the scale is passed separately.
            one.items.push_back({o, QRectF(r.x() / s, r.y() / s, o->width, o->height), o->text});
            // save and restore keep the renderer's pen, font and brush from leaking into the
            // drawing that follows.
            p.save();
            report::Report::renderPage(p, one, s);
            p.restore();
            p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
            p.drawRect(r);
        }
    }
    if (const auto sel = m_designer.selected()) {
        const QRectF r = objectRect(*sel);
        p.setPen(QPen(QColor(0, 90, 200), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        // The handle is centred on the bottom-right corner.
        p.fillRect(QRectF(r.right() - kHandle / 2.0, r.bottom() - kHandle / 2.0, kHandle, kHandle),
                   QColor(0, 90, 200));
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    if (const auto sel = m_designer.selected()) {
        const QRectF r = objectRect(*sel);
        // The grab area is twice the drawn handle size and is tested before object hits, so the
        // selected object's handle wins over any object lying on top of it.
        if (QRectF(r.right() - kHandle, r.bottom() - kHandle, 2 * kHandle, 2 * kHandle).contains(pos)) {
            m_drag = Drag::Resize;
            // Ends the editor's current merge before the drag starts. Release ends it again, so
            // each drag is bracketed on its own.
            m_designer.editor().endMerge();
            m_pressPos = pos;
            m_startGeometry = QRectF(sel->left, sel->top, sel->width, sel->height);
            return;
        }
    }
    // The topmost object under the pointer: the last drawn.
    std::shared_ptr<report::ReportObject> hit;
    // Later matches overwrite earlier ones, following the draw order of bands and then objects.
    // The 2 px margin makes thin lines easier to hit.
    for (const Placed& pl : layout())
        for (const auto& o : pl.band->objects)
            if (objectRect(*o).adjusted(-2, -2, 2, 2).contains(pos)) hit = o;
    // A click on empty space passes null and clears the selection.
    m_designer.objectPicked(hit);
    if (!hit) {
        // A click on a band's strip or area makes it the band new objects go on.
        const auto& bands = m_designer.report().design().pages[size_t(m_page)].bands;
        const double s = scale();
        // The range covers a band's caption strip plus its area. The band index is recovered by
        // pointer difference, since the layout points into this same bands vector. The ranges do
        // not overlap, so at most one band matches.
        for (const Placed& pl : layout())
            if (pos.y() >= 10 + (pl.y - kCaption) * s && pos.y() < 10 + (pl.y + pl.band->height) * s)
                m_designer.selectBand(m_page, int(pl.band - bands.data()));
    }
    if (hit) {
        m_drag = Drag::Move;
        m_designer.editor().endMerge();
        m_pressPos = pos;
        m_startGeometry = QRectF(hit->left, hit->top, hit->width, hit->height);
    }
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    const auto sel = m_designer.selected();
    if (m_drag == Drag::None || !sel) return;
    // The mouse delta is turned back into design units. At scale 1.5, a 30 px move becomes 20.
    const QPointF d = (e->position() - m_pressPos) / scale();
    QRectF r(sel->left, sel->top, sel->width, sel->height);
    if (m_drag == Drag::Move) {
        // Moving clamps the position at 0 and rounds to whole units. Resizing below keeps each
        // side at least 1.
        r.moveTo(std::round(std::max(0.0, m_startGeometry.left() + d.x())),
                 std::round(std::max(0.0, m_startGeometry.top() + d.y())));
    } else {
        r.setWidth(std::round(std::max(1.0, m_startGeometry.width() + d.x())));
        r.setHeight(std::round(std::max(1.0, m_startGeometry.height() + d.y())));
    }
    // When the editor reports no change, for example when rounding gives the same rect, the panel
    // refresh and repaint are skipped.
    if (!m_designer.editor().setGeometry(sel, r, QStringLiteral("drag"))) return;
    m_designer.geometryChanged();
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    // Ends the drag and the editor merge together.
    m_drag = Drag::None;
    m_designer.editor().endMerge();
}

// ---------------------------------------------------------------------------------------------

ReportDesigner::ReportDesigner(report::Report& report, QWidget* parent)
    : QDialog(parent), m_report(report), m_editor(report.design()) {
    setObjectName(QStringLiteral("frxDesigner1"));
    const QString file = report.fileName().isEmpty() ? QStringLiteral("(yerleşik tasarım)")
                                                     : QFileInfo(report.fileName()).fileName();
    setWindowTitle(QStringLiteral("Rapor Tasarımı - %1").arg(file));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setModal(true);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvNesneler"));
    m_tree->setHeaderLabel(QStringLiteral("Rapor"));
    m_tree->setMinimumWidth(220);

    m_canvas = new DesignCanvas(*this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_canvas);
    scroll->setBackgroundRole(QPalette::Dark);

    auto* panel = new QWidget(this);
    auto* form = new QFormLayout(panel);
    m_name = new QLabel(panel);
    m_text = new QPlainTextEdit(panel);
    m_text->setObjectName(QStringLiteral("edMetin"));
    m_text->setMinimumHeight(90);
    // Each millimetre box spans ±5000 with two decimals and Turkish number formatting. With
    // keyboard tracking off, valueChanged fires only when a value is committed, not on every
    // keystroke, so typing does not produce one edit per digit.
    auto mmBox = [&](const char* name) {
        auto* b = new QDoubleSpinBox(panel);
        b->setObjectName(QLatin1String(name));
        b->setRange(-5000, 5000);
        b->setDecimals(2);
        b->setSuffix(QStringLiteral(" mm"));
        b->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
        b->setKeyboardTracking(false);
        return b;
    };
    m_left = mmBox("edSol");
    m_top = mmBox("edUst");
    m_width = mmBox("edGenislik");
    m_height = mmBox("edYukseklik");
    m_font = new QFontComboBox(panel);
    m_font->setObjectName(QStringLiteral("cbYaziTipi"));
    m_fontSize = new QDoubleSpinBox(panel);
    m_fontSize->setObjectName(QStringLiteral("edYaziBoyutu"));
    m_fontSize->setRange(1, 200);
    m_fontSize->setDecimals(1);
    m_fontSize->setSuffix(QStringLiteral(" pt"));
    m_fontSize->setKeyboardTracking(false);
    m_bold = new QCheckBox(QStringLiteral("Kalın"), panel);
    m_bold->setObjectName(QStringLiteral("cbKalin"));
    m_italic = new QCheckBox(QStringLiteral("İtalik"), panel);
    m_italic->setObjectName(QStringLiteral("cbItalik"));
    auto* styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    form->addRow(QStringLiteral("Nesne :"), m_name);
    form->addRow(QStringLiteral("Metin :"), m_text);
    form->addRow(QStringLiteral("Sol :"), m_left);
    form->addRow(QStringLiteral("Üst :"), m_top);
    form->addRow(QStringLiteral("Genişlik :"), m_width);
    form->addRow(QStringLiteral("Yükseklik :"), m_height);
    form->addRow(QStringLiteral("Yazı Tipi :"), m_font);
    form->addRow(QStringLiteral("Boyut :"), m_fontSize);
    form->addRow(QString(), styles);
    panel->setMinimumWidth(280);

    // The commands that add, take out, undo and redo.
    auto* tools = new QHBoxLayout;
    auto tool = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        tools->addWidget(b);
        return b;
    };
    const QList<std::tuple<const char*, QString, report::NewObject>> adds = {
        {"btnMetin", QStringLiteral("Metin"), report::NewObject::Text},
        {"btnAlan", QStringLiteral("Alan"), report::NewObject::Field},
        {"btnCizgi", QStringLiteral("Çizgi"), report::NewObject::Line},
        {"btnCerceve", QStringLiteral("Çerçeve"), report::NewObject::Frame},
        {"btnResim", QStringLiteral("Resim"), report::NewObject::Picture},
        {"btnCubukKod", QStringLiteral("Çubuk Kod"), report::NewObject::BarCode}};
    // Each add button captures its own object kind. All of them add to the current band.
    for (const auto& [name, text, kind] : adds) {
        QPushButton* b = tool(name, text);
        b->setToolTip(QStringLiteral("Seçili banda yeni nesne ekler"));
        connect(b, &QPushButton::clicked, this, [this, k = kind] { addObject(k); });
    }
    QPushButton* bandButton = tool("btnBantEkle", QStringLiteral("Bant Ekle"));
    auto* bandMenu = new QMenu(bandButton);
    // The band menu is built from report::bandChoices. Each entry adds that kind of band to the
    // shown page.
    for (const report::BandChoice& c : report::bandChoices())
        bandMenu->addAction(c.caption, this, [this, k = c.kind] { addBand(k); });
    bandButton->setMenu(bandMenu);
    tools->addSpacing(12);
    m_delete = tool("btnSil", QStringLiteral("Sil"));
    m_delete->setToolTip(QStringLiteral("Seçili nesneyi ya da ağaçta seçili bandı siler"));
    m_undo = tool("btnGeriAl", QStringLiteral("Geri Al"));
    // The standard undo and redo shortcuts act through the buttons, and so through undo() and
    // redo().
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = tool("btnYinele", QStringLiteral("Yinele"));
    m_redo->setShortcut(QKeySequence::Redo);
    tools->addStretch(1);
    connect(m_delete, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undo(); });
    connect(m_redo, &QPushButton::clicked, this, [this] { redo(); });

    m_warnings = newWarningsLabel(this);

    auto* split = new QSplitter(this);
    split->addWidget(m_tree);
    split->addWidget(scroll);
    split->addWidget(panel);
    split->setStretchFactor(1, 1);

    m_save = new QPushButton(QStringLiteral("&Kaydet"), this);
    m_save->setObjectName(QStringLiteral("btnKaydet"));
    m_save->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("Ka&pat"), this);
    m_close->setObjectName(QStringLiteral("btnKapat"));
    m_close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_warnings);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Tree items carry the object name in UserRole (objects only), the page in UserRole+1, and the
    // band index in UserRole+2 (bands only). A page item therefore only switches the shown page.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const int page = item->data(0, Qt::UserRole + 1).toInt();
        m_canvas->setPage(page);
        const QString name = item->data(0, Qt::UserRole).toString();
        const int band =
            item->data(0, Qt::UserRole + 2).isValid() ? item->data(0, Qt::UserRole + 2).toInt() : -1;
        if (!name.isEmpty()) {
            const auto o = m_report.findObject(name);
            // Re-picking the object already selected is skipped. objectPicked also changes the
            // tree's current item, which this guards against repeating.
            if (o != m_selected) objectPicked(o);
        } else if (band >= 0) {
            selectBand(page, band);
        }
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { applyProperties(); });
    for (QDoubleSpinBox* b : {m_left, m_top, m_width, m_height, m_fontSize})
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] { applyProperties(); });
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this] { applyProperties(); });
    connect(m_bold, &QCheckBox::toggled, this, [this] { applyProperties(); });
    connect(m_italic, &QCheckBox::toggled, this, [this] { applyProperties(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_close, &QPushButton::clicked, this, [this] { closeDesigner(); });

    // The tree, page and properties are filled first, then designChanged adds the warnings and
    // button states.
    fillTree();
    m_canvas->setPage(0);
    showProperties();
    designChanged();
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::setRunHook(std::function<void(ReportDesigner&)> hook) {
    runHook() = std::move(hook);
}

void ReportDesigner::design(QWidget* parent, report::Report& report) {
    // The dialog lives on the stack, so it is destroyed when design returns, whether the hook ran
    // or exec finished.
    ReportDesigner d(report, parent);
    if (runHook()) {
        runHook()(d);
        return;
    }
    d.setWindowState(d.windowState() | Qt::WindowMaximized);
    d.exec();
}

// Rebuilds every item. Band objects sit under their band and page-level objects sit directly under
// the page. The UserRole data is what the currentItemChanged handler reads.
void ReportDesigner::fillTree() {
    m_tree->clear();
    const auto& pages = m_report.design().pages;
    for (int pi = 0; pi < int(pages.size()); ++pi) {
        const auto& page = pages[size_t(pi)];
        auto* pageItem = new QTreeWidgetItem(m_tree, {page.name});
        pageItem->setData(0, Qt::UserRole + 1, pi);
        auto addObject = [&](QTreeWidgetItem* parent, const report::ReportObject& o) {
            auto* it = new QTreeWidgetItem(parent, {o.name});
            it->setData(0, Qt::UserRole, o.name);
            it->setData(0, Qt::UserRole + 1, pi);
        };
        for (int bi = 0; bi < int(page.bands.size()); ++bi) {
            const auto& b = page.bands[size_t(bi)];
            auto* bandItem = new QTreeWidgetItem(pageItem, {bandCaption(b)});
            bandItem->setData(0, Qt::UserRole + 1, pi);
            bandItem->setData(0, Qt::UserRole + 2, bi);
            for (const auto& o : b.objects)
                addObject(bandItem, *o);
        }
        for (const auto& o : page.objects)
            addObject(pageItem, *o);
    }
    m_tree->expandAll();
}

bool ReportDesigner::selectObject(const QString& name) {
    const auto o = m_report.findObject(name);
    // An unknown name leaves the selection as it was and returns false.
    if (!o) return false;
    objectPicked(o);
    return true;
}

void ReportDesigner::objectPicked(const std::shared_ptr<report::ReportObject>& o) {
    // The merge is ended only when the selection changes, so successive edits to one object can
    // stay together.
    if (o != m_selected) m_editor.endMerge();
    m_selected = o;
    // Remembers the picked object's band so band-based commands stay on it. A null pick sets both
    // values to -1.
    const auto [page, band] = o ? m_editor.bandOf(*o) : std::pair<int, int>{-1, -1};
    m_bandPage = page;
    m_band = band;
    if (o) {
        const auto items = m_tree->findItems(o->name, Qt::MatchExactly | Qt::MatchRecursive);
        if (!items.isEmpty() && m_tree->currentItem() != items.first()) {
            // Blocks signals so setting the current item does not re-enter objectPicked through
            // currentItemChanged.
            const QSignalBlocker block(m_tree);
            m_tree->setCurrentItem(items.first());
            m_canvas->setPage(items.first()->data(0, Qt::UserRole + 1).toInt());
        }
    }
    showProperties();
    m_canvas->update();
}

void ReportDesigner::geometryChanged() {
    showProperties();
}

void ReportDesigner::showProperties() {
    m_loading = true;
    const auto o = m_selected;
    // Only these kinds take the text and font fields. Every other kind gets just the position and
    // size boxes.
    const bool textual =
        o && (o->kind == report::ObjectKind::Memo || o->kind == report::ObjectKind::SysMemo ||
              o->kind == report::ObjectKind::Rich || o->kind == report::ObjectKind::BarCode);
    for (QWidget* w : std::initializer_list<QWidget*>{m_left, m_top, m_width, m_height})
        w->setEnabled(bool(o));
    for (QWidget* w : std::initializer_list<QWidget*>{m_text, m_font, m_fontSize, m_bold, m_italic})
        w->setEnabled(textual);
    m_name->setText(o ? o->name : QString());
    if (o) {
        // Text is replaced only when it differs, which leaves the editor's cursor alone during its
        // own edits.
        if (m_text->toPlainText() != o->text) m_text->setPlainText(o->text);
        m_left->setValue(o->left / kPxPerMm);
        m_top->setValue(o->top / kPxPerMm);
        m_width->setValue(o->width / kPxPerMm);
        m_height->setValue(o->height / kPxPerMm);
        m_font->setCurrentFont(QFont(o->font.name));
        m_shownFamily = m_font->currentFont().family(); // may be a stand-in for a font not installed
        m_fontSize->setValue(o->font.sizePt);
        // Bit 1 of the style is bold and bit 2 is italic. applyProperties writes back only these
        // two bits.
        m_bold->setChecked(o->font.style & 1);
        m_italic->setChecked(o->font.style & 2);
    } else {
        m_text->clear();
    }
    m_loading = false;
}

void ReportDesigner::applyProperties() {
    if (m_loading || !m_selected) return;
    const auto o = m_selected;
    // Only what the person changed is written: a value shown rounded stays as it was.
    auto px = [](QDoubleSpinBox* b, double current) {
        // The boxes show two decimals. A box still within 0.005 of the stored value converted to
        // millimetres is treated as untouched, and the exact stored pixels are kept, so unedited
        // fields do not drift through rounding.
        return qAbs(b->value() - current / kPxPerMm) < 0.005 ? current : b->value() * kPxPerMm;
    };
    bool changed = m_editor.setGeometry(
        o, QRectF(px(m_left, o->left), px(m_top, o->top), px(m_width, o->width), px(m_height, o->height)));
    if (m_text->isEnabled()) {
        changed |= m_editor.setText(o, m_text->toPlainText(), QStringLiteral("text"));
        report::FontSpec f = o->font;
        // Compares against the family that was shown at load rather than the stored name. When the
        // combo shows a different family than the stored one, the stored name is kept unless the
        // user picks another.
        if (m_font->currentFont().family() != m_shownFamily) f.name = m_font->currentFont().family();
        // Templates keep font sizes in whole pixels: 0.75 pt steps.
        if (qAbs(m_fontSize->value() - f.sizePt) >= 0.05)
            f.sizePt = std::round(m_fontSize->value() * 96 / 72) * 72 / 96;
        // Style bits other than bold and italic are kept.
        f.style = (f.style & ~3) | (m_bold->isChecked() ? 1 : 0) | (m_italic->isChecked() ? 2 : 0);
        changed |= m_editor.setFont(o, f);
    }
    if (changed) {
        m_canvas->update();
        updateCommands();
    }
}

bool ReportDesigner::selectBand(int page, int band) {
    const auto& pages = m_report.design().pages;
    // Rejects indexes outside the design and leaves the current state as it was.
    if (page < 0 || page >= int(pages.size()) || band < 0 || band >= int(pages[size_t(page)].bands.size()))
        return false;
    // Clearing the object through objectPicked also refreshes the panel and ends the merge.
    if (m_selected) objectPicked(nullptr);
    m_bandPage = page;
    m_band = band;
    m_canvas->update();
    return true;
}

// Picks the band by precedence: the selected object's band first, then the remembered band if it
// is still in range, then the first MasterData band on the shown page, then that page's first
// band. It returns -1, -1 only when the shown page has no bands.
std::pair<int, int> ReportDesigner::currentBand() const {
    const auto& pages = m_report.design().pages;
    if (m_selected) {
        const auto at = m_editor.bandOf(*m_selected);
        if (at.first >= 0) return at;
    }
    if (m_bandPage >= 0 && m_bandPage < int(pages.size()) && m_band >= 0 &&
        m_band < int(pages[size_t(m_bandPage)].bands.size()))
        return {m_bandPage, m_band};
    const int page = m_canvas ? m_canvas->page() : 0;
    if (page < 0 || page >= int(pages.size()) || pages[size_t(page)].bands.empty()) return {-1, -1};
    const auto& bands = pages[size_t(page)].bands;
    for (int i = 0; i < int(bands.size()); ++i)
        if (bands[size_t(i)].kind == report::BandKind::MasterData) return {page, i};
    return {page, 0};
}

bool ReportDesigner::addObject(report::NewObject kind) {
    // New objects go to the band chosen by currentBand.
    const auto [page, band] = currentBand();
    if (band < 0) {
        showMessage(this, QStringLiteral("Nesne eklemek için önce bir bant ekleyin."));
        return false;
    }
    QString field;
    QByteArray picture;
    if (kind == report::NewObject::Field) {
        const auto typed = askText(this, QStringLiteral("Alan Ekle"), QStringLiteral("Alan adı :"));
        // A cancelled dialog or a blank field name adds nothing.
        if (!typed || typed->trimmed().isEmpty()) return false;
        field = *typed;
    } else if (kind == report::NewObject::Picture) {
        const QString path = chooseOpenFile(this, QStringLiteral("Resim Seç"), QString(),
                                            QStringLiteral("Resimler (*.png *.jpg *.jpeg *.bmp)"));
        if (path.isEmpty()) return false;
        QFile f(path);
        constexpr qint64 kMaxPictureFile = 32 * 1024 * 1024;
        // Files that cannot be opened or are larger than 32 MiB are rejected before being read.
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureFile) {
            showError(this, QStringLiteral("Resim dosyası okunamadı: %1").arg(path));
            return false;
        }
        picture = f.readAll();
    }
    std::shared_ptr<report::ReportObject> o;
    try {
        // The new object is placed at 0, 0 in its band. Editor errors are shown to the user and
        // nothing is selected.
        o = m_editor.addObject(page, band, kind, {0, 0}, field, picture);
    } catch (const report::ReportError& e) {
        showError(this, e.message());
        return false;
    }
    if (!o) return false;
    // The new object is selected directly. designChanged then finds it again by name and shows its
    // properties.
    m_selected = o;
    designChanged();
    return true;
}

bool ReportDesigner::addBand(report::BandKind kind) {
    // A new band goes on the shown page and becomes the current band. Any object selection is
    // dropped.
    const int page = m_canvas->page();
    const int band = m_editor.addBand(page, kind);
    if (band < 0) return false;
    m_selected.reset();
    m_bandPage = page;
    m_band = band;
    designChanged();
    return true;
}

bool ReportDesigner::removeSelected() {
    bool done = false;
    // A selected object is removed first. Otherwise the remembered band is removed. Either way the
    // selection is cleared and the views are refreshed, even if nothing was removed.
    if (m_selected) {
        done = m_editor.removeObject(m_selected);
        m_selected.reset();
    } else if (m_bandPage >= 0) {
        done = m_editor.removeBand(m_bandPage, m_band);
        m_bandPage = m_band = -1;
    }
    designChanged();
    return done;
}

void ReportDesigner::undo() {
    if (m_editor.undo()) designChanged();
}

void ReportDesigner::redo() {
    if (m_editor.redo()) designChanged();
}

void ReportDesigner::designChanged() {
    // Undo and redo put back copies: the selection is found again by its name.
    if (m_selected) m_selected = m_report.findObject(m_selected->name);
    // The shown page is read before fillTree, so it can be kept when there is no selection.
    const int page = m_canvas->page();
    fillTree();
    {
        // Signals are blocked so the tree's current item does not re-enter objectPicked.
        const QSignalBlocker block(m_tree);
        QTreeWidgetItem* item = nullptr;
        if (m_selected) {
            const auto items = m_tree->findItems(m_selected->name, Qt::MatchExactly | Qt::MatchRecursive);
            if (!items.isEmpty()) item = items.first();
        }
        m_tree->setCurrentItem(item);
    }
    const auto pages = int(m_report.design().pages.size());
    // The page follows the selected object's page, or stays where it was, clamped to the valid
    // range. A selection in no band gives -1, which clamps to 0.
    m_canvas->setPage(
        std::clamp(m_selected ? m_editor.bandOf(*m_selected).first : page, 0, std::max(0, pages - 1)));
    const QStringList warnings = report::designWarnings(m_report.design());
    m_warnings->setText(warnings.join(QLatin1Char('\n')));
    m_warnings->setVisible(!warnings.isEmpty());
    showProperties();
    updateCommands();
}

void ReportDesigner::updateCommands() {
    m_undo->setEnabled(m_editor.canUndo());
    m_redo->setEnabled(m_editor.canRedo());
    const auto [page, band] = currentBand();
    // Delete is enabled for a selected object, or for a remembered band when a current band
    // exists.
    m_delete->setEnabled(m_selected || (m_bandPage >= 0 && band >= 0));
    Q_UNUSED(page);
}

void ReportDesigner::closeDesigner() {
    if (m_editor.isModified()) {
        // Answer 0 saves, and a cancelled or failed save keeps the dialog open. Answer 1 reverts
        // the design. Any other answer keeps the dialog open.
        const int answer = askChoice(
            this, kAskSave, {QStringLiteral("&Evet"), QStringLiteral("&Hayır"), QStringLiteral("&Vazgeç")},
            windowTitle(), QMessageBox::Question, 0, 2);
        if (answer == 0) {
            if (!save()) return;
        } else if (answer == 1) {
            // The report object goes back to the design as it was opened or last saved.
            m_editor.revert();
            designChanged();
        } else {
            return;
        }
    }
    // Reached only when the design is unmodified, was saved, or was reverted.
    QDialog::accept();
}

// Escape and the window's close button reach the dialog through reject, so they go through the
// same save prompt.
void ReportDesigner::reject() {
    closeDesigner();
}

bool ReportDesigner::save() {
    const QString proposed = m_report.fileName();
    // The path is asked every time, with the current file name proposed. A cancelled dialog
    // returns false.
    const QString path = chooseSaveFile(this, QStringLiteral("Rapor Şablonunu Kaydet"), proposed,
                                        QStringLiteral("Rapor şablonları (*.fr3)"));
    if (path.isEmpty()) return false;
    try {
        m_report.saveToFile(path);
        // The file name and the saved mark are updated only after the write succeeds, so a failed
        // save leaves the design marked as modified.
        m_report.setFileName(path);
        m_editor.markSaved();
    } catch (const report::ReportError& e) {
        showError(this, e.message());
        return false;
    }
    return true;
}

} // namespace ktn::ui
