#pragma once
// The connection settings dialog: edits the workstation settings file, tests a connection with
// the values typed in, and checks and repairs every table of the database. It has a connection of
// its own, apart from the data module's.
#include "db/DbConnection.h"
#include "db/DbQuery.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

class TVeriBaglantiFormu : public QDialog {
    Q_OBJECT
public:
    explicit TVeriBaglantiFormu(QWidget* parent = nullptr);
    ~TVeriBaglantiFormu() override;

    QTabWidget* PageControl;
    // "Bağlantı"
    QLineEdit* Edit2;     // "Host :"
    QLineEdit* Edit1;     // "Database :"
    QLineEdit* Edit3;     // "Kullanıcı Adı :"
    QLineEdit* Edit4;     // "Şifre :", masked
    QComboBox* typeedit;  // "Veri Ambarı :"
    QSpinBox* PortEdit;   // "Port :", 0 shown as "Varsayılan"
    QCheckBox* TlsCheck;  // "Şifreli bağlantı (TLS)"
    QLineEdit* TlsCaEdit; // "Sertifika (CA) :"
    QLineEdit* Edit5;     // "Web Veri Ambarı :"
    QCheckBox* UseProviderCheck;
    QToolButton* cxButton1; // "&Bağlan"
    QGroupBox* cxRadioGroup1;
    QRadioButton* networkOptions[3];
    // "Otomatik Oturum Açma"
    QCheckBox* autologincheck;
    QLineEdit* autologinuseredit;
    QLineEdit* autologinpasswordedit; // masked
    // Bottom strip.
    QPushButton* fixButton; // "&Düzelt"
    QPushButton* cxButton3; // "&Tamam"
    QProgressBar* pg;

    ktn::db::DbConnection ZConnection1;
    ktn::db::DbQuery ZQuery1;

    // The switch "allowfixdb" of the program's command line (read when the dialog is created).
    bool allowFixDb = false;

    void FormShow();
    void Edit2Editing(const QString& hostBefore);
    void cxButton1Click(); // connection test
    void cxButton3Click(); // save
    void fixButtonClick(); // check and repair

    // The network option selected, 0..2.
    int networkType() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Closes the dialog's connection and gives it the values of the fields.
    void configureConnection(int readTimeout);

    QString m_hostBefore;
    bool m_checking = false;
};
