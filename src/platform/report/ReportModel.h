#pragma once
// The design of a report as the .fr3 template files hold it: report pages with paper and
// margins, bands, and the objects on them. Positions and sizes are in the templates' own unit,
// pixels of 1/96 inch; paper and margins in millimetres.
//
// Attributes the engine does not use are kept as they were read (`extra`), and elements it does
// not know (data pages, dialog pages, variables) are kept as their XML text, so that a design
// saved by the designer keeps what another report designer wrote.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <vector>

namespace ktn::report {

// A template that cannot be read or a report that cannot be made. The text is for the user.
class ReportError : public std::exception {
public:
    explicit ReportError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A command found nothing to print: a plain message rather than an error, and no preview.
class NothingToPrint : public ReportError {
public:
    using ReportError::ReportError;
};

using Attributes = QList<QPair<QString, QString>>;

// Where an element's start tag stood in the template it was read from (offsets in the decoded
// text), where the whole element ended, and the attributes the writer gave it then: saving
// compares them with the attributes it gives now and rewrites only the tags that changed, only in
// the attributes that changed. An element added since has `read` false.
struct SourceTag {
    qsizetype start = -1, end = -1;
    qsizetype elementEnd = -1;
    bool read = false;
    Attributes written;
};

inline constexpr double kPxPerMm = 96.0 / 25.4;
inline constexpr unsigned kNoColor = 536870911; // clNone

// Font of an object: name, size in points, style bits (1 bold, 2 italic, 4 underline, 8 strike).
struct FontSpec {
    QString name = QStringLiteral("Arial");
    double sizePt = 10.0;
    int style = 0;
    QColor color = Qt::black;
    bool operator==(const FontSpec&) const = default;
};

enum class ObjectKind { Memo, SysMemo, Line, Shape, Picture, BarCode, Rich };
enum class HAlign { Left, Right, Center, Block };
enum class VAlign { Top, Center, Bottom };

struct ReportObject {
    ObjectKind kind = ObjectKind::Memo;
    QString className; // the element name, e.g. TfrxMemoView
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    QString text; // memo text, rich text as plain text, bar code expression or text
    bool parentFont = true;
    FontSpec font;
    int frameTyp = 0; // 1 left 2 right 4 top 8 bottom
    QColor frameColor = Qt::black;
    double frameWidth = 1;
    QColor fill; // invalid: none
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    int rotation = 0;
    bool wordWrap = true;
    double gapX = 2, gapY = 1;
    QString displayKind; // fkText, fkNumeric, fkDateTime, fkBoolean
    QString displayFormat;
    // Lines and shapes.
    bool diagonal = false;
    QString shape; // skRectangle, skRoundRectangle, skEllipse ...
    // Pictures: the stored bytes (PNG, JPEG or BMP) and their decoded image.
    QByteArray pictureData;
    QImage picture;
    bool keepAspect = true;
    // Bar codes.
    QString barType;
    QString expression; // overrides the text when given
    bool showText = true;

    Attributes extra;
    QList<QByteArray> children;   // child elements (highlights, formats) as their XML text
    QString picturePropData;      // the picture's stream as read, written back while unchanged
    QByteArray picturePropDataOf; // the picture bytes that stream held
    SourceTag source;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    Header,
    MasterData,
    Footer,
    ReportSummary,
    PageFooter,
    Child,
    Other // bands this engine does not print (group and detail bands)
};

struct Band {
    BandKind kind = BandKind::Other;
    QString className;
    QString name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool startNewPage = false;
    bool printOnFirstPage = true;  // page header
    bool reprintOnNewPage = false; // header
    QString dataSetName;           // data band: user name of its dataset
    int rowCount = 1;              // data band without a dataset
    QString childName;             // the child band printed after this one
    std::vector<std::shared_ptr<ReportObject>> objects;
    Attributes extra;
    SourceTag source;
};

struct ReportPage {
    QString name = QStringLiteral("Page1");
    double paperWidth = 210, paperHeight = 297; // mm, as printed (already turned)
    double leftMargin = 10, rightMargin = 10, topMargin = 10, bottomMargin = 10;
    bool landscape = false;
    int paperSize = 9;
    FontSpec font;
    std::vector<Band> bands;
    std::vector<std::shared_ptr<ReportObject>> objects; // band-less objects
    Attributes extra;
    SourceTag source;
};

struct ReportDesign {
    Attributes rootAttributes;
    std::vector<ReportPage> pages;
    QList<QByteArray> otherElements; // kept as their XML text: data and dialog pages, variables
    QString scriptText;              // kept, never run
    // The template as read: its bytes, their decoded text, and where its bands and objects stood
    // (start tag to element end). A design saved is that text with its changed tags rewritten,
    // the elements taken out removed and the ones added written in their places (the bytes
    // themselves when nothing changed).
    QByteArray sourceBytes;
    QString sourceText;
    std::vector<QPair<qsizetype, qsizetype>> sourceElements;
};

// The design's objects, in page and band order.
std::vector<std::shared_ptr<ReportObject>> allObjects(const ReportDesign& design);
std::shared_ptr<ReportObject> findObject(const ReportDesign& design, const QString& name);

// The report variables of a design (name to its value expression), categories left out.
QHash<QString, QString> designVariables(const ReportDesign& design);
// What a template asks for that this engine does not do, as messages for the user: expressions
// it cannot evaluate ("Şablonda hesaplanamayan ifadeler: ..."), bar code kinds it cannot draw,
// charts and other objects it does not print. Empty when it prints everything.
QStringList designWarnings(const ReportDesign& design);

// A template's text to a design. Bad XML, absurd sizes, too many objects and pictures that do not
// decode throw ReportError.
ReportDesign readFr3(const QByteArray& xml);
// The design as a template file in the same form (decimal points, UTF-8): the template it was read
// from, byte for byte where nothing changed.
QByteArray writeFr3(const ReportDesign& design);

// Limits that keep a damaged template from taking the machine.
inline constexpr int kMaxObjects = 20000;
inline constexpr int kMaxBands = 2000;
// A page's side: above A0's long side, so that a page drawn for the preview or a printer stays a
// bitmap of a few dozen megabytes (a page of 5000 mm took minutes to draw and 1.4 GB).
inline constexpr double kMaxPaperMm = 1200;
inline constexpr double kMaxPx = 5000 * kPxPerMm;
// A font's size: a letter of 10 cm. Text in fonts of 1,500 pt drew for hours in the preview.
inline constexpr double kMaxFontPt = 300;
inline constexpr qsizetype kMaxTemplateBytes = 64 * 1024 * 1024;
inline constexpr int kMaxPictureSide = 10000;

// Delphi TColor to QColor; invalid for clNone; system colours map to black or button grey.
QColor colorFromDelphi(qint64 value);
qint64 colorToDelphi(const QColor& c);
QFont qfont(const FontSpec& f);

} // namespace ktn::report
