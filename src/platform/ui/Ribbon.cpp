/*
 * Builds a ribbon bar from Qt widgets. Items are QActions owned by a BarManager and shown as large
 * buttons inside RibbonGroups, which sit in RibbonTabs held in a QStackedWidget and chosen through
 * a QTabBar. The Ribbon moves its one quick access toolbar between the drawn title row and two
 * spare rows in relayout, and each visibility or position setter ends by calling it. Colour
 * schemes are static tables turned into a single style sheet keyed on the object names set here,
 * so changing a widget's object name also changes how it is styled. Keyboard navigation runs
 * through eventFilter and keyboardKey once focusFromKeyboard has installed the filter on the large
 * buttons.
 */
#include "Ribbon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ktn::ui {

// ---------------------------------------------------------------------------------------------
// Screen tips and pictures

static QString screenTipHtml(QObject* item, const QString& header, const QString& description) {
    // The header and description are stored as dynamic properties so screenTipHeader and
    // screenTipDescription can read them back; the tooltip itself holds only the formatted HTML.
    item->setProperty("screenTipHeader", header);
    item->setProperty("screenTipDescription", description);
    // Both parts are HTML-escaped before insertion, so a header "A & B" becomes "A &amp; B", and
    // white-space:pre keeps the bold header on one line.
    return QStringLiteral("<p style='white-space:pre'><b>%1</b></p><p>%2</p>")
        .arg(header.toHtmlEscaped(), description.toHtmlEscaped());
}

void setScreenTip(QAction* item, const QString& header, const QString& description) {
    item->setToolTip(screenTipHtml(item, header, description));
}

void setScreenTip(QWidget* widget, const QString& header, const QString& description) {
    widget->setToolTip(screenTipHtml(widget, header, description));
}

// Gives an empty string for an object that was never given a screen tip, since the property is
// then invalid.
QString screenTipHeader(const QObject* item) {
    return item->property("screenTipHeader").toString();
}
QString screenTipDescription(const QObject* item) {
    return item->property("screenTipDescription").toString();
}

