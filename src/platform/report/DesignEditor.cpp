/*
 * Edits a ReportDesign in place and keeps undo and redo stacks of whole-design snapshots. Every
 * changing method checks its arguments and then calls step() before touching the design, so the
 * snapshot on the undo stack holds the state just before the change. A check that fails returns
 * without a step. Each step numbers the new state, undo and redo bring back a snapshot's number
 * along with its pages, and markSaved records the number and pages that revert returns to. Merge
 * keys let a run of edits to one object share one step.
 */
#include "DesignEditor.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace ktn::report {

// These are the bands a user may add, each with the class name written to the design and the
// caption shown. addBand accepts only the kinds listed here.
const std::vector<BandChoice>& bandChoices() {
    static const std::vector<BandChoice> choices = {
        {BandKind::ReportTitle, QStringLiteral("TfrxReportTitle"), QStringLiteral("Rapor Başlığı")},
        {BandKind::PageHeader, QStringLiteral("TfrxPageHeader"), QStringLiteral("Sayfa Başlığı")},
        {BandKind::ColumnHeader, QStringLiteral("TfrxColumnHeader"), QStringLiteral("Sütun Başlığı")},
        {BandKind::Header, QStringLiteral("TfrxHeader"), QStringLiteral("Veri Başlığı")},
        {BandKind::MasterData, QStringLiteral("TfrxMasterData"), QStringLiteral("Ana Veri")},
        {BandKind::Footer, QStringLiteral("TfrxFooter"), QStringLiteral("Veri Altlığı")},
        {BandKind::ReportSummary, QStringLiteral("TfrxReportSummary"), QStringLiteral("Rapor Özeti")},
        {BandKind::PageFooter, QStringLiteral("TfrxPageFooter"), QStringLiteral("Sayfa Altlığı")},
        {BandKind::Child, QStringLiteral("TfrxChild"), QStringLiteral("Alt Bant")}};
    return choices;
}

namespace {

std::vector<ReportPage> deepCopy(const std::vector<ReportPage>& pages) {
    std::vector<ReportPage> out = pages;
    // Copying the vector alone would share each object with the live design. Because setGeometry,
    // setText and setFont change objects in place, that would alter the stored snapshot too. Each
    // object is therefore replaced by a fresh copy. After a restore, pointers taken earlier refer
    // to objects no longer in the design.
    auto clone = [](std::vector<std::shared_ptr<ReportObject>>& list) {
        for (auto& o : list)
            o = std::make_shared<ReportObject>(*o);
    };
    for (ReportPage& p : out) {
        for (Band& b : p.bands)
            clone(b.objects);
        clone(p.objects);
    }
    return out;
}

// The picture file's bytes as a PNG stream; a JPEG or BMP is turned into PNG so that the stream
// carries the label of what it holds.
QByteArray pictureAsPng(const QByteArray& bytes, QImage* image) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    // The size is read from the header before decoding, so a picture wider or taller than
    // kMaxPictureSide is refused without being decoded. A file that is not an image has no valid
    // size.
    const QSize size = reader.size();
    const QString bad = QStringLiteral("Seçilen dosya bir resim olarak açılamadı.");
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        throw ReportError(bad);
    *image = reader.read();
    if (image->isNull()) throw ReportError(bad);
    // Bytes that already start with the PNG signature are kept as given; other formats are
    // re-encoded from the decoded image.
    if (bytes.startsWith("\x89PNG")) return bytes;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image->save(&out, "PNG");
    return png;
}

} // namespace

DesignEditor::DesignEditor(ReportDesign& design) : m_design(design) {
    // The design as loaded counts as saved until markSaved is called.
    m_saved = snapshot();
}

DesignEditor::Snapshot DesignEditor::snapshot() const {
    return {deepCopy(m_design.pages), m_state};
}

void DesignEditor::restore(const Snapshot& s) {
    m_design.pages = deepCopy(s.pages);
    m_state = s.state;
}

void DesignEditor::step(const QString& merge) {
    // The same change going on (typing, dragging): the step taken at its start covers it.
    if (!merge.isEmpty() && merge == m_mergeKey && !m_undo.empty() && m_redo.empty()) return;
    m_undo.push_back(snapshot());
    // Beyond kMaxSteps the oldest step is dropped, so undo stops there.
    if (m_undo.size() > kMaxSteps) m_undo.erase(m_undo.begin());
    m_redo.clear();
    m_mergeKey = merge;
    // Each step gets a new number that is never reused. Editing back to the saved content still
    // leaves a number different from the saved one, while undoing back to it restores that number.
    m_state = m_nextState++;
}

bool DesignEditor::undo() {
    if (m_undo.empty()) return false;
    // The current design goes onto the redo stack before the older one is restored, and the
    // restored state number comes with it.
    m_redo.push_back(snapshot());
    restore(m_undo.back());
    m_undo.pop_back();
    // Clearing the key makes the next edit a step of its own instead of joining one begun before
    // the undo.
    m_mergeKey.clear();
    return true;
}

