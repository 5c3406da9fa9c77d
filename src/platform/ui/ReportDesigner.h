#pragma once
// A small report designer over the design a report object holds: its pages, bands and objects in a
// tree; the page drawn with its bands, where objects are moved with the mouse and resized by their
// lower right corner; the selected object's text, position, size and font in a side panel. Objects
// (text, field, line, frame, picture, bar code) and bands are added and taken out, every change
// can be undone and done again. "Kaydet" writes the design as a template file in the same XML
// form; "Kapat" asks before it drops changes not saved. Changes go to the report object at once,
// as they are made, through report::DesignEditor; what the template asks for that cannot be
// printed is shown above the page.
#include "report/DesignEditor.h"
#include "report/Report.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ktn::ui {

class DesignCanvas;

class ReportDesigner : public QDialog {
public:
    explicit ReportDesigner(report::Report& report, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Opens the designer modally on the report's design.
    static void design(QWidget* parent, report::Report& report);
    // Instead of the modal run: tests look at and work the window, then return.
    static void setRunHook(std::function<void(ReportDesigner&)> hook);

    report::Report& report() const { return m_report; }
    report::DesignEditor& editor() { return m_editor; }
    bool selectObject(const QString& name);
    // Makes a band the current one (new objects go on it), no object selected.
    bool selectBand(int page, int band);
    std::shared_ptr<report::ReportObject> selected() const { return m_selected; }
    // The band new objects go on: the selected object's, the band chosen in the tree, else the
    // page's first data band or first band. {-1, -1} when the page has no band.
    std::pair<int, int> currentBand() const;
    // Asks for a file name (the design's own file proposed) and writes the template.
    bool save();
    // Adds an object to the current band (a field asks for its field, a picture for its file).
    bool addObject(report::NewObject kind);
    bool addBand(report::BandKind kind);
    // Takes out the selected object, else the band chosen in the tree.
    bool removeSelected();
    void undo();
    void redo();
    // "Kapat": with changes not saved, asks whether to save them, drop them or stay.
    void closeDesigner();
    void reject() override; // Escape and the window's close button: as "Kapat"

    QTreeWidget* tree() const { return m_tree; }
    DesignCanvas* canvas() const { return m_canvas; }
    QPlainTextEdit* textEdit() const { return m_text; }
    QDoubleSpinBox* leftBox() const { return m_left; }
    QDoubleSpinBox* topBox() const { return m_top; }
    QDoubleSpinBox* widthBox() const { return m_width; }
    QDoubleSpinBox* heightBox() const { return m_height; }
    QFontComboBox* fontBox() const { return m_font; }
    QDoubleSpinBox* fontSizeBox() const { return m_fontSize; }
    QCheckBox* boldBox() const { return m_bold; }
    QCheckBox* italicBox() const { return m_italic; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* undoButton() const { return m_undo; }
    QPushButton* redoButton() const { return m_redo; }
    QPushButton* deleteButton() const { return m_delete; }
    QLabel* warningsLabel() const { return m_warnings; }

    static const QString kAskSave;

    // The canvas tells the designer that the selection or the geometry changed.
    void objectPicked(const std::shared_ptr<report::ReportObject>& o);
    void geometryChanged();

private:
    void fillTree();
    void showProperties();
    void applyProperties();
    // After a change of the design's structure (added, taken out, undone): the tree, the page
    // and the commands again, the selection found again by its name.
    void designChanged();
    void updateCommands();

    report::Report& m_report;
    report::DesignEditor m_editor;
    std::shared_ptr<report::ReportObject> m_selected;
    int m_bandPage = -1, m_band = -1;
    bool m_loading = false;
    QString m_shownFamily;
    QTreeWidget* m_tree = nullptr;
    DesignCanvas* m_canvas = nullptr;
    QLabel* m_name = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QDoubleSpinBox* m_left = nullptr;
    QDoubleSpinBox* m_top = nullptr;
    QDoubleSpinBox* m_width = nullptr;
    QDoubleSpinBox* m_height = nullptr;
    QFontComboBox* m_font = nullptr;
    QDoubleSpinBox* m_fontSize = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_warnings = nullptr;
};

// The page of the design with its bands one under the other.
class DesignCanvas : public QWidget {
public:
    DesignCanvas(ReportDesigner& designer, QWidget* parent = nullptr);
    void setPage(int page);
    int page() const { return m_page; }
    // Where an object lies on the canvas, in widget pixels.
    QRectF objectRect(const report::ReportObject& o) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Placed {
        const report::Band* band; // null for objects on the page itself
        double y;                 // the band's top on the canvas, in 1/96 inch from the paper's top
    };
    std::vector<Placed> layout() const;
    double scale() const;
    QPointF origin(const report::ReportObject& o) const; // band origin in 1/96 inch

    ReportDesigner& m_designer;
    int m_page = 0;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressPos;
    QRectF m_startGeometry;
};

} // namespace ktn::ui