// Paints a 32×32 pixmap: a shape filled with a vertical gradient from a lighter tint at the top to
// the colour at the bottom, then a white stroked sign chosen by the glyph; QIcon scales it down
// for smaller icon sizes.
QIcon glyphIcon(Glyph glyph, const QColor& color) {
    const int s = 32;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, color.lighter(150));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.setPen(QPen(color.darker(140), 1));
    // The application button gets a circle and every other glyph a rounded square inset by 2.5
    // pixels.
    if (glyph == Glyph::AppButton)
        p.drawEllipse(QRectF(1.5, 1.5, s - 3, s - 3));
    else
        p.drawRoundedRect(QRectF(2.5, 2.5, s - 5, s - 5), 5, 5);
    // A swatch is only the coloured square, so it returns before the white pen is set.
    if (glyph == Glyph::Swatch) return QIcon(pm);

    QPen pen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Draws a line with a two-stroke head: d is the direction scaled to 5 pixels and n is its
    // perpendicular. From (16,7) to (16,19), d is (0,5) and n is (-5,0), so the head strokes end
    // at (11,14) and (21,14).
    auto arrow = [&](QPointF from, QPointF to) {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y()) * 5.0;
        const QPointF n(-d.y(), d.x());
        p.drawLine(to, to - d + n);
        p.drawLine(to, to - d - n);
    };
    switch (glyph) {
    case Glyph::New:
        p.drawRect(QRectF(9, 7, 12, 17));
        p.drawLine(QPointF(21, 19), QPointF(27, 19));
        p.drawLine(QPointF(24, 16), QPointF(24, 22));
        break;
    case Glyph::Bell: {
        QPainterPath b;
        b.moveTo(9, 21);
        b.cubicTo(11, 19, 10, 9, 16, 9);
        b.cubicTo(22, 9, 21, 19, 23, 21);
        b.closeSubpath();
        p.drawPath(b);
        p.drawPoint(QPointF(16, 24.5));
        break;
    }
    case Glyph::Import:
        arrow(QPointF(16, 7), QPointF(16, 19));
        p.drawPolyline(QPolygonF({QPointF(8, 19), QPointF(8, 24), QPointF(24, 24), QPointF(24, 19)}));
        break;
    case Glyph::Export:
        arrow(QPointF(16, 20), QPointF(16, 7));
        p.drawPolyline(QPolygonF({QPointF(8, 19), QPointF(8, 24), QPointF(24, 24), QPointF(24, 19)}));
        break;
    case Glyph::Print:
        p.drawRect(QRectF(11, 7, 10, 6));
        p.drawRect(QRectF(7, 13, 18, 8));
        p.drawRect(QRectF(11, 19, 10, 6));
        break;
    case Glyph::Users:
        p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        p.drawEllipse(QPointF(21, 12), 3.2, 3.2);
        // Qt arc angles are in sixteenths of a degree, so 180 * 16 is a half circle drawn
        // counter-clockwise from three o'clock; the upper halves form the shoulders.
        p.drawArc(QRectF(6, 17, 12, 10), 0, 180 * 16);
        p.drawArc(QRectF(15, 17, 12, 10), 0, 180 * 16);
        break;
    case Glyph::Update:
        // A 270-degree arc starting at 60 degrees leaves a gap at the upper right, where the arrow
        // head is drawn.
        p.drawArc(QRectF(8, 8, 16, 16), 60 * 16, 270 * 16);
        arrow(QPointF(20, 7), QPointF(22.5, 10.5));
        break;
    case Glyph::Exit:
        // Starting at 120 degrees and sweeping 300 leaves a 60-degree gap at the top, which the
        // vertical line passes through.
        p.drawArc(QRectF(8, 9, 16, 16), 120 * 16, 300 * 16);
        p.drawLine(QPointF(16, 6), QPointF(16, 16));
        break;
    case Glyph::Form:
        p.drawRect(QRectF(7, 8, 18, 16));
        p.drawLine(QPointF(7, 12.5), QPointF(25, 12.5));
        break;
    case Glyph::AppButton:
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        // Four 5.5-pixel squares in a 2×2 grid: i % 2 picks the column and i / 2 the row, each
        // step offset by 7 pixels.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(9.5 + (i % 2) * 7, 9.5 + (i / 2) * 7, 5.5, 5.5));
        break;
    case Glyph::Toolbar:
        p.drawRect(QRectF(6, 12, 20, 8));
        p.drawLine(QPointF(12.5, 12), QPointF(12.5, 20));
        p.drawLine(QPointF(19.5, 12), QPointF(19.5, 20));
        break;
    case Glyph::Up:
        arrow(QPointF(16, 25), QPointF(16, 8));
        break;
    case Glyph::Down:
        arrow(QPointF(16, 7), QPointF(16, 24));
        break;
    case Glyph::Settings:
        p.drawEllipse(QPointF(16, 16), 5, 5);
        // Eight ticks, one every 45 degrees, each drawn in a coordinate system translated to the
        // centre and rotated; save and restore undo that before the next tick.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -7), QPointF(0, -10));
            p.restore();
        }
        break;
    case Glyph::Design:
        p.drawLine(QPointF(9, 23), QPointF(22, 10));
        p.drawLine(QPointF(8, 24), QPointF(11, 23.5));
        p.drawLine(QPointF(20, 8), QPointF(24, 12));
        break;
    case Glyph::List:
        for (int y : {10, 16, 22})
            p.drawLine(QPointF(9, y), QPointF(23, y));
        break;
    case Glyph::Save:
        p.drawRect(QRectF(8, 8, 16, 16));
        p.drawRect(QRectF(12, 8, 8, 5));
        break;
    case Glyph::Info:
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        p.drawPoint(QPointF(16, 9.5));
        break;
    // Already handled by the early return after the background is drawn.
    case Glyph::Swatch:
        break;
    }
    return QIcon(pm);
}

// ---------------------------------------------------------------------------------------------
// Items

BarManager::BarManager(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("BarManager"));
}

// The action is parented to the manager, which deletes it, and is kept in m_items for lookup by
// name; duplicate names are not rejected.
QAction* BarManager::addButton(const QString& name, const QString& caption, bool checkStyle) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setCheckable(checkStyle);
    m_items.append(a);
    return a;
}

// The group is owned by the manager rather than by the actions; with the Exclusive policy,
// checking one member unchecks the others.
QActionGroup* BarManager::addExclusiveGroup(const QList<QAction*>& items) {
    auto* g = new QActionGroup(this);
    g->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* a : items)
        g->addAction(a);
    return g;
}

// Linear search in insertion order: with duplicate names the first one added is returned, and an
// unknown name gives null.
QAction* BarManager::item(const QString& name) const {
    for (QAction* a : m_items)
        if (a->objectName() == name) return a;
    return nullptr;
}

