// Reading and writing .fr3 templates (the XML form).
#include "ReportModel.h"

#include "Barcode.h"
#include "Expression.h"
#include "codec/TurkishCodec.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace ktn::report {

namespace {

// Every parse failure's reason is placed into this message at %1, so users see one fixed lead-in
// followed by the specific cause.
const QString kBadTemplate = QStringLiteral("Rapor şablonu okunamadı: %1");

// Throws instead of returning, so readFr3 stops at the first bad value and never hands back a
// partly read design.
[[noreturn]] void fail(const QString& why) {
    throw ReportError(kBadTemplate.arg(why));
}

// "718,1107", "755.906", "-2,685E-5": the saving machine's decimal separator.
double number(const QString& text, const QString& attr) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) fail(QStringLiteral("\"%1\" değeri sayı değil (%2).").arg(text, attr));
    return v;
}

// Positions, sizes and gaps use this stricter form: they must be numbers, and their magnitude must
// not exceed kMaxPx in either direction.
double coordinate(const QString& text, const QString& attr) {
    const double v = number(text, attr);
    if (std::fabs(v) > kMaxPx) fail(QStringLiteral("%1 değeri çok büyük (%2).").arg(attr, text));
    return v;
}

bool boolean(const QString& text) {
    // Only "True" in any letter case, or "1", gives true. "False", an empty value or any other
    // word reads as false.
    return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// A Delphi set written as a bit mask ("15") or by names ("ftLeft, ftTop" or "[fsBold]").
int bitSet(const QString& text, const QStringList& names) {
    // A plain integer is taken as the mask itself; only when the text is not a number are the
    // names looked up.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok) return n;
    int bits = 0;
    QString t = text;
    t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int i = names.indexOf(part.trimmed());
        // A name's index in the list is its bit. With kFrameNames, "ftLeft, ftTop" gives 1 | 4 =
        // 5. Unknown names add nothing, and "[]" gives 0.
        if (i >= 0) bits |= 1 << i;
    }
    return bits;
}

const QStringList kFrameNames = {QStringLiteral("ftLeft"), QStringLiteral("ftRight"), QStringLiteral("ftTop"),
                                 QStringLiteral("ftBottom")};
// The order gives bold 1, italic 2, underline 4 and strike-out 8, which are the same bits qfont
// tests.
const QStringList kStyleNames = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                 QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")};

qint64 colorValue(const QString& text) {
    // Colour names as Delphi integers, with red in the low byte (clRed is 0x0000FF). The negative
    // entries are read by colorFromDelphi through their low byte: clBtnFace ends in 15, clWindow
    // in 5 and clWindowText in 8.
    static const QHash<QString, qint64> names = {
        {QStringLiteral("clBlack"), 0},           {QStringLiteral("clMaroon"), 0x000080},
        {QStringLiteral("clGreen"), 0x008000},    {QStringLiteral("clOlive"), 0x008080},
        {QStringLiteral("clNavy"), 0x800000},     {QStringLiteral("clPurple"), 0x800080},
        {QStringLiteral("clTeal"), 0x808000},     {QStringLiteral("clGray"), 0x808080},
        {QStringLiteral("clSilver"), 0xC0C0C0},   {QStringLiteral("clRed"), 0x0000FF},
        {QStringLiteral("clLime"), 0x00FF00},     {QStringLiteral("clYellow"), 0x00FFFF},
        {QStringLiteral("clBlue"), 0xFF0000},     {QStringLiteral("clFuchsia"), 0xFF00FF},
        {QStringLiteral("clAqua"), 0xFFFF00},     {QStringLiteral("clWhite"), 0xFFFFFF},
        {QStringLiteral("clNone"), kNoColor},     {QStringLiteral("clWindowText"), -16777208},
        {QStringLiteral("clBtnFace"), -16777201}, {QStringLiteral("clWindow"), -16777211}};
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // A numeric colour is used as written, including negative values, before any name is looked
    // up.
    if (ok) return v;
    // A name not in the table gives 0, which colorFromDelphi turns into black.
    return names.value(text.trimmed(), 0);
}

// Every character left after trimming must be a hex digit; any other character, including blanks
// inside, fails with the caller's label. An empty value gives empty bytes.
QByteArray fromHex(const QString& hex, const QString& what) {
    QByteArray h = hex.toLatin1();
    h = h.trimmed();
    for (char c : h)
        if (!std::isxdigit(uchar(c))) fail(QStringLiteral("%1 bozuk.").arg(what));
    return QByteArray::fromHex(h);
}

// Picture bytes inside Delphi's stream: the class name comes first; find the image's signature.
QByteArray sniffPicture(const QByteArray& data) {
    // Signatures of PNG, JPEG, GIF and BMP data.
    static const QList<QByteArray> sigs = {QByteArray("\x89PNG", 4), QByteArray("\xFF\xD8\xFF", 3),
                                           QByteArray("GIF8"), QByteArray("BM")};
    // The earliest match wins, so a signature-like run of bytes inside a later image cannot cut
    // off the start of an earlier one.
    qsizetype best = -1;
    for (const QByteArray& s : sigs) {
        const qsizetype i = data.indexOf(s);
        if (i >= 0 && (best < 0 || i < best)) best = i;
    }
    // No signature gives empty bytes; the caller then decodes the whole stream.
    return best < 0 ? QByteArray() : data.mid(best);
}

// The header size is read before decoding, so a picture with a side larger than kMaxPictureSide,
// or with an unreadable size, is refused before its pixels are allocated. These errors are thrown
// directly and carry no kBadTemplate prefix.
QImage decodePicture(const QByteArray& bytes, const QString& name) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        throw ReportError(QStringLiteral("Rapor şablonundaki \"%1\" resmi açılamadı.").arg(name));
    QImage img = reader.read();
    if (img.isNull())
        throw ReportError(QStringLiteral("Rapor şablonundaki \"%1\" resmi açılamadı.").arg(name));
    return img;
}

