/*
 * Reads the first worksheet of an .xls, .xlsx, .ods or .csv file as numbered rows of display
 * texts, with notes on cells whose value could not be shown as it is. open() looks at the file's
 * content (not its name) through detect() and builds the matching reader. The reader's constructor
 * reads what it needs before the rows: for .xlsx the workbook, styles, shared strings and merged
 * ranges, in that order. next() then hands out one non-empty row per call until it returns false,
 * and rewind() starts again from the first row. Every reader charges the text it keeps to one
 * budget through chargeText(), and rewind() resets that budget to what the constructor already
 * used.
 */
#include "SheetReader.h"

#include "NumberFormat.h"

#include "XlsBook.h"

#include "codec/TurkishCodec.h"
#include "zip/ZipArchive.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <vector>

namespace ktn::sheet {

// Keeps the QString message next to the narrow text std::runtime_error holds, so callers can show
// it without converting back.
SheetError::SheetError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// --- values ---------------------------------------------------------------------------------

QString numberText(double v) {
    // NaN and infinities show the error text instead of a number.
    if (!std::isfinite(v)) return QStringLiteral("#SAYI!");
    // Also catches -0, so a negative zero never prints as "-0".
    if (v == 0) return QStringLiteral("0");
    // Whole numbers below 1e21 print with no decimals or exponent: 12.0 gives "12", 1e20 gives
    // twenty-one digits. From 1e21 up, the 'g' form below gives "1e+21".
    if (std::floor(v) == v && std::fabs(v) < 1e21) return QString::number(v, 'f', 0);
    QString s = QString::number(v, 'g', 15);
    // Decimal comma for the Turkish display: 3.5 gives "3,5".
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString serialDateText(double serial, bool date1904, bool timeOnly) {
    // Serials that are negative, non-finite or above 2958466 are shown as plain numbers, not
    // dates.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return numberText(serial);
    qint64 days = qint64(std::floor(serial));
    // The fraction of a day is rounded to whole seconds: 0.5 gives 43200 seconds, 12:00:00.
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    // Rounding can reach a full day: 0.9999999 rounds to 86400 seconds, which becomes the next day
    // at 00:00:00.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    // A time-only result ignores the day count and the 1904 setting.
    if (timeOnly) return time.toString(QStringLiteral("HH:mm:ss"));
    // The 1900 system counts a 29 February 1900 that never was.
    QDate base = date1904 ? QDate(1904, 1, 1) : (days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const QDate date = base.addDays(days);
    QString s = date.toString(QStringLiteral("dd.MM.yyyy"));
    // Midnight adds no time part, so a pure date serial shows only the date.
    if (seconds > 0) s += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return s;
}

QString cellNoteText(const CellNote& note) {
    // The note's 1-based column is shown as letters in each message.
    const QString col = columnLetters(note.column);
    switch (note.kind) {
    case CellNoteKind::NoStoredValue:
        return QStringLiteral("%1 sütunundaki formülün değeri dosyada kayıtlı değil (dosyayı hesap tablosu "
                              "programında açıp yeniden kaydedin)")
            .arg(col);
    case CellNoteKind::HiddenUnderMerge:
        return QStringLiteral("%1 sütunundaki değer birleştirilmiş hücrelerin altında gizli; okunmadı")
            .arg(col);
    case CellNoteKind::Boolean:
        return QStringLiteral("%1 sütunu mantıksal değer (DOĞRU/YANLIŞ)").arg(col);
    case CellNoteKind::ZeroFormula:
        return QStringLiteral(
                   "%1 sütunundaki formülün dosyadaki değeri 0; metin sonucu kaydedilmemiş olabilir "
                   "(dosyayı hesap tablosu programında açıp .xlsx olarak kaydedin)")
            .arg(col);
    case CellNoteKind::NulRemoved:
        return QStringLiteral("%1 sütunundaki NUL karakterleri çıkarıldı").arg(col);
    }
    // Reached only for a kind value outside the enum; the note then has no text.
    return {};
}

// Bijective base 26 on a 1-based column: subtracting 1 before each digit leaves no zero digit, so
// 1 gives A, 26 gives Z, 27 gives AA and 28 gives AB. Zero or a negative column gives an empty
// string.
QString columnLetters(int column) {
    QString s;
    while (column > 0) {
        const int r = (column - 1) % 26;
        s.prepend(QChar(u'A' + r));
        column = (column - 1) / 26;
    }
    return s;
}

namespace {

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// What one kept text costs: its characters and the string's own bookkeeping.
constexpr qint64 kTextOverhead = 48;

// ISO date or date-time text ("2024-01-05", "2024-01-05T10:30:00") as the register shows it.
QString isoDateText(const QString& iso) {
    // The first ten characters must form an ISO date; otherwise the text is returned unchanged.
    const QString d = iso.left(10);
    const QDate date = QDate::fromString(d, Qt::ISODate);
    if (!date.isValid()) return iso;
    QString s = date.toString(QStringLiteral("dd.MM.yyyy"));
    // The eight characters after the date and its separator are read as the time. Midnight is
    // dropped, and fractions or a zone after the seconds are ignored.
    if (iso.size() > 11) {
        QTime t = QTime::fromString(iso.mid(11, 8), QStringLiteral("HH:mm:ss"));
        if (t.isValid() && t != QTime(0, 0)) s += QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    return s;
}

// NUL characters have no place in a list (a database text or a later .xlsx would end at them).
void dropNuls(SheetRow& row) {
    // Each cleaned cell gets a NulRemoved note with its 1-based column.
    for (qsizetype i = 0; i < row.cells.size(); ++i) {
        if (!row.cells[i].contains(QChar(0))) continue;
        row.cells[i].remove(QChar(0));
        row.notes.append({int(i) + 1, CellNoteKind::NulRemoved});
    }
}

// Drops trailing empty cells, so a row of only empty cells becomes an empty list, which the
// readers take as a row not worth returning.
void trimRow(QStringList& cells) {
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
}

// Columns are 1-based and must be at least 1 (callers check this first). Missing cells before the
// column are padded with empty strings: column 3 on an empty list gives ["", "", text]. A column
// already present is overwritten.
void putCell(QStringList& cells, int column, const QString& text) {
    while (cells.size() < column - 1)
        cells.append(QString());
    if (cells.size() == column - 1)
        cells.append(text);
    else
        cells[column - 1] = text;
}

// --- zip parts ------------------------------------------------------------------------------

class ZipBook {
public:
    // Opens the archive read-only. On failure the libzip error becomes a damaged-file error, and
    // errno is added to the text only for open and read errors.
    ZipBook(const QString& path) : m_path(path) {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            const QString why =
                zip::libzipErrorText(err, err == ZIP_ER_OPEN || err == ZIP_ER_READ ? errno : 0);
            throw SheetError(kErrDamaged.arg(fileName(path), why));
        }
    }
    ~ZipBook() {
        // zip_discard closes the archive without writing anything back.
        if (m_zip) zip_discard(m_zip);
    }
    // The object owns the libzip handle, so it is neither copied nor assigned.
    ZipBook(const ZipBook&) = delete;
    ZipBook& operator=(const ZipBook&) = delete;

    zip_t* handle() const { return m_zip; }
    const QString& path() const { return m_path; }
    bool has(const QString& name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }
    // The whole of a small part.
    QByteArray readAll(const QString& name, qint64 limit) const;

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// One part of the zip, read in pieces and never past its limit, whatever its header claims.
class ZipPartStream {
public:
    // Checks in order that the part exists, is not encrypted and does not declare a size above the
    // limit, then opens it. The declared size is trusted only as an early refusal; read() counts
    // the real bytes.
    ZipPartStream(const ZipBook& book, const QString& name, qint64 limit)
        : m_book(book), m_name(name), m_limit(limit) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(book.handle(), name.toUtf8().constData(), 0, &st) != 0)
            throw SheetError(kErrDamaged.arg(fileName(book.path()), QStringLiteral("%1 yok").arg(name)));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw SheetError(kErrEncrypted.arg(fileName(book.path())));
        if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > limit)
            throw SheetError(kErrTooLarge.arg(fileName(book.path()), name));
        m_file = zip_fopen(book.handle(), name.toUtf8().constData(), 0);
        if (!m_file) throw SheetError(kErrDamaged.arg(fileName(book.path()), name));
    }
    ~ZipPartStream() {
        if (m_file) zip_fclose(m_file);
    }
    ZipPartStream(const ZipPartStream&) = delete;
    ZipPartStream& operator=(const ZipPartStream&) = delete;

    bool atEnd() const { return m_end; }
    // Returns up to max bytes. A read of zero bytes marks the end, so atEnd() turns true only
    // after one empty chunk. The running total is checked after every read, so a part whose header
    // understates its size still stops at the limit.
    QByteArray read(qint64 max = 64 * 1024) {
        QByteArray buf(max, Qt::Uninitialized);
        const zip_int64_t n = zip_fread(m_file, buf.data(), zip_uint64_t(max));
        if (n < 0) {
            const QString why = zip::libzipErrorText(zip_file_get_error(m_file));
            throw SheetError(kErrDamaged.arg(fileName(m_book.path()), why));
        }
        if (n == 0) m_end = true;
        m_total += n;
        if (m_total > m_limit) throw SheetError(kErrTooLarge.arg(fileName(m_book.path()), m_name));
        buf.truncate(qsizetype(n));
        return buf;
    }

private:
    const ZipBook& m_book;
    QString m_name;
    qint64 m_limit;
    zip_file_t* m_file = nullptr;
    qint64 m_total = 0;
    bool m_end = false;
};

// Reads the part in 64 KiB pieces until the empty chunk that marks its end.
QByteArray ZipBook::readAll(const QString& name, qint64 limit) const {
    ZipPartStream s(*this, name, limit);
    QByteArray all;
    while (!s.atEnd())
        all += s.read();
    return all;
}

// QXmlStreamReader fed from a zip part as it asks for more.
class XmlFeed {
public:
    // The parser starts with no data. The first next() meets a premature end and pulls the first
    // chunk in.
    XmlFeed(const ZipBook& book, const QString& name, qint64 limit, qint64 tokenLimit)
        : m_book(book), m_name(name), m_stream(std::make_unique<ZipPartStream>(book, name, limit)),
          m_tokenLimit(tokenLimit) {}

    QXmlStreamReader& xml() { return m_xml; }
    // The next token; NoToken at the end of the document. Throws on broken XML, and on a token
    // the parser would have to hold more than tokenLimit bytes of to finish.
    QXmlStreamReader::TokenType next() {
        // A premature end while the part has more bytes means the parser needs more input: one
        // chunk is fed and parsing is retried. m_fedSinceToken counts the bytes fed since the last
        // complete token, so a single element or text run longer than tokenLimit throws instead of
        // growing in memory. Any other error, or a premature end after the last byte, means broken
        // XML.
        for (;;) {
            const auto t = m_xml.readNext();
            if (!m_xml.hasError()) {
                m_fedSinceToken = 0;
                // The end of the document is reported as NoToken, which the callers' loops take as
                // their stop.
                if (t == QXmlStreamReader::EndDocument) return QXmlStreamReader::NoToken;
                return t;
            }
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_stream->atEnd()) {
                const QByteArray more = m_stream->read();
                m_fedSinceToken += more.size();
                if (m_fedSinceToken > m_tokenLimit)
                    throw SheetError(kErrTooLarge.arg(
                        fileName(m_book.path()),
                        QStringLiteral("%1: %2 MB'tan uzun XML öğesi").arg(m_name).arg(m_tokenLimit >> 20)));
                m_xml.addData(more);
                continue;
            }
            throw SheetError(kErrDamaged.arg(fileName(m_book.path()),
                                             QStringLiteral("%1: %2").arg(m_name, m_xml.errorString())));
        }
    }

private:
    const ZipBook& m_book;
    QString m_name;
    std::unique_ptr<ZipPartStream> m_stream;
    qint64 m_tokenLimit;
    qint64 m_fedSinceToken = 0;
    QXmlStreamReader m_xml;
};

// Text of an element's characters with a cap.
void appendCapped(QString& into, QStringView text, int cap, const QString& path) {
    // The cap is in characters of the collected text. Going over it throws a too-large error that
    // names a cell.
    if (into.size() + text.size() > cap)
        throw SheetError(kErrTooLarge.arg(fileName(path), QStringLiteral("hücre")));
    into += text;
}

// --- .xlsx ----------------------------------------------------------------------------------

using NumKind = NumberKind;

QString resolveTarget(const QString& base, const QString& target) {
    // A leading slash means the package root, so the slash is dropped.
    if (target.startsWith(u'/')) return target.mid(1);
    // Relative targets are joined to the base and normalised: base "xl/" with
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and with "../customXml/a.xml"
    // gives "customXml/a.xml". A ".." at the root is dropped rather than climbing above it.
    QStringList parts = (base + target).split(u'/');
    QStringList out;
    for (const QString& p : parts) {
        if (p == u"..") {
            if (!out.isEmpty()) out.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            out << p;
        }
    }
    return out.join(u'/');
}

// Reads the leading letters of a cell reference in either case and stops at the first other
// character: "AB12" gives 28. An empty reference or one starting with a digit gives 0. Past
// 1,000,000 it gives -1, which callers reject along with 0.
int columnOfReference(QStringView ref) {
    int col = 0;
    for (QChar c : ref) {
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c.unicode() - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c.unicode() - u'a' + 1);
        else
            break;
        if (col > 1'000'000) return -1;
    }
    return col;
}

