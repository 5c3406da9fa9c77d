#pragma once
// A SOAP 1.1 document/literal client for one endpoint: calls an operation with its parameters and
// returns the answer's result element (see SoapEnvelope.h). The SOAP action of an operation is the
// action pattern with "%operationName%" replaced by the operation's name.
#include "SoapEnvelope.h"

#include <QString>
#include <QUrl>

namespace ktn::soap {

class HttpTransport;

class SoapClient {
public:
    // The transport must outlive the client.
    SoapClient(HttpTransport& transport, QUrl endpoint, QString serviceNamespace, QString actionPattern);

    const QUrl& endpoint() const { return m_endpoint; }
    void setEndpoint(const QUrl& url) { m_endpoint = url; }
    const QString& serviceNamespace() const { return m_namespace; }
    HttpTransport& transport() const { return m_transport; }

    QString soapAction(const QString& operation) const;

    // The result element, or nullopt for an answer without one. Throws SoapError for a failed
    // connection, the limits, an HTTP error, a SOAP fault and an answer that cannot be read.
    std::optional<SoapElement> call(const QString& operation, const QList<SoapParam>& params,
                                    bool keepInnerXml = false);

private:
    HttpTransport& m_transport;
    QUrl m_endpoint;
    QString m_namespace;
    QString m_actionPattern;
};

} // namespace ktn::soap
