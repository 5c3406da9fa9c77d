/*
 * Sends HTTP/1.1 requests over one socket that it keeps open between calls to the same scheme,
 * host and port, and parses the answers itself. request() checks the address, sets one deadline
 * for all its tries and calls attempt(), which connects when needed, writes the request and feeds
 * what arrives into an AnswerReader until that reports a whole answer; waitUntil() runs the event
 * loop in between. Every failure is an HttpError with a kind, after which the socket is dropped. A
 * CallCancellation made current by a Scope lets the waits end early with Kind::Cancelled.
 */
#include "HttpClient.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace ktn::http {

HttpError::HttpError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

// The first header whose name matches, ignoring case; a missing header and an empty value both
// give an empty array.
QByteArray HttpAnswer::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

namespace {

[[noreturn]] void fail(HttpError::Kind kind, const QString& message) {
    throw HttpError(kind, message);
}

// The CallCancellation of the innermost live Scope; each Scope puts back the one before it when it
// ends.
CallCancellation* g_cancellation = nullptr;

const QString kCancelledText = QStringLiteral("Sorgulama iptal edildi.");

// Runs the event loop until ready() says so; false when the deadline came first. Under a
// CallCancellation user input is let through (a modal window decides who gets it), and cancel()
// ends the wait with HttpError::Kind::Cancelled.
bool waitUntil(QTcpSocket& s, const QDeadlineTimer& deadline, const std::function<bool()>& ready) {
    // Checked before anything is waited for, so a call made after cancel() throws at once.
    CallCancellation* cancellation = CallCancellation::current();
    if (cancellation && cancellation->cancelled())
        throw HttpError(HttpError::Kind::Cancelled, kCancelledText);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    auto quit = [&loop] { loop.quit(); };
    QObject::connect(&s, &QIODevice::readyRead, &loop, quit);
    QObject::connect(&s, &QAbstractSocket::stateChanged, &loop, quit);
    QObject::connect(&s, &QAbstractSocket::errorOccurred, &loop, quit);
    if (auto* ssl = qobject_cast<QSslSocket*>(&s)) QObject::connect(ssl, &QSslSocket::encrypted, &loop, quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, quit);
    // Empties the wake slot on every way out of the wait, throws included, so a later cancel()
    // does not call quit on a loop that is gone.
    struct Wake {
        std::function<void()>* slot;
        ~Wake() {
            if (slot) *slot = nullptr;
        }
    };
    std::function<void()>* wakeSlot = cancellation ? cancellation->wakeSlot() : nullptr;
    // cancel() calls this quit, which ends the wait at once instead of at the deadline.
    if (wakeSlot) *wakeSlot = quit;
    Wake wake{wakeSlot};
    while (!ready()) {
        if (cancellation && cancellation->cancelled())
            throw HttpError(HttpError::Kind::Cancelled, kCancelledText);
        if (deadline.hasExpired()) return false;
        // Any socket signal also ends exec(); ready() is then asked again. The timer runs for the
        // time left, at least 1 ms.
        timer.start(std::max<qint64>(1, deadline.remainingTime()));
        // Without a CallCancellation, clicks and keys wait until the call has ended; with one,
        // they are handled during the wait.
        loop.exec(cancellation ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (cancellation && cancellation->cancelled())
            throw HttpError(HttpError::Kind::Cancelled, kCancelledText);
    }
    return true;
}

QString timeoutText(int ms) {
    return QStringLiteral("Servis %1 saniye içinde yanıt vermedi.").arg(ms / 1000.0);
}

// Reads one answer from the bytes as they come.
class AnswerReader {
public:
    AnswerReader(qint64 maxSize, bool headRequest) : m_max(maxSize), m_head(headRequest) {}

    // True once the answer is complete; closed: the server has closed the connection.
    bool feed(const QByteArray& data, bool closed) {
        m_buf += data;
        // m_any tells request() whether the server had sent anything before a failure, which
        // decides whether a retry is allowed.
        m_any = m_any || !data.isEmpty();
        // A loop because a 1xx head leaves m_headDone false and the real head may already be in
        // the buffer behind it.
        while (!m_headDone) {
            const qsizetype end = m_buf.indexOf("\r\n\r\n");
            if (end < 0) {
                // 64 KiB without the blank line that ends a head is a protocol error rather than
                // an endless wait.
                if (m_buf.size() > 64 * 1024)
                    fail(HttpError::Kind::Protocol, QStringLiteral("HTTP başlığı çok uzun."));
                if (closed) lost();
                return false;
            }
            readHead(m_buf.left(end));
            m_buf.remove(0, end + 4);
        }
        switch (m_framing) {
        case Framing::None:
            return true;
        case Framing::Length:
            // Bytes past the announced length stay in m_buf, which makes keepAlive() false, so the
            // connection is then dropped.
            if (m_buf.size() >= m_length) {
                m_answer.body = m_buf.left(m_length);
                m_buf.remove(0, m_length);
                return true;
            }
            if (closed) lost();
            return false;
        case Framing::UntilClose:
            // Checked on every block, so an answer that never ends fails as soon as it grows past
            // the limit.
            checkSize(m_buf.size());
            if (!closed) return false;
            m_answer.body = m_buf;
            return true;
        case Framing::Chunked:
            if (readChunks()) return true;
            if (closed) lost();
            return false;
        }
        return false;
    }

    HttpAnswer& answer() { return m_answer; }
    bool anyAnswer() const { return m_any; }
    // The connection can carry the next request.
    bool keepAlive() const { return m_keepAlive && m_framing != Framing::UntilClose && m_buf.isEmpty(); }

private:
    enum class Framing { None, Length, Chunked, UntilClose };

    [[noreturn]] void lost() {
        fail(HttpError::Kind::Connection, QStringLiteral("Servis bağlantıyı yanıt bitmeden kapattı."));
    }
    void checkSize(qint64 size) const {
        if (size > m_max)
            fail(HttpError::Kind::TooLarge,
                 QStringLiteral("Servisin yanıtı çok büyük (en çok %1 bayt kabul edilir).").arg(m_max));
    }

    void readHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        bool ok = false;
        // "HTTP/1.1 200 OK" splits into three words and gives 200; a first line that does not
        // start "HTTP/1." gives 0 and fails below.
        const int status = first.size() >= 2 && first[0].startsWith("HTTP/1.") ? first[1].toInt(&ok) : 0;
        if (!ok || status < 100 || status > 999)
            fail(HttpError::Kind::Protocol, QStringLiteral("Servisin yanıtı HTTP değil."));
        // The head is already removed from the buffer; the next head is looked for in what
        // follows.
        if (status < 200) return; // 100 Continue and the like: the real answer follows
        m_headDone = true;
        m_answer.status = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                m_answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QByteArray connection = m_answer.header("Connection").toLower();
        // HTTP/1.1 keeps the connection unless the server says "close"; HTTP/1.0 keeps it only
        // with "keep-alive".
        m_keepAlive =
            first[0] == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
        // No body for a HEAD request, 204 or 304; chunked wins over Content-Length; with neither,
        // the body runs to the close.
        if (m_head || status == 204 || status == 304) {
            m_framing = Framing::None;
        } else if (m_answer.header("Transfer-Encoding").toLower().contains("chunked")) {
            m_framing = Framing::Chunked;
        } else if (const QByteArray cl = m_answer.header("Content-Length"); !cl.isEmpty()) {
            m_length = cl.toLongLong(&ok);
            if (!ok || m_length < 0)
                fail(HttpError::Kind::Protocol, QStringLiteral("Geçersiz Content-Length."));
            // The announced length is checked against the limit before any of the body is read.
            checkSize(m_length);
            m_framing = Framing::Length;
        } else {
            m_framing = Framing::UntilClose;
        }
    }

    // m_chunkLeft above 0 is data still owed, -2 is the CRLF after the data, 0 is a size line
    // next. "5\r\nhello\r\n0\r\n\r\n": size 5, five bytes taken, the CRLF removed, line "0" starts
    // the trailers, and the empty line ends the answer.
    bool readChunks() {
        for (;;) {
            if (m_chunkLeft > 0) {
                const qsizetype take = std::min<qsizetype>(m_chunkLeft, m_buf.size());
                m_answer.body += m_buf.left(take);
                m_buf.remove(0, take);
                m_chunkLeft -= take;
                checkSize(m_answer.body.size());
                if (m_chunkLeft > 0) return false;
                m_chunkLeft = -2; // the CRLF after the data
            }
            if (m_chunkLeft == -2) {
                if (m_buf.size() < 2) return false;
                m_buf.remove(0, 2);
                m_chunkLeft = 0;
            }
            const qsizetype eol = m_buf.indexOf("\r\n");
            if (eol < 0) return false;
            const QByteArray line = m_buf.left(eol);
            m_buf.remove(0, eol + 2);
            // Trailer lines are read and thrown away; the empty line after them completes the
            // body.
            if (m_trailers) {
                if (line.isEmpty()) return true;
                continue;
            }
            bool ok = false;
            // The size is hex and anything after ';' is ignored: "1a;x=y" gives 26.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) fail(HttpError::Kind::Protocol, QStringLiteral("Geçersiz parçalı yanıt."));
            if (size == 0)
                m_trailers = true;
            else
                m_chunkLeft = size;
        }
    }

    qint64 m_max;
    bool m_head;
    QByteArray m_buf;
    bool m_any = false;
    bool m_headDone = false;
    bool m_keepAlive = false;
    Framing m_framing = Framing::None;
    qint64 m_length = 0;
    qint64 m_chunkLeft = 0;
    bool m_trailers = false;
    HttpAnswer m_answer;
};

} // namespace

