#pragma once
// The side panel of a window: a column of groups under caption bars; a click on a bar folds its
// group away or opens it again. Also the caption band that heads a part of a page.
#include <QToolButton>
#include <QWidget>

class QVBoxLayout;

namespace ktn::ui {

class CollapsibleGroup : public QWidget {
    Q_OBJECT
public:
    // level 0: a main group; 1: a group inside one.
    CollapsibleGroup(const QString& caption, int level, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    QToolButton* header() const { return m_header; }
    QString caption() const;
    bool isExpanded() const;
    void setExpanded(bool on);

Q_SIGNALS:
    void expandedChanged(bool on);

private:
    QToolButton* m_header;
    QWidget* m_content;
};

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    // A main group at the bottom of the bar.
    CollapsibleGroup* addGroup(const QString& caption);
    // A group inside a main group.
    static CollapsibleGroup* addSubGroup(CollapsibleGroup* parent, const QString& caption);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QVBoxLayout* m_layout;
};

// A band with a bold caption across a page ("Önceki Başvuru Bilgileri").
class CaptionBand : public QWidget {
    Q_OBJECT
public:
    explicit CaptionBand(const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
};

} // namespace ktn::ui