// A caption of a large button in at most two lines, broken at the blank nearest the middle.
static QString twoLines(const QString& caption) {
    // Mnemonic ampersands are dropped first, so "&Open File" becomes "Open File" (9 characters)
    // and is returned unbroken.
    const QString text = QString(caption).remove(QLatin1Char('&'));
    if (text.size() <= 12) return text;
    // best holds the space nearest the middle, and the strict less-than keeps the earlier of two
    // equally near spaces. For "Import Users Now" (16 characters, middle 8), the spaces at 6 and
    // 12 are 2 and 4 away, giving "Import\nUsers Now".
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') &&
            (best < 0 || std::abs(i - text.size() / 2) < std::abs(best - text.size() / 2)))
            best = i;
    // A long caption with no space stays on one line.
    if (best < 0) return text;
    return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

// ---------------------------------------------------------------------------------------------
// Groups and tabs

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent), m_caption(caption) {
    // The object names set here are the selectors matched by the style sheet from
    // ribbonStyleSheet.
    setObjectName(QStringLiteral("ribbonGroup"));
    // The button row gets stretch factor 1, so extra height goes to the buttons while the caption
    // label keeps its own height at the bottom; the zero bottom margin lets the caption sit on the
    // frame's lower border.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(3, 3, 3, 0);
    v->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(1);
    v->addLayout(m_row, 1);
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    label->setAlignment(Qt::AlignCenter);
    v->addWidget(label);
}

QToolButton* RibbonGroup::addLargeButton(QAction* item) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("ribbonLarge"));
    b->setDefaultAction(item);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The caption is split by twoLines now and again on every changed signal of the item, so the
    // button keeps the two-line form when the item's text changes; the button is the receiver, so
    // the connection ends when the button is deleted.
    auto setText = [b, item] { b->setText(twoLines(item->text())); };
    setText();
    connect(item, &QAction::changed, b, setText);
    m_row->addWidget(b, 0, Qt::AlignTop);
    // m_entries records the items in the order they were added, which matches the widget order in
    // the row.
    m_entries.append(item);
    return b;
}

void RibbonGroup::addSeparator() {
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("ribbonSeparator"));
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(3);
    m_row->addWidget(line);
    // A null entry marks the separator's place in entries().
    m_entries.append(nullptr);
}

RibbonTab::RibbonTab(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    // WA_StyledBackground makes this plain QWidget paint the #ribbonPage background from the style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("ribbonPage"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 3, 4, 3);
    m_row->setSpacing(3);
    // The stretch always stays last in the row, and addGroup inserts before it, so groups pack to
    // the left.
    m_row->addStretch(1);
}

RibbonGroup* RibbonTab::addGroup(const QString& caption) {
    auto* g = new RibbonGroup(caption, this);
    // count() - 1 is the stretch's index, so the new group goes just before it; with two groups
    // plus the stretch, count is 3 and the new group lands at index 2.
    m_row->insertWidget(m_row->count() - 1, g);
    m_groups.append(g);
    return g;
}

// ---------------------------------------------------------------------------------------------
// Colour schemes

