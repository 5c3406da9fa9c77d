/*
 * Builds SOAP 1.1 request envelopes with QXmlStreamWriter and reads answers with QXmlStreamReader
 * into trees of SoapElement values. Reading first runs enterBody, which checks the Envelope and
 * stops on the Body's first element. A fault there is read whole and thrown as a Fault SoapError.
 * Otherwise the operation's Response element is checked, its first Result child is read whole, and
 * its other children are skipped. finishDocument then reads to the end, so a broken tail still
 * fails. Each reading failure goes through unreadable, which throws Kind::Unreadable, and
 * readFault turns any SoapError into false.
 */
#include "SoapEnvelope.h"

#include "SoapError.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ktn::soap {

namespace {

// The fault or result element is depth 0, so nesting of 65 levels is accepted before the answer
// counts as unreadable.
constexpr int kMaxDepth = 64;

// Being [[noreturn]] lets readElement end with this call and no return statement.
[[noreturn]] void unreadable(const QString& why) {
    throw SoapError(SoapError::Kind::Unreadable, QStringLiteral("Servisin yanıtı okunamadı: %1").arg(why));
}

// Only the values "true" and "1" count as nil; "false", "0" or no attribute leave it unset.
bool isNil(const QXmlStreamReader& r) {
    const auto v = r.attributes().value(kXsiNamespace, QStringLiteral("nil"));
    return v == QLatin1String("true") || v == QLatin1String("1");
}

// Reads the element the reader stands on (a StartElement) up to its end.
SoapElement readElement(QXmlStreamReader& r, int depth) {
    if (depth > kMaxDepth) unreadable(QStringLiteral("iç içe çok fazla öğe"));
    SoapElement e;
    e.namespaceUri = r.namespaceUri().toString();
    e.name = r.name().toString();
    e.nil = isNil(r);
    // Character data is appended across tokens, so for a<b/>c the element's text is "ac" and the
    // child holds nothing. Comments and processing instructions are ignored.
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement)
            e.children.append(readElement(r, depth + 1));
        else if (token == QXmlStreamReader::Characters)
            e.text += r.text();
        else if (token == QXmlStreamReader::EndElement)
            return e;
    }
    // Leaving the loop means no end tag came: either a parse error, or the data ran out because
    // the answer was cut off.
    if (r.hasError()) unreadable(r.errorString());
    unreadable(QStringLiteral("yanıt yarıda kesilmiş"));
}

// Moves to the Body's first element; throws when the document is not a SOAP 1.1 envelope.
void enterBody(QXmlStreamReader& r) {
    if (!r.readNextStartElement()) unreadable(r.hasError() ? r.errorString() : QStringLiteral("boş yanıt"));
    // A SOAP 1.2 envelope fails here because only the SOAP 1.1 envelope namespace is accepted.
    if (r.name() != QLatin1String("Envelope") || r.namespaceUri() != kEnvelopeNamespace)
        unreadable(QStringLiteral("SOAP zarfı yok"));
    while (r.readNextStartElement()) {
        if (r.namespaceUri() == kEnvelopeNamespace && r.name() == QLatin1String("Body")) {
            if (!r.readNextStartElement())
                unreadable(r.hasError() ? r.errorString() : QStringLiteral("SOAP gövdesi boş"));
            return;
        }
        // Elements before the Body, such as a Header, are skipped whole.
        r.skipCurrentElement();
    }
    unreadable(r.hasError() ? r.errorString() : QStringLiteral("SOAP gövdesi yok"));
}

bool atFault(const QXmlStreamReader& r) {
    return r.namespaceUri() == kEnvelopeNamespace && r.name() == QLatin1String("Fault");
}

// A PrematureEndOfDocumentError means the data ended inside the document and is reported as a
// cut-off answer. Any other error is reported with the reader's own text.
void finishDocument(QXmlStreamReader& r) {
    while (!r.atEnd())
        r.readNext();
    if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        unreadable(r.errorString());
    if (r.hasError()) unreadable(QStringLiteral("yanıt yarıda kesilmiş"));
}

} // namespace

// Matches on local name only, ignoring namespace; a linear search that returns the first match.
const SoapElement* SoapElement::child(QStringView localName) const {
    for (const auto& c : children)
        if (c.name == localName) return &c;
    return nullptr;
}

