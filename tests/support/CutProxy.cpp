/*
 * Forwards MySQL-protocol traffic between clients on a loopback port and the target server on one
 * background thread, and closes a chosen connection at a chosen statement. The loop thread owns
 * every Pipe: it polls the listener, an eventfd and both sockets of each pipe, splits the byte
 * streams into packets, and asks isCut about each statement. The public methods run on the
 * caller's thread and only touch the settings and results guarded by the mutex; they poke the
 * eventfd when the loop must act at once. The constructor starts the thread, and the destructor
 * stops and joins it before closing what is left.
 */
#include "CutProxy.h"

#include "TestDatabase.h"

#include <QHash>
#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Command bytes, read right after the 4-byte header of a packet whose sequence number is 0; every
// other command is forwarded without being looked at.
constexpr unsigned char kComQuery = 0x03;
constexpr unsigned char kComStmtPrepare = 0x16;
constexpr unsigned char kComStmtExecute = 0x17;
constexpr unsigned char kComStmtClose = 0x19;
// When a pipe's queue reaches this size (1048576 bytes), reading from the side that feeds it is
// paused. A single read can still push the queue past the limit.
constexpr qsizetype kMaxBuffered = 1 << 20; // per direction, before reading pauses

// ASCII-only lower case on a copy: bytes outside A–Z, latin5's own letters among them, stay as
// they are.
QByteArray lower(QByteArray b) {
    for (char& c : b)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return b;
}

// lowerMatch must already be lower case, as arm and count make it; an empty match counts as found
// in any text.
bool contains(const QByteArray& text, const QByteArray& lowerMatch) {
    return lowerMatch.isEmpty() || lower(text).contains(lowerMatch);
}

// Non-blocking so that a send or recv on one pipe never stalls the single loop thread. TCP_NODELAY
// passes small packets on at once. Neither call's result is checked.
void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Setting fd to -1 makes a second call do nothing, which the destructor relies on for pipes that
// are already closed.
void closeSocket(int& fd) {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
}

// Takes one whole packet (4-byte header and payload) off the front of buf; false when buf does
// not hold one yet.
bool takePacket(QByteArray& buf, QByteArray& packet) {
    // The header is a 3-byte little-endian payload length followed by the sequence byte. For
    // example, header 05 00 00 00 gives a packet of 9 bytes, which is taken only once all 9 bytes
    // are in buf.
    if (buf.size() < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(buf.constData());
    const qsizetype len = qsizetype(b[0]) | qsizetype(b[1]) << 8 | qsizetype(b[2]) << 16;
    if (buf.size() < 4 + len) return false;
    packet = buf.left(4 + len);
    buf.remove(0, 4 + len);
    return true;
}

// Little-endian 32-bit read, used for the statement id after the command byte; callers check first
// that 9 bytes are there.
quint32 le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// One client connection and its connection to the server.
struct Pipe {
    int client = -1;
    int server = -1;
    QByteArray fromClient, fromServer; // bytes not yet parsed into packets
    QByteArray toServer, toClient;     // packets not yet written
    QByteArray pendingPrepare;         // text of a COM_STMT_PREPARE awaiting its answer
    // Statement id to prepared text, filled from the server's OK answer to a prepare and read on
    // execute.
    QHash<quint32, QByteArray> prepared;
    // While this is set, no further client packets are parsed and client reading is paused, so
    // nothing after the cut statement reaches the server.
    bool cutAfterAnswer = false; // the statement went on; close once the server answers
    // Dead pipes are erased at the start of the next loop pass.
    bool dead = false;
};

} // namespace

// Fields from stop to statements are shared with the caller's thread and read or written only
// under mutex.
struct CutProxy::State {
    int listener = -1;
    // Eventfd that wakes poll() when stop or cutAllRequested changes.
    int wake = -1;
    int port = 0;
    int targetPort = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool cutAllRequested = false;
    bool armed = false;
    Cut when = Cut::BeforeServer;
    QByteArray match; // lower case
    // Matching statements still to come before the cut; isCut decrements it first.
    int remaining = 0;
    int cuts = 0;
    QList<QByteArray> statements;

    std::vector<Pipe> pipes; // loop thread only

    // Adds 1 to the eventfd counter so the loop's poll returns and rechecks the shared flags.
    void poke() {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }

    // Called on the loop thread for each statement; true when this one is to be cut.
    bool isCut(const QByteArray& text, Cut* how) {
        std::lock_guard lock(mutex);
        statements << text;
        // Every statement is recorded, armed or not. Only matching ones count down because of the
        // short-circuit: with nth 2, remaining is 2, the first match leaves 1 and goes on, and the
        // second reaches 0 and is cut.
        if (!armed || !contains(text, match) || --remaining > 0) return false;
        // Disarming here makes one arm give exactly one cut.
        armed = false;
        *how = when;
        return true;
    }

    void noteCut() {
        std::lock_guard lock(mutex);
        ++cuts;
        changed.notify_all();
    }

