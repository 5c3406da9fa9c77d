#include "SheetReader.h"

#include "codec/TurkishCodec.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <cmath>
#include <vector>

namespace ktn::sheet {

SheetError::SheetError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// --- values ---------------------------------------------------------------------------------

QString numberText(double v) {
    if (!std::isfinite(v)) return QStringLiteral("#SAYI!");
    if (v == 0) return QStringLiteral("0");
    if (std::floor(v) == v && std::fabs(v) < 1e21) return QString::number(v, 'f', 0);
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString serialDateText(double serial, bool date1904, bool timeOnly) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return numberText(serial);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (timeOnly) return time.toString(QStringLiteral("HH:mm:ss"));
    // The 1900 system counts a 29 February 1900 that never was.
    QDate base = date1904 ? QDate(1904, 1, 1) : (days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    const QDate date = base.addDays(days);
    QString s = date.toString(QStringLiteral("dd.MM.yyyy"));
    if (seconds > 0) s += QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    return s;
}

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

// ISO date or date-time text ("2024-01-05", "2024-01-05T10:30:00") as the register shows it.
QString isoDateText(const QString& iso) {
    const QString d = iso.left(10);
    const QDate date = QDate::fromString(d, Qt::ISODate);
    if (!date.isValid()) return iso;
    QString s = date.toString(QStringLiteral("dd.MM.yyyy"));
    if (iso.size() > 11) {
        QTime t = QTime::fromString(iso.mid(11, 8), QStringLiteral("HH:mm:ss"));
        if (t.isValid() && t != QTime(0, 0)) s += QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
    }
    return s;
}

void trimRow(QStringList& cells) {
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
}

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
    ZipBook(const QString& path) : m_path(path) {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!m_zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, err);
            const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw SheetError(kErrDamaged.arg(fileName(path), why));
        }
    }
    ~ZipBook() {
        if (m_zip) zip_discard(m_zip);
    }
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
    QByteArray read(qint64 max = 64 * 1024) {
        QByteArray buf(max, Qt::Uninitialized);
        const zip_int64_t n = zip_fread(m_file, buf.data(), zip_uint64_t(max));
        if (n < 0) {
            const QString why = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(m_file)));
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
    XmlFeed(const ZipBook& book, const QString& name, qint64 limit)
        : m_book(book), m_name(name), m_stream(std::make_unique<ZipPartStream>(book, name, limit)) {}

    QXmlStreamReader& xml() { return m_xml; }
    // The next token; NoToken at the end of the document. Throws on broken XML.
    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto t = m_xml.readNext();
            if (!m_xml.hasError()) {
                if (t == QXmlStreamReader::EndDocument) return QXmlStreamReader::NoToken;
                return t;
            }
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_stream->atEnd()) {
                m_xml.addData(m_stream->read());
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
    QXmlStreamReader m_xml;
};

// Text of an element's characters with a cap.
void appendCapped(QString& into, QStringView text, int cap, const QString& path) {
    if (into.size() + text.size() > cap)
        throw SheetError(kErrTooLarge.arg(fileName(path), QStringLiteral("hücre")));
    into += text;
}

// --- .xlsx ----------------------------------------------------------------------------------

enum class NumKind : char { Number, Date, DateTime, Time };

NumKind kindOfFormatCode(const QString& code) {
    QString plain;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inside == u"h" || inside == u"hh" || inside == u"m" || inside == u"mm" || inside == u"s" ||
                inside == u"ss")
                plain += u'h';
            if (end < 0) break;
            i = end;
            continue;
        }
        if (c == u';') break; // the first section decides
        plain += c.toLower();
    }
    plain.remove(QLatin1String("general"));
    const bool date = plain.contains(u'd') || plain.contains(u'y');
    const bool time = plain.contains(u'h') || plain.contains(u's');
    if (date) return time ? NumKind::DateTime : NumKind::Date;
    return time ? NumKind::Time : NumKind::Number;
}

NumKind kindOfBuiltin(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return NumKind::Date;
    if (id == 22) return NumKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) return NumKind::Time;
    return NumKind::Number;
}