// m_wake is set only while a wait is running, so a cancel between waits is seen at the next check.
void CallCancellation::cancel() {
    m_cancelled = true;
    if (m_wake) m_wake();
}

CallCancellation::Scope::Scope(CallCancellation& c) : m_previous(g_cancellation) {
    g_cancellation = &c;
}

CallCancellation::Scope::~Scope() {
    g_cancellation = m_previous;
}

CallCancellation* CallCancellation::current() {
    return g_cancellation;
}

HttpClient::HttpClient() = default;

// abort() drops the connection at once, without waiting for unsent bytes.
HttpClient::~HttpClient() {
    disconnect();
}

bool HttpClient::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpClient::disconnect() {
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
}

HttpAnswer HttpClient::request(const QByteArray& method, const QUrl& url, const HeaderList& headers,
                               const QByteArray& body) {
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        fail(HttpError::Kind::Connection, QStringLiteral("Geçersiz servis adresi: %1").arg(url.toString()));
    // One deadline for every try, so a retry only gets the time that is left.
    const QDeadlineTimer deadline(m_timeoutMs);
    for (int tries = 0;; ++tries) {
        bool reused = false, anyAnswer = false;
        try {
            return attempt(method, url, headers, body, deadline, &reused, &anyAnswer);
        } catch (const HttpError& e) {
            disconnect();
            // A kept connection that the server closed in the meantime: once more on a new one.
            if (e.kind() == HttpError::Kind::Connection && reused && !anyAnswer && tries == 0) continue;
            throw;
        }
    }
}