// The workbook part of an .xlsx: where the package's relationships say it is ("minimal"
// packages put it anywhere), else the usual place; empty when there is none.
QString workbookPart(const ZipBook& book, qint64 limit) {
    // Takes the first officeDocument relationship whose resolved target exists in the archive. If
    // the relationships part is missing or names nothing usable, xl/workbook.xml is tried.
    const QString rels = QStringLiteral("_rels/.rels");
    if (book.has(rels)) {
        QXmlStreamReader x(book.readAll(rels, limit));
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement || x.name() != u"Relationship") continue;
            const auto a = x.attributes();
            if (!a.value(QLatin1String("Type")).endsWith(u"/officeDocument")) continue;
            const QString target = resolveTarget(QString(), a.value(QLatin1String("Target")).toString());
            if (book.has(target)) return target;
        }
    }
    return book.has(QStringLiteral("xl/workbook.xml")) ? QStringLiteral("xl/workbook.xml") : QString();
}

class XlsxReader : public SheetReader {
public:
    // The order is required: readWorkbook() sets the sheet, styles and strings parts the next
    // steps open, and readSharedStrings() leaves the text budget that rewind() restores. rewind()
    // comes last, so the sheet stream opens at its start.
    XlsxReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits), m_book(path) {
        readWorkbook();
        readStyles();
        readSharedStrings();
        readMerges();
        rewind();
    }
    SheetFormat format() const override { return SheetFormat::Xlsx; }

    void rewind() override {
        // Each pass reads the sheet part afresh from its first byte through a new feed.
        m_feed = std::make_unique<XmlFeed>(m_book, m_sheetPart, m_limits.maxSheetXmlBytes,
                                           m_limits.maxXmlTokenBytes);
        // The shared strings are kept across passes, so their charge stays; only the texts of the
        // sheet's own cells are counted again.
        m_textBytes = m_sharedTextBytes;
        m_lastRow = 0;
        m_done = false;
    }

    // Reads tokens until a row that has cells or notes ends, or until the end of sheetData or of
    // the document. A call always starts outside a row, because the previous call returned at a
    // row's end. Rows that yield nothing are skipped without a word.
    bool next(SheetRow& out) override {
        if (m_done) return false;
        QXmlStreamReader& x = m_feed->xml();
        SheetRow row;
        bool inRow = false;
        int nextColumn = 1;
        // Cell being read.
        bool inCell = false;
        int column = 0;
        QStringView type;
        QString typeText;
        int style = -1;
        QString value;
        bool inValue = false, inInline = false, inInlineText = false, inPhonetic = false;
        bool hasFormula = false, hasValue = false;
        for (;;) {
            const auto t = m_feed->next();
            if (t == QXmlStreamReader::NoToken) {
                m_done = true;
                return false;
            }
            if (t == QXmlStreamReader::StartElement) {
                const QStringView n = x.name();
                if (n == u"row") {
                    inRow = true;
                    row = SheetRow();
                    const QStringView r = x.attributes().value(QLatin1String("r"));
                    bool ok = false;
                    // A row without r follows the one before. Row numbers must be at least 1 and
                    // strictly increasing, so r="3" after r="5" is a damaged file.
                    const int number = r.isEmpty() ? m_lastRow + 1 : r.toInt(&ok);
                    if ((!r.isEmpty() && !ok) || number <= m_lastRow || number < 1)
                        throw SheetError(
                            kErrDamaged.arg(fileName(m_path), QStringLiteral("satır %1").arg(r)));
                    if (number > m_limits.maxRows)
                        throw SheetError(
                            kErrTooLarge.arg(fileName(m_path), QStringLiteral("satır %1").arg(number)));
                    row.number = number;
                    m_lastRow = number;
                    nextColumn = 1;
                } else if (inRow && n == u"c") {
                    inCell = true;
                    const auto attrs = x.attributes();
                    const QStringView r = attrs.value(QLatin1String("r"));
                    // A cell without r follows the cell before it; r="C5" gives column 3.
                    column = r.isEmpty() ? nextColumn : columnOfReference(r);
                    if (column < 1 || column > m_limits.maxColumns)
                        throw SheetError(
                            kErrDamaged.arg(fileName(m_path), QStringLiteral("hücre %1").arg(r)));
                    nextColumn = column + 1;
                    // The type is copied into typeText so the view stays valid after the
                    // attributes of this token are gone.
                    typeText = attrs.value(QLatin1String("t")).toString();
                    type = typeText;
                    const QStringView s = attrs.value(QLatin1String("s"));
                    style = s.isEmpty() ? -1 : s.toInt();
                    value.clear();
                    hasFormula = hasValue = false;
                } else if (inCell && n == u"f") {
                    // Only the presence of a formula is noted; its text is not collected, since
                    // characters are kept only inside v and inline t.
                    hasFormula = true;
                } else if (inCell && n == u"v") {
                    inValue = hasValue = true;
                } else if (inCell && n == u"is") {
                    inInline = true;
                } else if (inInline && n == u"rPh") {
                    // Phonetic runs inside an inline string are not part of its text.
                    inPhonetic = true;
                } else if (inInline && !inPhonetic && n == u"t") {
                    inInlineText = true;
                }
            } else if (t == QXmlStreamReader::Characters) {
                // Both a stored value and an inline string's text gather into one value, under the
                // cell cap.
                if (inValue || inInlineText) appendCapped(value, x.text(), m_limits.maxCellChars, m_path);
            } else if (t == QXmlStreamReader::EndElement) {
                const QStringView n = x.name();
                if (n == u"v") {
                    inValue = false;
                } else if (n == u"t") {
                    inInlineText = false;
                } else if (n == u"rPh") {
                    inPhonetic = false;
                } else if (n == u"is") {
                    inInline = false;
                } else if (n == u"c" && inCell) {
                    inCell = false;
                    const QString text = cellText(type, style, value);
                    // A cell inside a merged range but not its top-left one is dropped; if it had
                    // text, a note says so.
                    if (hiddenUnderMerge(row.number, column)) {
                        if (!text.isEmpty()) row.notes.append({column, CellNoteKind::HiddenUnderMerge});
                        continue;
                    }
                    if (!text.isEmpty()) {
                        // Shared strings were charged once when they were read, however many cells
                        // use them.
                        if (type != u"s") chargeText(text.size()); // a shared text is counted once
                        putCell(row.cells, column, text);
                    }
                    // A formula with no v element has no stored result to show.
                    if (hasFormula && !hasValue) row.notes.append({column, CellNoteKind::NoStoredValue});
                    if (type == u"b") row.notes.append({column, CellNoteKind::Boolean});
                } else if (n == u"row" && inRow) {
                    inRow = false;
                    // Trailing empty cells go first, then NULs. A row left with neither cells nor
                    // notes is not returned, and reading goes on.
                    trimRow(row.cells);
                    dropNuls(row);
                    if (!row.cells.isEmpty() || !row.notes.isEmpty()) {
                        out = std::move(row);
                        return true;
                    }
                } else if (n == u"sheetData") {
                    m_done = true;
                    return false;
                }
            }
        }
    }

