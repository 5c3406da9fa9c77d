#include "RowCounter.h"

#include "db/DbError.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace ktn::reg {

// Lives on the counting thread with a connection of its own, kept between counts.
class RowCounter::Worker : public QObject {
public:
    void count(RowCounter* owner, quint64 id, const db::ConnectionParams& p, const QString& sql) {
        qint64 rows = -1;
        try {
            const auto& have = m_connection ? m_connection->params() : db::ConnectionParams{};
            if (!m_connection || have.host != p.host || have.port != p.port || have.database != p.database ||
                have.user != p.user || have.password != p.password || have.protocol != p.protocol) {
                m_connection = std::make_unique<db::DbConnection>();
                m_connection->setParams(p);
                m_connection->connect();
            }
            {
                QMutexLocker lock(&owner->m_mutex);
                owner->m_runningRequest = id;
                m_connection->handle(); // a session idle for long is renewed here, not in scalar()
                owner->m_runningThread = m_connection->threadId();
                owner->m_runningServer = m_connection->serverIdentity();
                // A descriptor of the session's socket of the counter's own, so that a cancel can
                // cut it whatever the session does meanwhile (closed, its number reused).
                owner->m_runningSocket = ::dup(m_connection->socketDescriptor());
                owner->m_runningParams = p;
                owner->m_runningConnection = m_connection.get();
            }
            bool ok = false;
            rows = m_connection->scalar(sql).toLongLong(&ok);
            if (!ok) rows = -1;
        } catch (const db::DbError&) {
            rows = -1;
        }
        bool cut = false;
        {
            QMutexLocker lock(&owner->m_mutex);
            if (owner->m_runningSocket >= 0) ::close(owner->m_runningSocket);
            cut = owner->m_runningCut;
            owner->m_runningSocket = -1;
            owner->m_runningCut = false;
            owner->m_runningRequest = 0;
            owner->m_runningThread = 0;
            owner->m_runningConnection = nullptr;
            owner->m_answeredRequest = id;
            owner->m_answeredRows = rows;
            owner->m_answered.wakeAll();
        }
        // Try a fresh session next time after a failure (a cut session is of no further use).
        if (rows < 0 || cut) m_connection.reset();
        // Runs on the owner's thread; dropped if the owner is gone by then.
        QMetaObject::invokeMethod(
            owner, [owner, id, rows] { Q_EMIT owner->counted(id, rows); }, Qt::QueuedConnection);
    }

private:
    std::unique_ptr<db::DbConnection> m_connection;
};

RowCounter::RowCounter(QObject* parent) : QObject(parent), m_worker(new Worker) {
    m_thread.setObjectName(QStringLiteral("RowCounter"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

RowCounter::~RowCounter() {
    // Closing must not wait for a slow count to end by itself (up to the read timeout).
    quint64 running = 0;
    {
        QMutexLocker lock(&m_mutex);
        running = m_runningRequest;
    }
    if (running) cancel(running);
    m_thread.quit();
    m_thread.wait();
    // The thread is over: the worker and its session go here (a deleteLater would never run).
    delete m_worker;
}

std::optional<qint64> RowCounter::wait(quint64 request, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    // Requests are answered in order.
    while (m_answeredRequest < request)
        if (!m_answered.wait(&m_mutex, deadline)) break;
    if (m_answeredRequest != request) return std::nullopt;
    return m_answeredRows;
}

void RowCounter::cancel(quint64 request) {
    unsigned long thread = 0;
    QByteArray server;
    db::ConnectionParams params;
    {
        QMutexLocker lock(&m_mutex);
        if (request == 0 || m_runningRequest != request || m_runningThread == 0) return;
        thread = m_runningThread;
        server = m_runningServer;
        params = m_runningParams;
    }
    bool killed = false;
    try {
        db::DbConnection killer;
        killer.setParams(params);
        killer.setConnectTimeout(5);
        killer.setReadTimeout(5);
        killer.connect();
        // Only on the counting session's own server (behind a proxy the killer's session may
        // reach another node, where that thread is someone else's).
        killed = killer.killQuery(thread, server);
    } catch (const db::DbError&) {
        // The server is out of reach: the count's session is cut below.
    }
    if (killed) return;
    // Cut the counting session's socket: the count then fails at once on this side.
    QMutexLocker lock(&m_mutex);
    if (m_runningRequest != request || m_runningSocket < 0) return;
    // A count is a read, which the data layer repeats on a new session after a loss: that new
    // session could reach another server again, and the count would run on. Cancelled, it is not.
    if (m_runningConnection) m_runningConnection->markCancelled();
    ::shutdown(m_runningSocket, SHUT_RDWR);
    m_runningCut = true;
}

bool RowCounter::busy() const {
    QMutexLocker lock(&m_mutex);
    return m_runningRequest != 0;
}

RowCounter* RowCounter::shared() {
    static QPointer<RowCounter> counter;
    if (!counter) counter = new RowCounter(QCoreApplication::instance());
    return counter;
}

quint64 RowCounter::request(const db::ConnectionParams& params, const QString& countSql) {
    const quint64 id = ++m_last;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, this, id, params, countSql] { w->count(this, id, params, countSql); }, Qt::QueuedConnection);
    return id;
}

} // namespace ktn::reg