HttpAnswer HttpClient::attempt(const QByteArray& method, const QUrl& url, const HeaderList& headers,
                               const QByteArray& body, const QDeadlineTimer& deadline, bool* reused,
                               bool* anyAnswer) {
    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    // A kept connection with unread bytes waiting is not reused, since those bytes would be read
    // as part of the next answer.
    const bool same = m_socket && m_scheme == scheme && m_host == url.host() && m_port == port &&
                      m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
    *reused = same;
    if (!same) {
        disconnect();
        if (tls) {
            if (!QSslSocket::supportsSsl())
                fail(HttpError::Kind::Connection, QStringLiteral("Bu kurulumda TLS (https) desteği yok."));
            auto* ssl = new QSslSocket;
            m_socket.reset(ssl);
            ssl->connectToHostEncrypted(url.host(), port);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(url.host(), port);
        }
        m_scheme = scheme;
        m_host = url.host();
        m_port = port;
        QTcpSocket& s = *m_socket;
        auto connected = [&] {
            if (s.state() == QAbstractSocket::UnconnectedState)
                fail(HttpError::Kind::Connection,
                     QStringLiteral("Servise bağlanılamadı: %1").arg(s.errorString()));
            // For https the connection counts only once encryption is done; a drop to
            // UnconnectedState throws, and the throw leaves waitUntil.
            if (auto* ssl = qobject_cast<QSslSocket*>(&s)) return ssl->isEncrypted();
            return s.state() == QAbstractSocket::ConnectedState;
        };
        if (!waitUntil(s, deadline, connected)) fail(HttpError::Kind::Timeout, timeoutText(m_timeoutMs));
        s.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        ++m_connectionsOpened;
    }
    QTcpSocket& s = *m_socket;

    // The request target is the encoded path, "/" when empty, with the query after '?'. The Host
    // header carries a port only when the address names one.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port() >= 0) out += ':' + QByteArray::number(url.port());
    out += "\r\n";
    for (const auto& h : headers)
        out += h.first + ": " + h.second + "\r\n";
    // POST and PUT send "Content-Length: 0" even with no body.
    if (!body.isEmpty() || method == "POST" || method == "PUT")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += body;
    if (s.write(out) != out.size())
        fail(HttpError::Kind::Connection, QStringLiteral("Servise yazılamadı: %1").arg(s.errorString()));

    AnswerReader reader(m_maxAnswerSize, method == "HEAD");
    auto done = [&] {
        const QByteArray data = s.readAll();
        // Closed only when the socket has left ConnectedState and nothing is left to read, so the
        // last bytes are still fed first.
        const bool closed = s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0;
        const bool complete = reader.feed(data, closed);
        *anyAnswer = reader.anyAnswer();
        return complete;
    };
    if (!waitUntil(s, deadline, done)) fail(HttpError::Kind::Timeout, timeoutText(m_timeoutMs));
    // The socket is kept only when the answer allows it and nothing came after it.
    if (!reader.keepAlive() || s.bytesAvailable() > 0) disconnect();
    return std::move(reader.answer());
}

} // namespace ktn::http