// Rich text as plain text: paragraphs, characters and Unicode escapes; groups of destinations
// ({\*...}, font and colour tables) dropped.
QString rtfToPlain(const QByteArray& rtf) {
    QString out;
    int depth = 0;
    QList<int> skipAt;
    int ucSkip = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        const bool skipping = !skipAt.isEmpty();
        if (c == '{') {
            ++depth;
            // The twelve bytes after the brace are enough to recognise the destination control
            // words listed below.
            const QByteArray ahead = rtf.mid(i + 1, 12);
            // Only the outermost dropped group is recorded. Braces nested inside it only move
            // depth, and skipping ends when the brace closing the recorded depth is reached.
            if (!skipping && (ahead.startsWith("\\*") || ahead.startsWith("\\fonttbl") ||
                              ahead.startsWith("\\colortbl") || ahead.startsWith("\\stylesheet") ||
                              ahead.startsWith("\\info") || ahead.startsWith("\\pict")))
                skipAt.append(depth);
        } else if (c == '}') {
            // The recorded depth is compared before decrementing, because the closing brace
            // belongs to the group opened at that depth.
            if (!skipAt.isEmpty() && skipAt.last() == depth) skipAt.removeLast();
            --depth;
        } else if (c == '\\') {
            // A backslash as the last byte ends the scan; there is nothing after it to read.
            if (i + 1 >= rtf.size()) break;
            const char n = rtf[i + 1];
            // Escaped backslashes and braces are literal characters and are not group boundaries.
            if (n == '\\' || n == '{' || n == '}') {
                if (!skipping) out += QLatin1Char(n);
                ++i;
            } else if (n == '\'') {
                if (!skipping && ucSkip == 0)
                    out += codec::fromWindows1254(QByteArray::fromHex(rtf.mid(i + 2, 2)));
                if (ucSkip > 0) --ucSkip;
                // This skips the quote and two hex digits; the loop's ++i then moves past the
                // backslash's own slot.
                i += 3;
            } else {
                // A control word is letters, then an optional signed number, then one optional
                // space that belongs to the word.
                qsizetype j = i + 1;
                while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                    ++j;
                const QByteArray word = rtf.mid(i + 1, j - i - 1);
                qsizetype k = j;
                if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) {
                    ++k;
                    while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                        ++k;
                }
                const QByteArray param = rtf.mid(j, k - j);
                if (k < rtf.size() && rtf[k] == ' ') ++k;
                if (!skipping) {
                    if (word == "par" || word == "line")
                        out += QLatin1Char('\n');
                    else if (word == "tab")
                        out += QLatin1Char('\t');
                    else if (word == "u") {
                        int v = param.toInt();
                        // Code points above 32767 are written as signed 16-bit values, so -3
                        // becomes 65533.
                        if (v < 0) v += 65536;
                        out += QChar(v);
                        ucSkip = 1;
                    }
                }
                // Set one short of k, so the loop's increment lands on the first character after
                // the control word and its delimiter.
                i = k - 1;
            }
        } else if (c == '\r' || c == '\n') {
        } else if (!skipping && depth > 0) {
            // Raw CR and LF carry no text and are ignored above. Other bytes count only inside a
            // group and outside dropped groups, and a pending fallback character is swallowed
            // here.
            if (ucSkip > 0)
                --ucSkip;
            else
                out += codec::fromWindows1254(QByteArray(1, c));
        }
    }
    // Trailing breaks, usually from a closing \par, are removed so the memo does not end in blank
    // lines.
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// The decoded text is kept next to the stream reader because characterOffset positions index into
// that text. The object and band counters run across the whole template to enforce kMaxObjects and
// kMaxBands.
struct Reader {
    QString text;
    QXmlStreamReader xml;
    int objects = 0;
    int bands = 0;

    // Attributes come in document order, keyed by qualified name. Other code compares these lists
    // in order.
    Attributes attributes() const {
        Attributes a;
        for (const QXmlStreamAttribute& x : xml.attributes())
            a.append({x.qualifiedName().toString(), x.value().toString()});
        return a;
    }

    // Where the start tag just read stands in the text.
    SourceTag tagHere(const QString& className) const {
        // read marks the item as coming from the template. The start and end offsets are set only
        // when the tag is found exactly.
        SourceTag t;
        t.read = true;
        // Right after a start element, characterOffset points just past its '>' (or "/>").
        const qint64 end = xml.characterOffset();
        // Literal '<' cannot appear in XML attribute values, so the nearest '<' before the end is
        // the tag's own.
        const qsizetype start = text.lastIndexOf(QLatin1Char('<'), end - 1);
        // The name must follow the '<' and the text must end with '>' there. Otherwise the offsets
        // stay unset, and saving later falls back to a full rewrite.
        if (start >= 0 && QStringView(text).mid(start + 1).startsWith(className) && end <= text.size() &&
            text.at(end - 1) == QLatin1Char('>')) {
            t.start = start;
            t.end = end;
        }
        return t;
    }

    // The element's XML text, from just after the previous token to its end.
    QByteArray rawElement(qint64 start) {
        // This advances past the element's end tag. The slice starts at the previous token's end,
        // so leading blanks are included and then trimmed away.
        xml.skipCurrentElement();
        return text.mid(start, xml.characterOffset() - start).trimmed().toUtf8();
    }

    // Returns true for a font key, so callers know the font was given explicitly.
    bool applyFont(FontSpec& f, const QString& key, const QString& value) {
        if (key == QLatin1String("Font.Name"))
            f.name = value;
        else if (key == QLatin1String("Font.Height") || key == QLatin1String("Font.Size")) {
            // Font.Height is in pixels at 96 dpi and is usually negative. For example, -13 becomes
            // 13 × 72 / 96 = 9.75 pt, while Font.Size is already in points.
            const double v = std::fabs(number(value, key));
            const double pt = key == QLatin1String("Font.Height") ? v * 72.0 / 96.0 : v;
            if (pt > kMaxFontPt)
                fail(QStringLiteral("%1 değeri çok büyük (%2); yazı en çok %3 punto olabilir.")
                         .arg(key, value)
                         .arg(kMaxFontPt));
            // Sizes below one point, including 0, are raised to 1 pt.
            f.sizePt = std::max(pt, 1.0);
        } else if (key == QLatin1String("Font.Style"))
            f.style = bitSet(value, kStyleNames);
        else if (key == QLatin1String("Font.Color")) {
            // A colour meaning "none" is not valid for text, so it becomes black.
            const QColor c = colorFromDelphi(colorValue(value));
            f.color = c.isValid() ? c : QColor(Qt::black);
        } else
            return false;
        return true;
    }

