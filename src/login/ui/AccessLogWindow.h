#pragma once
// "Erişim Kayıtları": the access log for administrators, filtered by user, date range and
// identity number, and saved as an .xlsx file.
#include <QWidget>

class QDateEdit;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QTableWidget;
class TDataModule1;

class AccessLogWindow : public QWidget {
    Q_OBJECT
public:
    explicit AccessLogWindow(TDataModule1& dm, QWidget* parent = nullptr);
    ~AccessLogWindow() override;

    static AccessLogWindow* instance();
    // Opens the window in the area (brought to the front when open); nullptr when the session
    // may not read the log (the refusal has been shown).
    static AccessLogWindow* showIn(QMdiArea* area, TDataModule1& dm);

    QLineEdit* edKullanici;
    QDateEdit* edBaslangic;
    QDateEdit* edBitis;
    QLineEdit* edTcKimlikNo;
    QPushButton* btnListele;
    QPushButton* btnExcel;
    QTableWidget* grid;

    // Reads the rows of the filter; false after a message when it failed or was refused.
    bool btnListeleClick();
    // Asks for a file and writes the rows shown.
    void btnExcelClick();
    // Writes the rows of the filter to the file; false after a message when it failed.
    bool exportTo(const QString& path);

private:
    TDataModule1& m_dm;
};
