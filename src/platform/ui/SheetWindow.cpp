/*
 * Shows the first sheet of a workbook read-only in a table whose model pulls rows from a
 * sheet::SheetReader in batches as the view scrolls. The window also lets the user save the sheet
 * again or hand the file to the desktop. SheetModel holds the rows read so far and widens its
 * column count as longer rows arrive. It stops at the end of the sheet or at the first read error,
 * which the window shows in its status label. SheetWindow builds the buttons and the view and fits
 * the columns to the first batch. "Save as" reads the whole file again with its own reader rather
 * than using the model's rows.
 */
#include "SheetWindow.h"

#include "MessageBoxes.h"
#include "sheet/SheetWriter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace ktn::ui {

namespace {
// This many rows are read per fetchMore call. The view asks for the next batch as it scrolls near
// the last row read.
constexpr int kFetchRows = 500;
// Cap in pixels on a fitted column's width.
constexpr int kMaxColumnWidth = 360;
} // namespace

// --- model ----------------------------------------------------------------------------------

SheetModel::SheetModel(const QString& path, QObject* parent)
    : QAbstractTableModel(parent), m_reader(sheet::SheetReader::open(path)) {
    // The first batch is read at once. A read error in it ends the reading and lands in readError
    // rather than being thrown.
    fetchMore({});
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}
int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const QString text = m_rows[size_t(index.row())].value(index.column());
    // Only cells over 80 characters get a tooltip, of up to 2000 characters. Shorter cells show
    // whole and need none.
    if (role == Qt::ToolTipRole) return text.size() > 80 ? text.left(2000) : QVariant();
    // A very long cell shows its beginning, as a spreadsheet program does.
    return text.size() > 1000 ? text.left(1000) + QStringLiteral("…") : text;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    // Both headers are 1-based: section 0 asks for column 1 and shows row "1".
    return orientation == Qt::Horizontal ? sheet::columnLetters(section + 1) : QString::number(section + 1);
}

bool SheetModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_done;
}

void SheetModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_done) return;
    std::vector<QStringList> batch;
    // Rows and the column count are gathered locally and announced to the view afterwards, columns
    // first, so the new rows' cells already have columns.
    int columns = m_columns;
    const size_t first = m_rows.size();
    try {
        sheet::SheetRow row;
        while (batch.size() < size_t(kFetchRows)) {
            if (!m_reader->next(row)) {
                m_done = true;
                break;
            }
            // Row numbers are 1-based and can jump past rows without cells, so empty lists fill
            // the gap. Example: with 10 rows held and the next row numbered 14, three empty rows
            // take indexes 10 to 12 and the row lands at 13.
            while (first + batch.size() < size_t(row.number - 1))
                batch.emplace_back();
            columns = qMax(columns, int(row.cells.size()));
            batch.push_back(std::move(row.cells));
        }
    } catch (const sheet::SheetError& e) {
        // A read error ends the reading but keeps the rows gathered before it; they are still
        // inserted below.
        m_done = true;
        m_error = e.message();
    }
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    }
    // The batch can be empty when the sheet ended exactly where the previous batch stopped.
    if (batch.empty()) return;
    beginInsertRows({}, int(first), int(first + batch.size()) - 1);
    for (auto& r : batch)
        m_rows.push_back(std::move(r));
    endInsertRows();
}

void SheetModel::fetchAll() {
    // Each call either adds up to kFetchRows rows or sets m_done, so the loop ends.
    while (!m_done)
        fetchMore({});
}

// --- window ---------------------------------------------------------------------------------

SheetWindow::SheetWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), m_path(QFileInfo(path).absoluteFilePath()) {
    setObjectName(QStringLiteral("SheetWindow"));
    // The window deletes itself when closed, so showFile's caller need not keep or free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Hesap Tablosu"));
    // A SheetError from opening the file leaves this constructor. showFile catches it.
    m_model = new SheetModel(path, this);

    m_saveAs = new QPushButton(kSaveAsCaption, this);
    m_saveAs->setObjectName(QStringLiteral("btnFarkliKaydet"));
    m_open = new QPushButton(QStringLiteral("Hesap Tablosunda Aç"), this);
    m_open->setObjectName(QStringLiteral("btnHesapTablosundaAc"));
    m_status = new QLabel(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_saveAs);
    buttons->addWidget(m_open);
    buttons->addStretch();
    buttons->addWidget(m_status);

    m_view = new QTableView(this);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setDefaultSectionSize(72);
    // Rows get a fixed height taken from the font, so the view never measures rows one by one.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setStyleSheet(QStringLiteral("QTableView { gridline-color: #d4d4d4; }"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_view);
    resize(900, 600);
    // Escape closes it, as it closes a dialog.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);

    connect(m_saveAs, &QPushButton::clicked, this, [this] { saveAs(); });
    connect(m_open, &QPushButton::clicked, this, [this] { openInSpreadsheet(); });
    // Columns are fitted once, to the rows of the first batch. Columns that appear later keep the
    // default width of 72.
    fitColumns();
    if (!m_model->readError().isEmpty()) m_status->setText(m_model->readError());
}

SheetWindow* SheetWindow::showFile(const QString& path, QWidget* parent) {
    try {
        auto* w = new SheetWindow(path, parent);
        w->show();
        w->raise();
        return w;
    } catch (const sheet::SheetError& e) {
        showError(parent, e.message());
        return nullptr;
    }
}

void SheetWindow::fitColumns() {
    m_view->resizeColumnsToContents();
    // A little air on each side, as a spreadsheet's fitted column has.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnWidth(c, qMin(m_view->columnWidth(c) + 10, kMaxColumnWidth));
}

// The opener is a function-local static, so a test's replacement holds for every window until it
// is put back.
std::function<bool(const QUrl&)>& SheetWindow::urlOpener() {
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

void SheetWindow::openInSpreadsheet() {
    // The file on disk is handed over, not the rows shown.
    if (!urlOpener()(QUrl::fromLocalFile(m_path))) showError(this, kErrAcilamadi.arg(m_path));
}

void SheetWindow::saveAs() {
    // The dialog starts in the folder of the file being shown.
    QString target = chooseSaveFile(this, kSaveAsCaption, QFileInfo(m_path).absolutePath(), kSaveAsFilter);
    if (target.isEmpty()) return;
    const QString suffix = QFileInfo(target).suffix().toLower();
    // The suffix is lower-cased first. "Rapor.CSV" stays CSV, but "rapor.txt" becomes
    // "rapor.txt.xlsx".
    if (suffix != u"xlsx" && suffix != u"csv") target += QStringLiteral(".xlsx");
    // The writer puts the file at its name only when it is whole, so that neither the sheet
    // being read (it may be the target) nor an existing file is left half-written.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        // A fresh reader reads the sheet from its first row, whatever the model has read so far.
        auto reader = sheet::SheetReader::open(m_path);
        auto writer = sheet::SheetWriter::create(target);
        sheet::SheetRow row;
        while (reader->next(row)) {
            // Gaps are filled as in the model. Example: a row numbered 5 after 2 rows written
            // needs two endRow calls first.
            while (writer->rowsWritten() < row.number - 1)
                writer->endRow();
            writer->writeRow(row.cells);
        }
        writer->close();
    } catch (const sheet::SheetError& e) {
        error = e.message();
    }
    // The cursor is restored before any message box, on success and on failure alike.
    QGuiApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        showError(this, kErrKaydedilemedi.arg(error));
        return;
    }
    showMessage(this, kMsgKaydedildi.arg(QDir::toNativeSeparators(target)));
}

} // namespace ktn::ui