QString resolveTarget(const QString& base, const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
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

class XlsxReader : public SheetReader {
public:
    XlsxReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits), m_book(path) {
        readWorkbook();
        readStyles();
        readSharedStrings();
        rewind();
    }
    SheetFormat format() const override { return SheetFormat::Xlsx; }

    void rewind() override {
        m_feed = std::make_unique<XmlFeed>(m_book, m_sheetPart, m_limits.maxSheetXmlBytes);
        m_lastRow = 0;
        m_done = false;
    }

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
                    column = r.isEmpty() ? nextColumn : columnOfReference(r);
                    if (column < 1 || column > m_limits.maxColumns)
                        throw SheetError(
                            kErrDamaged.arg(fileName(m_path), QStringLiteral("hücre %1").arg(r)));
                    nextColumn = column + 1;
                    typeText = attrs.value(QLatin1String("t")).toString();
                    type = typeText;
                    const QStringView s = attrs.value(QLatin1String("s"));
                    style = s.isEmpty() ? -1 : s.toInt();
                    value.clear();
                } else if (inCell && n == u"v") {
                    inValue = true;
                } else if (inCell && n == u"is") {
                    inInline = true;
                } else if (inInline && n == u"rPh") {
                    inPhonetic = true;
                } else if (inInline && !inPhonetic && n == u"t") {
                    inInlineText = true;
                }
            } else if (t == QXmlStreamReader::Characters) {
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
                    if (!text.isEmpty()) putCell(row.cells, column, text);
                } else if (n == u"row" && inRow) {
                    inRow = false;
                    trimRow(row.cells);
                    if (!row.cells.isEmpty()) {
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
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            if (!ok || i < 0 || i >= m_strings.size())
                throw SheetError(
                    kErrDamaged.arg(fileName(m_path), QStringLiteral("ortak metin %1").arg(value)));
            return m_strings.at(i);
        }
        if (type == u"inlineStr" || type == u"str" || type == u"e") return value;
        if (type == u"b") return value == u"1" ? QStringLiteral("DOĞRU") : QStringLiteral("YANLIŞ");
        if (type == u"d") return isoDateText(value);
        if (value.isEmpty()) return value;
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok) return value;
        const NumKind kind =
            style >= 0 && style < int(m_styleKinds.size()) ? m_styleKinds[size_t(style)] : NumKind::Number;
        switch (kind) {
        case NumKind::Date:
        case NumKind::DateTime:
            return serialDateText(d, m_date1904);
        case NumKind::Time:
            return d >= 1 ? serialDateText(d, m_date1904) : serialDateText(d, m_date1904, true);
        case NumKind::Number:
            break;
        }
        return numberText(d);
    }

    void readWorkbook() {
        if (!m_book.has(QStringLiteral("xl/workbook.xml")))
            throw SheetError(kErrNotWorkbook.arg(fileName(m_path)));
        QXmlStreamReader wb(m_book.readAll(QStringLiteral("xl/workbook.xml"), m_limits.maxPartBytes));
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
        if (wb.hasError())
            throw SheetError(kErrDamaged.arg(fileName(m_path), QStringLiteral("xl/workbook.xml")));
        if (firstSheetRel.isEmpty()) throw SheetError(kErrNoSheet.arg(fileName(m_path)));

        m_sheetPart.clear();
        m_stringsPart = QStringLiteral("xl/sharedStrings.xml");
        m_stylesPart = QStringLiteral("xl/styles.xml");
        const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
        if (m_book.has(relsName)) {
            QXmlStreamReader rels(m_book.readAll(relsName, m_limits.maxPartBytes));
            while (!rels.atEnd()) {
                if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != u"Relationship")
                    continue;
                const auto a = rels.attributes();
                const QString target =
                    resolveTarget(QStringLiteral("xl/"), a.value(QLatin1String("Target")).toString());
                const QStringView relType = a.value(QLatin1String("Type"));
                if (a.value(QLatin1String("Id")) == firstSheetRel) m_sheetPart = target;
                if (relType.endsWith(u"/sharedStrings")) m_stringsPart = target;
                if (relType.endsWith(u"/styles")) m_stylesPart = target;
            }
        }
        if (m_sheetPart.isEmpty()) m_sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
        if (!m_book.has(m_sheetPart)) throw SheetError(kErrNoSheet.arg(fileName(m_path)));
    }

    void readStyles() {
        if (!m_book.has(m_stylesPart)) return;
        QXmlStreamReader st(m_book.readAll(m_stylesPart, m_limits.maxPartBytes));
        QHash<int, NumKind> custom;
        bool inXfs = false;
        while (!st.atEnd()) {
            const auto t = st.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (st.name() == u"numFmt") {
                    const auto a = st.attributes();
                    custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                  kindOfFormatCode(a.value(QLatin1String("formatCode")).toString()));
                } else if (st.name() == u"cellXfs") {
                    inXfs = true;
                } else if (inXfs && st.name() == u"xf") {
                    const int id = st.attributes().value(QLatin1String("numFmtId")).toInt();
                    m_styleKinds.push_back(custom.contains(id) ? custom.value(id) : kindOfBuiltin(id));
                }
            } else if (t == QXmlStreamReader::EndElement && st.name() == u"cellXfs") {
                inXfs = false;
            }
        }
    }

    void readSharedStrings() {
        if (!m_book.has(m_stringsPart)) return;
        XmlFeed feed(m_book, m_stringsPart, m_limits.maxSharedStringsBytes);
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
                    m_strings.append(current);
                }
            }
        }
    }

    ZipBook m_book;
    QString m_sheetPart, m_stringsPart, m_stylesPart;
    bool m_date1904 = false;
    std::vector<NumKind> m_styleKinds;
    QStringList m_strings;
    std::unique_ptr<XmlFeed> m_feed;
    int m_lastRow = 0;
    bool m_done = false;
};

