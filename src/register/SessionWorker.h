#pragma once
// A thread with a database session of its own that runs long reads one at a time, away from the
// user-interface thread, so that a window keeps answering while the server works. The session is
// kept between jobs. A job can be stopped on the server while it runs; the caller numbers its
// requests and drops answers older than the one it waits for.
//
// The session asks a cluster node to catch up before each read (DbConnection::setCausalReads):
// behind a proxy it may reach another node than the window's own session, and a row the window
// has just saved must be found.
#include "db/DbConnection.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <functional>
#include <optional>

namespace ktn::reg {

class SessionWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the worker's thread with its session; throws db::DbError on failure.
    using Job = std::function<QVariant(db::DbConnection&)>;
    struct Answer {
        QVariant value;
        QString error; // the database's message when the job failed; null when it did not
        bool ok() const { return error.isNull(); }
    };

    explicit SessionWorker(const QString& threadName, QObject* parent = nullptr);
    ~SessionWorker() override; // stops a job still running on the server, then waits for it

    // Queues the job for a session with the given connection values; answered() follows on this
    // object's thread. The number of this request is returned; numbers grow.
    quint64 request(const db::ConnectionParams& params, Job job);
    quint64 lastRequest() const { return m_last; }
    // The answer to a request if it comes within timeoutMs (blocking that long at most).
    std::optional<Answer> waitAnswer(quint64 request, int timeoutMs);
    // Stops the request's job when it is the one running now: its statements fail at once, the
    // one on the server now is stopped by KILL QUERY when a new session reaches the job's server,
    // otherwise by cutting the job's session; its answer then comes as failed. Nothing when it is
    // queued, done or another one runs.
    void cancel(quint64 request);
    // Whether a job is running now (tests).
    bool busy() const;

Q_SIGNALS:
    void answered(quint64 request, const ktn::reg::SessionWorker::Answer& answer);

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker;
    quint64 m_last = 0;
    mutable QMutex m_mutex; // guards the last answer and the running job, written on the thread
    QWaitCondition m_answered;
    quint64 m_answeredRequest = 0;
    Answer m_answer;
    // The job on the server now: its request, its session's thread id and server, a duplicate
    // of its socket (closed when the job ends), and the connection values to reach the server.
    quint64 m_runningRequest = 0;
    unsigned long m_runningThread = 0;
    QByteArray m_runningServer; // DbConnection::serverIdentity of the job's session
    int m_runningSocket = -1;
    bool m_runningCut = false; // cancel cut that socket
    db::ConnectionParams m_runningParams;
    db::DbConnection* m_runningConnection = nullptr; // marked cancelled by cancel()
};

} // namespace ktn::reg
