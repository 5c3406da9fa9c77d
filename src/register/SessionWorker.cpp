#include "SessionWorker.h"

#include "db/DbError.h"

#include <QDeadlineTimer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace ktn::reg {

// Lives on the worker's thread with a connection of its own, kept between jobs.
class SessionWorker::Worker : public QObject {
public:
    void run(SessionWorker* owner, quint64 id, const db::ConnectionParams& p, const Job& job) {
        Answer answer;
        try {
            const auto& have = m_connection ? m_connection->params() : db::ConnectionParams{};
            if (!m_connection || have.host != p.host || have.port != p.port || have.database != p.database ||
                have.user != p.user || have.password != p.password || have.protocol != p.protocol ||
                have.tls != p.tls || have.tlsCa != p.tlsCa) {
                m_connection = std::make_unique<db::DbConnection>();
                m_connection->setParams(p);
                m_connection->setCausalReads(true);
                m_connection->connect();
            }
            {
                QMutexLocker lock(&owner->m_mutex);
                owner->m_runningRequest = id;
                m_connection->clearCancelled();
                m_connection->handle(); // a session idle for long is renewed here, not in the job
                owner->m_runningThread = m_connection->threadId();
                owner->m_runningServer = m_connection->serverIdentity();
                // A descriptor of the session's socket of the worker's own, so that a cancel can
                // cut it whatever the session does meanwhile (closed, its number reused).
                owner->m_runningSocket = ::dup(m_connection->socketDescriptor());
                owner->m_runningParams = p;
                owner->m_runningConnection = m_connection.get();
            }
            answer.value = job(*m_connection);
        } catch (const db::DbError& e) {
            answer.value = QVariant();
            answer.error = e.message().isNull() ? QString(QLatin1String("")) : e.message();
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
            owner->m_answer = answer;
            owner->m_answered.wakeAll();
        }
        // A fresh session next time after a failure (a cut session is of no further use).
        if (!answer.ok() || cut) m_connection.reset();
        // Runs on the owner's thread; dropped if the owner is gone by then.
        QMetaObject::invokeMethod(
            owner, [owner, id, answer] { Q_EMIT owner->answered(id, answer); }, Qt::QueuedConnection);
    }

private:
    std::unique_ptr<db::DbConnection> m_connection;
};

SessionWorker::SessionWorker(const QString& threadName, QObject* parent)
    : QObject(parent), m_worker(new Worker) {
    m_thread.setObjectName(threadName);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

SessionWorker::~SessionWorker() {
    // Going away must not wait for a slow job to end by itself (up to the read timeout).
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

quint64 SessionWorker::request(const db::ConnectionParams& params, Job job) {
    const quint64 id = ++m_last;
    Worker* w = m_worker;
    QMetaObject::invokeMethod(
        w, [w, this, id, params, job = std::move(job)] { w->run(this, id, params, job); },
        Qt::QueuedConnection);
    return id;
}

std::optional<SessionWorker::Answer> SessionWorker::waitAnswer(quint64 request, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    // Requests are answered in order.
    while (m_answeredRequest < request)
        if (!m_answered.wait(&m_mutex, deadline)) break;
    if (m_answeredRequest != request) return std::nullopt;
    return m_answer;
}

void SessionWorker::cancel(quint64 request) {
    db::ConnectionParams params;
    {
        QMutexLocker lock(&m_mutex);
        if (request == 0 || m_runningRequest != request || m_runningThread == 0) return;
        // Statements the job has yet to send fail at once; a read is not repeated on a new
        // session after the loss either (that session could reach another server).
        if (m_runningConnection) m_runningConnection->markCancelled();
        params = m_runningParams;
    }
    std::unique_ptr<db::DbConnection> killer;
    try {
        killer = std::make_unique<db::DbConnection>();
        killer->setParams(params);
        killer->setConnectTimeout(5);
        killer->setReadTimeout(5);
        killer->connect();
    } catch (const db::DbError&) {
        killer.reset(); // the server is out of reach: the job's session is cut below
    }
    // Under the lock, so that the KILL cannot reach a later job of the same session.
    QMutexLocker lock(&m_mutex);
    if (m_runningRequest != request) return; // over meanwhile
    // Only on the job's own server (behind a proxy the killer's session may reach another node,
    // where that thread is someone else's).
    if (killer && killer->killQuery(m_runningThread, m_runningServer)) return;
    if (m_runningSocket < 0) return;
    // Cut the job's session: its statement then fails at once on this side.
    ::shutdown(m_runningSocket, SHUT_RDWR);
    m_runningCut = true;
}

bool SessionWorker::busy() const {
    QMutexLocker lock(&m_mutex);
    return m_runningRequest != 0;
}

} // namespace ktn::reg
