/*
 * Implements ServiceSoap by turning each operation into a named parameter list for one SoapClient.
 * Single-record answers go through record and list answers through array, and both rely on the
 * answer's readFrom. CreateServiceProxy chooses the endpoint, either from the given address, from
 * kDefaultEndpoint, or from a service description read by portAddress. It checks that the endpoint
 * has a scheme and a host, then gives the proxy a transport, owned by the proxy when the caller
 * passed none. Errors raised by the client pass through unchanged; an answer without a result
 * becomes nullopt or an empty list.
 */
#include "ServiceSoap.h"

#include "soap/HttpTransport.h"
#include "soap/SoapClient.h"
#include "soap/SoapError.h"

#include <QXmlStreamReader>

namespace ktn::kps {

namespace {

using soap::SoapParam;

// The parameters go in the order userid, pwd, TcKimlikNumarasi, with both numbers written in
// decimal; the identity number is a qint64 because eleven digits exceed int.
QList<SoapParam> credentials(int userid, const QString& pwd, qint64 number) {
    return {{QStringLiteral("userid"), QString::number(userid)},
            {QStringLiteral("pwd"), pwd},
            {QStringLiteral("TcKimlikNumarasi"), QString::number(number)}};
}

// The nine search parameters keep this order. Only ilce is converted; the names, date of birth and
// sex are sent exactly as given, with no check.
QList<SoapParam> search(int userid, const QString& pwd, const QString& ad, const QString& soyad,
                        const QString& anaAdi, const QString& babaAdi, int ilce, const QString& dogumTarihi,
                        const QString& cinsiyet) {
    return {{QStringLiteral("userid"), QString::number(userid)},
            {QStringLiteral("pwd"), pwd},
            {QStringLiteral("ad"), ad},
            {QStringLiteral("soyad"), soyad},
            {QStringLiteral("anaAdi"), anaAdi},
            {QStringLiteral("babaAdi"), babaAdi},
            {QStringLiteral("ilce"), QString::number(ilce)},
            {QStringLiteral("dogumTarihi"), dogumTarihi},
            {QStringLiteral("cinsiyet"), cinsiyet}};
}

class ServiceSoapProxy final : public ServiceSoap {
public:
    // own is null when the caller supplied the transport; transport then refers to the caller's
    // object, otherwise to *own.
    ServiceSoapProxy(std::unique_ptr<soap::HttpTransport> own, soap::HttpTransport& transport,
                     const QUrl& endpoint)
        : m_own(std::move(own)), m_client(transport, endpoint, kServiceNamespace, kSoapActionPattern) {}

