/*
 * Simulates the identity-sharing SOAP service over HTTP. One table of operations drives both
 * request checking and the generated WSDL. A POST body is parsed into an operation name and a
 * parameter map, then checked against the table, the SOAPAction header and the configured
 * credentials. It is answered from the simulated people as a SOAP envelope, and any Fault thrown
 * along the way becomes an HTTP 500 fault envelope. KpsSimulator::handle serves the description on
 * GET, records each POST call, and then lets the most specific behaviour rule replace, delay, drop
 * or cut the answer.
 */
#include "KpsSimulator.h"

#include "identity_service/ServiceSoap.h"
#include "soap/SoapEnvelope.h"

#include <QBuffer>
#include <QHash>
#include <QMap>
#include <QTextStream>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace ktn::kps::sim {

namespace {

// Int and Long parameters must be decimal and are described as required s:int and s:long; Text
// accepts any content and is described as optional s:string.
enum class P { Int, Long, Text };
struct Param {
    QString name;
    P type;
};
struct Operation {
    QString name;
    QList<Param> params;
    // The "ArrayOf" prefix selects an array answer, and the "GetirResult" suffix selects the
    // data-set description in the WSDL.
    QString result; // the result's type
};

const QList<Operation>& operations() {
    // Built once on first use; this order is also the order of operations in the WSDL.
    static const QList<Operation> ops = [] {
        const QList<Param> byNumber{{QStringLiteral("userid"), P::Int},
                                    {QStringLiteral("pwd"), P::Text},
                                    {QStringLiteral("TcKimlikNumarasi"), P::Long}};
        // Same names as byNumber but all text, so answerOperation compares userid as a string for
        // these operations.
        const QList<Param> byText{{QStringLiteral("userid"), P::Text},
                                  {QStringLiteral("pwd"), P::Text},
                                  {QStringLiteral("TcKimlikNumarasi"), P::Text}};
        // Has no TcKimlikNumarasi, so for these operations answerOperation sees no number and
        // looks up no person.
        const QList<Param> search{
            {QStringLiteral("userid"), P::Int},   {QStringLiteral("pwd"), P::Text},
            {QStringLiteral("ad"), P::Text},      {QStringLiteral("soyad"), P::Text},
            {QStringLiteral("anaAdi"), P::Text},  {QStringLiteral("babaAdi"), P::Text},
            {QStringLiteral("ilce"), P::Int},     {QStringLiteral("dogumTarihi"), P::Text},
            {QStringLiteral("cinsiyet"), P::Text}};
        const QString person = kTCKimlikNoKisiBilgi, address = kAdresKisiBilgi,
                      foreign = kYabanciTCKimlikNoKisiBilgi;
        const QString arr = QStringLiteral("ArrayOf");
        return QList<Operation>{
            {QStringLiteral("TCKimlikNoSorgula"), byNumber, person},
            {QStringLiteral("TCKimlikNoSorgulaArray"), byNumber, arr + person},
            {QStringLiteral("TcKimlikNoBul"), search, person},
            {QStringLiteral("TcKimlikNoBulArray"), search, arr + person},
            {QStringLiteral("IlIlceMerkeziAdresKisiBilgiSorgula"), byNumber, address},
            {QStringLiteral("IlIlceMerkeziAdresKisiBilgiSorgulaArray"), byNumber, arr + address},
            {QStringLiteral("BeldeAdresKisiBilgiSorgula"), byNumber, address},
            {QStringLiteral("BeldeAdresKisiBilgiSorgulaArray"), byNumber, arr + address},
            {QStringLiteral("KoyAdresKisiBilgiSorgula"), byNumber, address},
            {QStringLiteral("KoyAdresKisiBilgiSorgulaArray"), byNumber, arr + address},
            {QStringLiteral("YabanciTCKimlikNoSorgula"), byNumber, foreign},
            {QStringLiteral("YabanciTCKimlikNoSorgulaArray"), byNumber, arr + foreign},
            {QStringLiteral("NufusCuzdanDetayBilgi"), byText, person},
            {QStringLiteral("NufusCuzdanDetayBilgiArray"), byText, arr + person},
            {QStringLiteral("IlGetir"), {}, QStringLiteral("IlGetirResult")},
            {QStringLiteral("IlceGetir"), {}, QStringLiteral("IlceGetirResult")},
            {QStringLiteral("TCKimlikNoAileListesiSorgulaArray"), byNumber, arr + person},
        };
    }();
    return ops;
}

const Operation* findOperation(const QString& name) {
    for (const auto& op : operations())
        if (op.name == name) return &op;
    return nullptr;
}

// A request that cannot be answered normally: the fault it gets.
struct Fault {
    QString code; // "soap:Client" or "soap:Server"
    QString text;
};

QByteArray envelope(const std::function<void(QXmlStreamWriter&)>& body) {
    // The declaration is written by hand and the writer appends after it; Append mode keeps these
    // bytes in the buffer.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QXmlStreamWriter w(&buffer);
    // Declared before the first start element, so these prefixes land on the Envelope element.
    w.writeNamespace(soap::kEnvelopeNamespace, QStringLiteral("soap"));
    w.writeNamespace(soap::kXsiNamespace, QStringLiteral("xsi"));
    w.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    w.writeStartElement(soap::kEnvelopeNamespace, QStringLiteral("Envelope"));
    w.writeStartElement(soap::kEnvelopeNamespace, QStringLiteral("Body"));
    body(w);
    // Closes Body, Envelope and anything the body callback left open.
    w.writeEndDocument();
    return out;
}

QByteArray faultBody(const Fault& f) {
    return envelope([&](QXmlStreamWriter& w) {
        // Only Fault itself is namespace-qualified; its children are written unqualified.
        w.writeStartElement(soap::kEnvelopeNamespace, QStringLiteral("Fault"));
        w.writeTextElement(QStringLiteral("faultcode"), f.code);
        w.writeTextElement(QStringLiteral("faultstring"), f.text);
        w.writeEmptyElement(QStringLiteral("detail"));
        w.writeEndElement();
    });
}

Fault clientFault(const QString& text) {
    return {QStringLiteral("soap:Client"), text};
}
Fault serverFault(const QString& text) {
    return {QStringLiteral("soap:Server"), text};
}

struct ParsedRequest {
    QString operation;
    QHash<QString, QString> params;
};

ParsedRequest parseRequest(const QByteArray& body) {
    QXmlStreamReader r(body);
    // Always throws; the declared return type only lets the checks below be written as return
    // statements.
    auto fail = [&](const QString& why) -> ParsedRequest {
        throw clientFault(QStringLiteral("İstek okunamadı: %1").arg(why));
    };
    if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope") ||
        r.namespaceUri() != soap::kEnvelopeNamespace)
        return fail(QStringLiteral("SOAP 1.1 zarfı yok"));
    // Envelope children other than Body, such as a Header, are skipped.
    while (r.readNextStartElement()) {
        if (r.namespaceUri() != soap::kEnvelopeNamespace || r.name() != QLatin1String("Body")) {
            r.skipCurrentElement();
            continue;
        }
        if (!r.readNextStartElement()) return fail(QStringLiteral("gövde boş"));
        // The first child of Body names the operation and must be in the service namespace.
        if (r.namespaceUri() != kServiceNamespace)
            return fail(
                QStringLiteral("%1 öğesi %2 ad alanında değil").arg(r.name().toString(), kServiceNamespace));
        ParsedRequest p;
        p.operation = r.name().toString();
        // Each child of the operation element is a parameter holding only text; a repeated name
        // replaces the earlier value.
        while (r.readNextStartElement()) {
            const QString name = r.name().toString();
            if (r.namespaceUri() != kServiceNamespace)
                return fail(
                    QStringLiteral("%1 parametresi %2 ad alanında değil").arg(name, kServiceNamespace));
            const QString value = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            // A nested element inside a parameter stops the loop; the error is reported after
            // draining below.
            if (r.hasError()) break;
            p.params.insert(name, value);
        }
        // Reading to the end makes malformed XML after the operation fail the whole request too.
        while (!r.atEnd())
            r.readNext();
        if (r.hasError()) return fail(r.errorString());
        return p;
    }
    // Reached when the envelope has no Body, or when the reader stopped on an error.
    return fail(r.hasError() ? r.errorString() : QStringLiteral("SOAP gövdesi yok"));
}

