#pragma once
// The application object of the main program: its general error handling shows the text of an
// error that no window handled in a message box, and the program goes on.
#include <QApplication>

class KtnApplication : public QApplication {
    Q_OBJECT
public:
    KtnApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
