/*
 * Builds a status bar that takes its style sheet from the ribbon's colour scheme, with helpers
 * that add a stretching panel or raised panels at the right-hand end, plus a keyboard panel of lit
 * or greyed labels. The bar reapplies its style each time the ribbon reports a new scheme. The
 * keyboard panel sees every key press in the application through an event filter and keeps the
 * Insert state itself. Where the program runs on X, it reads the lock states from the keyboard
 * lights on a half-second timer and shortly after a lock key is pressed.
 */
#include "RibbonStatusBar.h"

#include "Ribbon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#ifdef KTN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace ktn::ui {

RibbonStatusBar::RibbonStatusBar(Ribbon* ribbon, QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("dxStatusBar"));
    setSizeGripEnabled(true);
    // This is applied once now for the current scheme and again on each colorSchemeChanged. The
    // connection's context is this bar, so it ends when the bar is destroyed.
    auto follow = [this](const QString& scheme) {
        setStyleSheet(Ribbon::statusBarStyleSheet(scheme));
        update();
    };
    follow(ribbon->colorSchemeName());
    connect(ribbon, &Ribbon::colorSchemeChanged, this, follow);
}

QWidget* RibbonStatusBar::addToolbarPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("statusPanel"));
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(2);
    // Stretch factor 1 lets this panel take whatever width the permanent panels leave over.
    addWidget(panel, 1);
    return panel;
}

QFrame* RibbonStatusBar::addRaisedPanel(int width) {
    auto* panel = new QFrame(this);
    panel->setProperty("ribbonPanel", QStringLiteral("raised"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(1);
    // A width of 0 or less leaves the panel sized by its layout.
    if (width > 0) panel->setFixedWidth(width);
    addPermanentWidget(panel);
    return panel;
}

// ---------------------------------------------------------------------------------------------

KeyboardStatePanel::KeyboardStatePanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("keyboardPanel"));
    setProperty("ribbonPanel", QStringLiteral("raised"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 0, 6, 0);
    h->setSpacing(10);
    auto label = [this, h](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignCenter);
        // Every label is at least as wide as "SCRL", so the panel keeps its width when INS turns
        // into OVR.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")));
        h->addWidget(l);
        return l;
    };
    m_capsLabel = label(QStringLiteral("CAPS"));
    m_numLabel = label(QStringLiteral("NUM"));
    m_scrollLabel = label(QStringLiteral("SCRL"));
    m_insLabel = label(QStringLiteral("INS"));
    // The filter is installed on the application, so presses are seen whichever widget has focus.
    // The destructor removes it again.
    qApp->installEventFilter(this);
    m_poll = new QTimer(this);
    // Polling catches lock changes made while another program had the keyboard.
    m_poll->setInterval(500);
    connect(m_poll, &QTimer::timeout, this, &KeyboardStatePanel::refresh);
    m_poll->start();
    refresh();
}

KeyboardStatePanel::~KeyboardStatePanel() {
    qApp->removeEventFilter(this);
}

bool KeyboardStatePanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* k = static_cast<QKeyEvent*>(event);
        // A key event reaches the filter once for each widget it is offered to; count each press once.
        if (k->key() == Qt::Key_Insert && !k->isAutoRepeat() && k->timestamp() != m_lastInsert) {
            m_lastInsert = k->timestamp();
            m_overwrite = !m_overwrite;
            refresh();
        }
        // The lights may change only after the key is handled, so the state is read 50 ms later
        // rather than now.
        if (k->key() == Qt::Key_CapsLock || k->key() == Qt::Key_NumLock || k->key() == Qt::Key_ScrollLock)
            QTimer::singleShot(50, this, &KeyboardStatePanel::refresh);
    }
    // The base result is returned, so the event always goes on to its widget.
    return QFrame::eventFilter(watched, event);
}

void KeyboardStatePanel::light(QLabel* label, bool on) {
    // A disabled label is drawn greyed, which stands for an unlit key.
    label->setEnabled(on);
}

void KeyboardStatePanel::refresh() {
#ifdef KTN_HAVE_XCB
    // Without X, or without XCB support built in, the lock fields keep their values (false from
    // the start) and only the Insert label follows the program's state.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t* c = x11->connection()) {
                auto cookie = xcb_get_keyboard_control(c);
                if (auto* reply = xcb_get_keyboard_control_reply(c, cookie, nullptr)) {
                    // Bits 0x1, 0x2 and 0x4 of the LED mask are taken as Caps, Num and Scroll
                    // Lock. A failed reply leaves the previous values.
                    m_caps = reply->led_mask & 0x1;
                    m_num = reply->led_mask & 0x2;
                    m_scroll = reply->led_mask & 0x4;
                    free(reply);
                }
            }
        }
    }
#endif
    light(m_capsLabel, m_caps);
    light(m_numLabel, m_num);
    light(m_scrollLabel, m_scroll);
    m_insLabel->setText(m_overwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
}

} // namespace ktn::ui