// Checks the parameters of the operation: all present, int and long in decimal.
void checkParams(const Operation& op, const ParsedRequest& req) {
    // Every declared parameter must be present, and extra ones are ignored. An empty or
    // non-decimal value such as "12a" fails for Int and Long; Text takes anything.
    for (const auto& p : op.params) {
        const auto it = req.params.constFind(p.name);
        if (it == req.params.constEnd())
            throw clientFault(QStringLiteral("%1 parametresi eksik.").arg(p.name));
        bool ok = true;
        if (p.type == P::Int) it->toInt(&ok);
        if (p.type == P::Long) it->toLongLong(&ok);
        if (!ok) throw clientFault(QStringLiteral("%1 parametresi sayı değil: %2").arg(p.name, *it));
    }
}

struct Context {
    // All members are references, so a Context must not outlive the arguments of answerRequest.
    const SimPeople& people;
    int userId;
    const QString& password;
};

void writeResult(QXmlStreamWriter& w, const QString& operation,
                 const std::function<void(QXmlStreamWriter&)>& inside) {
    // The default namespace declared on this element puts it, and the unqualified records that
    // SoapRecord::writeTo writes inside it, in the service namespace.
    w.writeStartElement(operation + QStringLiteral("Response"));
    w.writeDefaultNamespace(kServiceNamespace);
    if (inside) inside(w);
    w.writeEndElement();
}