private:
    QString cellText(QStringView type, int style, const QString& value) const {
        // A shared-string cell holds an index into m_strings; an index that is not a number or
        // lies outside the list means a damaged file.
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            if (!ok || i < 0 || i >= m_strings.size())
                throw SheetError(
                    kErrDamaged.arg(fileName(m_path), QStringLiteral("ortak metin %1").arg(value)));
            return m_strings.at(i);
        }
        // Inline, formula-string and error cells show their text as it is; booleans show 1 as
        // DOĞRU and anything else as YANLIŞ.
        if (type == u"inlineStr" || type == u"str" || type == u"e") return value;
        if (type == u"b") return value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
        if (type == u"d") return isoDateText(value);
        if (value.isEmpty()) return value;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok) return value;
        // A missing style (-1) or an index beyond cellXfs counts as a plain number.
        const NumKind kind =
            style >= 0 && style < int(m_styleKinds.size()) ? m_styleKinds[size_t(style)] : NumKind::Number;
        switch (kind) {
        case NumKind::Date:
        case NumKind::DateTime:
            return serialDateText(d, m_date1904);
        case NumKind::Time:
            // A time of a day or more is shown with its date instead of wrapping round: 1.25 shows
            // a date and 06:00:00, while 0.75 shows only 18:00:00.
            return d >= 1 ? serialDateText(d, m_date1904) : serialDateText(d, m_date1904, true);
        case NumKind::Number:
            break;
        }
        return numberText(d);
    }

    // dir is the workbook's folder with its slash ("xl/" for "xl/workbook.xml"), or empty for a
    // workbook at the archive root. The first sheet element's relationship id is taken by the
    // attribute's local name, so any prefix is accepted.
    void readWorkbook() {
        const QString part = workbookPart(m_book, m_limits.maxPartBytes);
        if (part.isEmpty()) throw SheetError(kErrNotWorkbook.arg(fileName(m_path)));
        const qsizetype slash = part.lastIndexOf(u'/');
        const QString dir = part.left(slash + 1);
        QXmlStreamReader wb(m_book.readAll(part, m_limits.maxPartBytes));
        QString firstSheetRel;
        while (!wb.atEnd()) {
            if (wb.readNext() != QXmlStreamReader::StartElement) continue;
            if (wb.name() == u"workbookPr") {
                const QStringView d = wb.attributes().value(QLatin1String("date1904"));
                m_date1904 = d == u"1" || d == u"true";
            } else if (wb.name() == u"sheet" && firstSheetRel.isEmpty()) {
                for (const auto& a : wb.attributes())
                    if (a.name() == u"id") firstSheetRel = a.value().toString();
            }
        }
        // Only an XML error in the workbook part is fatal here; a missing sheet is reported
        // separately below.
        if (wb.hasError()) throw SheetError(kErrDamaged.arg(fileName(m_path), part));
        if (firstSheetRel.isEmpty()) throw SheetError(kErrNoSheet.arg(fileName(m_path)));

        m_sheetPart.clear();
        // Shared strings and styles default to the workbook's folder; the workbook's relationships
        // override them.
        m_stringsPart = dir + QStringLiteral("sharedStrings.xml");
        m_stylesPart = dir + QStringLiteral("styles.xml");
        // The workbook's relationships sit in a _rels folder beside it: "xl/workbook.xml" gives
        // "xl/_rels/workbook.xml.rels".
        const QString relsName =
            dir + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
        if (m_book.has(relsName)) {
            QXmlStreamReader rels(m_book.readAll(relsName, m_limits.maxPartBytes));
            while (!rels.atEnd()) {
                if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != u"Relationship")
                    continue;
                const auto a = rels.attributes();
                const QString target = resolveTarget(dir, a.value(QLatin1String("Target")).toString());
                const QStringView relType = a.value(QLatin1String("Type"));
                if (a.value(QLatin1String("Id")) == firstSheetRel) m_sheetPart = target;
                if (relType.endsWith(u"/sharedStrings")) m_stringsPart = target;
                if (relType.endsWith(u"/styles")) m_stylesPart = target;
            }
        }
        // Without a matching relationship the usual first-sheet path is assumed, and it must
        // exist.
        if (m_sheetPart.isEmpty()) m_sheetPart = dir + QStringLiteral("worksheets/sheet1.xml");
        if (!m_book.has(m_sheetPart)) throw SheetError(kErrNoSheet.arg(fileName(m_path)));
    }

    // The merged ranges stand after the cells: a first pass over the sheet's bytes finds them.
    void readMerges() {
        // Matches mergeCell elements with any prefix and a ref of the form A1:B2. A ref that names
        // a single cell, with no colon, is not matched.
        static const QRegularExpression merge(
            QStringLiteral("<(?:\\w+:)?mergeCell\\s[^>]*ref=\"([A-Za-z]+)([0-9]+):([A-Za-z]+)([0-9]+)\""));
        // A separate stream over the same part, read in 1 MiB pieces, under the same size limit as
        // the rows.
        ZipPartStream in(m_book, m_sheetPart, m_limits.maxSheetXmlBytes);
        QByteArray carry;
        while (!in.atEnd()) {
            const QByteArray bytes = carry + in.read(1 << 20);
            // A chunk without the word keeps only its last 64 bytes, so an element name cut at the
            // chunk's edge is whole in the next round.
            if (!bytes.contains("mergeCell")) {
                carry = bytes.right(64);
                continue;
            }
            const QString text = QString::fromUtf8(bytes);
            qsizetype done = 0;
            auto it = merge.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                done = m.capturedEnd();
                // No more than 100,000 ranges are kept. Later matches are still passed over, so
                // the carried text starts after them.
                if (m_merges.size() >= 100'000) continue;
                // Stored as first row, last row, first column, last column, the order
                // hiddenUnderMerge() reads.
                m_merges.push_back({m.captured(2).toInt(), m.captured(4).toInt(),
                                    columnOfReference(m.captured(1)), columnOfReference(m.captured(3))});
            }
            // What follows the last match is carried over, but at most the last 256 characters. A
            // match already taken is never seen twice, and an element cut at the edge is matched
            // whole next round.
            carry = text.mid(qMax(done, text.size() - 256)).toUtf8();
        }
    }
    // True for every cell of a range except its top-left one: for A1:B2, cells B1, A2 and B2 are
    // hidden. Each cell is tested against every range.
    bool hiddenUnderMerge(int row, int column) const {
        for (const auto& m : m_merges)
            if (row >= m[0] && row <= m[1] && column >= m[2] && column <= m[3] &&
                (row != m[0] || column != m[2]))
                return true;
        return false;
    }

    void readStyles() {
        // Without a styles part, m_styleKinds stays empty and every number shows as a number.
        if (!m_book.has(m_stylesPart)) return;
        QXmlStreamReader st(m_book.readAll(m_stylesPart, m_limits.maxPartBytes));
        QHash<int, NumKind> custom;
        bool inXfs = false;
        while (!st.atEnd()) {
            const auto t = st.readNext();
            if (t == QXmlStreamReader::StartElement) {
                // numFmt codes map their id to a kind. They are in the map only if they come
                // before cellXfs in the file, which is where styles parts put them.
                if (st.name() == u"numFmt") {
                    const auto a = st.attributes();
                    custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                  kindOfFormatCode(a.value(QLatin1String("formatCode")).toString()));
                } else if (st.name() == u"cellXfs") {
                    inXfs = true;
                } else if (inXfs && st.name() == u"xf") {
                    const int id = st.attributes().value(QLatin1String("numFmtId")).toInt();
                    m_styleKinds.push_back(custom.contains(id) ? custom.value(id) : kindOfBuiltinFormat(id));
                }
            } else if (t == QXmlStreamReader::EndElement && st.name() == u"cellXfs") {
                inXfs = false;
            }
        }
    }

    // Each si element becomes one string: its t runs joined, without phonetic runs. Its position
    // in the list is the index the cells use. An absent strings part leaves the list empty, so any
    // shared-string cell later means a damaged file.
    void readSharedStrings() {
        if (!m_book.has(m_stringsPart)) return;
        XmlFeed feed(m_book, m_stringsPart, m_limits.maxSharedStringsBytes, m_limits.maxXmlTokenBytes);
        QXmlStreamReader& x = feed.xml();
        QString current;
        bool inSi = false, inT = false, inPhonetic = false;
        for (;;) {
            const auto t = feed.next();
            if (t == QXmlStreamReader::NoToken) break;
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == u"si") {
                    inSi = true;
                    current.clear();
                } else if (x.name() == u"rPh") {
                    inPhonetic = true;
                } else if (inSi && !inPhonetic && x.name() == u"t") {
                    inT = true;
                }
            } else if (t == QXmlStreamReader::Characters) {
                if (inT) appendCapped(current, x.text(), m_limits.maxCellChars, m_path);
            } else if (t == QXmlStreamReader::EndElement) {
                if (x.name() == u"t") {
                    inT = false;
                } else if (x.name() == u"rPh") {
                    inPhonetic = false;
                } else if (x.name() == u"si") {
                    inSi = false;
                    // Each shared string is charged once here; cells that use it add nothing.
                    chargeText(current.size());
                    m_strings.append(current);
                }
            }
        }
        // Saved so every rewind() starts its budget from what the strings took.
        m_sharedTextBytes = m_textBytes;
    }

    ZipBook m_book;
    QString m_sheetPart, m_stringsPart, m_stylesPart;
    bool m_date1904 = false;
    std::vector<NumKind> m_styleKinds;
    std::vector<std::array<int, 4>> m_merges; // first row, last row, first column, last column
    QStringList m_strings;
    qint64 m_sharedTextBytes = 0; // what the shared strings took; every pass starts from it
    std::unique_ptr<XmlFeed> m_feed;
    int m_lastRow = 0;
    bool m_done = false;
};

