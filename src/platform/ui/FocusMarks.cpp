/*
 * A proxy style lets the wrapped style draw each control first, then adds a dotted two-pixel
 * rounded frame in the palette's active highlight colour around focused push buttons, check boxes
 * and radio buttons; installFocusMarks puts it over the application's current style.
 */
#include "FocusMarks.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace ktn::ui {
namespace {

class FocusMarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (!(option->state & State_HasFocus)) return;
        QRect frame;
        // The push button frame sits 3 px inside the button's bevel; check boxes and radio buttons
        // are framed on their full rectangle; any other element gets no mark.
        if (element == CE_PushButton)
            frame = option->rect.adjusted(3, 3, -4, -4);
        else if (element == CE_CheckBox || element == CE_RadioButton)
            frame = option->rect.adjusted(0, 0, -1, -1);
        else
            return;
        painter->save();
        QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight), 2);
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, 2, 2);
        painter->restore();
    }
};

} // namespace

void installFocusMarks(QApplication& app) {
    // A second call finds the style already wrapped and returns, so the frame is never drawn
    // twice.
    if (dynamic_cast<FocusMarkStyle*>(QApplication::style())) return;
    Q_UNUSED(app);
    QApplication::setStyle(new FocusMarkStyle(QApplication::style()->name()));
}

} // namespace ktn::ui