    // Each single-record operation uses record, and each Array operation uses array with the
    // element name of its list items.
    std::optional<TCKimlikNoKisiBilgi> TCKimlikNoSorgula(int u, const QString& p, qint64 n) override {
        return record<TCKimlikNoKisiBilgi>(QStringLiteral("TCKimlikNoSorgula"), credentials(u, p, n));
    }
    ArrayOfTCKimlikNoKisiBilgi TCKimlikNoSorgulaArray(int u, const QString& p, qint64 n) override {
        return array<TCKimlikNoKisiBilgi>(QStringLiteral("TCKimlikNoSorgulaArray"), credentials(u, p, n),
                                          kTCKimlikNoKisiBilgi);
    }
    std::optional<TCKimlikNoKisiBilgi> TcKimlikNoBul(int u, const QString& p, const QString& ad,
                                                     const QString& soyad, const QString& anaAdi,
                                                     const QString& babaAdi, int ilce,
                                                     const QString& dogumTarihi,
                                                     const QString& cinsiyet) override {
        return record<TCKimlikNoKisiBilgi>(
            QStringLiteral("TcKimlikNoBul"),
            search(u, p, ad, soyad, anaAdi, babaAdi, ilce, dogumTarihi, cinsiyet));
    }
    ArrayOfTCKimlikNoKisiBilgi TcKimlikNoBulArray(int u, const QString& p, const QString& ad,
                                                  const QString& soyad, const QString& anaAdi,
                                                  const QString& babaAdi, int ilce,
                                                  const QString& dogumTarihi,
                                                  const QString& cinsiyet) override {
        return array<TCKimlikNoKisiBilgi>(
            QStringLiteral("TcKimlikNoBulArray"),
            search(u, p, ad, soyad, anaAdi, babaAdi, ilce, dogumTarihi, cinsiyet), kTCKimlikNoKisiBilgi);
    }
    std::optional<AdresKisiBilgi> IlIlceMerkeziAdresKisiBilgiSorgula(int u, const QString& p,
                                                                     qint64 n) override {
        return record<AdresKisiBilgi>(QStringLiteral("IlIlceMerkeziAdresKisiBilgiSorgula"),
                                      credentials(u, p, n));
    }
    ArrayOfAdresKisiBilgi IlIlceMerkeziAdresKisiBilgiSorgulaArray(int u, const QString& p,
                                                                  qint64 n) override {
        return array<AdresKisiBilgi>(QStringLiteral("IlIlceMerkeziAdresKisiBilgiSorgulaArray"),
                                     credentials(u, p, n), kAdresKisiBilgi);
    }
    std::optional<AdresKisiBilgi> BeldeAdresKisiBilgiSorgula(int u, const QString& p, qint64 n) override {
        return record<AdresKisiBilgi>(QStringLiteral("BeldeAdresKisiBilgiSorgula"), credentials(u, p, n));
    }
    ArrayOfAdresKisiBilgi BeldeAdresKisiBilgiSorgulaArray(int u, const QString& p, qint64 n) override {
        return array<AdresKisiBilgi>(QStringLiteral("BeldeAdresKisiBilgiSorgulaArray"), credentials(u, p, n),
                                     kAdresKisiBilgi);
    }
    std::optional<AdresKisiBilgi> KoyAdresKisiBilgiSorgula(int u, const QString& p, qint64 n) override {
        return record<AdresKisiBilgi>(QStringLiteral("KoyAdresKisiBilgiSorgula"), credentials(u, p, n));
    }
    ArrayOfAdresKisiBilgi KoyAdresKisiBilgiSorgulaArray(int u, const QString& p, qint64 n) override {
        return array<AdresKisiBilgi>(QStringLiteral("KoyAdresKisiBilgiSorgulaArray"), credentials(u, p, n),
                                     kAdresKisiBilgi);
    }
    std::optional<YabanciTCKimlikNoKisiBilgi> YabanciTCKimlikNoSorgula(int u, const QString& p,
                                                                       qint64 n) override {
        return record<YabanciTCKimlikNoKisiBilgi>(QStringLiteral("YabanciTCKimlikNoSorgula"),
                                                  credentials(u, p, n));
    }
    ArrayOfYabanciTCKimlikNoKisiBilgi YabanciTCKimlikNoSorgulaArray(int u, const QString& p,
                                                                    qint64 n) override {
        return array<YabanciTCKimlikNoKisiBilgi>(QStringLiteral("YabanciTCKimlikNoSorgulaArray"),
                                                 credentials(u, p, n), kYabanciTCKimlikNoKisiBilgi);
    }
    // Unlike the other operations, these send the user id and the number as the caller's text,
    // unconverted, so spaces or leading zeros reach the service as typed.
    std::optional<TCKimlikNoKisiBilgi> NufusCuzdanDetayBilgi(const QString& u, const QString& p,
                                                             const QString& n) override {
        return record<TCKimlikNoKisiBilgi>(QStringLiteral("NufusCuzdanDetayBilgi"), textCredentials(u, p, n));
    }
    ArrayOfTCKimlikNoKisiBilgi NufusCuzdanDetayBilgiArray(const QString& u, const QString& p,
                                                          const QString& n) override {
        return array<TCKimlikNoKisiBilgi>(QStringLiteral("NufusCuzdanDetayBilgiArray"),
                                          textCredentials(u, p, n), kTCKimlikNoKisiBilgi);
    }
    std::optional<IlGetirResult> IlGetir() override {
        // The province list is not parsed here: the result keeps the answer's inner XML as it
        // arrived, or is nullopt when the client returns no answer.
        auto r = m_client.call(QStringLiteral("IlGetir"), {}, true);
        if (!r) return std::nullopt;
        return IlGetirResult{r->innerXml};
    }
    std::optional<IlceGetirResult> IlceGetir() override {
        auto r = m_client.call(QStringLiteral("IlceGetir"), {}, true);
        if (!r) return std::nullopt;
        return IlceGetirResult{r->innerXml};
    }
    ArrayOfTCKimlikNoKisiBilgi TCKimlikNoAileListesiSorgulaArray(int u, const QString& p, qint64 n) override {
        return array<TCKimlikNoKisiBilgi>(QStringLiteral("TCKimlikNoAileListesiSorgulaArray"),
                                          credentials(u, p, n), kTCKimlikNoKisiBilgi);
    }

    QString endpoint() const override { return m_client.endpoint().toString(); }
    // This is the transport the client was built on, which may be shared with the caller, so
    // setting limits on it affects the caller's other users of it too.
    soap::HttpTransport& transport() override { return m_client.transport(); }

private:
    static QList<SoapParam> textCredentials(const QString& u, const QString& p, const QString& n) {
        return {{QStringLiteral("userid"), u},
                {QStringLiteral("pwd"), p},
                {QStringLiteral("TcKimlikNumarasi"), n}};
    }