bool DesignEditor::redo() {
    if (m_redo.empty()) return false;
    m_undo.push_back(snapshot());
    restore(m_redo.back());
    m_redo.pop_back();
    m_mergeKey.clear();
    return true;
}

void DesignEditor::revert() {
    if (!isModified()) return;
    // Taking a step first puts the unsaved design on the undo stack, so a revert can itself be
    // undone. Restoring m_saved also brings back the state number recorded at markSaved.
    step();
    restore(m_saved);
}

void DesignEditor::markSaved() {
    m_savedState = m_state;
    m_saved = snapshot();
    m_mergeKey.clear();
}

// The object is found by address among band objects only. An object lying on the page itself, or
// one not in the design, gives {-1, -1}.
std::pair<int, int> DesignEditor::bandOf(const ReportObject& o) const {
    for (int pi = 0; pi < int(m_design.pages.size()); ++pi) {
        const ReportPage& p = m_design.pages[size_t(pi)];
        for (int bi = 0; bi < int(p.bands.size()); ++bi)
            for (const auto& x : p.bands[size_t(bi)].objects)
                if (x.get() == &o) return {pi, bi};
    }
    return {-1, -1};
}

QString DesignEditor::freeName(const QString& base) const {
    // Names of pages, bands and objects are compared in lower case: with 'Memo1' and 'memo2' in
    // use, freeName('Memo') gives 'Memo3'.
    QSet<QString> used;
    for (const ReportPage& p : m_design.pages) {
        used.insert(p.name.toLower());
        for (const Band& b : p.bands) {
            used.insert(b.name.toLower());
            for (const auto& o : b.objects)
                used.insert(o->name.toLower());
        }
        for (const auto& o : p.objects)
            used.insert(o->name.toLower());
    }
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!used.contains(name.toLower())) return name;
    }
}

std::shared_ptr<ReportObject> DesignEditor::addObject(int page, int band, NewObject kind, QPointF at,
                                                      const QString& field, const QByteArray& picture) {
    // A page or band index out of range gives nullptr and no step.
    if (page < 0 || page >= int(m_design.pages.size())) return nullptr;
    ReportPage& p = m_design.pages[size_t(page)];
    if (band < 0 || band >= int(p.bands.size())) return nullptr;
    auto o = std::make_shared<ReportObject>();
    // Negative drop positions are moved to 0, and both coordinates are rounded to whole units.
    o->left = std::round(std::max(0.0, at.x()));
    o->top = std::round(std::max(0.0, at.y()));
    o->font = p.font;
    // A field of the band's dataset; on a band without one, of the design's first data band.
    QString dataSet = p.bands[size_t(band)].dataSetName;
    // The dataSet.isEmpty() test keeps the first data band's dataset found across pages once one
    // is set.
    for (const ReportPage& other : m_design.pages)
        for (const Band& b : other.bands)
            if (dataSet.isEmpty() && b.kind == BandKind::MasterData) dataSet = b.dataSetName;
    QString base;
    switch (kind) {
    case NewObject::Text:
    case NewObject::Field:
        o->kind = ObjectKind::Memo;
        o->className = QStringLiteral("TfrxMemoView");
        base = QStringLiteral("Memo");
        o->width = 25 * kPxPerMm;
        o->height = 5 * kPxPerMm;
        if (kind == NewObject::Text) {
            o->text = QStringLiteral("Metin");
        } else {
            const QString f = field.trimmed().isEmpty() ? QStringLiteral("ALAN") : field.trimmed();
            // A field with a dot already names its dataset, and without a dataset a field stands
            // alone. Field 'AD' on dataset 'Kisiler' gives '[Kisiler."AD"]', 'X.AD' gives
            // '[X.AD]', and an empty field gives 'ALAN'.
            o->text = f.contains(QLatin1Char('.')) || dataSet.isEmpty()
                          ? QStringLiteral("[%1]").arg(f)
                          : QStringLiteral("[%1.\"%2\"]").arg(dataSet, f);
            o->width = 40 * kPxPerMm;
        }
        break;
    case NewObject::Line:
        o->kind = ObjectKind::Line;
        o->className = QStringLiteral("TfrxLineView");
        base = QStringLiteral("Line");
        o->width = 40 * kPxPerMm;
        o->height = 0;
        break;
    case NewObject::Frame:
        o->kind = ObjectKind::Shape;
        o->className = QStringLiteral("TfrxShapeView");
        base = QStringLiteral("Shape");
        o->width = 40 * kPxPerMm;
        o->height = 10 * kPxPerMm;
        break;
    case NewObject::Picture:
        o->kind = ObjectKind::Picture;
        o->className = QStringLiteral("TfrxPictureView");
        base = QStringLiteral("Picture");
        // pictureAsPng throws for a file that is not a usable image. That happens before step(),
        // so no undo step is taken and the design stays unchanged.
        o->pictureData = pictureAsPng(picture, &o->picture);
        o->width = 20 * kPxPerMm;
        o->height = 20 * kPxPerMm;
        break;
    case NewObject::BarCode:
        o->kind = ObjectKind::BarCode;
        o->className = QStringLiteral("TfrxBarCodeView");
        base = QStringLiteral("BarCode");
        o->barType = QStringLiteral("bcCode128");
        o->text = field.trimmed().isEmpty() ? QStringLiteral("12345678") : field.trimmed();
        o->width = 40 * kPxPerMm;
        o->height = 15 * kPxPerMm;
        break;
    }
    // Sizes are rounded to hundredths.
    o->width = std::round(o->width * 100) / 100;
    o->height = std::round(o->height * 100) / 100;
    o->name = freeName(base);
    // The step comes after the name is chosen and before the object is added, so undo removes the
    // object again.
    step();
    p.bands[size_t(band)].objects.push_back(o);
    return o;
}

