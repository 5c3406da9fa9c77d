/*
 * Serves GET requests on the loopback interface. Each accepted socket collects its request head in
 * a buffer shared with its own readyRead handler; once the blank line arrives, answer() parses the
 * request line, takes the body from the given files or else the folder, and writes a reply shaped
 * by the fault set for that name. Request counts, files, folder and faults live in the server and
 * are shared by all connections.
 */
#include "UpdateServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace ktn::update {

UpdateServer::UpdateServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection; each socket is parented to the server and deleted once
        // it disconnects.
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            s->setParent(this);
            // Per-connection state kept alive by the handler's captures for as long as the socket
            // lives.
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QTcpSocket::readyRead, this, [this, s, buffer, answered] {
                // After the answer, any further bytes are read and dropped, so one connection
                // serves one request.
                if (*answered) {
                    s->readAll();
                    return;
                }
                *buffer += s->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    // A head that grows past 64 KiB without its blank line ends the connection
                    // without an answer.
                    if (buffer->size() > 64 * 1024) s->abort();
                    return;
                }
                *answered = true;
                answer(s, buffer->left(end));
            });
        }
    });
}

UpdateServer::~UpdateServer() = default;

bool UpdateServer::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 UpdateServer::port() const {
    return m_server->serverPort();
}

QString UpdateServer::errorString() const {
    return m_server->errorString();
}

QString UpdateServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void UpdateServer::setFile(const QString& name, const QByteArray& content) {
    m_files.insert(name, content);
}

void UpdateServer::setFolder(const QString& folder) {
    m_folder = folder;
}

void UpdateServer::setFault(const QString& name, Fault fault) {
    m_faults.insert(name, fault);
}

bool UpdateServer::faultFromText(const QString& text, Fault* fault) {
    static const QHash<QString, Fault> names{{QStringLiteral("none"), Fault::None},
                                             {QStringLiteral("404"), Fault::NotFound},
                                             {QStringLiteral("wrong-length"), Fault::WrongLength},
                                             {QStringLiteral("half-way"), Fault::HalfWay},
                                             {QStringLiteral("stall"), Fault::Stall},
                                             {QStringLiteral("no-answer"), Fault::NoAnswer},
                                             {QStringLiteral("no-length"), Fault::NoLength},
                                             {QStringLiteral("trickle"), Fault::Trickle},
                                             {QStringLiteral("huge"), Fault::Huge}};
    // On an unknown name *fault is left untouched and false is returned.
    const auto it = names.find(text);
    if (it == names.end()) return false;
    *fault = *it;
    return true;
}

void UpdateServer::answer(QTcpSocket* s, const QByteArray& head) {
    // The request line splits into method, target and protocol; "GET /a%20b?x=1 HTTP/1.1" gives
    // the name "a b".
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    QByteArray target = first.value(1);
    if (const qsizetype q = target.indexOf('?'); q >= 0) target.truncate(q);
    const QString name = QUrl::fromPercentEncoding(target).mid(1);
    // A missing method or target, any method other than GET, a slash in the name or a leading dot
    // gets 400.
    if (first.value(0) != "GET" || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.startsWith(QLatin1Char('.'))) {
        s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
        return;
    }
    // Counted before the fault and the lookup, so requests() also counts 404s and unanswered
    // requests.
    ++m_requests[name];
    const Fault fault = m_faults.value(name, Fault::None);
    // The socket stays open and silent until the client closes it.
    if (fault == Fault::NoAnswer) return;

    QByteArray body;
    // A name given by setFile wins over a file of the same name in the folder.
    bool found = m_files.contains(name);
    if (found) {
        body = m_files.value(name);
    } else if (!m_folder.isEmpty()) {
        QFile f(QDir(m_folder).filePath(name));
        found = QFileInfo(f).isFile() && f.open(QIODevice::ReadOnly);
        if (found) body = f.readAll();
    }
    // The NotFound fault answers 404 even for a file that exists.
    if (!found || fault == Fault::NotFound) {
        const QByteArray text = "Bulunamadi\n";
        s->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
                 QByteArray::number(text.size()) + "\r\nConnection: close\r\n\r\n" + text);
        s->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    switch (fault) {
    case Fault::WrongLength:
        // Announces 100 bytes more than it sends, then closes after the write.
        out += "Content-Length: " + QByteArray::number(body.size() + 100) + "\r\n\r\n" + body;
        break;
    case Fault::HalfWay:
    case Fault::Stall:
        // Stall shares this reply with HalfWay; only the missing disconnect at the end tells them
        // apart.
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2);
        break;
    case Fault::NoLength:
        // With no Content-Length the blank line follows at once and the close marks the body's
        // end.
        out += "\r\n" + body;
        break;
    case Fault::Trickle: {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        s->write(out);
        // The timer belongs to the socket and stops with it; each tick writes the next byte, and
        // after the last one the connection stays open.
        auto* timer = new QTimer(s);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, s, [s, body, sent] {
            if (*sent < body.size()) s->write(body.mid((*sent)++, 1));
        });
        timer->start(m_trickleMs);
        return;
    }
    case Fault::Huge: {
        // What the server sends is limited only by the socket's pace: more follows whenever the
        // last block has gone.
        constexpr qint64 kAnnounced = qint64(1536) << 20;
        out += "Content-Length: " + QByteArray::number(kAnnounced) + "\r\n\r\n";
        s->write(out);
        const QByteArray block = body.isEmpty() ? QByteArray(64 * 1024, 'x')
                                                : body.repeated(qMax<qsizetype>(1, 65536 / body.size()));
        auto left = std::make_shared<qint64>(kAnnounced);
        auto more = [s, block, left] {
            // Writes only while at most four blocks wait in the socket, so memory stays bounded;
            // bytesWritten calls this again until the announced count is used up.
            if (*left <= 0 || s->bytesToWrite() > 4 * block.size()) return;
            const QByteArray part = block.left(qsizetype(qMin<qint64>(*left, block.size())));
            *left -= part.size();
            s->write(part);
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        // Starts the flow, since bytesWritten only fires after a first write.
        more();
        return;
    }
    default:
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        break;
    }
    s->write(out);
    // disconnectFromHost closes after the queued bytes are written; Stall leaves the connection
    // open.
    if (fault != Fault::Stall) s->disconnectFromHost();
}

} // namespace ktn::update
