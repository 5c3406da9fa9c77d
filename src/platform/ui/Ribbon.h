#pragma once
// A small ribbon for the main window: tabs with groups of large buttons, a quick access toolbar
// above or below the ribbon, an application button with its menu, a title strip that the ribbon
// draws itself, three colour schemes ("Blue", "Black", "Silver") and a context menu.
//
// Every item is a QAction kept by a BarManager, so one item shows the same caption, check state,
// enabled state and screen tip wherever it is placed (group, quick access toolbar, menu).
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QActionGroup;
class QBoxLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;

namespace ktn::ui {

// A screen tip: a bold header and a description, shown when the pointer rests on the item.
void setScreenTip(QAction* item, const QString& header, const QString& description);
void setScreenTip(QWidget* widget, const QString& header, const QString& description);
QString screenTipHeader(const QObject* item);
QString screenTipDescription(const QObject* item);

// A small picture for an item: a rounded square in the colour with a simple drawn sign.
enum class Glyph {
    New,
    Bell,
    Import,
    Export,
    Print,
    Users,
    Update,
    Exit,
    Swatch,
    Form,
    AppButton,
    Toolbar,
    Up,
    Down,
    Settings,
    Design,
    List,
    Save,
    Info
};
QIcon glyphIcon(Glyph glyph, const QColor& color);

// Owner of every item of a window's ribbon, status bar and menus.
class BarManager : public QObject {
    Q_OBJECT
public:
    explicit BarManager(QObject* parent = nullptr);

    // A button item; the object name is the item's name.
    QAction* addButton(const QString& name, const QString& caption, bool checkStyle = false);
    // The check-style items form one group: pressing one releases the others.
    QActionGroup* addExclusiveGroup(const QList<QAction*>& items);
    QAction* item(const QString& name) const;
    QList<QAction*> items() const { return m_items; }

private:
    QList<QAction*> m_items;
};

// A group of a tab: large buttons side by side and the group's caption under them.
class RibbonGroup : public QFrame {
    Q_OBJECT
public:
    explicit RibbonGroup(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return m_caption; }
    QToolButton* addLargeButton(QAction* item);
    void addSeparator();
    // The items in order; a null entry stands for a separator.
    QList<QAction*> entries() const { return m_entries; }

private:
    QString m_caption;
    QHBoxLayout* m_row;
    QList<QAction*> m_entries;
};

class RibbonTab : public QWidget {
    Q_OBJECT
public:
    explicit RibbonTab(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return m_caption; }
    RibbonGroup* addGroup(const QString& caption);
    QList<RibbonGroup*> groups() const { return m_groups; }

private:
    QString m_caption;
    QHBoxLayout* m_row;
    QList<RibbonGroup*> m_groups;
};

class Ribbon : public QWidget {
    Q_OBJECT
public:
    enum class QuickAccessPosition { Above, Below };

    explicit Ribbon(QWidget* parent = nullptr);

    RibbonTab* addTab(const QString& caption);
    QList<RibbonTab*> tabs() const { return m_tabs; }
    void setTabVisible(RibbonTab* tab, bool visible);
    bool isTabVisible(RibbonTab* tab) const;
    QStringList visibleTabCaptions() const;
    void setCurrentTab(RibbonTab* tab);
    RibbonTab* currentTab() const;

    // The quick access toolbar ("QAT").
    QToolBar* quickAccessToolbar() const { return m_qat; }
    void setQuickAccessVisible(bool visible);
    bool isQuickAccessVisible() const { return m_qatVisible; }
    void setQuickAccessPosition(QuickAccessPosition position);
    QuickAccessPosition quickAccessPosition() const { return m_qatPosition; }

    // The application button and the menu it opens.
    QToolButton* applicationButton() const { return m_appButton; }
    QMenu* applicationMenu() const { return m_appMenu; }
    void setApplicationButtonVisible(bool visible);
    bool isApplicationButtonVisible() const { return m_appButtonVisible; }

    // The ribbon draws the window's title area itself: a strip above the tabs with the application
    // button and the quick access toolbar (the caption stays in the window's own frame). Without
    // it the application button is not shown and the quick access toolbar takes a row of its own.
    void setTitleAreaDrawn(bool drawn);
    bool isTitleAreaDrawn() const { return m_titleDrawn; }

    // "Blue", "Black" or "Silver"; another name is ignored.
    void setColorSchemeName(const QString& name);
    QString colorSchemeName() const { return m_scheme; }
    static QStringList colorSchemeNames();
    // The style sheet of a scheme for a status bar bound to the ribbon.
    static QString statusBarStyleSheet(const QString& scheme);

    // Only the tab captions show; the groups come back when the ribbon is restored.
    void setMinimized(bool minimized);
    bool isMinimized() const { return m_minimized; }

    // The keyboard way in (F10): the focus goes to the current tab's caption; Left and Right
    // change the tab, Down (or Enter) goes to its first command, Left and Right move through the
    // commands, Enter or Space runs one, Up goes back to the tabs, Escape back to where the
    // focus was.
    void focusFromKeyboard();

    // The item under a point of the ribbon (a button's item), or null.
    QAction* itemAt(const QPoint& pos) const;
    // The context menu the ribbon offers for a point (the caller owns it).
    QMenu* createContextMenu(const QPoint& pos);

Q_SIGNALS:
    void colorSchemeChanged(const QString& name);
    void quickAccessPositionChanged(ktn::ui::Ribbon::QuickAccessPosition position);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void applyScheme();
    QList<QToolButton*> currentButtons() const;
    bool keyboardKey(QWidget* watched, QKeyEvent* e);
    void leaveKeyboard();
    QPointer<QWidget> m_returnFocus;

    QList<RibbonTab*> m_tabs;
    QWidget* m_titleArea;
    QHBoxLayout* m_titleRow;
    QWidget* m_qatAboveRow;
    QHBoxLayout* m_qatAboveLayout;
    QWidget* m_qatBelowRow;
    QHBoxLayout* m_qatBelowLayout;
    QTabBar* m_tabBar;
    QStackedWidget* m_pages;
    QToolBar* m_qat;
    QToolButton* m_appButton;
    QMenu* m_appMenu;
    QString m_scheme;
    QuickAccessPosition m_qatPosition = QuickAccessPosition::Above;
    bool m_qatVisible = true;
    bool m_appButtonVisible = true;
    bool m_titleDrawn = true;
    bool m_minimized = false;
};

} // namespace ktn::ui
