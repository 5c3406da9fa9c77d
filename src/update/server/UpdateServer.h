#pragma once
// A small update server on the loopback interface, for tests and for trying the update by hand:
// it answers GET requests with files given to it or found in a folder, one request per
// connection. For a named file it can also misbehave the ways a real server does.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace ktn::update {

class UpdateServer : public QObject {
public:
    enum class Fault {
        None,
        NotFound,    // 404
        WrongLength, // announces more bytes than it sends, then closes
        HalfWay,     // announces the whole length, sends half, then closes
        Stall,       // announces the whole length, sends half, then sends nothing more
        NoAnswer,    // reads the request and never answers
        NoLength,    // no Content-Length: the body ends with the connection
        Trickle,     // announces the whole length, then sends one byte at a time, slowly (setTrickleInterval)
        Huge,        // announces a length of 1.5 GB, then sends the file's bytes over and over
    };

    explicit UpdateServer(QObject* parent = nullptr);
    ~UpdateServer() override;

    // 127.0.0.1; port 0 lets the system choose.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    // "http://127.0.0.1:PORT/"
    QString baseUrl() const;

    // Files served by name (the path without its leading "/"); given ones go before the folder's.
    void setFile(const QString& name, const QByteArray& content);
    void setFolder(const QString& folder);
    void setFault(const QString& name, Fault fault);
    // Milliseconds between the bytes of a Trickle answer; default 2000.
    void setTrickleInterval(int milliseconds) { m_trickleMs = milliseconds; }
    // GET requests seen for the name.
    int requests(const QString& name) const { return m_requests.value(name); }

    // "none", "404", "wrong-length", "half-way", "stall", "no-answer", "no-length", "trickle",
    // "huge"; false if unknown.
    static bool faultFromText(const QString& text, Fault* fault);

private:
    void answer(QTcpSocket* socket, const QByteArray& head);

    QTcpServer* m_server;
    QString m_folder;
    QHash<QString, QByteArray> m_files;
    QHash<QString, Fault> m_faults;
    QHash<QString, int> m_requests;
    int m_trickleMs = 2000;
};

} // namespace ktn::update