AdresKisiBilgi emptyAddress(const QString& hata) {
    AdresKisiBilgi a;
    // Only hata is specified, so the written record carries just that field.
    a.sethata(hata);
    return a;
}

TCKimlikNoKisiBilgi unknownPerson(const QString& number) {
    TCKimlikNoKisiBilgi p;
    p.setTCKimlikNo(number);
    p.setHata(QStringLiteral("Kişi bulunamadı."));
    return p;
}

std::optional<AddressGroup> groupOfOperation(const QString& op) {
    // Matches by prefix. None of the other operation names starts with these prefixes, IlGetir
    // included, since "Il" alone is not enough.
    if (op.startsWith(QLatin1String("IlIlceMerkezi"))) return AddressGroup::IlIlceMerkeziAdresi;
    if (op.startsWith(QLatin1String("Belde"))) return AddressGroup::BeldeAdresi;
    if (op.startsWith(QLatin1String("Koy"))) return AddressGroup::KoyAdresi;
    return std::nullopt;
}

// The province and district lists, in the shape of a .NET data set: a schema and a diffgram,
// each declaring the prefixes it uses, as ASP.NET writes them.
void writeDataSet(QXmlStreamWriter& w, const QString& table, const QStringList& columns,
                  const QList<QStringList>& rows) {
    // Prefixed names are written as plain names with hand-written xmlns attributes, so the writer
    // does no namespace handling and the output keeps exactly these prefixes.
    auto start = [&w](const char* name) { w.writeStartElement(QLatin1String(name)); };
    auto attr = [&w](const char* name, const QString& value) {
        w.writeAttribute(QLatin1String(name), value);
    };
    start("xs:schema");
    attr("id", QStringLiteral("NewDataSet"));
    // The empty xmlns resets the service namespace inherited from the response element.
    attr("xmlns", QString());
    attr("xmlns:xs", QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    attr("xmlns:msdata", QStringLiteral("urn:schemas-microsoft-com:xml-msdata"));
    start("xs:element");
    attr("name", QStringLiteral("NewDataSet"));
    attr("msdata:IsDataSet", QStringLiteral("true"));
    start("xs:complexType");
    start("xs:choice");
    attr("minOccurs", QStringLiteral("0"));
    attr("maxOccurs", QStringLiteral("unbounded"));
    start("xs:element");
    attr("name", table);
    start("xs:complexType");
    start("xs:sequence");
    for (const auto& c : columns) {
        w.writeEmptyElement(QStringLiteral("xs:element"));
        attr("name", c);
        attr("type", QStringLiteral("xs:string"));
        attr("minOccurs", QStringLiteral("0"));
    }
    // Closes the seven open elements from the innermost sequence out to the schema; the column
    // elements were empty elements and closed themselves.
    for (int i = 0; i < 7; ++i)
        w.writeEndElement(); // sequence … schema
    start("diffgr:diffgram");
    attr("xmlns:msdata", QStringLiteral("urn:schemas-microsoft-com:xml-msdata"));
    attr("xmlns:diffgr", QStringLiteral("urn:schemas-microsoft-com:xml-diffgram-v1"));
    start("NewDataSet");
    attr("xmlns", QString());
    for (const auto& row : rows) {
        w.writeStartElement(table);
        for (qsizetype i = 0; i < columns.size(); ++i)
            w.writeTextElement(columns[i], row.value(i));
        w.writeEndElement();
    }
    // Closes NewDataSet, then the diffgram.
    w.writeEndElement();
    w.writeEndElement();
}

QByteArray answerOperation(const Context& c, const Operation& op, const ParsedRequest& req, QString* number) {
    // Order of checks: parameters, then credentials, then check digits, then the answer; an
    // operation without parameters skips credentials.
    checkParams(op, req);
    const bool credentialed = !op.params.isEmpty();
    if (credentialed) {
        const QString user = req.params.value(QStringLiteral("userid"));
        const bool userOk =
            op.params[0].type == P::Int ? user.toInt() == c.userId : user == QString::number(c.userId);
        if (!userOk || req.params.value(QStringLiteral("pwd")) != c.password)
            throw serverFault(QStringLiteral("Kullanıcı adı veya şifre hatalı."));
    }
    // Text-typed and numeric number operations both carry TcKimlikNumarasi, so both get the
    // check-digit test; search and list operations do not.
    const bool byNumber = req.params.contains(QStringLiteral("TcKimlikNumarasi"));
    *number = req.params.value(QStringLiteral("TcKimlikNumarasi"));
    if (byNumber && !hasValidCheckDigits(*number))
        throw serverFault(QStringLiteral("Geçersiz T.C. Kimlik Numarası: %1").arg(*number));
    const SimPerson* person = byNumber ? c.people.find(*number) : nullptr;
    // The answer's number is written through the pointer so the caller can record it.
    const bool array = op.result.startsWith(QLatin1String("ArrayOf"));
    const QString resultName = op.name + QStringLiteral("Result");

    // A single answer writes only the first record, as the Result element, and writes nothing
    // inside the response for an empty list. An array answer writes a Result wrapper with one
    // element per record, named after the record type.
    auto records = [&](const QString& element, const QList<const SoapRecord*>& list) {
        return envelope([&](QXmlStreamWriter& w) {
            writeResult(w, op.name, [&](QXmlStreamWriter& w) {
                if (!array) {
                    if (!list.isEmpty()) list.first()->writeTo(w, resultName);
                    return;
                }
                w.writeStartElement(resultName);
                for (const SoapRecord* r : list)
                    r->writeTo(w, element);
                w.writeEndElement();
            });
        });
    };

    if (const auto group = groupOfOperation(op.name)) {
        AdresKisiBilgi empty;
        // A missing person or missing address still gives an answer carrying only a hata text; a
        // person whose address is of another group gets a server fault instead.
        if (!person)
            empty = emptyAddress(QStringLiteral("Kişi bulunamadı."));
        else if (!person->address)
            empty = emptyAddress(QStringLiteral("Kişinin adres kaydı bulunamadı."));
        else if (person->group != *group)
            throw serverFault(QStringLiteral("Kişinin bu türde adres kaydı bulunamadı."));
        // Refers either to the person's address or to the local empty record; both outlive the
        // synchronous records call.
        const AdresKisiBilgi& a = person && person->address ? *person->address : empty;
        return records(kAdresKisiBilgi, {&a});
    }
    if (op.name.startsWith(QLatin1String("Yabanci"))) {
        // An unknown foreigner gives an empty response element for the single form and an empty
        // Result for the array form.
        const YabanciTCKimlikNoKisiBilgi* y = c.people.findForeigner(*number);
        QList<const SoapRecord*> list;
        if (y) list.append(y);
        return records(kYabanciTCKimlikNoKisiBilgi, list);
    }
    if (op.name == QLatin1String("IlGetir") || op.name == QLatin1String("IlceGetir")) {
        const bool il = op.name == QLatin1String("IlGetir");
        // Keys are codes left-padded with zeros, so the map sorts them numerically and keeps one
        // row per code: province 6 becomes "006" and sorts before 34 as "034". When people share a
        // code, the last one's row wins.
        QMap<QString, QStringList> rows;
        for (const auto& p : c.people.people()) {
            if (il)
                rows.insert(p.person.IlKod().rightJustified(3, u'0'), {p.person.IlKod(), p.person.IlAd()});
            else
                rows.insert(p.person.IlceKod().rightJustified(5, u'0'),
                            {p.person.IlKod(), p.person.IlceKod(), p.person.IlceAd()});
        }
        const QStringList columns =
            il ? QStringList{QStringLiteral("IlKodu"), QStringLiteral("IlAdi")}
               : QStringList{QStringLiteral("IlKodu"), QStringLiteral("IlceKodu"), QStringLiteral("IlceAdi")};
        return envelope([&](QXmlStreamWriter& w) {
            writeResult(w, op.name, [&](QXmlStreamWriter& w) {
                w.writeStartElement(resultName);
                writeDataSet(w, il ? QStringLiteral("Iller") : QStringLiteral("Ilceler"), columns,
                             rows.values());
                w.writeEndElement();
            });
        });
    }
    // The person operations.
    QList<TCKimlikNoKisiBilgi> found;
    // An empty or blank search parameter matches any value, and an ilce of 0 matches any district.
    // Other values must equal the record's text exactly after trimming only the wanted side.
    if (op.name.startsWith(QLatin1String("TcKimlikNoBul"))) {
        auto matches = [&](const QString& param, const QString& value) {
            const QString wanted = req.params.value(param).trimmed();
            return wanted.isEmpty() || wanted == value;
        };
        const int ilce = req.params.value(QStringLiteral("ilce")).toInt();
        for (const auto& p : c.people.people()) {
            const auto& r = p.person;
            if (matches(QStringLiteral("ad"), r.Ad()) && matches(QStringLiteral("soyad"), r.Soyad()) &&
                matches(QStringLiteral("anaAdi"), r.AnaAd()) &&
                matches(QStringLiteral("babaAdi"), r.BabaAd()) &&
                matches(QStringLiteral("dogumTarihi"), r.DogumTarih()) &&
                matches(QStringLiteral("cinsiyet"), r.Cinsiyet()) &&
                (ilce == 0 || r.IlceKod().toInt() == ilce))
                found.append(r);
        }
        // With no match the answer is one record carrying only Hata.
        if (found.isEmpty()) {
            TCKimlikNoKisiBilgi none;
            none.setHata(QStringLiteral("Kişi bulunamadı."));
            found.append(none);
        }
    } else if (op.name == QLatin1String("TCKimlikNoAileListesiSorgulaArray")) {
        // An unknown person gives an empty array, and family numbers with no simulated person are
        // skipped.
        if (person) {
            found.append(person->person);
            for (const auto& m : person->family)
                if (const SimPerson* f = c.people.find(m)) found.append(f->person);
        }
    } else {
        // The single-record number operations answer with the person or with a record holding the
        // number and a not-found Hata.
        found.append(person ? person->person : unknownPerson(*number));
    }
    QList<const SoapRecord*> list;
    // These pointers refer into found, which lives until records has written them.
    for (const auto& r : found)
        list.append(&r);
    return records(kTCKimlikNoKisiBilgi, list);
}

} // namespace

