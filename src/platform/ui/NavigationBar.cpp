/*
 * Builds a side panel of foldable groups, with bars painted by hand as gradients. NavigationBar
 * keeps a vertical layout that ends in a stretch. addGroup inserts each main group before that
 * stretch and gives the group's content widget a vertical layout, and addSubGroup later appends
 * nested groups to that layout. Each CollapsibleGroup pairs a checkable GroupHeader with a
 * GroupContent; the header's checked state is the group's expanded state, so toggling it shows or
 * hides the content and re-emits the state as expandedChanged. CaptionBand paints the same bar as
 * a main group for a heading that cannot be clicked.
 */
#include "NavigationBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ktn::ui {
namespace {

const QColor kCaptionText(0x15, 0x42, 0x8b);
const QColor kBarBackground(0xd6, 0xe4, 0xf5);
const QColor kContentBackground(0xf3, 0xf7, 0xfd);

// Gradient caption bars drawn directly (no style sheets: they slow down building the window).
void paintBar(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom, const QColor& border) {
    // The gradient runs from the top edge to the bottom edge, so the colour changes only
    // vertically.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
    p.setPen(border);
    // Shrinking the rect by one pixel keeps the one-pixel border inside the widget on the right
    // and bottom edges.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

QFont boldOf(const QFont& f) {
    QFont b = f;
    b.setBold(true);
    return b;
}

class GroupHeader : public QToolButton {
public:
    // A header starts checked, so every new group opens expanded.
    GroupHeader(int level, QWidget* parent) : QToolButton(parent), m_level(level) {
        setCheckable(true);
        setChecked(true);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(boldOf(font()));
        // The extra 32 px leaves room for the 6 px left text inset and the 22 px chevron area that
        // paintEvent reserves. Main bars get 10 px of vertical padding and sub-groups 8. For
        // example, a caption 100 px wide in a font 16 px high gives a main bar of 132×26.
        return {fm.horizontalAdvance(text()) + 32, fm.height() + (m_level == 0 ? 10 : 8)};
    }
    // The header can shrink to 40 px wide but never below its hinted height.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        if (m_level == 0)
            paintBar(p, r, QColor(0xe3, 0xef, 0xff), QColor(0xaf, 0xd2, 0xff), QColor(0x99, 0xbb, 0xe8));
        else
            paintBar(p, r, QColor(0xf5, 0xf9, 0xff), QColor(0xd7, 0xe6, 0xfb), QColor(0xc5, 0xd9, 0xf3));
        // A translucent white wash marks hover. enterEvent and leaveEvent repaint so the wash
        // appears and disappears.
        if (underMouse()) p.fillRect(r.adjusted(1, 1, -1, -1), QColor(255, 255, 255, 60));
        p.setFont(boldOf(font()));
        p.setPen(kCaptionText);
        p.drawText(r.adjusted(6, 0, -22, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
        // the chevron: up while open (a click folds), down while folded
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kCaptionText, 1.6));
        // The chevron centre sits 11.5 px from the right edge. The two polylines 4 px apart form a
        // double chevron. When checked, s is -1, which puts the middle point above the outer ones,
        // so the chevron points up.
        const QPointF c(r.right() - 11.5, r.center().y() + 0.5);
        for (qreal dy : {-2.5, 1.5}) {
            const qreal s = isChecked() ? -1 : 1;
            p.drawPolyline(
                QPolygonF({QPointF(c.x() - 3.5, c.y() + dy - s * 1.5), QPointF(c.x(), c.y() + dy + s * 1.5),
                           QPointF(c.x() + 3.5, c.y() + dy - s * 1.5)}));
        }
    }
    void enterEvent(QEnterEvent* e) override {
        update();
        QToolButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QToolButton::leaveEvent(e);
    }

private:
    int m_level;
};

class GroupContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kContentBackground);
    }
};

} // namespace

CollapsibleGroup::CollapsibleGroup(const QString& caption, int level, QWidget* parent)
    : QWidget(parent), m_header(new GroupHeader(level, this)), m_content(new GroupContent(this)) {
    // The level picks the object names used for the group and its header, and the bottom margin.
    setObjectName(level == 0 ? QStringLiteral("navGroup") : QStringLiteral("navSubGroup"));
    m_header->setText(caption);
    m_header->setObjectName(level == 0 ? QStringLiteral("navGroupHeader")
                                       : QStringLiteral("navSubGroupHeader"));
    auto* l = new QVBoxLayout(this);
    // Sub-groups get a 4 px bottom margin so they stand apart from the next sibling.
    l->setContentsMargins(0, 0, 0, level == 0 ? 0 : 4);
    l->setSpacing(0);
    l->addWidget(m_header);
    l->addWidget(m_content);
    // toggled fires both for clicks and for setExpanded whenever the state really changes, so both
    // paths hide the content, repaint the chevron and emit.
    connect(m_header, &QToolButton::toggled, this, [this](bool on) {
        m_content->setVisible(on);
        m_header->update();
        Q_EMIT expandedChanged(on);
    });
}

QString CollapsibleGroup::caption() const {
    return m_header->text();
}

bool CollapsibleGroup::isExpanded() const {
    return m_header->isChecked();
}

void CollapsibleGroup::setExpanded(bool on) {
    m_header->setChecked(on);
}

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("navigationBar"));
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBarBackground);
}

CollapsibleGroup* NavigationBar::addGroup(const QString& caption) {
    auto* g = new CollapsibleGroup(caption, 0, this);
    // count() - 1 is the index of the trailing stretch, so groups stack at the top in the order
    // they were added.
    m_layout->insertWidget(m_layout->count() - 1, g);
    // addSubGroup looks for this layout on the parent's content widget.
    auto* inner = new QVBoxLayout(g->content());
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(4);
    return g;
}

CollapsibleGroup* NavigationBar::addSubGroup(CollapsibleGroup* parent, const QString& caption) {
    auto* g = new CollapsibleGroup(caption, 1, parent->content());
    // Only content that carries a QVBoxLayout, as addGroup sets up, takes the new group into its
    // layout. Otherwise the group is only parented to the content widget.
    if (auto* l = qobject_cast<QVBoxLayout*>(parent->content()->layout())) l->addWidget(g);
    return g;
}

CaptionBand::CaptionBand(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CaptionBand::sizeHint() const {
    const QFontMetrics fm(boldOf(font()));
    // The extra 16 px covers the 6 px text inset on each side plus some slack. The extra 8 px
    // gives vertical padding.
    return {fm.horizontalAdvance(m_text) + 16, fm.height() + 8};
}

void CaptionBand::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBar(p, rect(), QColor(0xe3, 0xef, 0xff), QColor(0xaf, 0xd2, 0xff), QColor(0x99, 0xbb, 0xe8));
    p.setFont(boldOf(font()));
    p.setPen(kCaptionText);
    p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

} // namespace ktn::ui
