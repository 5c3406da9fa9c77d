/*
 * Turns HTTP exchanges into the shape the SOAP layer needs. The constructor applies the default
 * time and size limits to the client. post and get only choose the method and headers, and both go
 * through send. send returns the status, content type and body, and rethrows each client HttpError
 * as a SoapError of a matching kind.
 */
#include "HttpTransport.h"

#include "SoapError.h"

namespace ktn::soap {

HttpTransport::HttpTransport() {
    m_client.setTimeout(kDefaultTimeoutMs);
    m_client.setMaxAnswerSize(kDefaultMaxAnswerSize);
}

void HttpTransport::setTimeout(int milliseconds) {
    // A value of 0 or less restores the default, so setTimeout(-5) gives 30000 ms.
    m_client.setTimeout(milliseconds > 0 ? milliseconds : kDefaultTimeoutMs);
}

HttpTransport::Answer HttpTransport::post(const QUrl& url, const QString& soapAction,
                                          const QByteArray& body) {
    return send(
        "POST", url,
        {{"Content-Type", "text/xml; charset=\"utf-8\""}, {"SOAPAction", '"' + soapAction.toUtf8() + '"'}},
        body);
}

HttpTransport::Answer HttpTransport::get(const QUrl& url) {
    return send("GET", url, {}, {});
}

HttpTransport::Answer HttpTransport::send(const QByteArray& method, const QUrl& url,
                                          const http::HeaderList& headers, const QByteArray& body) {
    try {
        http::HttpAnswer a = m_client.request(method, url, headers, body);
        return {a.status, a.header("Content-Type"), std::move(a.body)};
    } catch (const http::HttpError& e) {
        using K = http::HttpError::Kind;
        // Timeout, TooLarge, Protocol and Cancelled each map to their own SoapError kind; every
        // other kind becomes Connection.
        const auto kind = e.kind() == K::Timeout     ? SoapError::Kind::Timeout
                          : e.kind() == K::TooLarge  ? SoapError::Kind::TooLarge
                          : e.kind() == K::Protocol  ? SoapError::Kind::Unreadable
                          : e.kind() == K::Cancelled ? SoapError::Kind::Cancelled
                                                     : SoapError::Kind::Connection;
        throw SoapError(kind, e.message());
    }
}

} // namespace ktn::soap
