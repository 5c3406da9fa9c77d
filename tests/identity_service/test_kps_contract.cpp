// The identity service's wire contract as the client speaks it: request envelopes captured by a
// server of the test, answers read whatever their prefixes, every kind of failure reported as a
// failure, the time and size limits, and the proxy's endpoint.
#include "http/HttpServer.h"
#include "identity_service/ServiceSoap.h"
#include "identity_service/simulator/KpsSimulator.h"
#include "soap/HttpTransport.h"
#include "soap/SoapError.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>

using namespace ktn;
using kps::ServiceSoap;
using soap::SoapError;

// Registers SoapError::Kind with Qt's meta-type system so failures_data can use it as a data
// column and failures can read it back with QFETCH.
Q_DECLARE_METATYPE(SoapError::Kind)

namespace {

// Answers every request with the canned response and keeps the requests.
struct CannedServer {
    // This answer is sent for every request until answer() replaces it. answer() clears it first,
    // so headers from an earlier answer do not pile up.
    http::HttpResponse response;
    // Requests are kept in arrival order. Each one is appended before any answer goes out, so a
    // request the server never answers is still recorded.
    QList<http::HttpRequest> requests;
    // When set, each request is still recorded but no answer is sent, so the client waits until
    // its own time limit ends the call; limits() relies on this.
    bool stall = false;
    // The handler captures this and reads response, requests and stall on each request. Those
    // members are declared before server, so they are initialised by the time the server exists.
    http::HttpServer server{[this](const http::HttpExchange& ex) {
        requests.append(ex.request());
        if (!stall) ex.respond(response);
    }};
    // listen() is called without a port, and endpoint() reads back the port the server received.
    CannedServer() { server.listen(); }
    QString endpoint() const {
        return QStringLiteral("http://127.0.0.1:%1/sbkpsws/service.asmx").arg(server.port());
    }
    // Resets the whole response and then sets the status, a single Content-Type header and the
    // body. The default type is text/xml with an unquoted utf-8 charset.
    void answer(int status, const QByteArray& body, const QByteArray& type = "text/xml; charset=utf-8") {
        response = {};
        response.status = status;
        response.addHeader("Content-Type", type);
        response.body = body;
    }
};

QByteArray asmxAnswer(const QString& operation, const QString& inner) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>"
                          "<%1Response xmlns=\"http://localhost/sbkpsws\">%2</%1Response>"
                          "</soap:Body></soap:Envelope>")
        .arg(operation, inner)
        .toUtf8();
}

// A SOAP fault with code soap:Server and a non-ASCII fault string. failures() sends it with status
// 500 and with status 200, and expects the string back unchanged from faultString().
const QByteArray kFault =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>Kullanıcı adı veya şifre hatalı."
    "</faultstring><detail/></soap:Fault></soap:Body></soap:Envelope>";

// The request's operation element: its name, namespace and its children (name, namespace, text).
struct CapturedCall {
    QString operation, operationNamespace;
    // Holds one entry per direct child of the operation element, in document order: the local
    // name, the namespace URI and the element text.
    QList<std::tuple<QString, QString, QString>> params;
    // Set when the operation element has non-whitespace text of its own between its children.
    // requestWireFormat requires it to stay false.
    bool operationHasText = false;
};
// Steps down through Envelope, Body and the operation with three readNextStartElement calls, so it
// expects that nesting. It then collects the operation's direct children until the operation's end
// tag.
CapturedCall readCall(const QByteArray& body) {
    CapturedCall c;
    QXmlStreamReader r(body);
    r.readNextStartElement(); // Envelope
    r.readNextStartElement(); // Body
    r.readNextStartElement(); // operation
    // After the third step the reader sits on the operation's start tag, so name() and
    // namespaceUri() describe the operation itself.
    c.operation = r.name().toString();
    c.operationNamespace = r.namespaceUri().toString();
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QString name = r.name().toString(), ns = r.namespaceUri().toString();
            // readElementText reads up to the child's own end tag. The loop therefore never sees a
            // child's EndElement, and the first EndElement it meets belongs to the operation.
            c.params.append({name, ns, r.readElementText()});
        } else if (t == QXmlStreamReader::Characters && !r.isWhitespace()) {
            c.operationHasText = true;
        } else if (t == QXmlStreamReader::EndElement) {
            // Stops at the operation's end tag; nothing after it in Body or Envelope is read.
            break;
        }
    }
    return c;
}