namespace {

// Colours of one scheme as "#rrggbb" strings. The tables in schemeOf fill them by position, so the
// field order must match the order of their 21 values; pairs ending in 1 and 2 are the top and
// bottom of a vertical gradient.
struct Scheme {
    const char* title1;
    const char* title2;
    const char* titleText;
    const char* tabRow;
    const char* tabText;
    const char* tabSelText;
    const char* body1;
    const char* body2;
    const char* border;
    const char* captionText;
    const char* captionBg;
    const char* buttonText;
    const char* hover1;
    const char* hover2;
    const char* hoverBorder;
    const char* checked1;
    const char* checked2;
    const char* checkedBorder;
    const char* status1;
    const char* status2;
    const char* statusText;
};

// Any name other than "Black" or "Silver" falls back to the blue table. The tables are
// function-level statics, so the returned reference stays valid for the life of the program.
const Scheme& schemeOf(const QString& name) {
    static const Scheme blue{"#e3edf9", "#c9dcf3", "#1e395b", "#bfdbff", "#15428b", "#15428b", "#f4f8fd",
                             "#d3e3f6", "#8db2e3", "#3e6aaa", "#c2d8f1", "#15428b", "#fff8d9", "#ffdb75",
                             "#dbce99", "#fdd784", "#f9b24c", "#c29b47", "#dbe7f6", "#b8d0ed", "#15428b"};
    static const Scheme black{"#585858", "#2c2c2c", "#f0f0f0", "#333333", "#f2f2f2", "#000000", "#f2f2f2",
                              "#d2d2d2", "#8a8a8a", "#ffffff", "#6a6a6a", "#1e1e1e", "#fff8d9", "#ffdb75",
                              "#dbce99", "#fdd784", "#f9b24c", "#c29b47", "#5c5c5c", "#2f2f2f", "#f2f2f2"};
    static const Scheme silver{"#f3f4f7", "#dde0e7", "#3a4654", "#e4e7ed", "#3b3b3b", "#3b3b3b", "#ffffff",
                               "#e3e6eb", "#a9aeb8", "#4c535c", "#d6d9e0", "#2e2e2e", "#fff8d9", "#ffdb75",
                               "#dbce99", "#fdd784", "#f9b24c", "#c29b47", "#f0f1f4", "#d1d5dd", "#333333"};
    if (name == QLatin1String("Black")) return black;
    if (name == QLatin1String("Silver")) return silver;
    return blue;
}

// A top-to-bottom gradient from a to b, written as a Qt style sheet value.
QString grad(const char* a, const char* b) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(QLatin1String(a), QLatin1String(b));
}

// Builds the state rules for one button selector. %5 and %6 serve both :checked and :pressed, so
// pressed and checked buttons look alike, and disabled text gets a fixed grey whatever the scheme.
QString buttonRules(const Scheme& c, const QString& selector) {
    return QStringLiteral(
               "%1 { color: %2; border: 1px solid transparent; border-radius: 3px; padding: 1px 3px; "
               "background: transparent; }"
               "%1:hover, %1:focus { background: %3; border-color: %4; }"
               "%1:checked { background: %5; border-color: %6; }"
               "%1:pressed { background: %5; border-color: %6; }"
               "%1:disabled { color: #8d8d8d; }"
               "%1:checked:disabled { background: #efe6d2; border-color: #d8ccb0; }")
        .arg(selector, QLatin1String(c.buttonText), grad(c.hover1, c.hover2), QLatin1String(c.hoverBorder),
             grad(c.checked1, c.checked2), QLatin1String(c.checkedBorder));
}

// Concatenates rules for the object names the ribbon gives its parts; applyScheme sets it on the
// ribbon itself, so the rules reach every child, including the buttons the #QAT toolbar creates.
QString ribbonStyleSheet(const QString& name) {
    const Scheme& c = schemeOf(name);
    QString css;
    css += QStringLiteral("QWidget#ribbonTitle { background: %1; }").arg(grad(c.title1, c.title2));
    css += QStringLiteral("QWidget#ribbonTabRow { background: %1; }").arg(QLatin1String(c.tabRow));
    // Both spare quick access rows share the object name ribbonQatRow, so this one rule styles
    // whichever of them is shown.
    css += QStringLiteral("QWidget#ribbonQatRow { background: %1; border-bottom: 1px solid %2; }")
               .arg(grad(c.title1, c.title2), QLatin1String(c.border));
    css += QStringLiteral("QTabBar#ribbonTabs { background: transparent; }"
                          "QTabBar#ribbonTabs::tab { color: %1; background: transparent; padding: 4px 16px; "
                          "margin-top: 3px; border: 1px solid transparent; border-bottom: none; "
                          "border-top-left-radius: 3px; border-top-right-radius: 3px; }"
                          "QTabBar#ribbonTabs::tab:selected { color: %2; background: %3; border-color: %4; }"
                          "QTabBar#ribbonTabs::tab:hover:!selected { border-color: %4; }")
               .arg(QLatin1String(c.tabText), QLatin1String(c.tabSelText), QLatin1String(c.body1),
                    QLatin1String(c.border));
    css += QStringLiteral("QWidget#ribbonPage { background: %1; border-top: 1px solid %2; "
                          "border-bottom: 1px solid %2; }")
               .arg(grad(c.body1, c.body2), QLatin1String(c.border));
    css += QStringLiteral(
               "QFrame#ribbonGroup { background: transparent; border: 1px solid %1; border-radius: 3px; }"
               "QLabel#ribbonGroupCaption { color: %2; background: %3; border-top: 1px solid %1; "
               "padding: 1px 6px; }"
               "QFrame#ribbonSeparator { color: %1; border: none; border-left: 1px solid %1; "
               "margin: 4px 1px; }")
               .arg(QLatin1String(c.border), QLatin1String(c.captionText), QLatin1String(c.captionBg));
    css += QStringLiteral("QToolBar#QAT { background: transparent; border: none; spacing: 1px; }");
    css += buttonRules(c, QStringLiteral("QToolButton#ribbonLarge"));
    css += buttonRules(c, QStringLiteral("QToolBar#QAT QToolButton"));
    // The menu-indicator rule hides the drop-down arrow that a tool button with a menu would
    // otherwise draw beside the application button's icon.
    css +=
        QStringLiteral("QToolButton#ribbonAppButton { border: none; background: transparent; padding: 0px; }"
                       "QToolButton#ribbonAppButton::menu-indicator { image: none; width: 0px; }");
    return css;
}

} // namespace

