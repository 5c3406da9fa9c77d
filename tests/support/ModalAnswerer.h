#pragma once
// Answers the message boxes a window opens during a GUI test, the way a person would: it records
// each box's text and buttons and presses "Tamam" (or the button asked for).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : m_answer(answer) {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }

    QStringList texts;       // every box's text, in order
    QStringList buttonTexts; // the captions of each box's buttons, joined with "|"

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        texts << box->text();
        QStringList captions;
        for (QAbstractButton* b : box->buttons())
            captions << b->text();
        buttonTexts << captions.join(QLatin1Char('|'));
        QAbstractButton* press = box->button(m_answer);
        if (!press && !box->buttons().isEmpty()) press = box->buttons().first();
        if (press) press->click();
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
};
