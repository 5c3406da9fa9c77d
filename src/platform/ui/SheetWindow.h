#pragma once
// The sheet window: a workbook's first sheet shown the way a spreadsheet program would have left
// it open for the user, read-only: row numbers and column letters, columns fitted to their
// content, rows read from the file as the view scrolls to them. "Farklı Kaydet" writes the sheet
// as .xlsx or .csv; "Hesap Tablosunda Aç" opens the file in the desktop's spreadsheet program.
#include "sheet/SheetReader.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTableView;
class QLabel;
class QPushButton;
class QUrl;

namespace ktn::ui {

class SheetModel : public QAbstractTableModel {
public:
    // Throws sheet::SheetError when the file cannot be opened.
    explicit SheetModel(const QString& path, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Reads on to the end of the sheet (tests, and before a whole-sheet action).
    void fetchAll();
    bool allRead() const { return m_done; }
    // The error that ended the reading early, if any.
    const QString& readError() const { return m_error; }

private:
    std::unique_ptr<sheet::SheetReader> m_reader;
    std::vector<QStringList> m_rows; // row 1 first; rows without cells are empty lists
    int m_columns = 1;
    bool m_done = false;
    QString m_error;
};

class SheetWindow : public QWidget {
public:
    inline static const QString kSaveAsCaption = QStringLiteral("Farklı Kaydet");
    inline static const QString kSaveAsFilter =
        QStringLiteral("Excel Çalışma Kitabı (*.xlsx);;CSV (noktalı virgülle ayrılmış) (*.csv)");
    inline static const QString kMsgKaydedildi = QStringLiteral("Hesap tablosu kaydedildi: %1");
    inline static const QString kErrKaydedilemedi = QStringLiteral("Hesap tablosu kaydedilemedi: %1");
    inline static const QString kErrAcilamadi =
        QStringLiteral("Dosya hesap tablosu programında açılamadı: %1");

    // Throws sheet::SheetError when the file cannot be opened.
    explicit SheetWindow(const QString& path, QWidget* parent = nullptr);

    // Opens the window on the file and shows it; an error box and nullptr when it cannot be read.
    static SheetWindow* showFile(const QString& path, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    QTableView* view() const { return m_view; }
    SheetModel* model() const { return m_model; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    QPushButton* openButton() const { return m_open; }

    // "Farklı Kaydet": asks for the file and writes every row of the sheet to it.
    void saveAs();
    // "Hesap Tablosunda Aç".
    void openInSpreadsheet();

    // How a file is handed to the desktop (tests replace it).
    static std::function<bool(const QUrl&)>& urlOpener();

private:
    void fitColumns();

    QString m_path;
    SheetModel* m_model;
    QTableView* m_view;
    QLabel* m_status;
    QPushButton* m_saveAs;
    QPushButton* m_open;
};

} // namespace ktn::ui