SimAnswer answerRequest(const SimPeople& people, int userId, const QString& password,
                        const QByteArray& soapAction, const QByteArray& body) {
    // Any Fault thrown below, from parsing through answering, is caught and becomes a 500 fault
    // answer.
    SimAnswer a;
    try {
        const ParsedRequest req = parseRequest(body);
        a.operation = req.operation;
        // Taken before the checks so a faulted call can still be recorded under its number;
        // answerOperation overwrites it through the pointer.
        a.number = req.params.value(QStringLiteral("TcKimlikNumarasi"));
        const Operation* op = findOperation(req.operation);
        QByteArray action = soapAction.trimmed();
        // A quoted header value loses its quotes. The result must then equal the namespace, a
        // slash and the operation name exactly, as the WSDL's soapAction gives it.
        if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"'))
            action = action.mid(1, action.size() - 2);
        if (!op || QString::fromUtf8(action) != kServiceNamespace + QLatin1Char('/') + req.operation)
            throw clientFault(QStringLiteral("Sunucu SOAPAction HTTP başlığının değerini tanımadı: %1.")
                                  .arg(QString::fromUtf8(soapAction)));
        // op is not null here because a null op threw above.
        a.body = answerOperation(Context{people, userId, password}, *op, req, &a.number);
        a.outcome = QStringLiteral("answer");
    } catch (const Fault& f) {
        a.status = 500;
        a.body = faultBody(f);
        a.outcome = QStringLiteral("fault");
    }
    return a;
}