    std::shared_ptr<ReportObject> object(const FontSpec& pageFont) {
        // The count is kept across all pages and bands, so the limit applies to the whole
        // template.
        if (++objects > kMaxObjects)
            fail(QStringLiteral("şablonda %1 nesneden fazlası var.").arg(kMaxObjects));
        auto o = std::make_shared<ReportObject>();
        // The class name is kept as read, so the writer reproduces it even for kinds that fall
        // back to Memo.
        o->className = xml.name().toString();
        o->source = tagHere(o->className);
        const QString& cls = o->className;
        if (cls == QLatin1String("TfrxSysMemoView"))
            o->kind = ObjectKind::SysMemo;
        else if (cls == QLatin1String("TfrxLineView"))
            o->kind = ObjectKind::Line;
        else if (cls == QLatin1String("TfrxShapeView"))
            o->kind = ObjectKind::Shape;
        else if (cls == QLatin1String("TfrxPictureView"))
            o->kind = ObjectKind::Picture;
        else if (cls == QLatin1String("TfrxBarCodeView") || cls == QLatin1String("TfrxBarcode2DView"))
            o->kind = ObjectKind::BarCode;
        else if (cls == QLatin1String("TfrxRichView"))
            o->kind = ObjectKind::Rich;
        else
            o->kind = ObjectKind::Memo;
        // Lines start with no frame unless Frame.Typ is given.
        if (o->kind == ObjectKind::Line) o->frameTyp = 0;
        // Individual Font.* keys change a copy of the page font, so keys the object does not give
        // keep the page's values.
        FontSpec font = pageFont;
        bool fontGiven = false;
        bool parentFontGiven = false;
        QByteArray picture;
        // Each recognised key sets a field. Unrecognised keys go to extra in their order, so the
        // writer can return them unchanged.
        for (const auto& [k, v] : attributes()) {
            if (k == QLatin1String("Name"))
                o->name = v;
            else if (k == QLatin1String("Left"))
                o->left = coordinate(v, k);
            else if (k == QLatin1String("Top"))
                o->top = coordinate(v, k);
            else if (k == QLatin1String("Width"))
                o->width = coordinate(v, k);
            else if (k == QLatin1String("Height"))
                o->height = coordinate(v, k);
            else if (k == QLatin1String("Visible"))
                o->visible = boolean(v);
            else if (k == QLatin1String("Text") || k == QLatin1String("Memo.Text") ||
                     k == QLatin1String("Memo.UTF8") || k == QLatin1String("Memo.UTF8W"))
                o->text = v;
            else if (k == QLatin1String("ParentFont")) {
                o->parentFont = boolean(v);
                parentFontGiven = true;
            } else if (applyFont(font, k, v))
                fontGiven = true;
            else if (k == QLatin1String("Frame.Typ"))
                o->frameTyp = bitSet(v, kFrameNames);
            else if (k == QLatin1String("Frame.Color")) {
                const QColor c = colorFromDelphi(colorValue(v));
                o->frameColor = c.isValid() ? c : QColor(Qt::black);
            } else if (k == QLatin1String("Frame.Width"))
                o->frameWidth = std::clamp(number(v, k), 0.0, 100.0);
            else if (k == QLatin1String("Color") || k == QLatin1String("Fill.BackColor"))
                o->fill = colorFromDelphi(colorValue(v));
            else if (k == QLatin1String("HAlign"))
                o->hAlign = v == QLatin1String("haRight")    ? HAlign::Right
                            : v == QLatin1String("haCenter") ? HAlign::Center
                            : v == QLatin1String("haBlock")  ? HAlign::Block
                                                             : HAlign::Left;
            else if (k == QLatin1String("VAlign"))
                o->vAlign = v == QLatin1String("vaCenter")   ? VAlign::Center
                            : v == QLatin1String("vaBottom") ? VAlign::Bottom
                                                             : VAlign::Top;
            else if (k == QLatin1String("Rotation"))
                o->rotation = int(number(v, k)) % 360;
            else if (k == QLatin1String("WordWrap"))
                o->wordWrap = boolean(v);
            else if (k == QLatin1String("GapX"))
                o->gapX = coordinate(v, k);
            else if (k == QLatin1String("GapY"))
                o->gapY = coordinate(v, k);
            else if (k == QLatin1String("DisplayFormat.Kind"))
                o->displayKind = v;
            else if (k == QLatin1String("DisplayFormat.FormatStr"))
                o->displayFormat = v;
            else if (k == QLatin1String("Diagonal"))
                o->diagonal = boolean(v);
            else if (k == QLatin1String("Shape"))
                o->shape = v;
            else if (k == QLatin1String("Picture.PropData")) {
                // The hex is both decoded for display and kept verbatim, so an unchanged picture
                // is written back byte for byte.
                picture = fromHex(v, QStringLiteral("Resim verisi"));
                o->picturePropData = v;
            } else if (k == QLatin1String("KeepAspectRatio"))
                o->keepAspect = boolean(v);
            else if (k == QLatin1String("BarType"))
                o->barType = v;
            else if (k == QLatin1String("Expression"))
                o->expression = v;
            else if (k == QLatin1String("ShowText"))
                o->showText = boolean(v);
            else if (k == QLatin1String("HexData") && o->kind == ObjectKind::BarCode) {
                // A 2D code's text as UTF-16 in hex; kept as read too.
                const QByteArray raw = fromHex(v, QStringLiteral("Çubuk kod verisi"));
                // The bytes are read as UTF-16 in the machine's byte order. An odd trailing byte
                // is dropped by the division.
                o->text =
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
                // Keeping HexData in extra means it is written back as read, next to the decoded
                // Text.
                o->extra.append({k, v});
            } else if (k == QLatin1String("RichEdit.PropData") && o->kind == ObjectKind::Rich)
                o->text = rtfToPlain(fromHex(v, QStringLiteral("Zengin metin verisi")));
            else
                o->extra.append({k, v});
        }
        // Without ParentFont, an object whose own font is given does not take its page's.
        if (!parentFontGiven) o->parentFont = !fontGiven;
        // For example, an object giving only Font.Size and no ParentFont gets parentFont false and
        // uses its own, changed copy.
        o->font = o->parentFont ? pageFont : font;
        // Diagonal lines may run in any direction, so only they may have a negative width or
        // height.
        if (o->width < 0 && !(o->kind == ObjectKind::Line && o->diagonal))
            fail(QStringLiteral("Genişlik eksi."));
        if (o->height < 0 && !(o->kind == ObjectKind::Line && o->diagonal))
            fail(QStringLiteral("Yükseklik eksi."));
        // Decoding runs after every attribute is read, so o->name is known for the error message.
        if (!picture.isEmpty()) {
            o->pictureData = sniffPicture(picture);
            // The whole stream is decoded when no signature was found. picturePropDataOf records
            // which picture came with the hex, so the writer can tell whether it has changed.
            o->picture = decodePicture(o->pictureData.isEmpty() ? picture : o->pictureData, o->name);
            o->picturePropDataOf = o->pictureData;
        }
        // Child elements of an object (highlights, formats) are kept with it as text.
        qint64 start = xml.characterOffset();
        while (xml.readNextStartElement()) {
            o->children.append(rawElement(start));
            start = xml.characterOffset();
        }
        // After readNextStartElement returns false, the reader stands past this element's end tag;
        // that offset is the element's end.
        o->source.elementEnd = xml.characterOffset();
        return o;
    }

    Band band(const FontSpec& pageFont) {
        // The band count is checked against kMaxBands for the whole template.
        if (++bands > kMaxBands) fail(QStringLiteral("şablonda %1 banttan fazlası var.").arg(kMaxBands));
        Band b;
        b.className = xml.name().toString();
        b.source = tagHere(b.className);
        static const QHash<QString, BandKind> kinds = {
            {QStringLiteral("TfrxReportTitle"), BandKind::ReportTitle},
            {QStringLiteral("TfrxPageHeader"), BandKind::PageHeader},
            {QStringLiteral("TfrxColumnHeader"), BandKind::ColumnHeader},
            {QStringLiteral("TfrxHeader"), BandKind::Header},
            {QStringLiteral("TfrxMasterData"), BandKind::MasterData},
            {QStringLiteral("TfrxFooter"), BandKind::Footer},
            {QStringLiteral("TfrxReportSummary"), BandKind::ReportSummary},
            {QStringLiteral("TfrxPageFooter"), BandKind::PageFooter},
            {QStringLiteral("TfrxChild"), BandKind::Child}};
        // Bands of any class not in the table become Other; designWarnings lists them as not
        // printed.
        b.kind = kinds.value(b.className, BandKind::Other);
        for (const auto& [k, v] : attributes()) {
            if (k == QLatin1String("Name"))
                b.name = v;
            else if (k == QLatin1String("Left"))
                b.left = coordinate(v, k);
            else if (k == QLatin1String("Top"))
                b.top = coordinate(v, k);
            else if (k == QLatin1String("Width"))
                b.width = coordinate(v, k);
            else if (k == QLatin1String("Height"))
                b.height = coordinate(v, k);
            else if (k == QLatin1String("Visible"))
                b.visible = boolean(v);
            else if (k == QLatin1String("StartNewPage"))
                b.startNewPage = boolean(v);
            else if (k == QLatin1String("PrintOnFirstPage"))
                b.printOnFirstPage = boolean(v);
            else if (k == QLatin1String("ReprintOnNewPage"))
                b.reprintOnNewPage = boolean(v);
            else if (k == QLatin1String("DataSetName"))
                b.dataSetName = v;
            else if (k == QLatin1String("RowCount"))
                b.rowCount = int(std::clamp(number(v, k), 0.0, 100000.0));
            else if (k == QLatin1String("Child"))
                b.childName = v;
            else
                b.extra.append({k, v});
        }
        // A negative height is rejected. Width and other values only need to pass coordinate's
        // bound.
        if (b.height < 0) fail(QStringLiteral("\"%1\" bandının yüksekliği eksi.").arg(b.name));
        // Every child element of a band is read as an object of that band.
        while (xml.readNextStartElement())
            b.objects.push_back(object(pageFont));
        b.source.elementEnd = xml.characterOffset();
        return b;
    }

