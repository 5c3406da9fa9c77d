#pragma once
// The port type ServiceSoap of the identity-sharing service and the proxy that reaches it.
//
// SOAP 1.1, document/literal, namespace "http://localhost/sbkpsws"; the SOAP action of an
// operation is "http://localhost/sbkpsws/" followed by its name. Integers travel as int, identity
// numbers as long, both in decimal; operations 13 and 14 take the user id and the number as text.
//
// Every call either returns its answer or throws soap::SoapError (transport, time limit, size
// limit, HTTP status, SOAP fault, unreadable answer). A record result is nullopt when the answer
// holds no record; an array result is empty then.
#include "ServiceTypes.h"

#include <QString>

#include <memory>
#include <optional>

namespace ktn::soap {
class HttpTransport;
}

namespace ktn::kps {

inline const QString kServiceNamespace = QStringLiteral("http://localhost/sbkpsws");
inline const QString kSoapActionPattern = QStringLiteral("http://localhost/sbkpsws/%operationName%");
inline const QString kServiceName = QStringLiteral("Service");
inline const QString kPortName = QStringLiteral("ServiceSoap");
inline const QString kEndpointPath = QStringLiteral("/sbkpsws/service.asmx");
// The central server's address when the settings name none (KPS_URL). A documentation address:
// installations set KPS_URL.
inline const QString kDefaultEndpoint = QStringLiteral("http://192.0.2.1/sbkpsws/service.asmx");

class ServiceSoap {
public:
    virtual ~ServiceSoap() = default;

    // 1-4: the person by identity number, or found by names, district, date of birth and sex.
    virtual std::optional<TCKimlikNoKisiBilgi> TCKimlikNoSorgula(int userid, const QString& pwd,
                                                                 qint64 TcKimlikNumarasi) = 0;
    virtual ArrayOfTCKimlikNoKisiBilgi TCKimlikNoSorgulaArray(int userid, const QString& pwd,
                                                              qint64 TcKimlikNumarasi) = 0;
    virtual std::optional<TCKimlikNoKisiBilgi> TcKimlikNoBul(int userid, const QString& pwd,
                                                             const QString& ad, const QString& soyad,
                                                             const QString& anaAdi, const QString& babaAdi,
                                                             int ilce, const QString& dogumTarihi,
                                                             const QString& cinsiyet) = 0;
    virtual ArrayOfTCKimlikNoKisiBilgi TcKimlikNoBulArray(int userid, const QString& pwd, const QString& ad,
                                                          const QString& soyad, const QString& anaAdi,
                                                          const QString& babaAdi, int ilce,
                                                          const QString& dogumTarihi,
                                                          const QString& cinsiyet) = 0;
    // 5-10: the address in a province or district centre, a small municipality, a village.
    virtual std::optional<AdresKisiBilgi> IlIlceMerkeziAdresKisiBilgiSorgula(int userid, const QString& pwd,
                                                                             qint64 TcKimlikNumarasi) = 0;
    virtual ArrayOfAdresKisiBilgi IlIlceMerkeziAdresKisiBilgiSorgulaArray(int userid, const QString& pwd,
                                                                          qint64 TcKimlikNumarasi) = 0;
    virtual std::optional<AdresKisiBilgi> BeldeAdresKisiBilgiSorgula(int userid, const QString& pwd,
                                                                     qint64 TcKimlikNumarasi) = 0;
    virtual ArrayOfAdresKisiBilgi BeldeAdresKisiBilgiSorgulaArray(int userid, const QString& pwd,
                                                                  qint64 TcKimlikNumarasi) = 0;
    virtual std::optional<AdresKisiBilgi> KoyAdresKisiBilgiSorgula(int userid, const QString& pwd,
                                                                   qint64 TcKimlikNumarasi) = 0;
    virtual ArrayOfAdresKisiBilgi KoyAdresKisiBilgiSorgulaArray(int userid, const QString& pwd,
                                                                qint64 TcKimlikNumarasi) = 0;
    // 11-12: a foreign national.
    virtual std::optional<YabanciTCKimlikNoKisiBilgi> YabanciTCKimlikNoSorgula(int userid, const QString& pwd,
                                                                               qint64 TcKimlikNumarasi) = 0;
    virtual ArrayOfYabanciTCKimlikNoKisiBilgi YabanciTCKimlikNoSorgulaArray(int userid, const QString& pwd,
                                                                            qint64 TcKimlikNumarasi) = 0;
    // 13-14: identity card details; user id and number as text.
    virtual std::optional<TCKimlikNoKisiBilgi>
    NufusCuzdanDetayBilgi(const QString& userid, const QString& pwd, const QString& TcKimlikNumarasi) = 0;
    virtual ArrayOfTCKimlikNoKisiBilgi NufusCuzdanDetayBilgiArray(const QString& userid, const QString& pwd,
                                                                  const QString& TcKimlikNumarasi) = 0;
    // 15-16: provinces and districts, without credentials.
    virtual std::optional<IlGetirResult> IlGetir() = 0;
    virtual std::optional<IlceGetirResult> IlceGetir() = 0;
    // 17: the person's family.
    virtual ArrayOfTCKimlikNoKisiBilgi TCKimlikNoAileListesiSorgulaArray(int userid, const QString& pwd,
                                                                         qint64 TcKimlikNumarasi) = 0;

    // The address the calls go to, and the transport they use (its time and size limits).
    virtual QString endpoint() const = 0;
    virtual soap::HttpTransport& transport() = 0;
};

// Makes the proxy.
// useDescription: bind through the service description: the description at address (default: the
// endpoint followed by "?WSDL") is read, and the address of port "ServiceSoap" of service
// "Service" becomes the endpoint. Otherwise address is the endpoint (default: kDefaultEndpoint).
// transport: an existing transport, which must outlive the proxy; nullptr: the proxy makes its
// own, which goes with the proxy (and at once when the proxy cannot be made).
// Throws soap::SoapError when the description cannot be read or names no such port.
std::shared_ptr<ServiceSoap> CreateServiceProxy(bool useDescription = false, const QString& address = {},
                                                soap::HttpTransport* transport = nullptr);

} // namespace ktn::kps