using Call = std::function<void(ServiceSoap&)>;

// Answers each request with raw bytes, and may close the connection after each answer.
struct RawServer {
    QTcpServer server;
    // These bytes are written exactly as given for every complete request, status line and headers
    // included, so each row controls the HTTP framing byte for byte.
    QByteArray reply;
    // When true, the server closes each connection after writing the reply, so every call must
    // open a fresh connection.
    bool closeAfter = false;
    // Counts accepted connections. httpFraming compares it with 1 or 3 to show whether the client
    // reused its connection.
    int connections = 0;
    RawServer() {
        // Listens on the loopback address only, on a port the system picks; endpoint() reads that
        // port back.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                // Each connection gets its own buffer, shared by pointer with its readyRead
                // handler. Bytes of one request that arrive over several reads are gathered there
                // until the request is complete.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    // Waits for the blank line that ends the header block; until it arrives,
                    // nothing is answered.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const qsizetype at = buffer->indexOf("Content-Length: ");
                    // Takes the digits between "Content-Length: " and the next carriage return;
                    // for example, "Content-Length: 412\r\n" gives 412. The request is whole once
                    // the buffer holds end + 4 + length bytes.
                    const qsizetype length =
                        buffer->mid(at + 16, buffer->indexOf('\r', at) - at - 16).toLongLong();
                    if (buffer->size() < end + 4 + length) return;
                    // Drops exactly one request from the front of the buffer, so a following
                    // request on the same connection starts at offset 0.
                    buffer->remove(0, end + 4 + length);
                    s->write(reply);
                    // Closes only after the reply has been written. This gives the "closed after
                    // each answer" and "no length" framings.
                    if (closeAfter) s->disconnectFromHost();
                });
            }
        });
    }
    // Uses the same path as CannedServer::endpoint, with the port of the QTcpServer.
    QString endpoint() const {
        return QStringLiteral("http://127.0.0.1:%1/sbkpsws/service.asmx").arg(server.serverPort());
    }
};

} // namespace

// Registers Call so each row can carry a lambda that invokes one operation on the proxy.
Q_DECLARE_METATYPE(Call)