// These are the only names setColorSchemeName accepts; schemeOf maps each to its table.
QStringList Ribbon::colorSchemeNames() {
    return {QStringLiteral("Blue"), QStringLiteral("Black"), QStringLiteral("Silver")};
}

// Builds a separate sheet for a status bar; frames carrying the property ribbonPanel="raised" get
// the ribbon body gradient and border.
QString Ribbon::statusBarStyleSheet(const QString& scheme) {
    const Scheme& c = schemeOf(scheme);
    QString css = QStringLiteral("QStatusBar { background: %1; color: %2; }"
                                 "QStatusBar::item { border: none; }"
                                 "QStatusBar QLabel { color: %2; }"
                                 "QFrame[ribbonPanel=\"raised\"] { border: 1px solid %3; border-radius: 2px; "
                                 "background: %4; }"
                                 "QFrame[ribbonPanel=\"raised\"] QLabel { color: %5; }"
                                 "QStatusBar QLabel:disabled { color: #9a9a9a; }")
                      .arg(grad(c.status1, c.status2), QLatin1String(c.statusText), QLatin1String(c.border),
                           grad(c.body1, c.body2), QLatin1String(c.buttonText));
    // A copy of the scheme with buttonText replaced by statusText, so status bar tool buttons take
    // the status text colour while the shared static table stays unchanged.
    Scheme s = c;
    s.buttonText = c.statusText;
    css += buttonRules(s, QStringLiteral("QStatusBar QToolButton"));
    // Comes after buttonRules with a more specific selector, so tool buttons inside a raised panel
    // get back the scheme's button text colour.
    css += QStringLiteral("QFrame[ribbonPanel=\"raised\"] QToolButton { color: %1; }")
               .arg(QLatin1String(c.buttonText));
    return css;
}