// --- .ods -----------------------------------------------------------------------------------

class OdsReader : public SheetReader {
public:
    OdsReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits), m_book(path) {
        const QString manifest = QStringLiteral("META-INF/manifest.xml");
        if (m_book.has(manifest) &&
            m_book.readAll(manifest, m_limits.maxPartBytes).contains("encryption-data"))
            throw SheetError(kErrEncrypted.arg(fileName(path)));
        if (!m_book.has(QStringLiteral("content.xml"))) throw SheetError(kErrNotWorkbook.arg(fileName(path)));
        rewind();
    }
    SheetFormat format() const override { return SheetFormat::Ods; }

    void rewind() override {
        m_feed = std::make_unique<XmlFeed>(m_book, QStringLiteral("content.xml"), m_limits.maxSheetXmlBytes);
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
        bool inRow = false;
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
                if (inCell && textDepth == 0 && n == u"annotation") {
                    skipDepth = 1;
                    continue;
                }
                if (n == u"table") {
                    ++m_tableDepth;
                    continue;
                }
                if (m_tableDepth != 1) continue;
                if (n == u"table-row") {
                    inRow = true;
                    cells.clear();
                    column = 1;
                    rowRepeat = repeatOf(x, "number-rows-repeated");
                } else if (inRow && (n == u"table-cell" || n == u"covered-table-cell")) {
                    inCell = true;
                    const auto a = x.attributes();
                    cellRepeat = repeatOf(x, "number-columns-repeated");
                    valueType = a.value(QLatin1String("office:value-type")).toString();
                    if (valueType == u"date")
                        officeValue = a.value(QLatin1String("office:date-value")).toString();
                    else
                        officeValue = a.value(QLatin1String("office:value")).toString();
                    cellText.clear();
                    paragraphs = 0;
                } else if (inCell && (n == u"p" || n == u"h") && textDepth == 0) {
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
                    if (--m_tableDepth == 0) {
                        m_done = true;
                        return false;
                    }
                    continue;
                }
                if (textDepth > 0) {
                    --textDepth;
                    continue;
                }
                if (m_tableDepth != 1) continue;
                if (inCell && (n == u"table-cell" || n == u"covered-table-cell")) {
                    inCell = false;
                    const QString text = odsCellText(valueType, officeValue, cellText);
                    if (text.isEmpty()) {
                        column += cellRepeat;
                    } else {
                        for (int i = 0; i < cellRepeat; ++i) {
                            if (column > m_limits.maxColumns) break;
                            putCell(cells, column++, text);
                        }
                    }
                } else if (inRow && n == u"table-row") {
                    inRow = false;
                    trimRow(cells);
                    const int number = m_nextRow;
                    if (cells.isEmpty()) {
                        m_nextRow += rowRepeat;
                        if (m_nextRow > m_limits.maxRows + 1) {
                            m_done = true;
                            return false;
                        }
                        continue;
                    }
                    if (number > m_limits.maxRows) {
                        m_done = true;
                        return false;
                    }
                    m_nextRow = number + 1;
                    out.number = number;
                    out.cells = cells;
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
    static int repeatOf(QXmlStreamReader& x, const char* attr) {
        const QStringView v = x.attributes().value(QLatin1String("table:") + QLatin1String(attr));
        if (v.isEmpty()) return 1;
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok && n > 0 ? qMin(n, 1 << 21) : 1;
    }

    QString odsCellText(const QString& type, const QString& value, const QString& text) const {
        if (type == u"float" || type == u"percentage" || type == u"currency") {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (ok) return numberText(d);
        } else if (type == u"date" && !value.isEmpty()) {
            return isoDateText(value);
        }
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

QString freexlReason(int code) {
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("bellek yetmedi");
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
        return QStringLiteral("metin tablosu bozuk");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("çalışma kitabı yok");
    default:
        return QStringLiteral("FreeXL hata kodu %1").arg(code);
    }
}

// An Office file encrypted with a password is a compound file holding an "EncryptedPackage".
bool looksEncryptedCompound(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    static const QByteArray marker = [] {
        QByteArray m;
        for (char c : QByteArrayLiteral("EncryptedPackage")) {
            if (!c) break;
            m.append(c).append('\0');
        }
        return m;
    }();
    QByteArray carry;
    for (qint64 read = 0; read < (qint64(64) << 20) && !f.atEnd();) {
        const QByteArray chunk = f.read(1 << 20);
        read += chunk.size();
        if ((carry + chunk).contains(marker)) return true;
        carry = chunk.right(marker.size());
    }
    return false;
}

class XlsReader : public SheetReader {
public:
    XlsReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits) {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            if (m_handle) freexl_close(m_handle);
            m_handle = nullptr;
            if (looksEncryptedCompound(path)) throw SheetError(kErrEncrypted.arg(fileName(path)));
            if (rc == FREEXL_FILE_NOT_FOUND) throw SheetError(kErrNotFound.arg(fileName(path)));
            throw SheetError(kErrDamaged.arg(fileName(path), freexlReason(rc)));
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
            info == FREEXL_BIFF_OBFUSCATED)
            fail(kErrEncrypted.arg(fileName(path)));
        unsigned int sheets = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
            fail(kErrNoSheet.arg(fileName(path)));
        if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK) fail(kErrNoSheet.arg(fileName(path)));
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(m_handle, &m_rows, &cols) != FREEXL_OK)
            fail(kErrDamaged.arg(fileName(path), QStringLiteral("sayfa boyutu")));
        m_columns = cols;
    }
    ~XlsReader() override {
        if (m_handle) freexl_close(m_handle);
    }
    SheetFormat format() const override { return SheetFormat::Xls; }
    void rewind() override { m_row = 0; }

    bool next(SheetRow& out) override {
        while (m_row < m_rows) {
            const unsigned int r = m_row++;
            QStringList cells;
            for (unsigned short c = 0; c < m_columns; ++c) {
                FreeXL_CellValue v;
                const int rc = freexl_get_cell_value(m_handle, r, c, &v);
                if (rc != FREEXL_OK) throw SheetError(kErrDamaged.arg(fileName(m_path), freexlReason(rc)));
                QString text;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    text = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    text = numberText(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    text = QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                    text = isoDateText(QString::fromLatin1(v.value.text_value).replace(u' ', u'T'));
                    break;
                case FREEXL_CELL_TIME:
                    text = QString::fromLatin1(v.value.text_value);
                    break;
                default:
                    break;
                }
                if (!text.isEmpty()) putCell(cells, int(c) + 1, text);
            }
            if (!cells.isEmpty()) {
                out.number = int(r) + 1;
                out.cells = std::move(cells);
                return true;
            }
        }
        return false;
    }

