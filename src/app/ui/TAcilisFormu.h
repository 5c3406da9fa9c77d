#pragma once
// The splash window: shown without a border from the start of the program until the main window
// has been created, under the login dialog.
#include <QWidget>

class QLabel;
class QProgressBar;

class TAcilisFormu : public QWidget {
    Q_OBJECT
public:
    explicit TAcilisFormu(QWidget* parent = nullptr);
    ~TAcilisFormu() override;

    // The picture file: the program folder's "resim.jpg".
    static QString picturePath();

    QLabel* cxImage1;
    QProgressBar* cxProgressBar1;
    QLabel* cxLabel2;
    QLabel* cxLabel3;
    QLabel* cxLabel1;

    // Loads the picture when it exists; without it the window shows its labels and bar only.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

// The splash window while it exists.
extern TAcilisFormu* AcilisFormu;