// ---------------------------------------------------------------------------------------------
// The ribbon

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
    // The vertical layout stacks, top to bottom: title area, upper quick access row, tab row,
    // pages and lower quick access row; relayout decides which of these are shown.
    setObjectName(QStringLiteral("Ribbon"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The menu is attached to the application button in InstantPopup mode, so a single click opens
    // it.
    m_appMenu = new QMenu(this);
    m_appMenu->setObjectName(QStringLiteral("ApplicationMenu"));
    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("ribbonAppButton"));
    m_appButton->setIcon(glyphIcon(Glyph::AppButton, QColor(0x2f, 0x6e, 0xc0)));
    m_appButton->setIconSize(QSize(26, 26));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setMenu(m_appMenu);
    m_appButton->setAutoRaise(true);

    m_qat = new QToolBar(this);
    m_qat->setObjectName(QStringLiteral("QAT"));
    m_qat->setIconSize(QSize(16, 16));
    m_qat->setMovable(false);
    m_qat->setFloatable(false);
    m_qat->setToolButtonStyle(Qt::ToolButtonIconOnly);

    // The title row holds the application button and then a stretch; relayout inserts the quick
    // access toolbar at index 1, between the two.
    m_titleArea = new QWidget(this);
    m_titleArea->setObjectName(QStringLiteral("ribbonTitle"));
    m_titleRow = new QHBoxLayout(m_titleArea);
    m_titleRow->setContentsMargins(4, 2, 8, 2);
    m_titleRow->setSpacing(6);
    m_titleRow->addWidget(m_appButton);
    m_titleRow->addStretch(1);
    v->addWidget(m_titleArea);

    // Each spare row holds only a stretch, so a toolbar inserted at index 0 sits at the left.
    m_qatAboveRow = new QWidget(this);
    m_qatAboveRow->setObjectName(QStringLiteral("ribbonQatRow"));
    m_qatAboveLayout = new QHBoxLayout(m_qatAboveRow);
    m_qatAboveLayout->setContentsMargins(4, 1, 4, 1);
    m_qatAboveLayout->addStretch(1);
    v->addWidget(m_qatAboveRow);

    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("ribbonTabRow"));
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(6, 0, 6, 0);
    m_tabBar = new QTabBar(tabRow);
    m_tabBar->setObjectName(QStringLiteral("ribbonTabs"));
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    // The filter on the tab bar passes its key presses to the keyboard navigation and its
    // double-clicks to the minimise toggle in eventFilter.
    m_tabBar->installEventFilter(this);
    tabLayout->addWidget(m_tabBar);
    tabLayout->addStretch(1);
    v->addWidget(tabRow);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("ribbonPages"));
    v->addWidget(m_pages);
    // addTab keeps the tab bar and the stack index-aligned; -1, sent when no tab is current, is
    // ignored so the stack keeps its page.
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, [this](int index) {
        if (index >= 0) m_pages->setCurrentIndex(index);
    });

    m_qatBelowRow = new QWidget(this);
    m_qatBelowRow->setObjectName(QStringLiteral("ribbonQatRow"));
    m_qatBelowLayout = new QHBoxLayout(m_qatBelowRow);
    m_qatBelowLayout->setContentsMargins(4, 1, 4, 1);
    m_qatBelowLayout->addStretch(1);
    v->addWidget(m_qatBelowRow);

    // Applies the Blue style sheet and emits colorSchemeChanged before any receiver can be
    // connected; relayout then sets the initial layout from the defaults, which put the toolbar in
    // the drawn title row.
    setColorSchemeName(QStringLiteral("Blue"));
    relayout();
}

// The page, the tab and the list entry are appended together, so index i names the same tab in
// m_pages, m_tabBar and m_tabs; the other tab methods rely on this.
RibbonTab* Ribbon::addTab(const QString& caption) {
    auto* tab = new RibbonTab(caption, m_pages);
    m_pages->addWidget(tab);
    m_tabBar->addTab(caption);
    m_tabs.append(tab);
    return tab;
}

// A tab that was not added here, or null, gives index -1 and is ignored.
void Ribbon::setTabVisible(RibbonTab* tab, bool visible) {
    const int i = int(m_tabs.indexOf(tab));
    if (i >= 0) m_tabBar->setTabVisible(i, visible);
}

bool Ribbon::isTabVisible(RibbonTab* tab) const {
    const int i = int(m_tabs.indexOf(tab));
    return i >= 0 && m_tabBar->isTabVisible(i);
}

// Captions come from m_tabs, not from the tab bar's text, in the order the tabs were added.
QStringList Ribbon::visibleTabCaptions() const {
    QStringList out;
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabBar->isTabVisible(i)) out << m_tabs[i]->caption();
    return out;
}

// Changing the tab bar's index switches the page through the currentChanged connection made in the
// constructor.
void Ribbon::setCurrentTab(RibbonTab* tab) {
    const int i = int(m_tabs.indexOf(tab));
    if (i >= 0) m_tabBar->setCurrentIndex(i);
}

// Null when no tab is current, for example before any tab is added.
RibbonTab* Ribbon::currentTab() const {
    const int i = m_tabBar->currentIndex();
    return i >= 0 && i < m_tabs.size() ? m_tabs[i] : nullptr;
}

void Ribbon::setQuickAccessVisible(bool visible) {
    m_qatVisible = visible;
    relayout();
}

// relayout always runs, but the signal fires only when the position actually changes.
void Ribbon::setQuickAccessPosition(QuickAccessPosition position) {
    const bool changed = position != m_qatPosition;
    m_qatPosition = position;
    relayout();
    if (changed) Q_EMIT quickAccessPositionChanged(position);
}

void Ribbon::setApplicationButtonVisible(bool visible) {
    m_appButtonVisible = visible;
    relayout();
}

void Ribbon::setTitleAreaDrawn(bool drawn) {
    m_titleDrawn = drawn;
    relayout();
}

// Only the page stack is hidden; the tab row and the toolbar rows stay, so no relayout is needed
// and no signal is sent.
void Ribbon::setMinimized(bool minimized) {
    m_minimized = minimized;
    m_pages->setVisible(!minimized);
}

