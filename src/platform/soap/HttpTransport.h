#pragma once
// The HTTP transport of the SOAP client: posts a message and waits for the whole answer, within
// a time limit and a size limit. One object keeps its connections open between calls
// (keep-alive), so a run of calls to one service reuses one connection.
//
// A call waits in a local event loop that leaves user input for later: windows repaint while a
// call runs, but a click cannot start a second command in the middle of the first.
#include <QByteArray>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace ktn::soap {

class HttpTransport {
public:
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr qint64 kDefaultMaxAnswerSize = 4 * 1024 * 1024;

    // Time from sending a request to having its whole answer; 0 or less: the default.
    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }
    void setMaxAnswerSize(qint64 bytes) { m_maxAnswerSize = bytes; }
    qint64 maxAnswerSize() const { return m_maxAnswerSize; }

    struct Answer {
        int status = 0;
        QByteArray contentType;
        QByteArray body;
    };

    // POST with Content-Type "text/xml; charset=\"utf-8\"" and the SOAPAction header (the action
    // in double quotes). Any HTTP status comes back; a failed connection, the time limit and the
    // size limit throw SoapError.
    Answer post(const QUrl& url, const QString& soapAction, const QByteArray& body);
    // GET, under the same limits.
    Answer get(const QUrl& url);

private:
    Answer wait(QNetworkReply* reply);

    std::unique_ptr<QNetworkAccessManager> m_nam;
    int m_timeoutMs = kDefaultTimeoutMs;
    qint64 m_maxAnswerSize = kDefaultMaxAnswerSize;
};

} // namespace ktn::soap
