/*
 * Runs a loopback HTTP server: HttpServer accepts sockets and wraps each in an HttpConnection,
 * which buffers incoming bytes, parses one request head and body at a time and passes an
 * HttpExchange to the handler. The exchange holds a guarded pointer to its connection and a serial
 * number, so respond() and abort() reach the connection only while that request is still the
 * unanswered one. Connections add themselves to the server's list and remove themselves when
 * destroyed. close() deletes any left.
 */
#include "HttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace ktn::http {

QByteArray HttpRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// One accepted connection: reads requests one after another and writes their answers in order.
class HttpConnection : public QObject {
public:
    // Both objects are parented so that deleting the server deletes its connections, and each
    // connection deletes its socket. The removal lambda runs in the server's context, so it is
    // skipped once the server itself is gone.
    HttpConnection(HttpServer* server, QTcpSocket* socket)
        : QObject(server), m_server(server), m_socket(socket) {
        socket->setParent(this);
        server->m_connections.append(this);
        connect(this, &QObject::destroyed, server,
                [server, me = static_cast<QObject*>(this)] { server->m_connections.removeOne(me); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { parse(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

    // An exchange from an earlier request carries an older serial and fails this check, so a late
    // or second answer to it is ignored.
    bool pending(quint64 serial) const { return m_busy && serial == m_serial && m_socket->isOpen(); }

    void send(quint64 serial, const HttpResponse& r) {
        if (!pending(serial)) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' +
                         (r.reason.isEmpty() ? reasonPhrase(r.status) : r.reason) + "\r\n";
        bool hasType = false;
        for (const auto& h : r.headers) {
            // Framing headers from the handler are dropped and written again below, so
            // Content-Length always matches the body and Connection matches the close decision.
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0) continue;
            if (h.first.compare("Connection", Qt::CaseInsensitive) == 0) continue;
            hasType = hasType || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            out += h.first + ": " + h.second + "\r\n";
        }
        if (!hasType && !r.body.isEmpty()) out += "Content-Type: text/plain; charset=utf-8\r\n";
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        out += r.body;
        m_socket->write(out);
        m_busy = false;
        // disconnectFromHost closes only after the written bytes have gone out; the disconnected
        // signal then deletes the connection.
        if (m_closeAfter) {
            m_socket->disconnectFromHost();
            return;
        }
        // A request that came behind this one is read on the next turn of the event loop.
        if (!m_buffer.isEmpty()) QTimer::singleShot(0, this, [this] { parse(); });
    }

    void drop(quint64 serial) {
        if (!pending(serial)) return;
        m_busy = false;
        m_closeAfter = true;
        // abort() discards anything still unsent and closes at once, unlike the graceful close in
        // send().
        m_socket->abort();
        deleteLater();
    }

private:
    void refuse(int status) {
        // Marks a request as in flight under a new serial so the pending() check in send() passes;
        // m_closeAfter makes send() close the connection, and the cleared buffer keeps anything
        // after the bad request from being parsed.
        m_busy = true;
        m_closeAfter = true;
        ++m_serial;
        HttpResponse r;
        r.status = status;
        r.body = reasonPhrase(status) + '\n';
        send(m_serial, r);
        m_buffer.clear();
    }

    void parse() {
        if (m_closeAfter) return;
        m_buffer += m_socket->readAll();
        // While a request awaits its answer, later bytes only accumulate; send() schedules the
        // next parse.
        if (m_busy) return;
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // A head with no blank line after 64 KiB of data is refused with 431 rather than
            // buffered without limit.
            if (m_buffer.size() > 64 * 1024) refuse(431);
            return;
        }
        // Splitting on LF and trimming each line drops the CRs. For example, "GET /a?x=1 HTTP/1.1"
        // gives three parts, path "/a" and query "x=1".
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        auto req = std::make_shared<HttpRequest>();
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
            refuse(400);
            return;
        }
        req->method = first[0];
        req->target = first[1];
        req->version = first[2];
        const qsizetype q = req->target.indexOf('?');
        req->path = q < 0 ? req->target : req->target.left(q);
        req->query = q < 0 ? QByteArray() : req->target.mid(q + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // No colon, or a colon at the start (an empty name), is a malformed header.
            if (colon <= 0) {
                refuse(400);
                return;
            }
            req->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Chunked bodies are not read, so any Transfer-Encoding is answered 501.
        if (!req->header("Transfer-Encoding").isEmpty()) {
            refuse(501);
            return;
        }
        qint64 length = 0;
        if (const QByteArray cl = req->header("Content-Length"); !cl.isEmpty()) {
            bool ok = false;
            length = cl.toLongLong(&ok);
            if (!ok || length < 0) {
                refuse(400);
                return;
            }
        }
        // For example, headEnd 100 and Content-Length 20 give total 124: four bytes of blank line
        // plus body. Bytes past that stay in the buffer for the next request.
        const qint64 total = headEnd + 4 + length;
        // Checked before the body has arrived, so an oversized body is never buffered whole.
        if (total > m_server->maxRequestSize()) {
            refuse(413);
            return;
        }
        if (m_buffer.size() < total) return;
        req->body = m_buffer.mid(headEnd + 4, length);
        m_buffer.remove(0, total);

        const QByteArray connection = req->header("Connection").toLower();
        m_closeAfter =
            req->version == "HTTP/1.0" ? !connection.contains("keep-alive") : connection.contains("close");
        m_busy = true;
        HttpExchange ex;
        ex.m_request = std::move(req);
        ex.m_connection = this;
        ex.m_serial = ++m_serial;
        // The handler may answer inside this call, in which case send() clears m_busy before it
        // returns.
        m_server->m_handler(ex);
    }

    HttpServer* m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closeAfter = false;
    quint64 m_serial = 0;
};

void HttpExchange::respond(const HttpResponse& response) const {
    // The QPointer is null once the connection has been destroyed, so answering a closed
    // connection does nothing.
    if (auto* c = static_cast<HttpConnection*>(m_connection.data())) c->send(m_serial, response);
}

void HttpExchange::abort() const {
    if (auto* c = static_cast<HttpConnection*>(m_connection.data())) c->drop(m_serial);
}

bool HttpExchange::pending() const {
    auto* c = static_cast<HttpConnection*>(m_connection.data());
    return c && c->pending(m_serial);
}

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

HttpServer::~HttpServer() {
    close();
}

bool HttpServer::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const {
    return m_server->serverPort();
}

QString HttpServer::errorString() const {
    return m_server->errorString();
}

void HttpServer::close() {
    m_server->close();
    // Deleting a connection emits destroyed, which removes it from m_connections, so the loop
    // walks a copy.
    const QList<QObject*> open = m_connections;
    for (QObject* c : open)
        delete c;
}

int HttpServer::connectionCount() const {
    return int(m_connections.size());
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        // Turning off send coalescing keeps small answers from being held back.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new HttpConnection(this, s);
    }
}

} // namespace ktn::http
