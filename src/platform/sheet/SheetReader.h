#pragma once
// Reading the first sheet of a workbook file as rows of text cells, one row at a time:
// .xls (BIFF2 to BIFF8, read by our own record reader), .xlsx and .ods (zip + XML, streamed: the
// sheet is never held whole), and .csv (UTF-8 with or without BOM, or Windows-1254; separator
// ; , or tab).
//
// A cell's text is what a person sees in the register: text as written, a whole number with all
// its digits ("12345678901", never "1,23457E+10"), other numbers with a decimal comma, dates as
// dd.MM.yyyy (with hh:mm:ss when they carry a time), a formula as its last computed value, a
// cell of a merged range other than its first as empty text, a boolean as DOĞRU or YANLIŞ in
// every kind of file. What a row's text does not show by itself (a formula whose value was never
// stored, a value hidden under a merged range, a boolean) comes with the row as a note.
//
// The format is found from the file's first bytes, not its name; only a file that is neither an
// .xls, a zip nor an OpenDocument is taken as .csv, and then only when it is text. Every failure
// is a SheetError with a Turkish text that can be shown as it stands.
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace ktn::sheet {

class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

enum class SheetFormat { Xls, Xlsx, Ods, Csv };

// Bounds that keep a hostile or broken file from taking the machine's memory or time: a file
// past one of them is refused with kErrTooLarge naming what is too large. Sizes of zip members
// are counted as they are read, never taken from the members' headers.
struct SheetLimits {
    qint64 maxSheetXmlBytes = qint64(256) << 20;      // the sheet's XML, uncompressed
    qint64 maxSharedStringsBytes = qint64(256) << 20; // the shared strings' XML, uncompressed
    qint64 maxPartBytes = qint64(16) << 20;           // workbook, relations, styles
    qint64 maxXlsBytes = qint64(512) << 20;           // an .xls file, read whole
    // XML read without the parser giving a whole element, tag or text: one token of a size no
    // spreadsheet program writes.
    qint64 maxXmlTokenBytes = qint64(4) << 20;
    // The texts one reading of the sheet makes (shared strings, cells), counted as the memory they
    // take; rewind() starts counting again.
    qint64 maxTextBytes = qint64(192) << 20;
    int maxCellChars = 1'000'000; // one cell's text
    int maxRows = 1'048'576;      // the largest sheet a spreadsheet program makes
    int maxColumns = 16'384;
};

// The texts of the errors, for callers and tests that compare them.
inline const QString kErrNotFound = QStringLiteral("Dosya bulunamadı ya da okunamıyor: %1");
inline const QString kErrNotRegularFile = QStringLiteral(
    "Dosya bir boru ya da aygıt, sıradan bir dosya değil; önce bir dosyaya kaydedip onu seçin: %1");
inline const QString kErrNotWorkbook = QStringLiteral("Dosya okunabilir bir hesap tablosu değil: %1");
inline const QString kErrDamaged = QStringLiteral("Hesap tablosu dosyası bozuk ya da eksik: %1 (%2)");
inline const QString kErrEncrypted =
    QStringLiteral("Hesap tablosu parola ile korunuyor; parolasız bir kopyasını seçin: %1");
inline const QString kErrTooLarge = QStringLiteral("Hesap tablosu okunamayacak kadar büyük: %1 (%2)");
inline const QString kErrNoSheet = QStringLiteral("Hesap tablosunda sayfa yok: %1");
inline const QString kErrNotSupported = QStringLiteral("Bu hesap tablosu biçimi okunamıyor: %1 (%2)");
inline const QString kErrHtml = QStringLiteral(
    "Dosya bir hesap tablosu değil, bir web sayfası (HTML); hesap tablosu programında açıp .xlsx "
    "olarak kaydedin: %1");
inline const QString kErrMixedEncoding =
    QStringLiteral("Dosyada iki ayrı karakter kodlaması karışık (UTF-8 ve Windows-1254, %2. satır); tek "
                   "kodlamayla kaydedin: %1");

// Something about one cell that its text does not show.
enum class CellNoteKind : unsigned char {
    NoStoredValue,    // a formula whose computed value the file does not hold (read as empty)
    HiddenUnderMerge, // a value under a merged range, not its first cell (read as empty)
    Boolean,          // a logical value, read as DOĞRU or YANLIŞ
    NulRemoved,       // NUL characters taken out of the text
    ZeroFormula,      // an .xls formula whose stored value is 0: text results may not have been kept
};
struct CellNote {
    int column = 0; // 1-based
    CellNoteKind kind = CellNoteKind::NoStoredValue;
    bool operator==(const CellNote&) const = default;
};
// "A sütununda formülün hesaplanmış değeri dosyada yok" and so on.
QString cellNoteText(const CellNote& note);

struct SheetRow {
    int number = 0;    // 1-based row number on the sheet
    QStringList cells; // column A first; trailing empty cells left out
    QList<CellNote> notes;
};

class SheetReader {
public:
    virtual ~SheetReader() = default;

    // Opens the file and its first sheet; throws SheetError.
    static std::unique_ptr<SheetReader> open(const QString& path, const SheetLimits& limits = {});
    static SheetFormat detect(const QString& path); // throws SheetError

    virtual SheetFormat format() const = 0;
    // The next row holding at least one cell (rows without any are skipped; their numbers show
    // the gap). False at the end of the sheet. Throws SheetError.
    virtual bool next(SheetRow& row) = 0;
    // Back to the first row.
    virtual void rewind() = 0;
    const QString& path() const { return m_path; }

protected:
    SheetReader(QString path, const SheetLimits& limits) : m_path(std::move(path)), m_limits(limits) {}
    // Counts a text of `chars` characters against maxTextBytes; throws SheetError past it.
    void chargeText(qsizetype chars);
    QString m_path;
    SheetLimits m_limits;
    qint64 m_textBytes = 0;
};

// A spreadsheet number as the register shows it (see above).
QString numberText(double value);
// A spreadsheet serial day number (1900 date system unless date1904) as dd.MM.yyyy, with the
// time when it has one; a time alone as hh:mm:ss.
QString serialDateText(double serial, bool date1904 = false, bool timeOnly = false);
// "A", "B", ..., "Z", "AA", ... for column 1, 2, ...
QString columnLetters(int column);

} // namespace ktn::sheet