class TestKpsContract : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a lambda that invokes one operation, the expected operation name, and the
    // expected children as name=value pairs in the order sent.
    void requestWireFormat_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("params"); // name=value, in order

        QTest::newRow("TCKimlikNoSorgula: int and long in decimal")
            << Call([](ServiceSoap& s) {
                   // A negative int and a number wider than 32 bits must both go out in plain
                   // decimal. The password contains XML special characters, which must arrive
                   // escaped and read back unchanged through readCall.
                   s.TCKimlikNoSorgula(-34001, QStringLiteral("şifre<&>\""), 98765432109LL);
               })
            << "TCKimlikNoSorgula"
            << QStringList{"userid=-34001", "pwd=şifre<&>\"", "TcKimlikNumarasi=98765432109"};
        QTest::newRow("TcKimlikNoBul: nine parameters in order")
            << Call([](ServiceSoap& s) {
                   // All nine arguments must appear as nine children in exactly this order, and
                   // the Turkish capitals must survive the UTF-8 round trip.
                   s.TcKimlikNoBul(7, QStringLiteral("p"), QStringLiteral("AYŞE"), QStringLiteral("IŞIK"),
                                   QStringLiteral("ŞÜKRAN"), QStringLiteral("İLYAS"), 1231,
                                   QStringLiteral("01.02.1990"), QStringLiteral("Kadın"));
               })
            << "TcKimlikNoBul"
            << QStringList{"userid=7",      "pwd=p",         "ad=AYŞE",   "soyad=IŞIK",
                           "anaAdi=ŞÜKRAN", "babaAdi=İLYAS", "ilce=1231", "dogumTarihi=01.02.1990",
                           "cinsiyet=Kadın"};
        QTest::newRow("NufusCuzdanDetayBilgi: user id and number as text") << Call([](ServiceSoap& s) {
            // The leading zeros of the user id and the spaces around the number are kept. This
            // overload sends text exactly as given, with no trimming and no conversion to a
            // number.
            s.NufusCuzdanDetayBilgi(QStringLiteral("0034001"), QStringLiteral("x"), QStringLiteral(" 123 "));
        }) << "NufusCuzdanDetayBilgi" << QStringList{"userid=0034001", "pwd=x", "TcKimlikNumarasi= 123 "};
        QTest::newRow("NufusCuzdanDetayBilgiArray: text too")
            << Call([](ServiceSoap& s) {
                   // A null QString must still produce its element, which reads back empty as
                   // "pwd=".
                   s.NufusCuzdanDetayBilgiArray(QStringLiteral("K-1"), QString(),
                                                QStringLiteral("12345678028"));
               })
            << "NufusCuzdanDetayBilgiArray"
            << QStringList{"userid=K-1", "pwd=", "TcKimlikNumarasi=12345678028"};
        QTest::newRow("KoyAdresKisiBilgiSorgula")
            << Call([](ServiceSoap& s) {
                   // The largest int value must go out in full.
                   s.KoyAdresKisiBilgiSorgula(2147483647, QStringLiteral("p"), 12345678028LL);
               })
            << "KoyAdresKisiBilgiSorgula"
            << QStringList{"userid=2147483647", "pwd=p", "TcKimlikNumarasi=12345678028"};
        QTest::newRow("IlGetir: empty operation element")
            << Call([](ServiceSoap& s) { s.IlGetir(); }) << "IlGetir" << QStringList{};
        QTest::newRow("IlceGetir: empty operation element")
            << Call([](ServiceSoap& s) { s.IlceGetir(); }) << "IlceGetir" << QStringList{};
    }
    void requestWireFormat() {
        QFETCH(Call, call);
        QFETCH(QString, operation);
        QFETCH(QStringList, params);
        CannedServer server;
        // An empty Response lets the call complete. Only the captured request is checked, not what
        // the call returns.
        server.answer(200, asmxAnswer(operation, QString()));
        // Passing false means the address is used as the endpoint directly; proxyEndpoint shows
        // that true reads a service description instead.
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        call(*proxy);
        // Exactly one request per call, with no retry.
        QCOMPARE(server.requests.size(), 1);
        const auto& req = server.requests[0];
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.path, QByteArray("/sbkpsws/service.asmx"));
        // The comparison is byte-exact, so the quotes around the charset value matter.
        QCOMPARE(req.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        QCOMPARE(req.header("SOAPAction"), ("\"http://localhost/sbkpsws/" + operation + "\"").toUtf8());
        QVERIFY(req.body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        const CapturedCall c = readCall(req.body);
        QCOMPARE(c.operation, operation);
        QCOMPARE(c.operationNamespace, QStringLiteral("http://localhost/sbkpsws"));
        QVERIFY(!c.operationHasText);
        QStringList sent;
        for (const auto& [name, ns, text] : c.params) {
            // Every parameter must be qualified with the service namespace. An unqualified child
            // would fail here even if its name and value were right.
            QCOMPARE(ns, QStringLiteral("http://localhost/sbkpsws"));
            sent << name + QLatin1Char('=') + text;
        }
        // Comparing QStringLists checks the order of the parameters as well as their names and
        // values.
        QCOMPARE(sent, params);
    }

    // The same record in the dress of different servers: prefixes, default namespaces, extra
    // elements, missing elements.
    void answerReading_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("ad");
        QTest::addColumn<QString>("soyad");
        QTest::addColumn<bool>("soyadSpecified");
        // Uses the default-namespace style of asmxAnswer, with the standard soap prefix.
        QTest::newRow("ASP.NET style")
            << asmxAnswer(
                   "TCKimlikNoSorgula",
                   "<TCKimlikNoSorgulaResult><Ad>İSMAİL</Ad><Soyad>IŞIKÇI</Soyad></TCKimlikNoSorgulaResult>")
            << "İSMAİL"
            << "IŞIKÇI" << true;
        // Uses prefixes other than the client's, a Header before Body, and an unknown element
        // before Ad. The reader must match on namespace and local name and skip what it does not
        // know. The empty Soyad element still counts as present, so soyadSpecified is true.
        QTest::newRow("own prefixes, header, extra elements")
            << QByteArray(
                   "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<e:Header><x>1</x></e:Header><e:Body>"
                   "<k:TCKimlikNoSorgulaResponse xmlns:k=\"http://localhost/sbkpsws\">"
                   "<k:TCKimlikNoSorgulaResult><k:Bilinmeyen>z</k:Bilinmeyen><k:Ad>ŞÜKRÜ</k:Ad>"
                   "<k:Soyad></k:Soyad></k:TCKimlikNoSorgulaResult></k:TCKimlikNoSorgulaResponse>"
                   "</e:Body></e:Envelope>")
            << "ŞÜKRÜ"
            << "" << true;
        // Soyad is absent altogether, so it reads as empty and is not marked as specified.
        QTest::newRow("missing elements")
            << asmxAnswer("TCKimlikNoSorgula",
                          "<TCKimlikNoSorgulaResult><Ad>AYŞE</Ad></TCKimlikNoSorgulaResult>")
            << "AYŞE"
            << "" << false;
        // xsi:nil reads as an empty value that is still marked as specified, which is what sets it
        // apart from the "missing elements" row.
        QTest::newRow("nil element") << asmxAnswer(
                                            "TCKimlikNoSorgula",
                                            "<TCKimlikNoSorgulaResult><Ad>AYŞE</Ad><Soyad xsi:nil=\"true\"/>"
                                            "</TCKimlikNoSorgulaResult>")
                                     << "AYŞE"
                                     << "" << true;
    }
    void answerReading() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, ad);
        QFETCH(QString, soyad);
        QFETCH(bool, soyadSpecified);
        CannedServer server;
        server.answer(200, answer);
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        const auto r = proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), 12345678028LL);
        QVERIFY(r.has_value());
        QCOMPARE(r->Ad(), ad);
        QCOMPARE(r->Soyad(), soyad);
        // isSpecified tells a present but empty element from an absent one. Hata never appears in
        // these answers, so it must stay unspecified and empty.
        QCOMPARE(r->isSpecified(kps::TCKimlikNoKisiBilgi::f_Soyad), soyadSpecified);
        QVERIFY(!r->isSpecified(kps::TCKimlikNoKisiBilgi::f_Hata));
        QVERIFY(r->Hata().isEmpty());
    }

    void answerWithoutRecord_data() {
        QTest::addColumn<QByteArray>("answer");
        // Neither a missing Result nor a nil Result raises an error; each gives an empty optional.
        QTest::newRow("no result element") << asmxAnswer("TCKimlikNoSorgula", QString());
        QTest::newRow("nil result") << asmxAnswer("TCKimlikNoSorgula",
                                                  "<TCKimlikNoSorgulaResult xsi:nil=\"true\"/>");
    }
    void answerWithoutRecord() {
        QFETCH(QByteArray, answer);
        CannedServer server;
        server.answer(200, answer);
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        // The number 1 is enough, because the canned answer does not depend on the request.
        QVERIFY(!proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), 1).has_value());
    }

    void arrayAndSchemaResults() {
        CannedServer server;
        // The answer has three items, the middle one nil.
        server.answer(200,
                      asmxAnswer("TCKimlikNoAileListesiSorgulaArray",
                                 "<TCKimlikNoAileListesiSorgulaArrayResult>"
                                 "<TCKimlikNoKisiBilgi><Ad>ANNE</Ad></TCKimlikNoKisiBilgi>"
                                 "<TCKimlikNoKisiBilgi xsi:nil=\"true\"/>"
                                 "<TCKimlikNoKisiBilgi><Ad>OĞUL</Ad><Hata>yok</Hata></TCKimlikNoKisiBilgi>"
                                 "</TCKimlikNoAileListesiSorgulaArrayResult>"));
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        const auto family = proxy->TCKimlikNoAileListesiSorgulaArray(1, QStringLiteral("p"), 1);
        // The nil item is dropped, so three items give a size of 2, and family[1] is the third
        // item (OĞUL, with Hata "yok").
        QCOMPARE(family.size(), 2);
        QCOMPARE(family[0].Ad(), QStringLiteral("ANNE"));
        QCOMPARE(family[1].Hata(), QStringLiteral("yok"));

        // The content of IlGetirResult is kept as raw XML text: the schema, the foreign diffgram
        // namespace and the xmlns="" reset all come back character for character.
        const QString inner =
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" id=\"NewDataSet\"/>"
            "<d:diffgram xmlns:d=\"urn:x\"><NewDataSet xmlns=\"\"><Iller><IlAdi>IĞDIR</IlAdi></Iller>"
            "</NewDataSet></d:diffgram>";
        server.answer(200, asmxAnswer("IlGetir", "<IlGetirResult>" + inner + "</IlGetirResult>"));
        const auto iller = proxy->IlGetir();
        QVERIFY(iller.has_value());
        // Held as the XML it came in, not interpreted.
        QCOMPARE(iller->schema, inner);
        server.answer(200, asmxAnswer("IlceGetir", "<IlceGetirResult/>"));
        // An empty Result still gives a value, whose schema is an empty string; the -> dereference
        // depends on that value being present.
        QCOMPARE(proxy->IlceGetir()->schema, QString());
    }

    void failures_data() {
        // Each row maps an HTTP status and a body to the kind of SoapError the call must throw.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SoapError::Kind>("kind");
        QTest::newRow("SOAP fault with 500") << 500 << kFault << SoapError::Kind::Fault;
        // The fault is recognised from the body even when the status is 200.
        QTest::newRow("SOAP fault with 200") << 200 << kFault << SoapError::Kind::Fault;
        // A non-SOAP body with an error status is reported as Http, not as Unreadable.
        QTest::newRow("404 page") << 404 << QByteArray("<html>yok</html>") << SoapError::Kind::Http;
        QTest::newRow("500 without a fault") << 500 << QByteArray("Internal error") << SoapError::Kind::Http;
        // With status 200, a body that cannot be parsed as XML is Unreadable.
        QTest::newRow("not XML") << 200 << QByteArray("\x01\x02<<garbage") << SoapError::Kind::Unreadable;
        QTest::newRow("empty body") << 200 << QByteArray() << SoapError::Kind::Unreadable;
        // A well-formed envelope that answers a different operation does not count as an answer to
        // TCKimlikNoSorgula.
        QTest::newRow("another operation's answer")
            << 200 << asmxAnswer("KoyAdresKisiBilgiSorgula", "<KoyAdresKisiBilgiSorgulaResult/>")
            << SoapError::Kind::Unreadable;
        QTest::newRow("cut short")
            << 200 << asmxAnswer("TCKimlikNoSorgula", "<TCKimlikNoSorgulaResult><Ad>A</Ad>").left(300)
            << SoapError::Kind::Unreadable;
        QTest::newRow("not a SOAP envelope")
            << 200 << QByteArray("<TCKimlikNoSorgulaResponse/>") << SoapError::Kind::Unreadable;
        QByteArray deep =
            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
            "<TCKimlikNoSorgulaResponse xmlns=\"http://localhost/sbkpsws\"><TCKimlikNoSorgulaResult>";
        // 5000 nested <a> elements, never closed, inside the Result; this row expects Unreadable.
        deep += QByteArray("<a>").repeated(5000);
        QTest::newRow("nested too deep") << 200 << deep << SoapError::Kind::Unreadable;
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(SoapError::Kind, kind);
        CannedServer server;
        server.answer(status, body);
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        try {
            proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), 1);
            // Reached only if the call returned normally; every row must throw.
            QFAIL("no failure");
        } catch (const SoapError& e) {
            QCOMPARE(e.kind(), kind);
            QVERIFY(!e.message().isEmpty());
            // For a fault, faultString must carry the server's text unchanged, and message must
            // contain it.
            if (kind == SoapError::Kind::Fault) {
                QCOMPARE(e.faultString(), QStringLiteral("Kullanıcı adı veya şifre hatalı."));
                QVERIFY(e.message().contains(e.faultString()));
            }
        }
    }

    void limits() {
        // A silent server: the call ends at its time limit.
        CannedServer server;
        server.stall = true;
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        // The proxy starts with a 30 000 ms limit, which is lowered to 300 so the stalled call
        // ends quickly.
        QCOMPARE(proxy->transport().timeout(), 30'000);
        proxy->transport().setTimeout(300);
        QElapsedTimer t;
        t.start();
        try {
            proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), 1);
            QFAIL("no failure");
        } catch (const SoapError& e) {
            QCOMPARE(e.kind(), SoapError::Kind::Timeout);
        }
        // The lower bound of 250 ms allows for timer granularity. The upper bound of 5000 ms shows
        // the 300 ms limit ended the call, not the 30 s default.
        QVERIFY2(t.elapsed() >= 250 && t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));

        // An answer larger than the limit.
        server.stall = false;
        // An Ad of 20 000 characters makes the body far larger than the 4096-byte limit set next.
        server.answer(200,
                      asmxAnswer("TCKimlikNoSorgula", "<TCKimlikNoSorgulaResult><Ad>" + QString(20000, u'A') +
                                                          "</Ad></TCKimlikNoSorgulaResult>"));
        proxy->transport().setMaxAnswerSize(4096);
        try {
            proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), 1);
            QFAIL("no failure");
        } catch (const SoapError& e) {
            QCOMPARE(e.kind(), SoapError::Kind::TooLarge);
        }
        // With the default limit restored, the same answer is accepted and read in full, so the
        // default is above this body's size.
        proxy->transport().setMaxAnswerSize(soap::HttpTransport::kDefaultMaxAnswerSize);
        QCOMPARE(proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), 1)->Ad().size(), 20000);

        // Nobody listening.
        QTcpServer closed;
        // Listening and then closing gives a port nothing listens on, so connecting to it is
        // refused and reported as Connection.
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        auto nowhere = kps::CreateServiceProxy(
            false, QStringLiteral("http://127.0.0.1:%1/sbkpsws/service.asmx").arg(port));
        try {
            nowhere->TCKimlikNoSorgula(1, QStringLiteral("p"), 1);
            QFAIL("no failure");
        } catch (const SoapError& e) {
            QCOMPARE(e.kind(), SoapError::Kind::Connection);
        }
    }

    // Answers as other HTTP servers frame them.
    void httpFraming_data() {
        // Each row holds the raw reply bytes and whether the server closes the connection after
        // each reply.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closeAfter");
        const QByteArray body = asmxAnswer(
            "TCKimlikNoSorgula", "<TCKimlikNoSorgulaResult><Ad>ÇAĞRI</Ad></TCKimlikNoSorgulaResult>");
        QByteArray chunked =
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Splits the body into 100-byte chunks. Each size line is in hex with a ";x=y" extension
        // the client must ignore; a full chunk is announced as "64;x=y".
        for (qsizetype i = 0; i < body.size(); i += 100) {
            const QByteArray part = body.mid(i, 100);
            chunked += QByteArray::number(part.size(), 16) + ";x=y\r\n" + part + "\r\n";
        }
        // A zero-size last chunk followed by a trailer header. The client must read past both, or
        // the next call on the kept connection would start on leftover bytes.
        chunked += "0\r\nX-Trailer: 1\r\n\r\n";
        QTest::newRow("chunked, kept open") << chunked << false;
        QTest::newRow("content length, closed after each answer")
            << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body
            << true;
        // An HTTP/1.0 reply with no Content-Length, whose body is whatever arrives before the
        // close, so this row needs closeAfter.
        QTest::newRow("no length: the body ends with the connection")
            << "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + body << true;
        // An interim 100 response comes before the real one, and the client must skip it.
        QTest::newRow("100 Continue first")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body
            << false;
    }
    void httpFraming() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closeAfter);
        RawServer raw;
        raw.reply = reply;
        raw.closeAfter = closeAfter;
        auto proxy = kps::CreateServiceProxy(false, raw.endpoint());
        // A 5 s limit makes a framing error fail the row within seconds rather than after 30.
        proxy->transport().setTimeout(5000);
        for (int i = 0; i < 3; ++i) {
            // the server's close arrives before the next call
            if (closeAfter) QTRY_VERIFY(!proxy->transport().client().isConnected());
            QCOMPARE(proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), i)->Ad(), QStringLiteral("ÇAĞRI"));
        }
        // Rows that keep the connection open need only one connection for three calls; rows that
        // close need one per call.
        QCOMPARE(raw.connections, closeAfter ? 3 : 1);
    }

    // A kept connection the server closes without a word is opened again for the next call.
    void closedKeepAliveConnection() {
        RawServer raw;
        const QByteArray body =
            asmxAnswer("TCKimlikNoSorgula", "<TCKimlikNoSorgulaResult><Ad>A</Ad></TCKimlikNoSorgulaResult>");
        raw.reply =
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // The reply carries neither "Connection: close" nor any other hint. Unlike httpFraming,
        // the calls here follow each other without waiting for the close to be noticed.
        raw.closeAfter = true; // but says nothing about it
        auto proxy = kps::CreateServiceProxy(false, raw.endpoint());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), i)->Ad(), QStringLiteral("A"));
        // Each of the three calls had to open its own connection.
        QCOMPARE(raw.connections, 3);
    }

    void callsShareOneConnection() {
        CannedServer server;
        // An empty Result element still gives a value, so has_value holds on each call.
        server.answer(200, asmxAnswer("TCKimlikNoSorgula", "<TCKimlikNoSorgulaResult/>"));
        auto proxy = kps::CreateServiceProxy(false, server.endpoint());
        for (int i = 0; i < 5; ++i)
            QVERIFY(proxy->TCKimlikNoSorgula(1, QStringLiteral("p"), i).has_value());
        QCOMPARE(server.requests.size(), 5);
        // Five requests arrived over a single connection.
        QCOMPARE(server.server.connectionCount(), 1);
    }

    void proxyEndpoint() {
        // Without an address the client's own constant applies.
        QCOMPARE(kps::CreateServiceProxy()->endpoint(),
                 QStringLiteral("http://192.0.2.1/sbkpsws/service.asmx"));
        QCOMPARE(kps::CreateServiceProxy(false, QStringLiteral("http://10.1.2.3:8080/x.asmx"))->endpoint(),
                 QStringLiteral("http://10.1.2.3:8080/x.asmx"));
        // A string that is not an address fails when the proxy is created, as a SoapError.
        QVERIFY_THROWS_EXCEPTION(SoapError, kps::CreateServiceProxy(false, QStringLiteral("not an address")));

        // A transport of the caller's is used as it is.
        soap::HttpTransport transport;
        transport.setTimeout(1234);
        // With an empty address and a transport of the caller's, the proxy keeps that very object,
        // which the address comparison and the 1234 ms timeout show.
        auto proxy = kps::CreateServiceProxy(false, QString(), &transport);
        QCOMPARE(&proxy->transport(), &transport);
        QCOMPARE(proxy->transport().timeout(), 1234);

        // Through the service description: the port's address becomes the endpoint.
        kps::sim::KpsSimulator sim;
        QVERIFY(sim.listen());
        sim.people().loadBuiltIn();
        // true means the address names a service description. The proxy reads it and takes the
        // port's address, which is sim.endpoint() without "?WSDL".
        auto described = kps::CreateServiceProxy(true, sim.endpoint() + QStringLiteral("?WSDL"));
        QCOMPARE(described->endpoint(), sim.endpoint());
        // A real call through the described endpoint, for a number that is in the simulator's
        // built-in set.
        QCOMPARE(described->TCKimlikNoSorgula(sim.userId(), sim.password(), 12345678028LL)->Ad(),
                 QStringLiteral("AYŞEGÜL"));
        // A description without that port, or none at all, is a failure.
        CannedServer other;
        // A description whose only service has another name and no port, so no endpoint can be
        // taken from it.
        other.answer(200, "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\"><service "
                          "name=\"Baska\"/></definitions>");
        QVERIFY_THROWS_EXCEPTION(SoapError, kps::CreateServiceProxy(true, other.endpoint() + "?WSDL"));
        // A 404 for the description fails the same way.
        other.answer(404, "yok");
        QVERIFY_THROWS_EXCEPTION(SoapError, kps::CreateServiceProxy(true, other.endpoint() + "?WSDL"));
    }
};

QTEST_GUILESS_MAIN(TestKpsContract)
#include "test_kps_contract.moc"
