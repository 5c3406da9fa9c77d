#pragma once
// A small HTTP/1.1 server on the loopback interface: enough for the identity-service simulator and
// for tests that look at what a client sends. Requests with a Content-Length body, keep-alive
// connections, one request at a time per connection. A handler may answer at once or later (a
// slow service) or never (a stalled one); answering a connection that has gone is a no-op.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace ktn::http {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;  // "POST"
    QByteArray target;  // path and query as sent: "/sbkpsws/service.asmx?WSDL"
    QByteArray path;    // "/sbkpsws/service.asmx"
    QByteArray query;   // "WSDL" (without the question mark)
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // as sent, names in their own letter case
    QByteArray body;

    // The first header of that name, letter case ignored; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray reason; // empty: the usual phrase for the status
    HeaderList headers;
    QByteArray body;

    void addHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

class HttpConnection;

// The answer side of one request. Copies share the request; the first respond() wins.
class HttpExchange {
public:
    const HttpRequest& request() const { return *m_request; }
    void respond(const HttpResponse& response) const;
    // Closes the connection without an answer (a server that drops its callers).
    void abort() const;
    // The connection is still open and has not been answered.
    bool pending() const;

private:
    friend class HttpConnection;
    std::shared_ptr<HttpRequest> m_request;
    QPointer<QObject> m_connection; // an HttpConnection
    quint64 m_serial = 0;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpExchange&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1; port 0 lets the system choose. False when the port is taken.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    void close();

    // Requests larger than this (head and body) are refused with 413.
    void setMaxRequestSize(qint64 bytes) { m_maxRequestSize = bytes; }
    qint64 maxRequestSize() const { return m_maxRequestSize; }
    int connectionCount() const;

private:
    friend class HttpConnection;
    void onNewConnection();

    Handler m_handler;
    QTcpServer* m_server;
    QList<QObject*> m_connections; // the open HttpConnections
    qint64 m_maxRequestSize = 8 * 1024 * 1024;
};

// Standard reason phrase for a status code ("OK", "Internal Server Error", ...).
QByteArray reasonPhrase(int status);

} // namespace ktn::http