int DesignEditor::addBand(int page, BandKind kind, const QString& dataSetName) {
    if (page < 0 || page >= int(m_design.pages.size())) return -1;
    const auto& choices = bandChoices();
    const auto choice =
        std::find_if(choices.begin(), choices.end(), [&](const auto& c) { return c.kind == kind; });
    if (choice == choices.end()) return -1;
    ReportPage& p = m_design.pages[size_t(page)];
    Band b;
    b.kind = kind;
    b.className = choice->className;
    // The class name without its first four characters is the name base: 'TfrxMasterData' gives
    // 'MasterData1' when that name is free.
    b.name = freeName(choice->className.mid(4));
    b.width = std::round((p.paperWidth - p.leftMargin - p.rightMargin) * kPxPerMm * 100) / 100;
    b.height = std::round(6 * kPxPerMm * 100) / 100;
    double bottom = 0;
    for (const Band& other : p.bands)
        bottom = std::max(bottom, other.top + other.height);
    // A new band goes 20 below the lowest band's bottom; on a page without bands it starts at 20.
    b.top = std::round(bottom + 20);
    if (kind == BandKind::MasterData) {
        // Without a dataset named, the dataset of the page's first data band.
        b.dataSetName = dataSetName;
        // Only this page's data bands are looked at here, unlike addObject, which looks across all
        // pages.
        for (const Band& other : p.bands)
            if (b.dataSetName.isEmpty() && other.kind == BandKind::MasterData)
                b.dataSetName = other.dataSetName;
    }
    step();
    p.bands.push_back(std::move(b));
    // The new band is the last one on the page, whatever its top, and the index returned is that
    // position.
    return int(p.bands.size()) - 1;
}

bool DesignEditor::removeObject(const std::shared_ptr<ReportObject>& o) {
    if (!o) return false;
    for (ReportPage& p : m_design.pages) {
        auto drop = [&](std::vector<std::shared_ptr<ReportObject>>& list) {
            const auto it = std::find(list.begin(), list.end(), o);
            if (it == list.end()) return false;
            // Only an object that is found takes a step. Band objects are searched before the
            // page's own objects, page by page.
            step();
            list.erase(it);
            return true;
        };
        for (Band& b : p.bands)
            if (drop(b.objects)) return true;
        if (drop(p.objects)) return true;
    }
    return false;
}

bool DesignEditor::removeBand(int page, int band) {
    if (page < 0 || page >= int(m_design.pages.size())) return false;
    ReportPage& p = m_design.pages[size_t(page)];
    if (band < 0 || band >= int(p.bands.size())) return false;
    step();
    const QString name = p.bands[size_t(band)].name;
    p.bands.erase(p.bands.begin() + band);
    // Bands that named the removed band as their child, in any letter case, lose that reference.
    for (Band& b : p.bands)
        if (b.childName.compare(name, Qt::CaseInsensitive) == 0) b.childName.clear();
    return true;
}

bool DesignEditor::setGeometry(const std::shared_ptr<ReportObject>& o, const QRectF& r,
                               const QString& merge) {
    if (!o) return false;
    // Values that are exactly equal leave the design as it is and take no step.
    if (o->left == r.left() && o->top == r.top() && o->width == r.width() && o->height == r.height())
        return false;
    // The merge key includes the object's name, so dragging one object and then another makes two
    // steps.
    step(merge.isEmpty() ? QString() : merge + QLatin1Char(':') + o->name);
    o->left = r.left();
    o->top = r.top();
    o->width = r.width();
    o->height = r.height();
    return true;
}

bool DesignEditor::setText(const std::shared_ptr<ReportObject>& o, const QString& text,
                           const QString& merge) {
    if (!o || o->text == text) return false;
    step(merge.isEmpty() ? QString() : merge + QLatin1Char(':') + o->name);
    o->text = text;
    return true;
}

bool DesignEditor::setFont(const std::shared_ptr<ReportObject>& o, const FontSpec& font) {
    if (!o || o->font == font) return false;
    step();
    o->font = font;
    // A font set here belongs to the object itself and is no longer taken from its parent.
    o->parentFont = false;
    return true;
}

} // namespace ktn::report