// --- .ods -----------------------------------------------------------------------------------

class OdsReader : public SheetReader {
public:
    OdsReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits), m_book(path) {
        const QString manifest = QStringLiteral("META-INF/manifest.xml");
        // A manifest that mentions encryption data is taken as an encrypted file; content.xml must
        // exist for anything to read.
        if (m_book.has(manifest) &&
            m_book.readAll(manifest, m_limits.maxPartBytes).contains("encryption-data"))
            throw SheetError(kErrEncrypted.arg(fileName(path)));
        if (!m_book.has(QStringLiteral("content.xml"))) throw SheetError(kErrNotWorkbook.arg(fileName(path)));
        rewind();
    }
    SheetFormat format() const override { return SheetFormat::Ods; }

    // Resets the table depth, the row counter, the budget and any pending repeated row, so a pass
    // after rewind() starts clean.
    void rewind() override {
        m_feed = std::make_unique<XmlFeed>(m_book, QStringLiteral("content.xml"), m_limits.maxSheetXmlBytes,
                                           m_limits.maxXmlTokenBytes);
        m_textBytes = 0;
        m_nextRow = 1;
        m_tableDepth = 0;
        m_done = false;
        m_pending.cells.clear();
        m_pendingRepeats = 0;
    }

    bool next(SheetRow& out) override {
        // A filled row repeated: hand out its copies first.
        if (m_pendingRepeats > 0) {
            --m_pendingRepeats;
            if (m_nextRow > m_limits.maxRows) {
                m_done = true;
                return false;
            }
            out = m_pending;
            out.number = m_nextRow++;
            return true;
        }
        if (m_done) return false;
        QXmlStreamReader& x = m_feed->xml();
        QStringList cells;
        QList<CellNote> notes;
        bool inRow = false;
        bool covered = false, formula = false;
        int rowRepeat = 1;
        int column = 1;
        // Cell being read.
        bool inCell = false;
        int cellRepeat = 1;
        QString valueType, officeValue, cellText;
        int paragraphs = 0;
        int textDepth = 0; // inside text:p / text:h
        int skipDepth = 0;
        for (;;) {
            const auto t = m_feed->next();
            if (t == QXmlStreamReader::NoToken) {
                m_done = true;
                return false;
            }
            // A cell's note is not its value.
            if (skipDepth > 0) {
                if (t == QXmlStreamReader::StartElement) ++skipDepth;
                if (t == QXmlStreamReader::EndElement) --skipDepth;
                continue;
            }
            if (t == QXmlStreamReader::StartElement) {
                const QStringView n = x.name();
                // A cell's annotation is skipped whole, so its text never joins the cell's value.
                if (inCell && textDepth == 0 && n == u"annotation") {
                    skipDepth = 1;
                    continue;
                }
                // Only rows of the top-level table count; the content of nested tables is ignored.
                if (n == u"table") {
                    ++m_tableDepth;
                    continue;
                }
                if (m_tableDepth != 1) continue;
                if (n == u"table-row") {
                    inRow = true;
                    cells.clear();
                    notes.clear();
                    column = 1;
                    // Repeat counts are capped by repeatOf(), so a row or cell repeated millions
                    // of times cannot run away.
                    rowRepeat = repeatOf(x, "number-rows-repeated");
                } else if (inRow && (n == u"table-cell" || n == u"covered-table-cell")) {
                    inCell = true;
                    const auto a = x.attributes();
                    cellRepeat = repeatOf(x, "number-columns-repeated");
                    covered = n == u"covered-table-cell";
                    formula = a.hasAttribute(QLatin1String("table:formula"));
                    valueType = a.value(QLatin1String("office:value-type")).toString();
                    // The value attribute read depends on the value type; other types keep
                    // office:value, which may be empty.
                    if (valueType == u"date")
                        officeValue = a.value(QLatin1String("office:date-value")).toString();
                    else if (valueType == u"boolean")
                        officeValue = a.value(QLatin1String("office:boolean-value")).toString();
                    else
                        officeValue = a.value(QLatin1String("office:value")).toString();
                    cellText.clear();
                    paragraphs = 0;
                } else if (inCell && (n == u"p" || n == u"h") && textDepth == 0) {
                    // Paragraphs of one cell are joined with a newline: two text:p elements "a"
                    // and "b" give "a\nb".
                    if (paragraphs++ > 0) appendCapped(cellText, u"\n", m_limits.maxCellChars, m_path);
                    textDepth = 1;
                } else if (textDepth > 0) {
                    ++textDepth;
                    if (n == u"s") {
                        const int c = qBound(1, x.attributes().value(QLatin1String("text:c")).toInt(), 1000);
                        appendCapped(cellText, QString(c, u' '), m_limits.maxCellChars, m_path);
                    } else if (n == u"tab") {
                        appendCapped(cellText, u"\t", m_limits.maxCellChars, m_path);
                    } else if (n == u"line-break") {
                        appendCapped(cellText, u"\n", m_limits.maxCellChars, m_path);
                    }
                }
            } else if (t == QXmlStreamReader::Characters) {
                if (textDepth > 0) appendCapped(cellText, x.text(), m_limits.maxCellChars, m_path);
            } else if (t == QXmlStreamReader::EndElement) {
                const QStringView n = x.name();
                if (n == u"table") {
                    // The end of the first top-level table ends the sheet; later tables are not
                    // read.
                    if (--m_tableDepth == 0) {
                        m_done = true;
                        return false;
                    }
                    continue;
                }
                // Inside a paragraph, each end only unwinds the nesting; the paragraph's own end
                // brings it back to zero.
                if (textDepth > 0) {
                    --textDepth;
                    continue;
                }
                if (m_tableDepth != 1) continue;
                if (inCell && (n == u"table-cell" || n == u"covered-table-cell")) {
                    inCell = false;
                    const QString text = odsCellText(valueType, officeValue, cellText);
                    // A covered cell, hidden under a merge, is not stored. It gets a note if it
                    // had text, and its repeat still moves the column on.
                    if (covered) {
                        if (!text.isEmpty() && column <= m_limits.maxColumns)
                            notes.append({column, CellNoteKind::HiddenUnderMerge});
                        column += cellRepeat;
                        continue;
                    }
                    if (column <= m_limits.maxColumns) {
                        if (valueType == u"boolean")
                            notes.append({column, CellNoteKind::Boolean});
                        else if (formula && valueType.isEmpty() && text.isEmpty())
                            notes.append({column, CellNoteKind::NoStoredValue});
                    }
                    // An empty cell, however often repeated, only moves the column, so long runs
                    // of empty cells cost nothing.
                    if (text.isEmpty()) {
                        column += cellRepeat;
                    } else {
                        // Charged once, though the text may be written into many repeated columns.
                        chargeText(text.size()); // the repeats share it
                        // Repeats are written up to maxColumns and no further.
                        for (int i = 0; i < cellRepeat; ++i) {
                            if (column > m_limits.maxColumns) break;
                            putCell(cells, column++, text);
                        }
                    }
                } else if (inRow && n == u"table-row") {
                    inRow = false;
                    trimRow(cells);
                    const int number = m_nextRow;
                    // Empty rows move the row counter by their repeat count without being
                    // returned. Once the counter is past maxRows, reading stops.
                    if (cells.isEmpty() && notes.isEmpty()) {
                        m_nextRow += rowRepeat;
                        if (m_nextRow > m_limits.maxRows + 1) {
                            m_done = true;
                            return false;
                        }
                        continue;
                    }
                    // A filled row beyond maxRows ends the sheet quietly.
                    if (number > m_limits.maxRows) {
                        m_done = true;
                        return false;
                    }
                    m_nextRow = number + 1;
                    out.number = number;
                    out.cells = cells;
                    out.notes = notes;
                    dropNuls(out);
                    // A repeated filled row is kept with its remaining copies, which the next
                    // calls hand out first.
                    if (rowRepeat > 1) {
                        m_pending = out;
                        m_pendingRepeats = rowRepeat - 1;
                    }
                    return true;
                }
            }
        }
    }