private:
    [[noreturn]] void fail(const QString& message) {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw SheetError(message);
    }
    const void* m_handle = nullptr;
    unsigned int m_rows = 0;
    unsigned int m_columns = 0;
    unsigned int m_row = 0;
};

// --- .csv -----------------------------------------------------------------------------------

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder d(QStringDecoder::Utf8);
    const QString text = d.decode(bytes);
    Q_UNUSED(text);
    return !d.hasError();
}

class CsvReader : public SheetReader {
public:
    CsvReader(const QString& path, const SheetLimits& limits) : SheetReader(path, limits), m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly)) throw SheetError(kErrNotFound.arg(fileName(path)));
        QByteArray sample = m_file.peek(1 << 20);
        if (sample.startsWith("\xEF\xBB\xBF")) {
            m_bom = 3;
            m_utf8 = true;
        } else {
            // A sample cut in the middle of a character is still UTF-8.
            QByteArray s = sample;
            for (int i = 0; i < 3 && !s.isEmpty() && !validUtf8(s); ++i)
                s.chop(1);
            m_utf8 = sample.isEmpty() || (!s.isEmpty() && validUtf8(s));
        }
        // Separator: the most frequent of ; , tab on the first line, outside quotes.
        int semi = 0, comma = 0, tab = 0;
        bool quoted = false;
        for (qsizetype i = m_bom; i < sample.size(); ++i) {
            const char c = sample[i];
            if (c == '"') quoted = !quoted;
            if (quoted) continue;
            if (c == '\n' || c == '\r') break;
            if (c == ';') ++semi;
            if (c == ',') ++comma;
            if (c == '\t') ++tab;
        }
        m_separator = ';';
        if (comma > semi && comma >= tab) m_separator = ',';
        if (tab > semi && tab > comma) m_separator = '\t';
        rewind();
    }
    SheetFormat format() const override { return SheetFormat::Csv; }
    void rewind() override {
        m_file.seek(m_bom);
        m_row = 0;
    }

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
                return true;
            }
        }
        return false;
    }

