// The password never leaves in clear: a server on loopback that asks for the clear-text method,
// at once or by switching methods after the greeting, gets no password and the connection is
// refused; a DB_TLS value that is neither "Y", "N" nor empty refuses every connection by name.
#include "db/DbConnection.h"
#include "db/DbError.h"
#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace ktn;

namespace {

// The client is given this password, and the test fails if its bytes appear anywhere among the
// bytes the fake server received, whichever method the greeting named.
const QByteArray kPassword = "Gizli-Parola-93";

// A server that greets with the given method, asks to switch to the clear-text one, and keeps
// every byte the client sent.
class ClearTextServer {
public:
    // The address is value-initialised, so its port is 0 and the kernel picks a free loopback
    // port; getsockname reads that choice back into m_port. The serving thread starts last because
    // serve() reads m_listen and m_method, which must be set before it runs.
    explicit ClearTextServer(QByteArray greetingMethod) : m_method(std::move(greetingMethod)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Joins before closing the listening socket, because serve() may still be polling or accepting
    // on it; closing first would pull the descriptor from under the thread.
    ~ClearTextServer() {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // Waits for the conversation to end; what the client sent.
    QByteArray received() {
        // Joining first means the server thread has stopped appending to m_received, so the bytes
        // returned are the whole conversation and are not read while still being written.
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }

private:
    // Frames a payload as a three-byte length, low byte first, then the sequence number. For
    // example, a 300-byte payload gives the header bytes 0x2C 0x01 0x00 followed by seq.
    static void sendPacket(int fd, quint8 seq, const QByteArray& payload) {
        QByteArray p(4, '\0');
        p[0] = char(payload.size() & 0xff);
        p[1] = char((payload.size() >> 8) & 0xff);
        p[2] = char((payload.size() >> 16) & 0xff);
        p[3] = char(seq);
        p += payload;
        (void)::send(fd, p.constData(), size_t(p.size()), MSG_NOSIGNAL);
    }
    // One packet's worth of bytes (or nothing within two seconds); returns its sequence number.
    int readPacket(int fd) {
        // One recv of up to 4096 bytes is treated as the client's packet. Every byte read is kept
        // in m_received, and byte 3 of the read is returned as its sequence number. It returns -1
        // after two quiet seconds, on a closed connection, or when fewer than four bytes came.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return -1;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return -1;
        m_received.append(buf, int(n));
        return n >= 4 ? quint8(buf[3]) : -1;
    }
    void serve() {
        pollfd p{m_listen, POLLIN, 0};
        // Gives the client ten seconds to connect. If none comes, the thread ends without
        // accepting, and received() returns nothing.
        if (::poll(&p, 1, 10000) <= 0) return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        const quint32 caps = 0x1 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000;
        QByteArray g;
        g += char(10);
        g += QByteArray("5.5.5-10.11.0-MariaDB") + '\0';
        g += QByteArray("\x01\x00\x00\x00", 4);
        g += QByteArray("abcdefgh") + '\0';
        g += char(caps & 0xff);
        g += char((caps >> 8) & 0xff);
        g += char(8); // latin1
        g += QByteArray("\x02\x00", 2);
        g += char((caps >> 16) & 0xff);
        g += char((caps >> 24) & 0xff);
        g += char(21);
        g += QByteArray(10, '\0');
        g += QByteArray("ijklmnopqrst") + '\0';
        // The greeting ends with the method taken from the data row, zero-terminated. This is the
        // only field that differs between the rows.
        g += m_method + '\0';
        sendPacket(fd, 0, g);
        int seq = readPacket(fd);
        if (seq >= 0) {
            // Whatever the greeting named, once the client has answered, the server asks it to
            // switch to the clear-text method. The reply carries the client's sequence number plus
            // one, so a client reply numbered 1 is answered with 2. Every row therefore reaches
            // the point where the client must decline.
            sendPacket(fd, quint8(seq + 1), QByteArray("\xfe") + "mysql_clear_password" + '\0');
            seq = readPacket(fd);
            // If the client sends a second reply, it gets a refusal, so the conversation ends
            // either way. The test then checks whether that second reply carried the password.
            if (seq >= 0) sendPacket(fd, quint8(seq + 1), QByteArray("\xff\x15\x04#28000Access denied", 23));
        }
        ::close(fd);
    }

    QByteArray m_method;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    // Written only by the server thread; read it only through received(), which joins that thread
    // first.
    QByteArray m_received;
};

} // namespace

class TestDbAuth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clearTextRefused_data() {
        QTest::addColumn<QByteArray>("greeting");
        // The greeting names the clear-text method itself, so no switch is needed for the client
        // to meet it.
        QTest::newRow("asked at once") << QByteArray("mysql_clear_password");
        QTest::newRow("switched to after the greeting") << QByteArray("mysql_native_password");
        QTest::newRow("dialog method") << QByteArray("dialog");
    }
    // The refusal must happen on both counts: the password is absent from every received byte, and
    // the error names the reason in Turkish. A connect that throws nothing leaves message empty,
    // so the second check fails.
    void clearTextRefused() {
        QFETCH(QByteArray, greeting);
        ClearTextServer server(greeting);
        db::DbConnection c;
        db::ConnectionParams p;
        p.protocol = QStringLiteral("mysql-5");
        p.host = QStringLiteral("127.0.0.1");
        p.port = server.port();
        p.user = QStringLiteral("kullanici");
        p.password = QString::fromLatin1(kPassword);
        c.setParams(p);
        // Five-second connect and read limits keep a client that waits on the fake server from
        // outlasting its two-second reads.
        c.setConnectTimeout(5);
        c.setReadTimeout(5);
        QString message;
        try {
            c.connect();
        } catch (const db::DbError& e) {
            message = e.message();
        }
        // received() blocks until the server thread has finished, so this check sees every byte
        // the client sent.
        QVERIFY2(!server.received().contains(kPassword), "the password was sent in clear");
        QVERIFY2(message.contains(QStringLiteral("şifre gönderilmedi")), qPrintable(message));
    }