private:
    // Reads the repeat attribute by its qualified name with the table prefix. A missing,
    // non-numeric or non-positive value counts as 1, and large values are capped at 2^21
    // (2,097,152).
    static int repeatOf(QXmlStreamReader& x, const char* attr) {
        const QStringView v = x.attributes().value(QLatin1String("table:") + QLatin1String(attr));
        if (v.isEmpty()) return 1;
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n > 0 ? qMin(n, 1 << 21) : 1;
    }

    QString odsCellText(const QString& type, const QString& value, const QString& text) const {
        // Numeric types show their office:value. If that is not a number, the cell's displayed
        // text is used instead.
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok) return numberText(d);
        } else if (type == u"date" && !value.isEmpty()) {
            return isoDateText(value);
        } else if (type == u"boolean") {
            return value == u"true" || value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
        }
        // Strings, times and cells with no value type show the text of their paragraphs.
        return text;
    }

    ZipBook m_book;
    std::unique_ptr<XmlFeed> m_feed;
    int m_nextRow = 1;
    int m_tableDepth = 0;
    bool m_done = false;
    SheetRow m_pending;
    int m_pendingRepeats = 0;
};

// --- .xls -----------------------------------------------------------------------------------

// The first worksheet is read whole when opened (an .xls holds at most 65,536 rows); the rows
// are then handed out in order.
class XlsReader : public SheetReader {
public:
    // The whole first sheet comes from readXlsFirstSheet() at construction, and NULs are removed
    // once here, so rewind() and next() only move an index and copy rows.
    XlsReader(const QString& path, const SheetLimits& limits)
        : SheetReader(path, limits), m_rows(detail::readXlsFirstSheet(path, limits)) {
        for (SheetRow& row : m_rows)
            dropNuls(row);
    }
    SheetFormat format() const override { return SheetFormat::Xls; }
    void rewind() override { m_next = 0; }
    bool next(SheetRow& out) override {
        if (m_next >= m_rows.size()) return false;
        out = m_rows[m_next++];
        return true;
    }

private:
    std::vector<SheetRow> m_rows;
    size_t m_next = 0;
};