QByteArray writeRequest(const QString& serviceNamespace, const QString& operation,
                        const QList<SoapParam>& params) {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    text.reserve(512);
    // The declaration is already in the text and writeStartDocument is never called, so the writer
    // adds no second one.
    QXmlStreamWriter w(&text);
    // Namespaces written before a start element are declared on it, so the Envelope carries all
    // three prefixes.
    w.writeNamespace(kEnvelopeNamespace, QStringLiteral("soap"));
    w.writeNamespace(kXsiNamespace, QStringLiteral("xsi"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeStartElement(kEnvelopeNamespace, QStringLiteral("Envelope"));
    w.writeStartElement(kEnvelopeNamespace, QStringLiteral("Body"));
    // The operation is written unqualified, then given a default namespace, so it and the
    // unqualified parameter elements all fall in the service namespace.
    w.writeStartElement(operation);
    w.writeDefaultNamespace(serviceNamespace);
    for (const auto& p : params)
        w.writeTextElement(p.name, p.value);
    // Closes the operation, Body and Envelope elements in one call.
    w.writeEndDocument();
    return text.toUtf8();
}

std::optional<SoapElement> readAnswer(const QByteArray& answer, const QString& serviceNamespace,
                                      const QString& operation, bool keepInnerXml) {
    // The result's content is kept as the text it came in, so the answer is read from text whose
    // positions the reader reports.
    const QString text = keepInnerXml ? QString::fromUtf8(answer) : QString();
    // When fed the QString, characterOffset positions index straight into text, which the innerXml
    // slicing needs.
    QXmlStreamReader r;
    if (keepInnerXml)
        r.addData(text);
    else
        r.addData(answer);
    enterBody(r);
    if (atFault(r)) {
        const SoapElement fault = readElement(r, 0);
        const SoapElement* code = fault.child(u"faultcode");
        const SoapElement* faultText = fault.child(u"faultstring");
        const QString faultString = faultText ? faultText->text.trimmed() : QString();
        throw SoapError(SoapError::Kind::Fault, QStringLiteral("Servis hata bildirdi: %1").arg(faultString),
                        code ? code->text.trimmed() : QString(), faultString);
    }
    // For operation "GetUser" the answer must hold GetUserResponse in the service namespace, with
    // GetUserResult inside it.
    const QString responseName = operation + QStringLiteral("Response");
    const QString resultName = operation + QStringLiteral("Result");
    if (r.name() != responseName || r.namespaceUri() != serviceNamespace)
        unreadable(QStringLiteral("beklenen %1 yerine %2 geldi").arg(responseName, r.name().toString()));
    std::optional<SoapElement> result;
    while (r.readNextStartElement()) {
        // Only the first matching result is kept; later duplicates and other children are skipped.
        if (result || r.name() != resultName) {
            r.skipCurrentElement();
            continue;
        }
        // Just after the start tag is read, the offset lies past its '>'.
        const qint64 start = r.characterOffset();
        result = readElement(r, 0);
        if (keepInnerXml) {
            // After readElement the offset lies past the end tag, and the last '<' before it opens
            // that tag. For <R>ab</R> this gives start 3, end 9, '<' at 5, and innerXml "ab". For
            // <R/> the '<' found is 0, which is not after start, so innerXml stays empty.
            const qsizetype endTag = text.lastIndexOf(u'<', qsizetype(r.characterOffset()) - 1);
            if (endTag > start) result->innerXml = text.mid(start, endTag - start);
        }
    }
    finishDocument(r);
    // A nil result is reported the same way as an absent one.
    if (result && result->nil) return std::nullopt;
    return result;
}

// Reads the raw bytes. A non-envelope, an unreadable answer or a body without a fault all give
// false. Outputs are set only when the element exists and the pointer is non-null.
bool readFault(const QByteArray& answer, QString* faultCode, QString* faultString) {
    try {
        QXmlStreamReader r(answer);
        enterBody(r);
        if (!atFault(r)) return false;
        const SoapElement fault = readElement(r, 0);
        if (const SoapElement* c = fault.child(u"faultcode"); c && faultCode) *faultCode = c->text.trimmed();
        if (const SoapElement* t = fault.child(u"faultstring"); t && faultString)
            *faultString = t->text.trimmed();
        return true;
    } catch (const SoapError&) {
        return false;
    }
}

} // namespace ktn::soap