    void unknownTlsValueRefused_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Y") << "Y" << false;
        QTest::newRow("N") << "N" << false;
        QTest::newRow("empty") << "" << false;
        // Only an exact upper-case "Y" or "N", or an empty value, is accepted; lower case and
        // other words are refused.
        QTest::newRow("lower-case y") << "y" << true;
        QTest::newRow("Evet") << "Evet" << true;
    }
    void unknownTlsValueRefused() {
        QFETCH(QString, value);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        ini::ProfileFile f(dir.filePath(QStringLiteral("ayar.ini")));
        f.writeString(settings::kSection, settings::key::DB_SERVER, QStringLiteral("127.0.0.1"));
        f.writeString(settings::kSection, settings::key::DB_TYPE, QStringLiteral("mysql-5"));
        f.writeString(settings::kSection, settings::key::DB_TLS, value);
        const auto s = settings::readConnectionSettings(f);
        // The TLS flag is set only for "Y"; an empty value or "N" leaves it off.
        QCOMPARE(s.tls, value == QLatin1String("Y"));
        QCOMPARE(!s.tlsFault.isEmpty(), refused);
        if (!refused) return;
        QVERIFY(s.tlsFault.contains(QStringLiteral("DB_TLS")));
        // No server is asked: the refusal comes before any connection.
        db::DbConnection c;
        // The refused settings are still turned into connection parameters, so the refusal must
        // come from connect() itself. Its error text is exactly the fault read from the settings.
        c.setParams(settings::connectionParams(s));
        try {
            c.connect();
            QFAIL("connected with an unknown DB_TLS value");
        } catch (const db::DbError& e) {
            QCOMPARE(e.message(), s.tlsFault);
        }
    }
};

QTEST_GUILESS_MAIN(TestDbAuth)
#include "test_db_auth.moc"