    // One call. When the client returns nothing the result is nullopt; otherwise a default R fills
    // itself from the answer element.
    template <class R> std::optional<R> record(const QString& operation, const QList<SoapParam>& params) {
        const auto result = m_client.call(operation, params);
        if (!result) return std::nullopt;
        R r;
        r.readFrom(*result);
        return r;
    }

    template <class R>
    QList<R> array(const QString& operation, const QList<SoapParam>& params, const QString& elementName) {
        QList<R> out;
        const auto result = m_client.call(operation, params);
        if (!result) return out;
        for (const auto& c : result->children) {
            if (c.name != elementName || c.nil) continue;
            R r;
            r.readFrom(c);
            out.append(r);
        }
        return out;
    }

    // Members are destroyed in reverse order of declaration, so m_client goes first and its
    // reference to an owned transport stays valid until then.
    std::unique_ptr<soap::HttpTransport> m_own; // declared first: outlives the client
    soap::SoapClient m_client;
};

// The address of port ServiceSoap of service Service in a service description.
QString portAddress(const QByteArray& description) {
    // inService is true only inside a wsdl service named kServiceName, and inPort only inside a
    // port named kPortName within it. The first SOAP 1.1 binding address in that port is returned,
    // so an address in any other namespace is not matched.
    static const QString wsdl = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
    QXmlStreamReader r(description);
    bool inService = false, inPort = false;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (r.namespaceUri() == wsdl && r.name() == QLatin1String("service"))
                inService = r.attributes().value(QStringLiteral("name")) == kServiceName;
            else if (inService && r.namespaceUri() == wsdl && r.name() == QLatin1String("port"))
                inPort = r.attributes().value(QStringLiteral("name")) == kPortName;
            else if (inPort && r.name() == QLatin1String("address") &&
                     r.namespaceUri() == QLatin1String("http://schemas.xmlsoap.org/wsdl/soap/"))
                return r.attributes().value(QStringLiteral("location")).toString();
        } else if (t == QXmlStreamReader::EndElement) {
            // Closing tags clear the flags, so a port with the same name under another service
            // does not match.
            if (r.namespaceUri() == wsdl && r.name() == QLatin1String("service")) inService = false;
            if (r.namespaceUri() == wsdl && r.name() == QLatin1String("port")) inPort = false;
        }
    }
    // A malformed description reports the reader's error; a well-formed one without the port
    // reports which service and port were sought.
    if (r.hasError())
        throw soap::SoapError(soap::SoapError::Kind::Unreadable,
                              QStringLiteral("Servis tanımı okunamadı: %1").arg(r.errorString()));
    throw soap::SoapError(
        soap::SoapError::Kind::Unreadable,
        QStringLiteral("Servis tanımında %1 servisinin %2 kapısı yok.").arg(kServiceName, kPortName));
}

} // namespace

std::shared_ptr<ServiceSoap> CreateServiceProxy(bool useDescription, const QString& address,
                                                soap::HttpTransport* transport) {
    // If CreateServiceProxy throws, own releases the transport it made, so nothing outlives a
    // failed creation.
    std::unique_ptr<soap::HttpTransport> own;
    if (!transport) {
        own = std::make_unique<soap::HttpTransport>();
        transport = own.get();
    }
    QString endpoint = address;
    // A non-empty address is used as the description's address exactly as given, with no "?WSDL"
    // appended; only the default endpoint gets the suffix.
    if (useDescription) {
        const QString descriptionAddress =
            address.isEmpty() ? kDefaultEndpoint + QStringLiteral("?WSDL") : address;
        const auto answer = transport->get(QUrl(descriptionAddress));
        // Any status other than 200, including a redirect, ends creation with an HTTP error.
        if (answer.status != 200)
            throw soap::SoapError(soap::SoapError::Kind::Http,
                                  QStringLiteral("Servis tanımı alınamadı: HTTP %1").arg(answer.status));
        endpoint = portAddress(answer.body);
    } else if (endpoint.isEmpty()) {
        endpoint = kDefaultEndpoint;
    }
    const QUrl url(endpoint);
    // This check also covers an address read from a description: a relative location such as
    // "service.asmx" has no scheme or host, so it is rejected.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw soap::SoapError(soap::SoapError::Kind::Connection,
                              QStringLiteral("Servis adresi geçersiz: %1").arg(endpoint));
    // Ownership of a transport made here moves into the proxy, while the client gets a reference
    // to whichever transport is in use.
    return std::make_shared<ServiceSoapProxy>(std::move(own), *transport, url);
}

} // namespace ktn::kps
