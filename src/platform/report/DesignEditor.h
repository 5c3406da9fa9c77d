#pragma once
// Changes to a report design as the designer makes them: objects and bands added and taken out,
// an object's place, size, text and font set, each change one step that can be undone and done
// again, and whether the design differs from what was last saved.
//
//   DesignEditor ed(report.design());
//   auto memo = ed.addObject(0, band, NewObject::Text, {8, 4});
//   ed.setText(memo, "[Date]");
//   ed.undo();                       // the text as it was
//   if (ed.isModified()) ...         // ask before closing
//
// The editor works on the design in place: the objects are the design's own, so a window holding
// one sees its changes. Undo and redo put back copies, so after them an object is found again by
// its name.
#include "ReportModel.h"

#include <QPointF>
#include <QRectF>

#include <memory>
#include <vector>

namespace ktn::report {

enum class NewObject { Text, Field, Line, Frame, Picture, BarCode };

// A band to add: its kind's element name and the caption the designer shows for it.
struct BandChoice {
    BandKind kind;
    QString className;
    QString caption;
};
const std::vector<BandChoice>& bandChoices();

class DesignEditor {
public:
    explicit DesignEditor(ReportDesign& design);

    ReportDesign& design() const { return m_design; }

    // The band an object lies on (page and band index); {-1, -1} for a band-less object or none.
    std::pair<int, int> bandOf(const ReportObject& o) const;

    // A name not used in the design: the base followed by the first free number ("Memo3").
    QString freeName(const QString& base) const;

    // Adds an object to a band at a place in the band (1/96 inch). A field shows `field` of the
    // band's dataset (of the first data band's on a band without one; "DataSet.field" as given), a picture
    // the image file's bytes (ReportError when they are not a picture). Returns the object, null when the
    // page or band does not exist.
    std::shared_ptr<ReportObject> addObject(int page, int band, NewObject kind, QPointF at,
                                            const QString& field = {}, const QByteArray& picture = {});
    // Adds a band of a kind under the page's bands, as wide as the page's printable width; a data
    // band without a dataset named takes the one of the page's first data band. Returns its
    // index, -1 when the page does not exist.
    int addBand(int page, BandKind kind, const QString& dataSetName = {});

    bool removeObject(const std::shared_ptr<ReportObject>& o);
    // Takes a band out with its objects; a band that named it as its child no longer does.
    bool removeBand(int page, int band);

    // Property changes; a change that leaves the value as it is is no step. Changes of one object
    // one after another with the same `merge` key (typing into its text, dragging it) are one step
    // until endMerge().
    bool setGeometry(const std::shared_ptr<ReportObject>& o, const QRectF& r, const QString& merge = {});
    bool setText(const std::shared_ptr<ReportObject>& o, const QString& text, const QString& merge = {});
    bool setFont(const std::shared_ptr<ReportObject>& o, const FontSpec& font);
    void endMerge() { m_mergeKey.clear(); }

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    bool undo();
    bool redo();

    // Whether the design differs from the state last saved (or opened).
    bool isModified() const { return m_state != m_savedState; }
    void markSaved();
    // Puts the design back as it was last saved (or opened); this too can be undone.
    void revert();

    static constexpr size_t kMaxSteps = 200;

private:
    struct Snapshot {
        std::vector<ReportPage> pages;
        quint64 state;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& s);
    // Before a change: keeps the state for undo (unless the change continues the last one).
    void step(const QString& merge = {});

    ReportDesign& m_design;
    std::vector<Snapshot> m_undo, m_redo;
    Snapshot m_saved;
    QString m_mergeKey;
    quint64 m_state = 0, m_savedState = 0, m_nextState = 1;
};

} // namespace ktn::report
