#pragma once
// Counting the rows of a listing on a session of its own, away from the user-interface thread, so
// that the window shows its first rows while the server counts and the footer's count follows as
// soon as it is known. The shared connection stays free meanwhile.
#include "db/DbConnection.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <optional>

namespace ktn::reg {

class RowCounter : public QObject {
    Q_OBJECT
public:
    explicit RowCounter(QObject* parent = nullptr);
    ~RowCounter() override; // stops a count still running on the server, then waits for it

    // The program's counter: its thread and session stay for the whole run, so a count starts at
    // once. It belongs to the application object.
    static RowCounter* shared();

    // Runs the statement (one row, one number) with the given connection values; counted()
    // follows on this object's thread. The number of this request is returned; a newer request
    // makes the older one's answer stale (the caller compares the numbers).
    quint64 request(const db::ConnectionParams& params, const QString& countSql);
    quint64 lastRequest() const { return m_last; }
    // The answer to a request if it comes within timeoutMs (blocking that long at most), so
    // that a window can paint its first rows with their count when the count is quick; -1 when
    // the count failed.
    std::optional<qint64> wait(quint64 request, int timeoutMs);
    // Stops the request's count when it is the one running now: by KILL QUERY when a new session
    // reaches the counting session's server, otherwise by cutting the counting session; its
    // answer then comes as failed. Nothing when it is queued, done or another one runs.
    void cancel(quint64 request);
    // Whether a count is running on the server now (tests).
    bool busy() const;

Q_SIGNALS:
    // rows is -1 when the count failed.
    void counted(quint64 request, qint64 rows);

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker;
    quint64 m_last = 0;
    mutable QMutex m_mutex; // guards the last answer, written on the counting thread
    QWaitCondition m_answered;
    quint64 m_answeredRequest = 0;
    qint64 m_answeredRows = -1;
    // The count on the server now, guarded by m_mutex: its request, its session's thread id and
    // the connection values (to reach the server for stopping it).
    quint64 m_runningRequest = 0;
    unsigned long m_runningThread = 0;
    QByteArray m_runningServer; // DbConnection::serverIdentity of the counting session
    int m_runningSocket = -1;   // a duplicate of its socket, closed when the count ends
    bool m_runningCut = false;  // cancel cut that socket
    db::ConnectionParams m_runningParams;
    db::DbConnection* m_runningConnection = nullptr; // marked cancelled before its socket is cut
};

} // namespace ktn::reg