// --- .csv -----------------------------------------------------------------------------------

class CsvReader : public SheetReader {
public:
    CsvReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits), m_file(path) {
        // A file that cannot be opened is reported as not found.
        if (!m_file.open(QIODevice::ReadOnly)) throw SheetError(kErrNotFound.arg(fileName(path)));
        // peek() reads the first 1 MiB without moving the file position; a BOM found there is
        // skipped on every pass.
        QByteArray sample = m_file.peek(1 << 20);
        if (sample.startsWith("\xEF\xBB\xBF")) m_bom = 3;
        decideEncoding();
        // Separator: the most frequent of ; , tab on the first line, outside quotes.
        int semi = 0, comma = 0, tab = 0;
        bool quoted = false;
        for (qsizetype i = m_bom; i < sample.size(); ++i) {
            const char c = sample[i];
            // Any quote toggles quoting, so a doubled quote inside a quoted field toggles twice
            // and leaves the count right.
            if (c == '"') quoted = !quoted;
            if (quoted) continue;
            if (c == '\n' || c == '\r') break;
            if (c == ';') ++semi;
            if (c == ',') ++comma;
            if (c == '\t') ++tab;
        }
        // Ties keep ';': "a,b;c" counts one of each and stays ';'. A comma wins only with more
        // than ';' and at least as many as tab; a tab needs more than both.
        m_separator = ';';
        if (comma > semi && comma >= tab) m_separator = ',';
        if (tab > semi && tab > comma) m_separator = '\t';
        rewind();
    }
    SheetFormat format() const override { return SheetFormat::Csv; }
    void rewind() override {
        // Seeks past the BOM and resets the row count and the budget, so a second pass numbers and
        // charges its rows as the first did.
        m_file.seek(m_bom);
        m_row = 0;
        m_textBytes = 0;
    }

    // Returns the next record that has a non-empty cell. Blank records are skipped but still
    // counted, so a row's number is its record number in the file, and maxRows counts every
    // record.
    bool next(SheetRow& out) override {
        while (!m_file.atEnd()) {
            QStringList cells = readRecord();
            ++m_row;
            if (m_row > m_limits.maxRows)
                throw SheetError(kErrTooLarge.arg(fileName(m_path), QStringLiteral("satır %1").arg(m_row)));
            trimRow(cells);
            if (!cells.isEmpty()) {
                out.number = m_row;
                out.cells = std::move(cells);
                out.notes.clear();
                dropNuls(out);
                return true;
            }
        }
        return false;
    }

