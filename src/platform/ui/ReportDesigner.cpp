#include "ReportDesigner.h"

#include "MessageBoxes.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ktn::ui {

using report::kPxPerMm;

namespace {
std::function<void(ReportDesigner&)>& runHook() {
    static std::function<void(ReportDesigner&)> hook;
    return hook;
}
constexpr double kCaption = 16; // the strip above each band that names it, in 1/96 inch
constexpr int kHandle = 7;

QString bandCaption(const report::Band& b) {
    QString kind = b.className;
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
    updateGeometry();
    resize(sizeHint());
    update();
}

double DesignCanvas::scale() const {
    return logicalDpiX() / 96.0;
}

std::vector<DesignCanvas::Placed> DesignCanvas::layout() const {
    const auto& pages = m_designer.report().design().pages;
    std::vector<Placed> out;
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
    const auto& p = pages[size_t(std::min(m_page, int(pages.size()) - 1))];
    double h = p.paperHeight * kPxPerMm;
    const auto l = layout();
    if (!l.empty()) h = std::max(h, l.back().y + l.back().band->height + p.bottomMargin * kPxPerMm);
    return QSize(qCeil(p.paperWidth * kPxPerMm * scale()) + 20, qCeil(h * scale()) + 20);
}

QPointF DesignCanvas::origin(const report::ReportObject& o) const {
    const auto& p = m_designer.report().design().pages[size_t(m_page)];
    for (const Placed& pl : layout())
        for (const auto& obj : pl.band->objects)
            if (obj.get() == &o) return {p.leftMargin * kPxPerMm + pl.band->left, pl.y};
    return {p.leftMargin * kPxPerMm, p.topMargin * kPxPerMm};
}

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
    const QRectF paper(10, 10, page.paperWidth * kPxPerMm * s, sizeHint().height() - 20);
    p.fillRect(paper, Qt::white);
    const double left = 10 + page.leftMargin * kPxPerMm * s;
    const double width = (page.paperWidth - page.leftMargin - page.rightMargin) * kPxPerMm * s;
    for (const Placed& pl : layout()) {
        const QRectF caption(left, 10 + (pl.y - kCaption) * s, width, kCaption * s);
        p.fillRect(caption, QColor(225, 232, 245));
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
            one.items.push_back({o, QRectF(r.x() / s, r.y() / s, o->width, o->height), o->text});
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
        p.fillRect(QRectF(r.right() - kHandle / 2.0, r.bottom() - kHandle / 2.0, kHandle, kHandle),
                   QColor(0, 90, 200));
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    if (const auto sel = m_designer.selected()) {
        const QRectF r = objectRect(*sel);
        if (QRectF(r.right() - kHandle, r.bottom() - kHandle, 2 * kHandle, 2 * kHandle).contains(pos)) {
            m_drag = Drag::Resize;
            m_pressPos = pos;
            m_startGeometry = QRectF(sel->left, sel->top, sel->width, sel->height);
            return;
        }
    }
    // The topmost object under the pointer: the last drawn.
    std::shared_ptr<report::ReportObject> hit;
    for (const Placed& pl : layout())
        for (const auto& o : pl.band->objects)
            if (objectRect(*o).adjusted(-2, -2, 2, 2).contains(pos)) hit = o;
    m_designer.objectPicked(hit);
    if (hit) {
        m_drag = Drag::Move;
        m_pressPos = pos;
        m_startGeometry = QRectF(hit->left, hit->top, hit->width, hit->height);
    }
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    const auto sel = m_designer.selected();
    if (m_drag == Drag::None || !sel) return;
    const QPointF d = (e->position() - m_pressPos) / scale();
    if (m_drag == Drag::Move) {
        sel->left = std::round(std::max(0.0, m_startGeometry.left() + d.x()));
        sel->top = std::round(std::max(0.0, m_startGeometry.top() + d.y()));
    } else {
        sel->width = std::round(std::max(1.0, m_startGeometry.width() + d.x()));
        sel->height = std::round(std::max(1.0, m_startGeometry.height() + d.y()));
    }
    m_designer.geometryChanged();
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    m_drag = Drag::None;
}

// ---------------------------------------------------------------------------------------------

ReportDesigner::ReportDesigner(report::Report& report, QWidget* parent) : QDialog(parent), m_report(report) {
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

    auto* split = new QSplitter(this);
    split->addWidget(m_tree);
    split->addWidget(scroll);
    split->addWidget(panel);
    split->setStretchFactor(1, 1);

    m_save = new QPushButton(QStringLiteral("&Kaydet"), this);
    m_save->setObjectName(QStringLiteral("btnKaydet"));
    auto* close = new QPushButton(QStringLiteral("Ka&pat"), this);
    close->setObjectName(QStringLiteral("btnKapat"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const int page = item->data(0, Qt::UserRole + 1).toInt();
        m_canvas->setPage(page);
        const QString name = item->data(0, Qt::UserRole).toString();
        if (!name.isEmpty()) {
            const auto o = m_report.findObject(name);
            if (o != m_selected) objectPicked(o);
        }
    });
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] { applyProperties(); });
    for (QDoubleSpinBox* b : {m_left, m_top, m_width, m_height, m_fontSize})
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] { applyProperties(); });
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this] { applyProperties(); });
    connect(m_bold, &QCheckBox::toggled, this, [this] { applyProperties(); });
    connect(m_italic, &QCheckBox::toggled, this, [this] { applyProperties(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    fillTree();
    m_canvas->setPage(0);
    showProperties();
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::setRunHook(std::function<void(ReportDesigner&)> hook) {
    runHook() = std::move(hook);
}

void ReportDesigner::design(QWidget* parent, report::Report& report) {
    ReportDesigner d(report, parent);
    if (runHook()) {
        runHook()(d);
        return;
    }
    d.setWindowState(d.windowState() | Qt::WindowMaximized);
    d.exec();
}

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
        for (const auto& b : page.bands) {
            auto* bandItem = new QTreeWidgetItem(pageItem, {bandCaption(b)});
            bandItem->setData(0, Qt::UserRole + 1, pi);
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
    if (!o) return false;
    objectPicked(o);
    return true;
}

void ReportDesigner::objectPicked(const std::shared_ptr<report::ReportObject>& o) {
    m_selected = o;
    if (o) {
        const auto items = m_tree->findItems(o->name, Qt::MatchExactly | Qt::MatchRecursive);
        if (!items.isEmpty() && m_tree->currentItem() != items.first()) {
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
    const bool textual =
        o && (o->kind == report::ObjectKind::Memo || o->kind == report::ObjectKind::SysMemo ||
              o->kind == report::ObjectKind::Rich || o->kind == report::ObjectKind::BarCode);
    for (QWidget* w : std::initializer_list<QWidget*>{m_left, m_top, m_width, m_height})
        w->setEnabled(bool(o));
    for (QWidget* w : std::initializer_list<QWidget*>{m_text, m_font, m_fontSize, m_bold, m_italic})
        w->setEnabled(textual);
    m_name->setText(o ? o->name : QString());
    if (o) {
        if (m_text->toPlainText() != o->text) m_text->setPlainText(o->text);
        m_left->setValue(o->left / kPxPerMm);
        m_top->setValue(o->top / kPxPerMm);
        m_width->setValue(o->width / kPxPerMm);
        m_height->setValue(o->height / kPxPerMm);
        m_font->setCurrentFont(QFont(o->font.name));
        m_shownFamily = m_font->currentFont().family(); // may be a stand-in for a font not installed
        m_fontSize->setValue(o->font.sizePt);
        m_bold->setChecked(o->font.style & 1);
        m_italic->setChecked(o->font.style & 2);
    } else {
        m_text->clear();
    }
    m_loading = false;
}

void ReportDesigner::applyProperties() {
    if (m_loading || !m_selected) return;
    report::ReportObject& o = *m_selected;
    // Only what the person changed is written: a value shown rounded stays as it was.
    auto px = [](QDoubleSpinBox* b, double current) {
        return qAbs(b->value() - current / kPxPerMm) < 0.005 ? current : b->value() * kPxPerMm;
    };
    o.left = px(m_left, o.left);
    o.top = px(m_top, o.top);
    o.width = px(m_width, o.width);
    o.height = px(m_height, o.height);
    if (m_text->isEnabled()) {
        o.text = m_text->toPlainText();
        report::FontSpec f = o.font;
        if (m_font->currentFont().family() != m_shownFamily) f.name = m_font->currentFont().family();
        // Templates keep font sizes in whole pixels: 0.75 pt steps.
        if (qAbs(m_fontSize->value() - f.sizePt) >= 0.05)
            f.sizePt = std::round(m_fontSize->value() * 96 / 72) * 72 / 96;
        f.style = (f.style & ~3) | (m_bold->isChecked() ? 1 : 0) | (m_italic->isChecked() ? 2 : 0);
        if (!(f == o.font)) {
            o.font = f;
            o.parentFont = false;
        }
    }
    m_canvas->update();
}

bool ReportDesigner::save() {
    const QString proposed = m_report.fileName();
    const QString path = chooseSaveFile(this, QStringLiteral("Rapor Şablonunu Kaydet"), proposed,
                                        QStringLiteral("Rapor şablonları (*.fr3)"));
    if (path.isEmpty()) return false;
    try {
        m_report.saveToFile(path);
        m_report.setFileName(path);
    } catch (const report::ReportError& e) {
        showError(this, e.message());
        return false;
    }
    return true;
}

} // namespace ktn::ui