// Picks one layout for the toolbar: the lower row when the position is Below; otherwise the title
// row if it is drawn, or the upper row if not. No layout is picked when the toolbar is hidden.
void Ribbon::relayout() {
    QBoxLayout* target = nullptr;
    if (m_qatVisible) {
        if (m_qatPosition == QuickAccessPosition::Below)
            target = m_qatBelowLayout;
        else
            target = m_titleDrawn ? m_titleRow : m_qatAboveLayout;
    }
    // The toolbar is first removed from every layout except the target, so it is never in two
    // layouts at once; removeWidget leaves it parented to the ribbon.
    for (QBoxLayout* l : {static_cast<QBoxLayout*>(m_titleRow), static_cast<QBoxLayout*>(m_qatAboveLayout),
                          static_cast<QBoxLayout*>(m_qatBelowLayout)})
        if (l != target) l->removeWidget(m_qat);
    // The index check prevents a second insertion when the toolbar is already in place; index 1
    // puts it after the application button, and index 0 puts it before a spare row's stretch.
    if (target && target->indexOf(m_qat) < 0) target->insertWidget(target == m_titleRow ? 1 : 0, m_qat);
    // With no target the toolbar is in no layout, and it is hidden because target is null only
    // when m_qatVisible is false.
    m_qat->setVisible(m_qatVisible);
    m_titleArea->setVisible(m_titleDrawn);
    m_appButton->setVisible(m_titleDrawn && m_appButtonVisible);
    // A spare row shows only while it holds the toolbar, so a drawn title with position Above
    // shows neither row.
    m_qatAboveRow->setVisible(target == m_qatAboveLayout);
    m_qatBelowRow->setVisible(target == m_qatBelowLayout);
}

// An unknown name returns early with no change and no signal; a known name emits
// colorSchemeChanged even when it equals the current scheme.
void Ribbon::setColorSchemeName(const QString& name) {
    if (!colorSchemeNames().contains(name)) return;
    m_scheme = name;
    applyScheme();
    Q_EMIT colorSchemeChanged(name);
}

void Ribbon::applyScheme() {
    setStyleSheet(ribbonStyleSheet(m_scheme));
}

// childAt finds the deepest child under pos, and walking up the parents reaches the enclosing tool
// button, whether a large button or one the quick access toolbar created. Its default action is
// returned, which is null for a button that has none.
QAction* Ribbon::itemAt(const QPoint& pos) const {
    for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget())
        if (auto* b = qobject_cast<QToolButton*>(w)) return b->defaultAction();
    return nullptr;
}

// The menu is parented to the ribbon. The lambdas capture the item pointer found when the menu was
// built and are tied to the ribbon as context object.
QMenu* Ribbon::createContextMenu(const QPoint& pos) {
    auto* menu = new QMenu(this);
    if (QAction* item = itemAt(pos)) {
        // An item already on the quick access toolbar is offered for removal and any other item
        // for adding; QToolBar::addAction makes a new tool button that shows the same action.
        if (m_qat->actions().contains(item))
            menu->addAction(QStringLiteral("Hızlı Erişim Araç Kutusundan Kaldır"), this,
                            [this, item] { m_qat->removeAction(item); });
        else
            menu->addAction(QStringLiteral("Hızlı Erişim Araç Kutusuna Ekle"), this,
                            [this, item] { m_qat->addAction(item); });
        menu->addSeparator();
    }
    // Only the opposite position is offered, and choosing it goes through setQuickAccessPosition,
    // which relayouts and signals.
    if (m_qatPosition == QuickAccessPosition::Above)
        menu->addAction(QStringLiteral("Hızlı Erişim Araç Kutusunu Şeridin Altında Göster"), this,
                        [this] { setQuickAccessPosition(QuickAccessPosition::Below); });
    else
        menu->addAction(QStringLiteral("Hızlı Erişim Araç Kutusunu Şeridin Üstünde Göster"), this,
                        [this] { setQuickAccessPosition(QuickAccessPosition::Above); });
    menu->addSeparator();
    // The check state mirrors m_minimized when the menu is built; triggered passes the new checked
    // state, so toggling the entry minimises or restores the ribbon.
    QAction* minimize = menu->addAction(QStringLiteral("Şeridi Küçült"));
    minimize->setCheckable(true);
    minimize->setChecked(m_minimized);
    connect(minimize, &QAction::triggered, this, [this](bool on) { setMinimized(on); });
    return menu;
}

