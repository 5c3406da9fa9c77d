#pragma once
// The status bar that goes with the ribbon: panels side by side, in the ribbon's colour scheme.
#include <QFrame>
#include <QStatusBar>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace ktn::ui {

class Ribbon;

class RibbonStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // Follows the ribbon's colour scheme from now on.
    explicit RibbonStatusBar(Ribbon* ribbon, QWidget* parent = nullptr);

    // A panel that takes the width left over; widgets go into its layout.
    QWidget* addToolbarPanel();
    // A raised panel of a fixed width (0: as wide as its content), at the right-hand end.
    QFrame* addRaisedPanel(int width = 0);
};

// The keyboard-state panel: "CAPS", "NUM", "SCRL", and "INS" or "OVR". The lock keys are read from
// the keyboard lights of the X display where there is one; the insert state is the program's own,
// switched by the Insert key.
class KeyboardStatePanel : public QFrame {
    Q_OBJECT
public:
    explicit KeyboardStatePanel(QWidget* parent = nullptr);
    ~KeyboardStatePanel() override;

    bool capsLock() const { return m_caps; }
    bool numLock() const { return m_num; }
    bool scrollLock() const { return m_scroll; }
    bool overwrite() const { return m_overwrite; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void light(QLabel* label, bool on);

    QLabel* m_capsLabel;
    QLabel* m_numLabel;
    QLabel* m_scrollLabel;
    QLabel* m_insLabel;
    QTimer* m_poll;
    bool m_caps = false;
    bool m_num = false;
    bool m_scroll = false;
    bool m_overwrite = false;
    quint64 m_lastInsert = 0;
};

} // namespace ktn::ui
