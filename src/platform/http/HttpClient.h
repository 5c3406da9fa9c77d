#pragma once
// A small HTTP/1.1 client for calls to one service: one keep-alive connection reused from call to
// call (opened again when the server has closed it), a time limit for the whole call and a size
// limit for the answer. Bodies with Content-Length, chunked bodies and bodies that end with the
// connection are read. "https" addresses go over TLS.
//
// A call waits in a local event loop that leaves user input for later: windows repaint while a
// call runs, but a click cannot start a second command in the middle of the first.
#include "HttpServer.h" // HeaderList

#include <QByteArray>
#include <QDeadlineTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace ktn::http {

class HttpError : public std::runtime_error {
public:
    enum class Kind {
        Connection, // cannot connect, connection lost
        Timeout,    // no complete answer within the time limit
        TooLarge,   // the answer is larger than the size limit
        Protocol,   // the answer is not HTTP
        Cancelled,  // the person ended the call (CallCancellation)
    };
    HttpError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

struct HttpAnswer {
    int status = 0;
    HeaderList headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const; // first of that name, letter case ignored
};

// Lets a person end the calls in flight. While one is current (a Scope on the stack), calls wait
// with user input allowed, for a modal progress window with its "İptal" button, and cancel()
// ends the call in flight at once with HttpError::Kind::Cancelled, and every later call before it
// starts. Single-threaded: the user-interface thread.
class CallCancellation {
public:
    void cancel();
    bool cancelled() const { return m_cancelled; }

    class Scope {
    public:
        explicit Scope(CallCancellation& c);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CallCancellation* m_previous;
    };
    static CallCancellation* current();

    std::function<void()>* wakeSlot() { return &m_wake; }

private:
    bool m_cancelled = false;
    std::function<void()> m_wake; // ends the wait of the call in flight
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    void setMaxAnswerSize(qint64 bytes) { m_maxAnswerSize = bytes; }
    qint64 maxAnswerSize() const { return m_maxAnswerSize; }

    // Sends the request (Host, Content-Length and Connection are added) and returns the answer,
    // whatever its status. Throws HttpError.
    HttpAnswer request(const QByteArray& method, const QUrl& url, const HeaderList& headers = {},
                       const QByteArray& body = {});

    // Connections opened so far (one while the server keeps it open).
    int connectionsOpened() const { return m_connectionsOpened; }
    // The kept connection is open as far as this side has heard (a server's close is noticed when
    // the event loop runs).
    bool isConnected() const;
    void disconnect();

private:
    HttpAnswer attempt(const QByteArray& method, const QUrl& url, const HeaderList& headers,
                       const QByteArray& body, const QDeadlineTimer& deadline, bool* reused, bool* anyAnswer);

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_scheme, m_host;
    quint16 m_port = 0;
    int m_timeoutMs = 30'000;
    qint64 m_maxAnswerSize = 4 * 1024 * 1024;
    int m_connectionsOpened = 0;
};

} // namespace ktn::http