// Describes each operation's request and response elements, then the three record types with their
// ArrayOf forms, and then messages, port type, SOAP binding and service address, all from the same
// operation table.
QByteArray serviceDescription(const QString& endpoint) {
    const QString wsdl = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
    const QString wsoap = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
    const QString xs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeNamespace(wsdl, QStringLiteral("wsdl"));
    w.writeNamespace(wsoap, QStringLiteral("soap"));
    w.writeNamespace(xs, QStringLiteral("s"));
    w.writeNamespace(kServiceNamespace, QStringLiteral("tns"));
    w.writeStartElement(wsdl, QStringLiteral("definitions"));
    w.writeAttribute(QStringLiteral("targetNamespace"), kServiceNamespace);

    // Elements allowing many occurrences are also marked nillable; all others have a maxOccurs of
    // one.
    auto element = [&](const QString& name, const QString& type, bool optional, bool many = false) {
        w.writeEmptyElement(xs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("minOccurs"), optional ? QStringLiteral("0") : QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("maxOccurs"),
                         many ? QStringLiteral("unbounded") : QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("name"), name);
        if (many) w.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
        w.writeAttribute(QStringLiteral("type"), type);
    };
    w.writeStartElement(wsdl, QStringLiteral("types"));
    w.writeStartElement(xs, QStringLiteral("schema"));
    w.writeAttribute(QStringLiteral("elementFormDefault"), QStringLiteral("qualified"));
    w.writeAttribute(QStringLiteral("targetNamespace"), kServiceNamespace);
    for (const auto& op : operations()) {
        w.writeStartElement(xs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), op.name);
        w.writeStartElement(xs, QStringLiteral("complexType"));
        if (!op.params.isEmpty()) {
            w.writeStartElement(xs, QStringLiteral("sequence"));
            for (const auto& p : op.params)
                element(p.name,
                        p.type == P::Int    ? QStringLiteral("s:int")
                        : p.type == P::Long ? QStringLiteral("s:long")
                                            : QStringLiteral("s:string"),
                        p.type == P::Text);
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(xs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), op.name + QStringLiteral("Response"));
        w.writeStartElement(xs, QStringLiteral("complexType"));
        w.writeStartElement(xs, QStringLiteral("sequence"));
        // Data-set results are described as an inline schema followed by any content, matching
        // what writeDataSet produces.
        if (op.result.endsWith(QLatin1String("GetirResult"))) {
            w.writeStartElement(xs, QStringLiteral("element"));
            w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("name"), op.result);
            w.writeStartElement(xs, QStringLiteral("complexType"));
            w.writeStartElement(xs, QStringLiteral("sequence"));
            w.writeEmptyElement(xs, QStringLiteral("element"));
            w.writeAttribute(QStringLiteral("ref"), QStringLiteral("s:schema"));
            w.writeEmptyElement(xs, QStringLiteral("any"));
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        } else {
            // Every other result is an optional element of the record or array type named in the
            // table.
            element(op.name + QStringLiteral("Result"), QStringLiteral("tns:") + op.result, true);
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    }
    auto recordType = [&](const QString& name, const QStringList& fields) {
        w.writeStartElement(xs, QStringLiteral("complexType"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeStartElement(xs, QStringLiteral("sequence"));
        for (const auto& f : fields)
            element(f, QStringLiteral("s:string"), true);
        w.writeEndElement();
        w.writeEndElement();
        w.writeStartElement(xs, QStringLiteral("complexType"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("ArrayOf") + name);
        w.writeStartElement(xs, QStringLiteral("sequence"));
        // The array holds any number of elements, each named after the record type itself.
        element(name, QStringLiteral("tns:") + name, true, true);
        w.writeEndElement();
        w.writeEndElement();
    };
    recordType(kTCKimlikNoKisiBilgi, TCKimlikNoKisiBilgi::fieldNames());
    recordType(kAdresKisiBilgi, AdresKisiBilgi::fieldNames());
    recordType(kYabanciTCKimlikNoKisiBilgi, YabanciTCKimlikNoKisiBilgi::fieldNames());
    w.writeEndElement(); // schema
    w.writeEndElement(); // types

    for (const auto& op : operations()) {
        for (const char* dir : {"SoapIn", "SoapOut"}) {
            w.writeStartElement(wsdl, QStringLiteral("message"));
            w.writeAttribute(QStringLiteral("name"), op.name + QLatin1String(dir));
            w.writeEmptyElement(wsdl, QStringLiteral("part"));
            w.writeAttribute(QStringLiteral("name"), QStringLiteral("parameters"));
            w.writeAttribute(QStringLiteral("element"),
                             QStringLiteral("tns:") + op.name +
                                 (dir[4] == 'O' ? QStringLiteral("Response") : QString()));
            w.writeEndElement();
        }
    }
    w.writeStartElement(wsdl, QStringLiteral("portType"));
    w.writeAttribute(QStringLiteral("name"), kPortName);
    for (const auto& op : operations()) {
        w.writeStartElement(wsdl, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("name"), op.name);
        w.writeEmptyElement(wsdl, QStringLiteral("input"));
        w.writeAttribute(QStringLiteral("message"),
                         QStringLiteral("tns:") + op.name + QStringLiteral("SoapIn"));
        w.writeEmptyElement(wsdl, QStringLiteral("output"));
        w.writeAttribute(QStringLiteral("message"),
                         QStringLiteral("tns:") + op.name + QStringLiteral("SoapOut"));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(wsdl, QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("name"), kPortName);
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:") + kPortName);
    w.writeEmptyElement(wsoap, QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("transport"), QStringLiteral("http://schemas.xmlsoap.org/soap/http"));
    for (const auto& op : operations()) {
        w.writeStartElement(wsdl, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("name"), op.name);
        w.writeEmptyElement(wsoap, QStringLiteral("operation"));
        w.writeAttribute(QStringLiteral("soapAction"), kServiceNamespace + QLatin1Char('/') + op.name);
        w.writeAttribute(QStringLiteral("style"), QStringLiteral("document"));
        for (const char* dir : {"input", "output"}) {
            w.writeStartElement(wsdl, QLatin1String(dir));
            w.writeEmptyElement(wsoap, QStringLiteral("body"));
            w.writeAttribute(QStringLiteral("use"), QStringLiteral("literal"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(wsdl, QStringLiteral("service"));
    w.writeAttribute(QStringLiteral("name"), kServiceName);
    w.writeStartElement(wsdl, QStringLiteral("port"));
    w.writeAttribute(QStringLiteral("name"), kPortName);
    w.writeAttribute(QStringLiteral("binding"), QStringLiteral("tns:") + kPortName);
    w.writeEmptyElement(wsoap, QStringLiteral("address"));
    w.writeAttribute(QStringLiteral("location"), endpoint);
    // Closes port, service and definitions.
    w.writeEndDocument();
    return out;
}

KpsSimulator::KpsSimulator(QObject* parent)
    : QObject(parent), m_server([this](const http::HttpExchange& ex) { handle(ex); }) {}

KpsSimulator::~KpsSimulator() = default;

void KpsSimulator::setCredentials(int userId, const QString& password) {
    m_userId = userId;
    m_password = password;
}

void KpsSimulator::setBehaviour(const QString& number, Mode mode, const QString& operation, int delayMs) {
    // Removes any rule with the same number and operation; removeAt(i--) keeps the index on the
    // element that moved into place.
    for (qsizetype i = 0; i < m_rules.size(); ++i)
        if (m_rules[i].number == number && m_rules[i].operation == operation) m_rules.removeAt(i--);
    // Setting Normal only removes, so a more general rule may then apply again.
    if (mode != Mode::Normal) m_rules.append(Rule{number, operation, mode, delayMs});
}

bool KpsSimulator::listen(quint16 port) {
    return m_server.listen(port);
}
quint16 KpsSimulator::port() const {
    return m_server.port();
}
QString KpsSimulator::errorString() const {
    return m_server.errorString();
}

QString KpsSimulator::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(kEndpointPath);
}

const KpsSimulator::Rule* KpsSimulator::ruleFor(const QString& number, const QString& operation) const {
    // A rule for the number wins over one for every call; one for the operation over one for all.
    const Rule* best = nullptr;
    int bestScore = -1;
    for (const auto& r : m_rules) {
        const bool numberFits = r.number == QLatin1String("*") || r.number == number;
        const bool operationFits = r.operation.isEmpty() || r.operation == operation;
        if (!numberFits || !operationFits) continue;
        // Scores: a number of its own counts 2 and an operation of its own counts 1. With
        // ("*",""), ("*","IlGetir"), ("123","") and ("123","IlGetir") all fitting, the last wins
        // with 3. On a tie the rule added first is kept.
        const int score = (r.number != QLatin1String("*") ? 2 : 0) + (r.operation.isEmpty() ? 0 : 1);
        if (score > bestScore) {
            best = &r;
            bestScore = score;
        }
    }
    return best;
}

void KpsSimulator::record(const QString& operation, const QString& number, const QString& outcome) {
    m_calls.append({operation, number, outcome});
    // The observer gets the stored entry, after it has been appended.
    if (m_observer) m_observer(m_calls.last());
    if (m_verbose) {
        QTextStream out(stdout);
        out << operation << ' ' << number << ' ' << outcome << Qt::endl;
    }
}

void KpsSimulator::handle(const http::HttpExchange& ex) {
    const http::HttpRequest& req = ex.request();
    http::HttpResponse resp;
    const QByteArray xmlType = "text/xml; charset=utf-8";
    // The path comparison ignores case; any other path gets a 404.
    if (req.path.compare(kEndpointPath.toUtf8(), Qt::CaseInsensitive) != 0) {
        resp.status = 404;
        resp.body = "Not Found\n";
        ex.respond(resp);
        return;
    }
    if (req.method == "GET") {
        // A GET without a query of wsdl, in any case, gets a short text hint instead of the
        // description.
        if (req.query.compare("wsdl", Qt::CaseInsensitive) != 0) {
            resp.addHeader("Content-Type", "text/plain; charset=utf-8");
            resp.body = "Service: " + kEndpointPath.toUtf8() + "?WSDL\n";
        } else {
            const QByteArray host = req.header("Host");
            // Uses the request's Host header so the description points at the address the client
            // used, falling back to the loopback endpoint.
            const QString where =
                host.isEmpty() ? endpoint()
                               : QStringLiteral("http://%1%2").arg(QString::fromUtf8(host), kEndpointPath);
            resp.addHeader("Content-Type", xmlType);
            resp.body = serviceDescription(where);
        }
        ex.respond(resp);
        return;
    }
    if (req.method != "POST") {
        resp.status = 405;
        ex.respond(resp);
        return;
    }
    // Only POSTs whose Content-Type starts with text/xml reach the parser.
    if (!req.header("Content-Type").trimmed().toLower().startsWith("text/xml")) {
        resp.status = 415;
        resp.body = "text/xml expected\n";
        ex.respond(resp);
        return;
    }
    // The answer is built before any rule applies, so parsing and checks run in every mode. The
    // rule is looked up by the answer's number and operation, which stay empty when parsing
    // failed.
    const SimAnswer a = answerRequest(m_people, m_userId, m_password, req.header("SOAPAction"), req.body);
    const Rule* rule = ruleFor(a.number, a.operation);
    const Mode mode = rule ? rule->mode : Mode::Normal;
    resp.status = a.status;
    resp.addHeader("Content-Type", xmlType);
    resp.body = a.body;
    switch (mode) {
    case Mode::Stall:
        record(a.operation, a.number, QStringLiteral("stall"));
        // Stall records the call and leaves the exchange unanswered.
        return; // the exchange is dropped: nothing is ever written
    case Mode::Fail:
        record(a.operation, a.number, QStringLiteral("fail"));
        resp.status = 500;
        resp.body = faultBody(serverFault(QStringLiteral("Servis geçici olarak hizmet veremiyor.")));
        break;
    case Mode::Garbage:
        record(a.operation, a.number, QStringLiteral("garbage"));
        resp.status = 200;
        // A 200 status whose body is not well-formed XML.
        resp.body = QByteArrayLiteral("<soap:Envelope <<<\x01\x02 bozuk yan\xc4\xb1t ]]>");
        break;
    case Mode::Close:
        record(a.operation, a.number, QStringLiteral("close"));
        // Cuts the connection without a response.
        ex.abort();
        return;
    case Mode::Huge:
        record(a.operation, a.number, QStringLiteral("huge"));
        resp.status = 200;
        // A 200 status whose body is ten mebibytes of spaces.
        resp.body = QByteArray(10 * 1024 * 1024, ' ');
        break;
    case Mode::Slow:
        record(a.operation, a.number, a.outcome + QStringLiteral(" (slow)"));
        // The delay is read from the rule now, and the exchange and response are copied into the
        // lambda, which answers later on this object's thread.
        QTimer::singleShot(rule->delayMs, this, [ex, resp] { ex.respond(resp); });
        return;
    case Mode::Normal:
        record(a.operation, a.number, a.outcome);
        break;
    }
    ex.respond(resp);
}

} // namespace ktn::kps::sim