    ReportPage page() {
        ReportPage p;
        p.source = tagHere(QStringLiteral("TfrxReportPage"));
        // Keys the reader does not know go to extra, in order.
        p.extra.clear();
        Attributes rest;
        for (const auto& [k, v] : attributes()) {
            if (k == QLatin1String("Name"))
                p.name = v;
            else if (k == QLatin1String("PaperWidth"))
                p.paperWidth = number(v, k);
            else if (k == QLatin1String("PaperHeight"))
                p.paperHeight = number(v, k);
            else if (k == QLatin1String("LeftMargin"))
                p.leftMargin = number(v, k);
            else if (k == QLatin1String("RightMargin"))
                p.rightMargin = number(v, k);
            else if (k == QLatin1String("TopMargin"))
                p.topMargin = number(v, k);
            else if (k == QLatin1String("BottomMargin"))
                p.bottomMargin = number(v, k);
            else if (k == QLatin1String("Orientation"))
                p.landscape = v == QLatin1String("poLandscape");
            else if (k == QLatin1String("PaperSize"))
                p.paperSize = int(number(v, k));
            else if (applyFont(p.font, k, v)) {
            } else
                p.extra.append({k, v});
        }
        // Sizes and margins must lie within 0–kMaxPaperMm. The paper must also be at least 10 mm
        // each way.
        auto sane = [](double mm) { return mm >= 0 && mm <= kMaxPaperMm; };
        if (!sane(p.paperWidth) || !sane(p.paperHeight) || p.paperWidth < 10 || p.paperHeight < 10)
            fail(QStringLiteral("kağıt boyutu geçersiz (%1 × %2 mm).").arg(p.paperWidth).arg(p.paperHeight));
        // The margins must leave printable room. On 210 mm paper, left and right margins of 105
        // each sum to 210 and are rejected.
        if (!sane(p.leftMargin) || !sane(p.rightMargin) || !sane(p.topMargin) || !sane(p.bottomMargin) ||
            p.leftMargin + p.rightMargin >= p.paperWidth || p.topMargin + p.bottomMargin >= p.paperHeight)
            fail(QStringLiteral("sayfa kenar boşlukları geçersiz."));
        // Children whose names end in "View" are objects placed directly on the page; every other
        // child is read as a band. Both use the page font as parent.
        while (xml.readNextStartElement()) {
            const QStringView n = xml.name();
            if (n.endsWith(QLatin1String("View")))
                p.objects.push_back(object(p.font));
            else
                p.bands.push_back(band(p.font));
        }
        p.source.elementEnd = xml.characterOffset();
        return p;
    }
};

// UTF-8, except that bytes which are not part of a valid UTF-8 sequence are read as Windows-1254:
// some designers wrote raw Windows bytes into a few attributes of an otherwise UTF-8 file.
QString decode(const QByteArray& bytes) {
    // Fast path: a file that is valid UTF-8 throughout is decoded in one step.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) return s;
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // The sequence length comes from the lead byte. A stray continuation byte, or a byte above
        // 0xF7, gives 0 and is treated as invalid.
        int len = b[i] < 0x80             ? 1
                  : (b[i] & 0xE0) == 0xC0 ? 2
                  : (b[i] & 0xF0) == 0xE0 ? 3
                  : (b[i] & 0xF8) == 0xF0 ? 4
                                          : 0;
        // The sequence must fit in the input, and each following byte must have the form 10xxxxxx.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k)
            ok = (b[i + k] & 0xC0) == 0x80;
        // The sequence is also decoded alone, so overlong forms and surrogates that pass the bit
        // pattern test are still rejected.
        if (ok && len > 1) {
            QStringDecoder one(QStringDecoder::Utf8);
            const QString part = one.decode(QByteArrayView(bytes.constData() + i, len));
            ok = !one.hasError();
            if (ok) out += part;
        } else if (ok) {
            out += QLatin1Char(char(b[i]));
        }
        // For example, a lone 0xE7 followed by ASCII fails the continuation test. It becomes one
        // Windows-1254 character, and scanning resumes at the next byte.
        if (!ok) {
            out += codec::fromWindows1254(bytes.constData() + i, 1);
            len = 1;
        }
        i += len;
    }
    return out;
}

QString num(double v) {
    // Up to 12 significant digits, always with a dot, and without trailing zeros: 755.906 is
    // written "755.906" and 10.0 as "10".
    return QString::number(v, 'g', 12);
}

