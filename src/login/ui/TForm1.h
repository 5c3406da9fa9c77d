#pragma once
// The users and definitions window: the users of opduser and the program definitions of sys_var
// ("TANIM" keys), edited straight in grids over the data module's shared queries.
#include <QWidget>

class QMdiArea;
class QPushButton;
class QTabWidget;
class TDataModule1;

namespace ktn::ui {
class DbEditGrid;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TDataModule1& dm, QWidget* parent = nullptr);
    ~TForm1() override;

    // The open window, or nullptr.
    static TForm1* instance();
    // Creates the window in the area when it is not open, else brings it to the front.
    static TForm1* showIn(QMdiArea* area, TDataModule1& dm);

    QTabWidget* cxPageControl2;
    QWidget* cxTabSheet1;         // "Kullanıcı Tanımları"
    QWidget* cxTabSheet4;         // "Diğer Tanımlar"
    ktn::ui::DbEditGrid* cxGrid1; // users
    ktn::ui::DbEditGrid* cxGrid2; // definitions
    QPushButton* cxButton2;       // "&Diğer Ayarlar", disabled
    QPushButton* cxButton3;       // "&Tamam"

    void FormShow();
    void cxPageControl2Change();
    void cxButton3Click();
    // Saves what is pending in the grids; false (the window stays) when that failed.
    bool FormClose();

    QSize sizeHint() const override { return {436, 474}; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadActivePage();

    TDataModule1& m_dm;
};
