/*
 * Shows an import check's rows in a table and lets the user choose what to write. ImportCheckModel
 * holds a reference to the dialog's own ImportCheck and maps view rows through a list of indexes
 * into check.rows. That list is rebuilt when the "faulty only" box toggles, and the rows are
 * handed to the view in chunks through fetchMore. The dialog keeps the user's choice and passes
 * it, with the rows to skip, to the callback set by setOnChoice once the window has closed.
 */
#include "ImportPreview.h"

#include <QBrush>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ktn::spreadsheet::ui {

namespace {
const QStringList kColumns{QStringLiteral("Satır"), QStringLiteral("TC Kimlik No"),
                           QStringLiteral("Aile Hekimi"), QStringLiteral("Durum")};
} // namespace

ImportCheckModel::ImportCheckModel(const ImportCheck& check, QObject* parent)
    : QAbstractTableModel(parent), m_check(check) {
    // Fills m_shown with every row and hands the view its first chunk.
    setFaultyOnly(false);
}

// Rebuilds the index list and resets the model, so the view drops every row it had fetched and
// starts again from the first chunk. For example, with 2,500 rows of which 300 have faults,
// turning the filter on gives 300 shown and 300 fetched; turning it off gives 2,500 shown and
// 1,000 fetched.
void ImportCheckModel::setFaultyOnly(bool on) {
    beginResetModel();
    m_faultyOnly = on;
    m_shown.clear();
    for (int i = 0; i < int(m_check.rows.size()); ++i)
        if (!on || m_check.rows[size_t(i)].faults) m_shown.push_back(i);
    m_fetched = qMin(kChunk, int(m_shown.size()));
    endResetModel();
}

// Only the fetched rows are counted, not every shown row; the view calls fetchMore as it scrolls
// toward the end. The table is flat, so any valid parent has no children.
int ImportCheckModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_fetched;
}

int ImportCheckModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kColumns.size());
}

QVariant ImportCheckModel::data(const QModelIndex& index, int role) const {
    // A row the view has not been handed yet has no data.
    if (!index.isValid() || index.row() >= m_fetched) return {};
    const CheckedRow& r = m_check.rows[size_t(m_shown[size_t(index.row())])];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            // Turkish grouping puts a dot between thousands, so row 1234 shows as "1.234"; column
            // 0's width is sized for "1.000.000".
            return QLocale(QLocale::Turkish, QLocale::Turkey).toString(r.sheetRow);
        case 1:
            return r.number;
        case 2:
            return r.doctor;
        case 3:
            return faultText(r);
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignRight | Qt::AlignVCenter);
    // A fault that leaves the row out in red; a notice (an empty doctor) in amber.
    const bool blocking = r.faults & kBlockingFaults;
    // The text colour is set only in the status column, while the background covers the whole row.
    if (role == Qt::ForegroundRole && r.faults && index.column() == 3)
        return QBrush(blocking ? QColor(0xb0, 0x1e, 0x1e) : QColor(0x8a, 0x5a, 0x00));
    if (role == Qt::BackgroundRole && r.faults)
        return QBrush(blocking ? QColor(0xfd, 0xec, 0xea) : QColor(0xfd, 0xf6, 0xdc));
    return {};
}

QVariant ImportCheckModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return kColumns.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ImportCheckModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_fetched < int(m_shown.size());
}

// Appends at most kChunk rows. For example, with 2,500 shown and 2,000 fetched, more is 500 and
// rows 2,000 to 2,499 are inserted.
void ImportCheckModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    const int more = qMin(kChunk, int(m_shown.size()) - m_fetched);
    beginInsertRows({}, m_fetched, m_fetched + more - 1);
    m_fetched += more;
    endInsertRows();
}