QString escape(const QString& s) {
    // Values are written inside double quotes, so '"' must be escaped. CR, LF and tab become
    // character references, because XML parsers turn literal ones in attribute values into spaces.
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&#60;");
            break;
        case '>':
            out += QLatin1String("&#62;");
            break;
        case '"':
            out += QLatin1String("&#34;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The attributes the writer gives each element, in its order.
struct AttrList {
    // The order is the writer's order; SourcePatch compares these lists with ==, which depends on
    // that order.
    Attributes a;
    void add(const QString& k, const QString& v) { a.append({k, v}); }
    void font(const FontSpec& f) {
        // Font.Charset is always written as "162". Any Font.Charset kept in extra is skipped
        // wherever this block is written.
        add(QStringLiteral("Font.Charset"), QStringLiteral("162"));
        add(QStringLiteral("Font.Color"), QString::number(colorToDelphi(f.color)));
        // This is the inverse of reading Font.Height: 9.75 pt gives -round(13) = -13.
        add(QStringLiteral("Font.Height"), QString::number(-qRound(f.sizePt * 96.0 / 72.0)));
        add(QStringLiteral("Font.Name"), f.name);
        add(QStringLiteral("Font.Style"), QString::number(f.style));
    }
    // Name, place, size and visibility, which objects and bands write alike.
    template <class Item> void place(const Item& x) {
        add(QStringLiteral("Name"), x.name);
        add(QStringLiteral("Left"), num(x.left));
        add(QStringLiteral("Top"), num(x.top));
        add(QStringLiteral("Width"), num(x.width));
        add(QStringLiteral("Height"), num(x.height));
        // Visible is written only when false, so visible items carry no Visible attribute.
        if (!x.visible) add(QStringLiteral("Visible"), QStringLiteral("False"));
    }
    // Pass withCharset false when font() has already written Font.Charset, so the attribute is not
    // written twice.
    void extra(const Attributes& x, bool withCharset = true) {
        for (const auto& p : x)
            if (withCharset || p.first != QLatin1String("Font.Charset")) a.append(p);
    }
};

// Most attributes are written only when they differ from the values assumed here: no frame, black
// frame colour, frame width 1, gaps 2 and 1, word wrap on, left and top alignment.
Attributes objectAttributes(const ReportObject& o) {
    AttrList w;
    w.place(o);
    // Only kinds that carry text write font and ParentFont. The font keys appear only when the
    // object has its own font.
    if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::SysMemo || o.kind == ObjectKind::Rich ||
        o.kind == ObjectKind::BarCode) {
        if (!o.parentFont) w.font(o.font);
        w.add(QStringLiteral("ParentFont"), o.parentFont ? QStringLiteral("True") : QStringLiteral("False"));
    }
    if (o.frameTyp) w.add(QStringLiteral("Frame.Typ"), QString::number(o.frameTyp));
    if (o.frameColor != QColor(Qt::black))
        w.add(QStringLiteral("Frame.Color"), QString::number(colorToDelphi(o.frameColor)));
    if (o.frameWidth != 1) w.add(QStringLiteral("Frame.Width"), num(o.frameWidth));
    if (o.fill.isValid()) w.add(QStringLiteral("Color"), QString::number(colorToDelphi(o.fill)));
    if (o.hAlign != HAlign::Left)
        w.add(QStringLiteral("HAlign"), o.hAlign == HAlign::Right    ? QStringLiteral("haRight")
                                        : o.hAlign == HAlign::Center ? QStringLiteral("haCenter")
                                                                     : QStringLiteral("haBlock"));
    if (o.vAlign != VAlign::Top)
        w.add(QStringLiteral("VAlign"),
              o.vAlign == VAlign::Center ? QStringLiteral("vaCenter") : QStringLiteral("vaBottom"));
    if (o.rotation) w.add(QStringLiteral("Rotation"), QString::number(o.rotation));
    if (!o.wordWrap) w.add(QStringLiteral("WordWrap"), QStringLiteral("False"));
    if (o.gapX != 2) w.add(QStringLiteral("GapX"), num(o.gapX));
    if (o.gapY != 1) w.add(QStringLiteral("GapY"), num(o.gapY));
    if (!o.displayKind.isEmpty()) w.add(QStringLiteral("DisplayFormat.Kind"), o.displayKind);
    if (!o.displayFormat.isEmpty()) w.add(QStringLiteral("DisplayFormat.FormatStr"), o.displayFormat);
    if (o.diagonal) w.add(QStringLiteral("Diagonal"), QStringLiteral("True"));
    if (!o.shape.isEmpty()) w.add(QStringLiteral("Shape"), o.shape);
    if (!o.pictureData.isEmpty()) {
        // The stream as read while the picture is the one it held (a JPEG keeps its own class
        // and wrapper); a new picture as a PNG stream.
        if (!o.picturePropData.isEmpty() && o.picturePropDataOf == o.pictureData) {
            w.add(QStringLiteral("Picture.PropData"), o.picturePropData);
        } else {
            // The 0x09 is the length of "TPngImage". The new stream is this length-prefixed class
            // name followed by the PNG bytes, in upper-case hex.
            QByteArray stream("\x09TPngImage", 10);
            w.add(QStringLiteral("Picture.PropData"),
                  QString::fromLatin1((stream + o.pictureData).toHex().toUpper()));
        }
    }
    if (o.kind == ObjectKind::Picture && !o.keepAspect)
        w.add(QStringLiteral("KeepAspectRatio"), QStringLiteral("False"));
    if (!o.barType.isEmpty()) w.add(QStringLiteral("BarType"), o.barType);
    if (!o.expression.isEmpty()) w.add(QStringLiteral("Expression"), o.expression);
    if (o.kind == ObjectKind::BarCode && !o.showText)
        w.add(QStringLiteral("ShowText"), QStringLiteral("False"));
    // Kept unknown attributes follow the known ones. Font.Charset from them is dropped when the
    // object wrote its own font.
    w.extra(o.extra, o.parentFont);
    // Text comes last, and only for kinds that hold text.
    if (o.kind != ObjectKind::Line && o.kind != ObjectKind::Shape && o.kind != ObjectKind::Picture)
        w.add(QStringLiteral("Text"), o.text);
    return w.a;
}

Attributes bandAttributes(const Band& b) {
    AttrList w;
    w.place(b);
    // As for objects, band flags appear only when they differ from the reader's defaults (no new
    // page, print on first page, no reprint, one row).
    if (b.startNewPage) w.add(QStringLiteral("StartNewPage"), QStringLiteral("True"));
    if (!b.printOnFirstPage) w.add(QStringLiteral("PrintOnFirstPage"), QStringLiteral("False"));
    if (b.reprintOnNewPage) w.add(QStringLiteral("ReprintOnNewPage"), QStringLiteral("True"));
    if (!b.dataSetName.isEmpty()) w.add(QStringLiteral("DataSetName"), b.dataSetName);
    if (b.rowCount != 1) w.add(QStringLiteral("RowCount"), QString::number(b.rowCount));
    if (!b.childName.isEmpty()) w.add(QStringLiteral("Child"), b.childName);
    w.extra(b.extra);
    return w.a;
}

// A page always writes every paper field and its font, whatever their values.
Attributes pageAttributes(const ReportPage& p) {
    AttrList w;
    w.add(QStringLiteral("Name"), p.name);
    w.add(QStringLiteral("PaperWidth"), num(p.paperWidth));
    w.add(QStringLiteral("PaperHeight"), num(p.paperHeight));
    w.add(QStringLiteral("PaperSize"), QString::number(p.paperSize));
    w.add(QStringLiteral("LeftMargin"), num(p.leftMargin));
    w.add(QStringLiteral("RightMargin"), num(p.rightMargin));
    w.add(QStringLiteral("TopMargin"), num(p.topMargin));
    w.add(QStringLiteral("BottomMargin"), num(p.bottomMargin));
    if (p.landscape) w.add(QStringLiteral("Orientation"), QStringLiteral("poLandscape"));
    w.font(p.font);
    // The page font has just been written with its own Font.Charset, so none is taken from extra.
    w.extra(p.extra, false);
    return w.a;
}

QString attributeText(const Attributes& a) {
    QString out;
    for (const auto& [k, v] : a)
        out += QLatin1Char(' ') + k + QLatin1String("=\"") + escape(v) + QLatin1Char('"');
    return out;
}

// An object's element at an indentation, lines joined by nl, without a line break at its end.
QString objectXml(const ReportObject& o, const QString& indent, const QString& nl) {
    QString out = indent + QLatin1Char('<') + o.className + attributeText(objectAttributes(o));
    // Objects without children are written as empty elements.
    if (o.children.isEmpty()) return out + QLatin1String("/>");
    out += QLatin1Char('>');
    for (const QByteArray& c : o.children)
        out += nl + indent + QLatin1String("  ") + QString::fromUtf8(c);
    return out + nl + indent + QLatin1String("</") + o.className + QLatin1Char('>');
}

QString bandXml(const Band& b, const QString& indent, const QString& nl) {
    // Bands are always written with an end tag, even when they hold no objects.
    QString out =
        indent + QLatin1Char('<') + b.className + attributeText(bandAttributes(b)) + QLatin1Char('>');
    for (const auto& o : b.objects)
        out += nl + objectXml(*o, indent + QLatin1String("  "), nl);
    return out + nl + indent + QLatin1String("</") + b.className + QLatin1Char('>');
}

// Another name under which a template may hold an attribute the writer names its own way.
QStringList aliasesOf(const QString& key) {
    // The reader accepts these names for Text, so patching must find and replace them instead of
    // adding a second text attribute.
    if (key == QLatin1String("Text"))
        return {QStringLiteral("Memo.Text"), QStringLiteral("Memo.UTF8"), QStringLiteral("Memo.UTF8W")};
    if (key == QLatin1String("Color")) return {QStringLiteral("Fill.BackColor")};
    return {};
}

// The attribute's place in a start tag: the blank before its name to the closing quote.
QRegularExpressionMatch findAttribute(const QString& tag, const QString& key) {
    // The key must follow a blank: "\sColor" does not match inside "Font.Color", because a dot
    // precedes Color there. Both quote styles are accepted.
    const QRegularExpression re(QStringLiteral("\\s") + QRegularExpression::escape(key) +
                                QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    return re.match(tag);
}

// A start tag with the attributes that differ between `before` and `after` rewritten, added or
// taken out; everything else of it as it was.
QString patchTag(QString tag, const Attributes& before, const Attributes& after) {
    // Returns the first value for the key and reports whether it was present at all.
    auto valueIn = [](const Attributes& list, const QString& key, bool* found) {
        for (const auto& [k, v] : list)
            if (k == key) {
                *found = true;
                return v;
            }
        *found = false;
        return QString();
    };
    for (const auto& [k, v] : after) {
        bool had = false;
        // An attribute present before with the same value is left exactly as the template wrote
        // it.
        if (valueIn(before, k, &had) == v && had) continue;
        const QString written = QLatin1Char(' ') + k + QLatin1String("=\"") + escape(v) + QLatin1Char('"');
        QRegularExpressionMatch m = findAttribute(tag, k);
        // The alias search runs only when the writer's name itself is not in the tag.
        for (const QString& alias : aliasesOf(k))
            if (!m.hasMatch()) m = findAttribute(tag, alias);
        if (m.hasMatch()) {
            tag.replace(m.capturedStart(), m.capturedLength(), written);
        } else {
            // A new attribute goes before "/>" or ">", after every existing one.
            const qsizetype end = tag.endsWith(QLatin1String("/>")) ? tag.size() - 2 : tag.size() - 1;
            tag.insert(end, written);
        }
    }
    // Attributes the writer no longer produces are removed together with their leading blank. Only
    // the exact name is searched, not its aliases.
    for (const auto& [k, v] : before) {
        bool still = false;
        valueIn(after, k, &still);
        if (still) continue;
        const QRegularExpressionMatch m = findAttribute(tag, k);
        if (m.hasMatch()) tag.remove(m.capturedStart(), m.capturedLength());
    }
    return tag;
}

} // namespace

QColor colorFromDelphi(qint64 value) {
    // Both values give an invalid QColor, which the rest of the code reads as "no colour".
    if (value == kNoColor || value == 0x1FFFFFFF) return {};
    // Negative values are system colours, chosen by their low byte: 15 is button face, 5 is
    // window, and any other byte is black.
    if (value < 0) {
        switch (value & 0xFF) {
        case 15:
            return QColor(240, 240, 240); // button face
        case 5:
            return QColor(Qt::white); // window
        default:
            return QColor(Qt::black);
        }
    }
    // The low byte is red, then green, then blue: 0x0000FF gives pure red.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qint64 colorToDelphi(const QColor& c) {
    // An invalid colour is written back as kNoColor, and alpha is not kept.
    if (!c.isValid()) return kNoColor;
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

QFont qfont(const FontSpec& f) {
    QFont q(f.name);
    q.setPointSizeF(f.sizePt);
    // The style bits match kStyleNames: 1 bold, 2 italic, 4 underline, 8 strike-out.
    q.setBold(f.style & 1);
    q.setItalic(f.style & 2);
    q.setUnderline(f.style & 4);
    q.setStrikeOut(f.style & 8);
    return q;
}

// For each page, band objects come first in band order, then the objects placed directly on the
// page.
std::vector<std::shared_ptr<ReportObject>> allObjects(const ReportDesign& design) {
    std::vector<std::shared_ptr<ReportObject>> all;
    for (const ReportPage& p : design.pages) {
        for (const Band& b : p.bands)
            all.insert(all.end(), b.objects.begin(), b.objects.end());
        all.insert(all.end(), p.objects.begin(), p.objects.end());
    }
    return all;
}

std::shared_ptr<ReportObject> findObject(const ReportDesign& design, const QString& name) {
    // The first object whose name matches, ignoring case, is returned; nullptr when none matches.
    for (const auto& o : allObjects(design))
        if (o->name.compare(name, Qt::CaseInsensitive) == 0) return o;
    return nullptr;
}

QHash<QString, QString> designVariables(const ReportDesign& design) {
    QHash<QString, QString> vars;
    for (const QByteArray& raw : design.otherElements) {
        // Only the raw elements kept from the root whose text starts with "<Variables" are
        // searched.
        if (!raw.startsWith("<Variables")) continue;
        QXmlStreamReader x(raw);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("item")) continue;
            const QString name = x.attributes().value(QLatin1String("Name")).toString();
            // Items with an empty name or a leading blank are categories, not variables. A later
            // item with the same name replaces the earlier one.
            if (name.isEmpty() || name.startsWith(QLatin1Char(' '))) continue; // a category
            vars.insert(name, x.attributes().value(QLatin1String("Value")).toString());
        }
    }
    return vars;
}

