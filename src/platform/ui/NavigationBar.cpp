#include "NavigationBar.h"

#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ktn::ui {

CollapsibleGroup::CollapsibleGroup(const QString& caption, int level, QWidget* parent)
    : QWidget(parent), m_header(new QToolButton(this)), m_content(new QWidget(this)) {
    setObjectName(level == 0 ? QStringLiteral("navGroup") : QStringLiteral("navSubGroup"));
    m_header->setText(caption);
    m_header->setCheckable(true);
    m_header->setChecked(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setArrowType(Qt::DownArrow);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setFocusPolicy(Qt::NoFocus);
    m_header->setObjectName(level == 0 ? QStringLiteral("navGroupHeader")
                                       : QStringLiteral("navSubGroupHeader"));
    if (level == 0) {
        m_header->setStyleSheet(QStringLiteral(
            "QToolButton { font-weight: bold; color: #15428b; padding: 4px; border: 1px solid #99bbe8;"
            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e3efff, stop:1 #afd2ff); }"));
    } else {
        m_header->setStyleSheet(QStringLiteral(
            "QToolButton { font-weight: bold; color: #15428b; padding: 3px; border: 1px solid #c5d9f3;"
            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f5f9ff, stop:1 #d7e6fb); }"));
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, level == 0 ? 0 : 4);
    l->setSpacing(0);
    l->addWidget(m_header);
    l->addWidget(m_content);
    m_content->setObjectName(QStringLiteral("navContent"));
    connect(m_header, &QToolButton::toggled, this, [this](bool on) {
        m_content->setVisible(on);
        m_header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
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
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#navigationBar { background: #d6e4f5; } #navContent { background: #f3f7fd; }"));
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
}

CollapsibleGroup* NavigationBar::addGroup(const QString& caption) {
    auto* g = new CollapsibleGroup(caption, 0, this);
    m_layout->insertWidget(m_layout->count() - 1, g);
    auto* inner = new QVBoxLayout(g->content());
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(4);
    return g;
}

CollapsibleGroup* NavigationBar::addSubGroup(CollapsibleGroup* parent, const QString& caption) {
    auto* g = new CollapsibleGroup(caption, 1, parent->content());
    if (auto* l = qobject_cast<QVBoxLayout*>(parent->content()->layout())) l->addWidget(g);
    return g;
}

} // namespace ktn::ui