    // The server connection is made while both sockets are still blocking, so it is complete
    // before the pipe joins the poll set. If it fails, the accepted client is closed again.
    void accept() {
        const int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(targetPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            // Copies, because closeSocket takes its argument by reference and resets it.
            int cc = c, ss = s;
            closeSocket(cc);
            closeSocket(ss);
            return;
        }
        setNonBlocking(c);
        setNonBlocking(s);
        Pipe p;
        p.client = c;
        p.server = s;
        pipes.push_back(std::move(p));
    }

    // Both sockets are closed at once, so a cut drops the whole connection. The pipe itself stays
    // in the vector until the next pass.
    static void close(Pipe& p) {
        closeSocket(p.client);
        closeSocket(p.server);
        p.dead = true;
    }

    // Reads what is there; false when the peer closed or failed.
    static bool readInto(int fd, QByteArray& buf) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                buf.append(chunk, n);
                if (n < ssize_t(sizeof chunk)) return true;
                continue;
            }
            if (n == 0) return false;
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
    }

    // Sends until buf is empty or the socket would block; what is left waits for POLLOUT.
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. The function returns
    // false on a real error or a zero-byte send.
    static bool writeFrom(int fd, QByteArray& buf) {
        while (!buf.isEmpty()) {
            const ssize_t n = ::send(fd, buf.constData(), size_t(buf.size()), MSG_NOSIGNAL);
            if (n > 0) {
                buf.remove(0, n);
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        return true;
    }

    void clientPackets(Pipe& p) {
        QByteArray packet;
        while (!p.cutAfterAnswer && takePacket(p.fromClient, packet)) {
            const int seq = static_cast<unsigned char>(packet[3]);
            // Login packets carry sequence numbers from 1, so only sequence-0 packets with a
            // payload are treated as commands.
            if (seq == 0 && packet.size() > 4) { // a command (the login's packets count from 1)
                const auto cmd = static_cast<unsigned char>(packet[4]);
                QByteArray text;
                bool statement = false;
                if (cmd == kComQuery) {
                    text = packet.mid(5);
                    statement = true;
                } else if (cmd == kComStmtPrepare) {
                    // The text is kept until the server's answer, which carries the statement id.
                    p.pendingPrepare = packet.mid(5);
                } else if (cmd == kComStmtExecute && packet.size() >= 9) {
                    // An id that was never seen gives empty text, which is still recorded and
                    // matched as a statement.
                    text = p.prepared.value(le32(packet.constData() + 5));
                    statement = true;
                } else if (cmd == kComStmtClose && packet.size() >= 9) {
                    p.prepared.remove(le32(packet.constData() + 5));
                }
                Cut how;
                if (statement && isCut(text, &how)) {
                    if (how == Cut::BeforeServer) {
                        // Packets queued ahead of the cut one are sent first. The cut packet is
                        // never queued, so the server does not see it.
                        writeFrom(p.server, p.toServer); // what came before it goes on
                        close(p);
                        noteCut();
                        return;
                    }
                    // The statement goes on to the server. Returning leaves any later client
                    // packets unparsed in fromClient.
                    p.cutAfterAnswer = true;
                    p.toServer += packet;
                    return;
                }
            }
            p.toServer += packet;
        }
    }

    void serverPackets(Pipe& p) {
        if (p.cutAfterAnswer) {
            // The first byte of the answer: the server is done with the statement.
            if (!p.fromServer.isEmpty()) {
                close(p);
                noteCut();
            }
            return;
        }
        QByteArray packet;
        while (takePacket(p.fromServer, packet)) {
            // An OK answer to a prepare has sequence 1, payload byte 0 and then the 4-byte id. An
            // error answer clears the pending text without storing it.
            if (!p.pendingPrepare.isEmpty() && packet.size() >= 9 && static_cast<unsigned char>(packet[3]) == 1) {
                if (packet[4] == 0) p.prepared.insert(le32(packet.constData() + 5), p.pendingPrepare);
                p.pendingPrepare.clear();
            }
            p.toClient += packet;
        }
    }

    void loop() {
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stop) return;
                // cutAll is served here on the loop thread, which owns the pipes; notify_all wakes
                // the waiting cutAll.
                if (cutAllRequested) {
                    for (Pipe& p : pipes)
                        close(p);
                    cutAllRequested = false;
                    changed.notify_all();
                }
            }
            // Dead pipes are erased before the poll set is built, so fds[2+2i] and fds[3+2i]
            // belong to pipes[i].
            std::erase_if(pipes, [](const Pipe& p) { return p.dead; });
            fds.clear();
            fds.push_back({listener, POLLIN, 0});
            fds.push_back({wake, POLLIN, 0});
            for (const Pipe& p : pipes) {
                short c = 0, s = 0;
                // Backpressure: the client is not read while toServer is full or while the proxy
                // waits for the server's answer to a cut statement.
                if (p.toServer.size() < kMaxBuffered && !p.cutAfterAnswer) c |= POLLIN;
                if (!p.toClient.isEmpty()) c |= POLLOUT;
                if (p.toClient.size() < kMaxBuffered) s |= POLLIN;
                if (!p.toServer.isEmpty()) s |= POLLOUT;
                fds.push_back({p.client, c, 0});
                fds.push_back({p.server, s, 0});
            }
            // With no timeout, only socket activity or a poke ends the wait.
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Draining the counter keeps the next poll from returning at once.
            if (fds[1].revents & POLLIN) {
                uint64_t n;
                [[maybe_unused]] auto r = ::read(wake, &n, sizeof n);
            }
            const size_t count = pipes.size(); // accept() may add one
            for (size_t i = 0; i < count; ++i) {
                Pipe& p = pipes[i];
                const short cr = fds[2 + 2 * i].revents;
                const short sr = fds[3 + 2 * i].revents;
                if (p.dead) continue;
                // POLLHUP and POLLERR also lead to a read, so readInto reports the close or the
                // error.
                if (cr & (POLLIN | POLLHUP | POLLERR)) {
                    const bool open = readInto(p.client, p.fromClient);
                    clientPackets(p);
                    if (p.dead) continue;
                    if (!open) {
                        // Queued packets, such as a COM_QUIT sent just before closing, are
                        // forwarded before both sides are closed.
                        writeFrom(p.server, p.toServer); // the client's goodbye, if any
                        close(p);
                        continue;
                    }
                }
                if (sr & (POLLIN | POLLHUP | POLLERR)) {
                    const bool open = readInto(p.server, p.fromServer);
                    serverPackets(p);
                    if (p.dead) continue;
                    if (!open) {
                        writeFrom(p.client, p.toClient);
                        close(p);
                        continue;
                    }
                }
                // Queues are flushed after the reads of this pass; a send error closes the pipe.
                if (!p.toServer.isEmpty() && !writeFrom(p.server, p.toServer)) close(p);
                if (!p.dead && !p.toClient.isEmpty() && !writeFrom(p.client, p.toClient)) close(p);
            }
            // Accepting last adds a pipe that has no entry in fds; it is polled from the next pass
            // on.
            if (fds[0].revents & POLLIN) accept();
        }
    }
};