// The check is moved into m_check, and the model is built later on that member, so it refers to
// the dialog's copy rather than the argument.
ImportPreview::ImportPreview(ImportCheck check, const QString& path, QWidget* parent)
    : QDialog(parent), m_check(std::move(check)) {
    setObjectName(QStringLiteral("frmAktarimOnizleme"));
    setWindowTitle(kCaption + QStringLiteral(" - ") + QFileInfo(path).fileName());
    // The dialog deletes itself once it closes, so nothing should use the pointer after the choice
    // has been made.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);

    auto* v = new QVBoxLayout(this);
    auto* info =
        new QLabel(QStringLiteral("Dosyadaki satırlar ve sorunları. Bir seçim yapılmadan hiçbir kayıt "
                                  "yazılmaz."),
                   this);
    info->setWordWrap(true);
    v->addWidget(info);
    m_lblToplam = new QLabel(totalsText(m_check), this);
    m_lblToplam->setObjectName(QStringLiteral("lblToplam"));
    m_lblToplam->setWordWrap(true);
    QFont bold = m_lblToplam->font();
    bold.setBold(true);
    m_lblToplam->setFont(bold);
    v->addWidget(m_lblToplam);
    // A check can carry an error and still have rows, for example when the file broke off part
    // way; the error is shown above the rows it did read.
    if (!m_check.ok()) {
        auto* err = new QLabel(m_check.error, this);
        err->setObjectName(QStringLiteral("lblHata"));
        err->setWordWrap(true);
        err->setStyleSheet(QStringLiteral("QLabel { color: #b01e1e; }"));
        v->addWidget(err);
    }
    m_chkSorunlu = new QCheckBox(kSorunlular, this);
    m_chkSorunlu->setObjectName(QStringLiteral("chkSorunlu"));
    v->addWidget(m_chkSorunlu);

    m_model = new ImportCheckModel(m_check, this);
    m_grdSatirlar = new QTableView(this);
    m_grdSatirlar->setObjectName(QStringLiteral("grdSatirlar"));
    m_grdSatirlar->setModel(m_model);
    m_grdSatirlar->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grdSatirlar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grdSatirlar->verticalHeader()->hide();
    m_grdSatirlar->verticalHeader()->setDefaultSectionSize(m_grdSatirlar->fontMetrics().height() + 6);
    m_grdSatirlar->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics fm = m_grdSatirlar->fontMetrics();
    m_grdSatirlar->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("1.000.000")) + 16);
    m_grdSatirlar->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("00000000000")) + 24);
    m_grdSatirlar->setColumnWidth(2,
                                  fm.horizontalAdvance(QStringLiteral("Dr. Aaaaaaaaaa Bbbbbbbbbbbb")) + 16);
    v->addWidget(m_grdSatirlar, 1);
    connect(m_chkSorunlu, &QCheckBox::toggled, this, [this](bool on) { m_model->setFaultyOnly(on); });

    auto* buttons = new QHBoxLayout;
    m_btnHepsiniAktar = new QPushButton(kHepsiniAktar, this);
    m_btnHepsiniAktar->setObjectName(QStringLiteral("btnHepsiniAktar"));
    m_btnYalnizcaYeni = new QPushButton(kYalnizcaYeni, this);
    m_btnYalnizcaYeni->setObjectName(QStringLiteral("btnYalnizcaYeni"));
    // With no faultless row there is nothing for "only the new and valid ones" to write.
    m_btnYalnizcaYeni->setEnabled(m_check.cleanRows > 0);
    m_btnVazgec = new QPushButton(kVazgec, this);
    m_btnVazgec->setObjectName(QStringLiteral("btnVazgec"));
    for (QPushButton* b : {m_btnHepsiniAktar, m_btnYalnizcaYeni, m_btnVazgec}) {
        // No button takes Enter automatically; Vazgeç is made the default below, so Enter writes
        // nothing.
        b->setAutoDefault(false);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 32);
    }
    m_btnVazgec->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_btnHepsiniAktar);
    buttons->addWidget(m_btnYalnizcaYeni);
    buttons->addWidget(m_btnVazgec);
    v->addLayout(buttons);
    connect(m_btnHepsiniAktar, &QPushButton::clicked, this, [this] { choose(Choice::HepsiniAktar); });
    connect(m_btnYalnizcaYeni, &QPushButton::clicked, this, [this] { choose(Choice::YalnizcaYeni); });
    connect(m_btnVazgec, &QPushButton::clicked, this, [this] { choose(Choice::Vazgec); });
    resize(820, 560);
}

// Both accept and reject end in done(), which hands the choice on.
void ImportPreview::choose(Choice c) {
    m_choice = c;
    if (c == Choice::Vazgec)
        reject();
    else
        accept();
}

void ImportPreview::done(int result) {
    // Escape and the window's close button reject: nothing is written.
    if (result != QDialog::Accepted) m_choice = Choice::Vazgec;
    // The callback is moved out and cleared first, so it runs at most once even if done() is
    // entered again.
    auto onChoice = std::move(m_onChoice);
    m_onChoice = nullptr;
    const Choice c = m_choice;
    // Only "only the new and valid ones" skips rows; an empty set means every row is written.
    const QSet<int> skip = c == Choice::YalnizcaYeni ? m_check.rowsToSkip() : QSet<int>();
    QDialog::done(result);
    // Runs after the window has closed, as setOnChoice promises.
    if (onChoice) onChoice(c, skip);
}

} // namespace ktn::spreadsheet::ui
