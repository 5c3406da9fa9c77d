#pragma once
// The preview of "Excelden TCKimlik Listesi Al": the file's rows with what is wrong in each and
// the totals, shown before anything is written. The user chooses "Hepsini Aktar" (every row, as
// the import always did), "Yalnızca Yeni ve Geçerli Olanları Aktar" (the rows without a fault)
// or "Vazgeç" (nothing is written; closing the window is the same).
//
// The rows come from the check in memory; the model hands them to the view a thousand at a time
// as it scrolls, so a list of a hundred thousand rows opens at once.
#include "spreadsheet/ImportCheck.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace ktn::spreadsheet::ui {

class ImportCheckModel : public QAbstractTableModel {
public:
    explicit ImportCheckModel(const ImportCheck& check, QObject* parent = nullptr);

    // Only the rows with a fault, or every row.
    void setFaultyOnly(bool on);
    bool faultyOnly() const { return m_faultyOnly; }
    // Rows the filter lets through, handed to the view or not.
    int shownRows() const { return int(m_shown.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int kChunk = 1000;

private:
    const ImportCheck& m_check;
    std::vector<int> m_shown; // indexes into m_check.rows
    int m_fetched = 0;
    bool m_faultyOnly = false;
};

class ImportPreview : public QDialog {
public:
    enum class Choice { HepsiniAktar, YalnizcaYeni, Vazgec };
    inline static const QString kCaption = QStringLiteral("Aktarım Önizlemesi");
    inline static const QString kHepsiniAktar = QStringLiteral("Hepsini Aktar");
    inline static const QString kYalnizcaYeni = QStringLiteral("Yalnızca Yeni ve Geçerli Olanları Aktar");
    inline static const QString kVazgec = QStringLiteral("Vazgeç");
    inline static const QString kSorunlular = QStringLiteral("Yalnızca sorunlu satırları göster");

    ImportPreview(ImportCheck check, const QString& path, QWidget* parent = nullptr);

    // Called once with the user's choice, after the window closed.
    void setOnChoice(std::function<void(Choice, const QSet<int>& skipRows)> f) { m_onChoice = std::move(f); }

    const ImportCheck& check() const { return m_check; }
    ImportCheckModel* model() const { return m_model; }
    QTableView* grdSatirlar() const { return m_grdSatirlar; }
    QLabel* lblToplam() const { return m_lblToplam; }
    QCheckBox* chkSorunlu() const { return m_chkSorunlu; }
    QPushButton* btnHepsiniAktar() const { return m_btnHepsiniAktar; }
    QPushButton* btnYalnizcaYeni() const { return m_btnYalnizcaYeni; }
    QPushButton* btnVazgec() const { return m_btnVazgec; }

protected:
    void done(int result) override;

private:
    void choose(Choice c);

    ImportCheck m_check;
    ImportCheckModel* m_model = nullptr;
    std::function<void(Choice, const QSet<int>&)> m_onChoice;
    Choice m_choice = Choice::Vazgec;
    QTableView* m_grdSatirlar = nullptr;
    QLabel* m_lblToplam = nullptr;
    QCheckBox* m_chkSorunlu = nullptr;
    QPushButton* m_btnHepsiniAktar = nullptr;
    QPushButton* m_btnYalnizcaYeni = nullptr;
    QPushButton* m_btnVazgec = nullptr;
};

} // namespace ktn::spreadsheet::ui