private:
    QString decode(const QByteArray& field) const {
        if (m_utf8 && validUtf8(field)) return QString::fromUtf8(field);
        return codec::fromWindows1254(field);
    }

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
                cells << decode(field);
                field.clear();
                wasQuoted = false;
            } else if (c == '\n' || c == '\r') {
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
        if (quoted) throw SheetError(kErrDamaged.arg(fileName(m_path), QStringLiteral("kapanmayan tırnak")));
        cells << decode(field);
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

// --- opening --------------------------------------------------------------------------------

SheetFormat SheetReader::detect(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw SheetError(kErrNotFound.arg(fileName(path)));
    const QByteArray head = f.read(4096);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return SheetFormat::Xls;
    if (head.startsWith("PK")) {
        ZipBook book(path);
        if (book.has(QStringLiteral("xl/workbook.xml"))) return SheetFormat::Xlsx;
        if (book.has(QStringLiteral("content.xml"))) {
            const QByteArray mime = book.has(QStringLiteral("mimetype"))
                                        ? book.readAll(QStringLiteral("mimetype"), 4096)
                                        : QByteArray();
            if (mime.isEmpty() || mime.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
                return SheetFormat::Ods;
        }
        throw SheetError(kErrNotWorkbook.arg(fileName(path)));
    }
    // Text: no NUL bytes, and not the start of some other known binary.
    if (head.contains('\0') || head.startsWith("%PDF") || head.startsWith("\x89PNG"))
        throw SheetError(kErrNotWorkbook.arg(fileName(path)));
    const auto control = std::count_if(head.begin(), head.end(), [](char c) {
        return uchar(c) < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f';
    });
    if (control * 100 > head.size()) throw SheetError(kErrNotWorkbook.arg(fileName(path)));
    return SheetFormat::Csv;
}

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
    throw SheetError(kErrNotWorkbook.arg(fileName(path)));
}

} // namespace ktn::sheet