CutProxy::CutProxy(int targetPort) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // A targetPort of 0 or less falls back to the fixture server's port.
    s.targetPort = targetPort > 0 ? targetPort : TestDatabase::serverParams().port;
    s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which getsockname reads back.
    at.sin_port = 0;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(s.listener, 16) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
        qFatal("CutProxy: cannot listen on 127.0.0.1: %s", std::strerror(errno));
    s.port = ntohs(at.sin_port);
    s.wake = ::eventfd(0, EFD_NONBLOCK);
    // The thread keeps a reference to State, whose address does not change because the unique_ptr
    // holds it.
    s.thread = std::thread([&s] { s.loop(); });
}

// Pipes are touched here only after join, once the loop thread no longer uses them.
CutProxy::~CutProxy() {
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.poke();
    s.thread.join();
    for (Pipe& p : s.pipes)
        State::close(p);
    closeSocket(s.listener);
    ::close(s.wake);
}

int CutProxy::port() const {
    return m_state->port;
}

// Only host and port change; user, database and the rest come from direct.
ktn::db::ConnectionParams CutProxy::params(ktn::db::ConnectionParams direct) const {
    direct.host = QStringLiteral("127.0.0.1");
    direct.port = m_state->port;
    return direct;
}

ktn::db::ConnectionParams CutProxy::params(const TestDatabase& db) const {
    return params(db.params());
}

void CutProxy::arm(Cut when, const QByteArray& match, int nth) {
    std::lock_guard lock(m_state->mutex);
    m_state->armed = true;
    m_state->when = when;
    m_state->match = lower(match);
    // An nth below 1 counts as 1. Resetting remaining replaces any earlier arm that has not fired.
    m_state->remaining = qMax(1, nth);
}

void CutProxy::disarm() {
    std::lock_guard lock(m_state->mutex);
    m_state->armed = false;
}

bool CutProxy::armed() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->armed;
}

int CutProxy::cuts() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->cuts;
}

void CutProxy::cutAll() {
    std::unique_lock lock(m_state->mutex);
    m_state->cutAllRequested = true;
    m_state->poke();
    // The wait releases the mutex so the loop can take it, then returns once the loop has closed
    // the pipes and cleared the flag.
    m_state->changed.wait(lock, [this] { return !m_state->cutAllRequested; });
}

QList<QByteArray> CutProxy::statements() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->statements;
}

// Matches substrings with the same case rule as arm.
int CutProxy::count(const QByteArray& match) const {
    std::lock_guard lock(m_state->mutex);
    const QByteArray m = lower(match);
    int n = 0;
    for (const QByteArray& s : std::as_const(m_state->statements))
        n += contains(s, m) ? 1 : 0;
    return n;
}

void CutProxy::clearStatements() {
    std::lock_guard lock(m_state->mutex);
    m_state->statements.clear();
}