private:
    // The encoding is the whole file's: UTF-8 when every line with a letter beyond ASCII is
    // UTF-8, Windows-1254 when none is; a file with lines of both is refused, naming the first
    // line that differs from the lines before it.
    void decideEncoding() {
        // Lines are read in pieces of at most the cell cap in bytes plus two, so a longer line
        // counts as several. Reading stops once both kinds have been seen. The later of the two
        // first line numbers is the first line that breaks the pattern of the lines before it.
        int utf8Line = 0, otherLine = 0;
        int line = 0;
        m_file.seek(0);
        while (!m_file.atEnd() && !(utf8Line && otherLine)) {
            const QByteArray l = m_file.readLine(qint64(m_limits.maxCellChars) * 4 + 2);
            ++line;
            const int kind = utf8Kind(l);
            if (kind == 1 && !utf8Line) utf8Line = line;
            if (kind == 2 && !otherLine) otherLine = line;
        }
        if (utf8Line && otherLine)
            throw SheetError(kErrMixedEncoding.arg(fileName(m_path)).arg(qMax(utf8Line, otherLine)));
        // A BOM means UTF-8. Without one, UTF-8 is used unless some line is not valid UTF-8, so a
        // file of plain ASCII reads as UTF-8.
        m_utf8 = m_bom > 0 || !otherLine;
    }
    // 0: ASCII only; 1: UTF-8 with letters beyond ASCII; 2: not UTF-8.
    static int utf8Kind(const QByteArray& b) {
        int kind = 0;
        const qsizetype n = b.size();
        for (qsizetype i = 0; i < n;) {
            const uchar c = uchar(b[i]);
            if (c < 0x80) {
                ++i;
                continue;
            }
            // Lead bytes C2–DF take one continuation byte, E0–EF two and F0–F4 three; 80–C1 cannot
            // lead.
            int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : -1;
            // The E0 branch above also catches F5–FF, which cannot lead either; this line marks
            // them.
            if (c >= 0xF5) more = -1;
            if (more < 0) return 2;
            // Every continuation byte must exist within the line and have the form 10xxxxxx.
            for (int k = 1; k <= more; ++k)
                if (i + k >= n || (uchar(b[i + k]) & 0xC0) != 0x80) return 2;
            kind = 1;
            i += more + 1;
        }
        return kind;
    }
    QString decode(const QByteArray& field) const {
        if (m_utf8) return QString::fromUtf8(field);
        return codec::fromWindows1254(field);
    }

    // A quote opens quoting only at the start of a field, and only once per field. Inside quotes a
    // doubled quote is one quote character and a single quote closes the field, while separators
    // and line ends count as text. Characters after the closing quote are added to the field as
    // they come. The byte cap is four times the character cap, since a UTF-8 character takes up to
    // four bytes; the decoded cells are checked in characters at the end.
    QStringList readRecord() {
        QStringList cells;
        QByteArray field;
        bool quoted = false, wasQuoted = false;
        const qint64 cap = qint64(m_limits.maxCellChars) * 4;
        char c;
        while (m_file.getChar(&c)) {
            if (quoted) {
                if (c == '"') {
                    char n;
                    if (m_file.peek(&n, 1) == 1 && n == '"') {
                        m_file.getChar(&n);
                        field.append('"');
                    } else {
                        quoted = false;
                    }
                } else {
                    field.append(c);
                }
            } else if (c == '"' && field.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == m_separator) {
                // Checked before a separator adds its cell, so the cells of a record, with the
                // field that follows, never exceed maxColumns. The message gives the record number
                // the row will have.
                if (cells.size() + 1 >= m_limits.maxColumns)
                    throw SheetError(
                        kErrTooLarge.arg(fileName(m_path), QStringLiteral("satır %1: %2 sütundan fazla")
                                                               .arg(m_row + 1)
                                                               .arg(m_limits.maxColumns)));
                cells << decode(field);
                // Empty fields are not charged to the budget.
                if (!field.isEmpty()) chargeText(cells.last().size());
                field.clear();
                wasQuoted = false;
            } else if (c == '\n' || c == '\r') {
                // CRLF ends a record as one line end; a lone CR or LF ends it too.
                if (c == '\r') {
                    char n;
                    if (m_file.peek(&n, 1) == 1 && n == '\n') m_file.getChar(&n);
                }
                break;
            } else {
                field.append(c);
            }
            if (field.size() > cap)
                throw SheetError(kErrTooLarge.arg(fileName(m_path), QStringLiteral("hücre")));
        }
        // A quote still open at the end of the file means a damaged file rather than a field that
        // runs to the end.
        if (quoted) throw SheetError(kErrDamaged.arg(fileName(m_path), QStringLiteral("kapanmayan tırnak")));
        cells << decode(field);
        if (!field.isEmpty()) chargeText(cells.last().size());
        for (QString& cell : cells)
            if (cell.size() > m_limits.maxCellChars)
                throw SheetError(kErrTooLarge.arg(fileName(m_path), QStringLiteral("hücre")));
        return cells;
    }

    QFile m_file;
    qint64 m_bom = 0;
    bool m_utf8 = true;
    char m_separator = ';';
    int m_row = 0;
};

} // namespace

