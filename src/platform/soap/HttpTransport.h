#pragma once
// The HTTP transport of the SOAP client: posts a message and waits for the whole answer, within
// a time limit and a size limit. One object keeps its connection open between calls
// (keep-alive), so a run of calls to one service reuses one connection.
//
// A call waits in a local event loop that leaves user input for later: windows repaint while a
// call runs, but a click cannot start a second command in the middle of the first.
#include "http/HttpClient.h"

#include <QByteArray>
#include <QUrl>

namespace ktn::soap {

class HttpTransport {
public:
    HttpTransport();

    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultMaxAnswerSize = 4 * 1024 * 1024;

    // Time from sending a request to having its whole answer; 0 or less: the default.
    void setTimeout(int milliseconds);
    int timeout() const { return m_client.timeout(); }
    void setMaxAnswerSize(qint64 bytes) { m_client.setMaxAnswerSize(bytes); }
    qint64 maxAnswerSize() const { return m_client.maxAnswerSize(); }

    struct Answer {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
    };

    // POST with Content-Type "text/xml; charset=\"utf-8\"" and the SOAPAction header (the action
    // in double quotes). Any HTTP status comes back; a failed connection, the time limit, the size
    // limit and an answer that is not HTTP throw SoapError.
    Answer post(const QUrl& url, const QString& soapAction, const QByteArray& body);
    // GET, under the same limits.
    Answer get(const QUrl& url);

    http::HttpClient& client() { return m_client; }

private:
    Answer send(const QByteArray& method, const QUrl& url, const http::HeaderList& headers,
                const QByteArray& body);

    http::HttpClient m_client;
};

} // namespace ktn::soap