QStringList designWarnings(const ReportDesign& design) {
    static const QStringList known = {QStringLiteral("TfrxMemoView"),      QStringLiteral("TfrxSysMemoView"),
                                      QStringLiteral("TfrxLineView"),      QStringLiteral("TfrxShapeView"),
                                      QStringLiteral("TfrxPictureView"),   QStringLiteral("TfrxBarCodeView"),
                                      QStringLiteral("TfrxBarcode2DView"), QStringLiteral("TfrxRichView"),
                                      QStringLiteral("TfrxSubreport")};
    const QHash<QString, QString> vars = designVariables(design);
    // A variable matches regardless of letter case.
    auto isVariable = [&](const QString& n) {
        for (auto it = vars.cbegin(); it != vars.cend(); ++it)
            if (it.key().compare(n, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    QStringList expressions, objects, bands, barcodes;
    for (const auto& o : allObjects(design)) {
        // Each unsupported barcode type is reported once.
        if (o->kind == ObjectKind::BarCode && !barcodeSymbology(o->barType) && !barcodes.contains(o->barType))
            barcodes << o->barType;
        // An object of an unknown class is reported once by name and class, and its text is not
        // examined.
        if (!known.contains(o->className, Qt::CaseInsensitive)) {
            const QString what = QStringLiteral("%1 (%2)").arg(o->name, o->className);
            if (!objects.contains(what)) objects << what;
            continue;
        }
        // Lines, shapes and pictures have no text to evaluate.
        if (o->kind == ObjectKind::Line || o->kind == ObjectKind::Shape || o->kind == ObjectKind::Picture)
            continue;
        for (const QString& e : expressionsNotEvaluated(o->text, isVariable))
            if (!expressions.contains(e)) expressions << e;
    }
    for (const ReportPage& p : design.pages)
        for (const Band& b : p.bands)
            if (b.kind == BandKind::Other) bands << QStringLiteral("%1 (%2)").arg(b.name, b.className);
    QStringList out;
    if (!expressions.isEmpty())
        out << QStringLiteral("Şablonda hesaplanamayan ifadeler: %1")
                   .arg(expressions.join(QStringLiteral(", ")));
    if (!objects.isEmpty())
        out << QStringLiteral("Şablonda yazdırılamayan nesneler: %1").arg(objects.join(QStringLiteral(", ")));
    if (!barcodes.isEmpty())
        out << QStringLiteral("Şablonda çizilemeyen çubuk kod türleri: %1")
                   .arg(barcodes.join(QStringLiteral(", ")));
    if (!bands.isEmpty())
        out << QStringLiteral("Şablonda yazdırılmayan bantlar: %1").arg(bands.join(QStringLiteral(", ")));
    return out;
}

ReportDesign readFr3(const QByteArray& bytes) {
    // The size is checked before decoding, so an oversized file is never decoded.
    if (bytes.size() > kMaxTemplateBytes) fail(QStringLiteral("dosya çok büyük."));
    Reader r;
    r.text = decode(bytes);
    // The decoded text is fed to the reader, so its character offsets index r.text directly.
    r.xml.addData(r.text);
    ReportDesign d;
    if (!r.xml.readNextStartElement())
        fail(r.xml.hasError() ? r.xml.errorString() : QStringLiteral("dosya boş."));
    if (r.xml.name() != QLatin1String("TfrxReport"))
        fail(QStringLiteral("kök öğe TfrxReport değil (%1).").arg(r.xml.name().toString()));
    // Every root attribute is kept in order, ScriptText.Text included, so the root is written back
    // as read.
    for (const auto& [k, v] : r.attributes()) {
        if (k == QLatin1String("ScriptText.Text")) d.scriptText = v;
        d.rootAttributes.append({k, v});
    }
    // Each following element's raw text starts at the end of the previous token.
    qint64 start = r.xml.characterOffset();
    // Designer sections written after the root element are not read: the report ends with it.
    while (r.xml.readNextStartElement()) {
        if (r.xml.name() == QLatin1String("TfrxReportPage"))
            d.pages.push_back(r.page());
        else
            d.otherElements.append(r.rawElement(start));
        start = r.xml.characterOffset();
    }
    // Any XML error fails the read, with the line the reader reached.
    if (r.xml.hasError())
        fail(QStringLiteral("%1 (satır %2)").arg(r.xml.errorString()).arg(r.xml.lineNumber()));
    if (d.pages.empty()) fail(QStringLiteral("rapor sayfası yok."));
    // What the writer would give each element now, to compare with when saving.
    auto known = [&d](const SourceTag& t) {
        if (t.start >= 0) d.sourceElements.push_back({t.start, t.elementEnd});
    };
    for (ReportPage& p : d.pages) {
        // written holds the attributes the writer would give now. At save time, equal lists mean
        // the tag is left exactly as read.
        p.source.written = pageAttributes(p);
        for (Band& b : p.bands) {
            b.source.written = bandAttributes(b);
            known(b.source);
            for (const auto& o : b.objects) {
                o->source.written = objectAttributes(*o);
                known(o->source);
            }
        }
        for (const auto& o : p.objects) {
            o->source.written = objectAttributes(*o);
            known(o->source);
        }
    }
    // The original bytes are kept so that saving an unchanged design returns them untouched.
    d.sourceBytes = bytes;
    d.sourceText = std::move(r.text);
    return d;
}

namespace {

// The blanks before position `at` back to the start of its line; `atLineStart` tells whether a
// line break (or the text's start) comes before them.
QString indentBefore(const QString& text, qsizetype at, bool* atLineStart = nullptr) {
    // Only spaces and tabs are stepped over. Any other character ends the indentation, and
    // atLineStart is then false.
    qsizetype i = at;
    while (i > 0 && (text.at(i - 1) == QLatin1Char(' ') || text.at(i - 1) == QLatin1Char('\t')))
        --i;
    if (atLineStart) *atLineStart = i == 0 || text.at(i - 1) == QLatin1Char('\n');
    return text.mid(i, at - i);
}

// The template read, with the start tags of changed elements rewritten, the elements taken out
// removed with their line and the ones added written after their previous sibling, in the
// template's own indentation and line breaks. Empty when the design no longer fits the text (an
// element whose place was not found, or edits that would overlap): it is then written anew.
class SourcePatch {
public:
    // m_text refers to the design's own text, so the design must outlive the patch. Line breaks
    // follow the template: CRLF if it appears anywhere, otherwise LF.
    explicit SourcePatch(const ReportDesign& d) : m_d(d), m_text(d.sourceText) {
        m_nl = m_text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }

    std::optional<QByteArray> run() {
        // A design not read from a template has no text to patch.
        if (m_text.isEmpty()) return std::nullopt;
        for (const ReportPage& p : m_d.pages) {
            // Each page must have been read and located, since everything added on it is placed
            // relative to its tag.
            if (!p.source.read || p.source.start < 0) return std::nullopt;
            std::vector<Child> bands;
            for (const Band& b : p.bands)
                bands.push_back({&b.source, [&b, this](const QString& in) { return bandXml(b, in, m_nl); }});
            for (const auto& o : p.objects)
                bands.push_back(
                    {&o->source, [o, this](const QString& in) { return objectXml(*o, in, m_nl); }});
            container(p.source, QStringLiteral("TfrxReportPage"), pageAttributes(p), bands);
            for (const Band& b : p.bands) {
                // A band added since reading is written whole by its page's container, objects
                // included, so it is skipped here.
                if (!b.source.read) continue; // written whole with its objects
                std::vector<Child> objects;
                for (const auto& o : b.objects)
                    objects.push_back(
                        {&o->source, [o, this](const QString& in) { return objectXml(*o, in, m_nl); }});
                container(b.source, b.className, bandAttributes(b), objects);
                for (const auto& o : b.objects)
                    if (o->source.read) tagEdit(o->source, objectAttributes(*o));
            }
            for (const auto& o : p.objects)
                if (o->source.read) tagEdit(o->source, objectAttributes(*o));
        }
        removeTakenOut();
        // Any element that could not be placed sends the whole template to a full rewrite.
        if (!m_whole) return std::nullopt;
        // No edits means the saved file is byte for byte the one read, Windows-1254 bytes
        // included.
        if (m_edits.empty()) return m_d.sourceBytes;
        // Edits are sorted from the end of the text backwards, so applying one never shifts the
        // offsets of those still to apply.
        std::sort(m_edits.begin(), m_edits.end(), [](const Edit& a, const Edit& b) {
            return a.start != b.start ? a.start > b.start : a.end > b.end;
        });
        // In this order each edit must end at or before the start of the edit after it in the
        // text. Any overlap gives up the patch.
        for (size_t i = 1; i < m_edits.size(); ++i)
            if (m_edits[i].end > m_edits[i - 1].start) return std::nullopt;
        QString text = m_text;
        for (const Edit& e : m_edits)
            text.replace(e.start, e.end - e.start, e.text);
        // The result is always UTF-8, even where the template held raw Windows-1254 bytes.
        return text.toUtf8();
    }

private:
    // Replaces start..end with text. An empty range inserts, and empty text deletes.
    struct Edit {
        qsizetype start, end;
        QString text;
    };
    struct Child {
        const SourceTag* source;
        // Writes the child's whole element at the given indentation; used only for children added
        // since reading.
        std::function<QString(const QString& indent)> xml;
    };

    QString patchedTag(const SourceTag& src, const Attributes& now) const {
        const QString tag = m_text.mid(src.start, src.end - src.start);
        // Unchanged attributes keep the tag exactly as read, including its quoting and spacing.
        return now == src.written ? tag : patchTag(tag, src.written, now);
    }

    void tagEdit(const SourceTag& src, const Attributes& now) {
        // An object read but not located in the text cannot be patched.
        if (src.start < 0) {
            m_whole = false;
            return;
        }
        noteKept(src);
        if (now != src.written) m_edits.push_back({src.start, src.end, patchedTag(src, now)});
    }

    void noteKept(const SourceTag& src) {
        // Each element of the template may be kept once; seeing it a second time forces a full
        // rewrite.
        if (!m_kept.contains(src.start))
            m_kept.insert(src.start);
        else
            m_whole = false; // one element of the template twice in the design
    }

    // A page or band: its start tag, and its children added since written after the previous
    // child read (or right after the start tag, which is opened when it was an empty element).
    void container(const SourceTag& src, const QString& className, const Attributes& now,
                   const std::vector<Child>& children) {
        if (src.start < 0 || src.elementEnd < 0) {
            m_whole = false;
            return;
        }
        bool lineStart = false;
        // The container's own indentation is used for its closing tag when an empty element is
        // opened.
        const QString ownIndent = indentBefore(m_text, src.start, &lineStart);
        QString childIndent = ownIndent + QLatin1String("  ");
        bool childLineStart = lineStart;
        // Added children copy the first read child's indentation; without one, they go two spaces
        // deeper than the container.
        for (const Child& c : children)
            if (c.source->read && c.source->start >= 0) {
                childIndent = indentBefore(m_text, c.source->start, &childLineStart);
                break;
            }
        // Children on their own lines are joined by line breaks; otherwise they follow one another
        // directly.
        const QString sep = childLineStart ? m_nl : QString();
        QString tag = patchedTag(src, now);
        bool tagChanged = now != src.written;
        // Added children go right after the start tag until a read child is seen; from then on
        // they go after the last read child.
        qsizetype anchor = src.end;
        bool afterTag = true;
        QString pending;
        auto flush = [&] {
            if (pending.isEmpty()) return;
            // A self-closing container is opened. For example, "<TfrxMasterData .../>" becomes
            // "<TfrxMasterData ...>", the new children, a line break with its indentation, and
            // "</TfrxMasterData>", as one tag edit.
            if (afterTag && tag.endsWith(QLatin1String("/>"))) {
                tag.chop(2);
                tag += QLatin1Char('>') + pending + (childLineStart ? m_nl + ownIndent : QString()) +
                       QLatin1String("</") + className + QLatin1Char('>');
                tagChanged = true;
            } else {
                m_edits.push_back({anchor, anchor, pending});
            }
            pending.clear();
        };
        for (const Child& c : children) {
            // An unread child was added since reading; it is collected until the next read child
            // or the end.
            if (!c.source->read) {
                pending += sep + c.xml(childLineStart ? childIndent : QString());
                continue;
            }
            if (c.source->start < 0 || c.source->elementEnd < 0) {
                m_whole = false;
                return;
            }
            // Children added before this read child are placed after its predecessor.
            flush();
            anchor = c.source->elementEnd;
            afterTag = false;
        }
        flush();
        noteKept(src);
        if (tagChanged) m_edits.push_back({src.start, src.end, tag});
    }

    // Elements of the template no longer in the design go with the blanks and line break before
    // them; those inside an element taken out go with it.
    void removeTakenOut() {
        // Ranges of read bands and objects that no longer appear in the design.
        std::vector<QPair<qsizetype, qsizetype>> gone;
        for (const auto& range : m_d.sourceElements)
            if (!m_kept.contains(range.first)) gone.push_back(range);
        std::sort(gone.begin(), gone.end());
        qsizetype coveredTo = -1;
        for (const auto& [start, end] : gone) {
            // After sorting by start, a range starting inside one already removed is nested in it
            // and goes with it.
            if (start < coveredTo) continue;
            // An element whose end was not recorded cannot be cut out safely.
            if (end <= start) {
                m_whole = false;
                return;
            }
            qsizetype from = start;
            // The blanks before the element and one preceding line break (CRLF or LF) are removed
            // with it, so no empty line is left.
            while (from > 0 &&
                   (m_text.at(from - 1) == QLatin1Char(' ') || m_text.at(from - 1) == QLatin1Char('\t')))
                --from;
            if (from > 0 && m_text.at(from - 1) == QLatin1Char('\n')) {
                --from;
                if (from > 0 && m_text.at(from - 1) == QLatin1Char('\r')) --from;
            }
            m_edits.push_back({from, end, QString()});
            coveredTo = end;
        }
    }

    // The template text and the design it came from must both stay alive while the patch runs.
    const ReportDesign& m_d;
    const QString& m_text;
    QString m_nl;
    std::vector<Edit> m_edits;
    // Starts of the read elements still present in the design; removeTakenOut removes every other
    // recorded element.
    QSet<qsizetype> m_kept;
    // Cleared by any step that finds the design no longer fits the text; run then returns nothing.
    bool m_whole = true;
};

} // namespace

QByteArray writeFr3(const ReportDesign& d) {
    // Patching the template comes first; the code below writes the file anew only when no patch
    // can be made.
    if (const auto patched = SourcePatch(d).run()) return *patched;
    const QString nl = QStringLiteral("\n");
    QString out = QLatin1String("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport");
    out += attributeText(d.rootAttributes) + QLatin1String(">\n");
    // Kept non-page elements come first, each on one line at two spaces.
    for (const QByteArray& raw : d.otherElements)
        out += QLatin1String("  ") + QString::fromUtf8(raw) + nl;
    for (const ReportPage& p : d.pages) {
        out += QLatin1String("  <TfrxReportPage") + attributeText(pageAttributes(p)) + QLatin1String(">\n");
        for (const Band& b : p.bands)
            out += bandXml(b, QStringLiteral("    "), nl) + nl;
        for (const auto& o : p.objects)
            out += objectXml(*o, QStringLiteral("      "), nl) + nl;
        out += QLatin1String("  </TfrxReportPage>\n");
    }
    out += QLatin1String("</TfrxReport>\n");
    // A fresh write always uses LF line breaks and UTF-8.
    return out.toUtf8();
}

} // namespace ktn::report