// Each kept text is estimated at 48 bytes plus two per UTF-16 character: ten characters cost 68.
// Passing maxTextBytes throws, and the message gives the limit in MB.
void SheetReader::chargeText(qsizetype chars) {
    m_textBytes += kTextOverhead + qint64(chars) * 2;
    if (m_textBytes > m_limits.maxTextBytes)
        throw SheetError(kErrTooLarge.arg(
            fileName(m_path),
            QStringLiteral("metinler %1 MB sınırını aşıyor").arg(m_limits.maxTextBytes >> 20)));
}

// --- opening --------------------------------------------------------------------------------

SheetFormat SheetReader::detect(const QString& path) {
    QFile f(path);
    // A file that cannot be opened is reported as not found.
    if (!f.open(QIODevice::ReadOnly)) throw SheetError(kErrNotFound.arg(fileName(path)));
    // A pipe or a device is read once and cannot be read again from its start, as every reader
    // does after looking at the head: its rows would be lost without a word.
    if (f.isSequential()) throw SheetError(kErrNotRegularFile.arg(fileName(path)));
    const QByteArray head = f.read(4096);
    // Files that start with these eight bytes, or that looksLikeBareBiff() accepts, are read as
    // .xls.
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") || detail::looksLikeBareBiff(head))
        return SheetFormat::Xls;
    // A zip is .xlsx when its workbook part opens with a workbook element, with or without a
    // prefix. It is .ods when it has content.xml and a mimetype part that is absent, empty or
    // names an OpenDocument spreadsheet. Any other zip is refused, and a zip libzip cannot open
    // throws from ZipBook.
    if (head.startsWith("PK")) {
        ZipBook book(path);
        // The default limits are used here, since detect() is not given the caller's limits.
        const QString workbook = workbookPart(book, SheetLimits().maxPartBytes);
        if (!workbook.isEmpty()) {
            const QByteArray head = book.readAll(workbook, SheetLimits().maxPartBytes).left(4096);
            if (head.contains("<workbook") || head.contains(":workbook")) return SheetFormat::Xlsx;
        }
        if (book.has(QStringLiteral("content.xml"))) {
            const QByteArray mime = book.has(QStringLiteral("mimetype"))
                                        ? book.readAll(QStringLiteral("mimetype"), 4096)
                                        : QByteArray();
            if (mime.isEmpty() || mime.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
                return SheetFormat::Ods;
        }
        throw SheetError(kErrNotWorkbook.arg(fileName(path)));
    }
    // Markup: a web page or XML saved under a spreadsheet's name is not a list of values.
    {
        // A BOM and surrounding whitespace are stripped and the text lowered, so markup is known
        // however it starts.
        QByteArray start = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
        start = start.trimmed().toLower();
        if (start.startsWith('<')) {
            if (start.contains("urn:schemas-microsoft-com:office:spreadsheet"))
                throw SheetError(kErrNotSupported.arg(
                    fileName(path), QStringLiteral("Excel 2003 XML tablosu; .xlsx olarak kaydedin")));
            if (start.contains("office:document") && start.contains("opendocument.spreadsheet"))
                throw SheetError(kErrNotSupported.arg(
                    fileName(path), QStringLiteral("düz OpenDocument (.fods); .ods olarak kaydedin")));
            if (start.contains("<html") || start.contains("<!doctype html") || start.contains("<table") ||
                start.contains("<meta") || start.contains("<body"))
                throw SheetError(kErrHtml.arg(fileName(path)));
            // Markup of any other kind is not a workbook either.
            throw SheetError(kErrNotWorkbook.arg(fileName(path)));
        }
    }
    // Text: no NUL bytes, and not the start of some other known binary.
    if (head.contains('\0') || head.startsWith("%PDF") || head.startsWith("\x89PNG"))
        throw SheetError(kErrNotWorkbook.arg(fileName(path)));
    // Control characters other than line ends, tab and form feed are counted. More than 1% of the
    // head is refused: in 4096 bytes, 41 are too many and 40 pass.
    const auto control = std::count_if(head.begin(), head.end(), [](char c) {
        return uchar(c) < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f';
    });
    if (control * 100 > head.size()) throw SheetError(kErrNotWorkbook.arg(fileName(path)));
    // What passes every test above is read as delimited text.
    return SheetFormat::Csv;
}

// Each reader's constructor may throw SheetError after detection succeeds, for instance on a
// damaged part or mixed encodings.
std::unique_ptr<SheetReader> SheetReader::open(const QString& path, const SheetLimits& limits) {
    switch (detect(path)) {
    case SheetFormat::Xls:
        return std::make_unique<XlsReader>(path, limits);
    case SheetFormat::Xlsx:
        return std::make_unique<XlsxReader>(path, limits);
    case SheetFormat::Ods:
        return std::make_unique<OdsReader>(path, limits);
    case SheetFormat::Csv:
        return std::make_unique<CsvReader>(path, limits);
    }
    // Reached only for a format value outside the four cases.
    throw SheetError(kErrNotWorkbook.arg(fileName(path)));
}

} // namespace ktn::sheet