// event->pos() is in ribbon coordinates, as itemAt expects; popup does not block, so
// WA_DeleteOnClose is what frees the menu once it closes.
void Ribbon::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Remembers where the focus was, restores the pages, arms the filters on the large buttons and
// gives focus to the tab bar, from where eventFilter routes the keys.
void Ribbon::focusFromKeyboard() {
    QWidget* now = QApplication::focusWidget();
    // Focus already inside the ribbon is not recorded, so a repeated call keeps the first return
    // target; m_returnFocus is a QPointer and turns null if that widget is deleted.
    if (now != m_tabBar && !isAncestorOf(now)) m_returnFocus = now;
    if (m_minimized) setMinimized(false);
    // With no current tab there is nothing to navigate, so focus stays where it is, though the
    // ribbon has already been restored.
    if (m_tabBar->currentIndex() < 0) return;
    // Every visible tab's buttons take keys while the ribbon has the keyboard.
    for (QToolButton* b : findChildren<QToolButton*>(QStringLiteral("ribbonLarge")))
        b->installEventFilter(this);
    m_tabBar->setFocus(Qt::ShortcutFocusReason);
}

// Collects the current tab's large buttons group by group in child order, keeping only those
// visible within the tab and enabled, so the arrow keys skip hidden and disabled commands.
QList<QToolButton*> Ribbon::currentButtons() const {
    QList<QToolButton*> out;
    if (RibbonTab* tab = currentTab())
        for (RibbonGroup* g : tab->groups())
            for (QToolButton* b : g->findChildren<QToolButton*>(QStringLiteral("ribbonLarge")))
                if (b->isVisibleTo(tab) && b->isEnabled()) out << b;
    return out;
}

// Falls back to the top-level window when nothing was recorded or the recorded widget has been
// deleted, then clears the target so a later exit does not reuse it.
void Ribbon::leaveKeyboard() {
    if (m_returnFocus)
        m_returnFocus->setFocus(Qt::ShortcutFocusReason);
    else if (QWidget* w = window())
        w->setFocus(Qt::ShortcutFocusReason);
    m_returnFocus = nullptr;
}

// watched is the tab bar or a large button, and button is null for the tab bar. at is the focused
// button's place in currentButtons, or -1 if it is not listed. Returning true consumes the key.
bool Ribbon::keyboardKey(QWidget* watched, QKeyEvent* e) {
    const QList<QToolButton*> buttons = currentButtons();
    auto* button = qobject_cast<QToolButton*>(watched);
    const qsizetype at = button ? buttons.indexOf(button) : -1;
    switch (e->key()) {
    // From a button, Escape goes back to the tabs; from the tabs, it leaves the ribbon.
    case Qt::Key_Escape:
        if (button) {
            m_tabBar->setFocus(Qt::ShortcutFocusReason);
        } else {
            leaveKeyboard();
        }
        return true;
    // Down and Up are consumed even when they have no effect, so the tab bar never handles them
    // itself.
    case Qt::Key_Down:
        if (!button && !buttons.isEmpty()) buttons.first()->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_Up:
        if (button) m_tabBar->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!button || buttons.isEmpty()) return false; // the tab bar changes tabs itself
        // The step is +1 for Right and size - 1 for Left, taken modulo size, so focus wraps: with
        // four buttons, Left from index 0 gives (0+3)%4 = 3 and Right from 3 gives 0.
        buttons.at((at + (e->key() == Qt::Key_Right ? 1 : buttons.size() - 1)) % buttons.size())
            ->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // On the tab bar, Return, Enter and Space act like Down.
        if (!button) {
            if (!buttons.isEmpty()) buttons.first()->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        // Focus is handed back before click(), so the command runs with the focus already outside
        // the ribbon.
        leaveKeyboard();
        button->click();
        return true;
    default:
        return false;
    }
}

// Key presses are handled only for the focused tab bar or a focused large button; a button that
// keeps the filter but has lost focus passes its keys on unchanged.
bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->hasFocus() &&
        (watched == m_tabBar || watched->objectName() == QLatin1String("ribbonLarge")))
        return keyboardKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    // A double-click on the tab bar toggles minimised mode and is consumed, so the tab bar never
    // sees it.
    if (watched == m_tabBar && event->type() == QEvent::MouseButtonDblClick) {
        setMinimized(!m_minimized);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ktn::ui
