/*
 * Makes SOAP calls against one endpoint and service namespace. call derives the SOAPAction from
 * the pattern, writes the request and posts it through the transport, then reads either the answer
 * element or a fault from the body.
 */
#include "SoapClient.h"

#include "HttpTransport.h"
#include "SoapError.h"

namespace ktn::soap {

SoapClient::SoapClient(HttpTransport& transport, QUrl endpoint, QString serviceNamespace,
                       QString actionPattern)
    : m_transport(transport), m_endpoint(std::move(endpoint)), m_namespace(std::move(serviceNamespace)),
      m_actionPattern(std::move(actionPattern)) {}

QString SoapClient::soapAction(const QString& operation) const {
    QString action = m_actionPattern;
    // Every occurrence is replaced, so pattern "urn:svc/%operationName%" with operation "Add"
    // gives "urn:svc/Add".
    return action.replace(QStringLiteral("%operationName%"), operation);
}

std::optional<SoapElement> SoapClient::call(const QString& operation, const QList<SoapParam>& params,
                                            bool keepInnerXml) {
    const auto answer =
        m_transport.post(m_endpoint, soapAction(operation), writeRequest(m_namespace, operation, params));
    if (answer.status == 200) return readAnswer(answer.body, m_namespace, operation, keepInnerXml);
    // ASP.NET services send their faults with status 500.
    QString code, text;
    // A fault is looked for on any status other than 200; if none is read, only the status goes
    // into the Http error.
    if (readFault(answer.body, &code, &text))
        throw SoapError(SoapError::Kind::Fault, QStringLiteral("Servis hata bildirdi: %1").arg(text), code,
                        text);
    throw SoapError(SoapError::Kind::Http, QStringLiteral("Servis HTTP %1 yanıtı verdi.").arg(answer.status));
}

} // namespace ktn::soap
