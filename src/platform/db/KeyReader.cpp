/*
 * Reads one integer column on a background thread and hands the keys to the caller through a
 * shared buffer guarded by one mutex. The thread appends batches of growing size to m_pending, and
 * take() copies from position m_taken onwards, waiting on the condition variable when fewer keys
 * have come than it needs. Each time the buffer is drained it is emptied, so it never grows past
 * what has come and not been taken. m_told limits the arrived callback to one call per take(). The
 * destructor stops the thread and joins it.
 */
#include "KeyReader.h"

#include "DbConnection.h"

#include <mysql.h>

#include <cstdlib>

namespace ktn::db {

KeyReader::KeyReader(st_mysql* session, st_mysql_res* res, std::function<void()> arrived)
    : m_session(session), m_res(res), m_arrived(std::move(arrived)) {
    // m_thread is the last member, so every member run() uses is already set up when the thread
    // starts.
    m_thread = std::thread([this] { run(); });
}

KeyReader::~KeyReader() {
    stopAndJoin();
}

void KeyReader::run() {
    std::vector<qint64> batch;
    // Small batches first, so that the first page of a listing is there at once; larger ones
    // later, so that the lock and the wake-ups cost nothing beside the network.
    size_t batchSize = 128;
    std::optional<DbError> error;
    auto hand = [&](bool done) {
        bool tell = false;
        {
            std::lock_guard lock(m_mutex);
            // When everything handed so far has been taken, the buffer starts over instead of
            // growing.
            if (m_taken == m_pending.size()) {
                m_pending.clear();
                m_taken = 0;
            }
            m_pending.insert(m_pending.end(), batch.begin(), batch.end());
            if (done) {
                m_done = true;
                m_error = std::move(error);
            }
            tell = !m_told;
            m_told = true;
        }
        batch.clear();
        m_cv.notify_all();
        // The callback runs after the lock is released, so it may call take() without locking the
        // same mutex twice.
        if (tell && m_arrived) m_arrived();
    };
    while (!m_stop.load(std::memory_order_relaxed)) {
        MYSQL_ROW row = mysql_fetch_row(m_res);
        if (!row) {
            if (mysql_errno(m_session) != 0) error = DbConnection::errorOf(m_session);
            break;
        }
        // A null key reads as 0.
        batch.push_back(row[0] ? std::strtoll(row[0], nullptr, 10) : 0);
        if (batch.size() >= batchSize) {
            hand(false);
            // Sizes go 128, 256, … up to 16384 after seven handings, then stay there.
            if (batchSize < 16384) batchSize *= 2;
        }
    }
    // Also reached after a stop, so a waiting take() always wakes.
    hand(true);
}

KeyReader::Taken KeyReader::take(std::vector<qint64>& into, size_t max, size_t atLeast) {
    std::unique_lock lock(m_mutex);
    // With atLeast 0 the condition holds at once, since the difference is never negative.
    m_cv.wait(lock, [&] { return m_done || m_pending.size() - m_taken >= atLeast; });
    Taken t;
    t.count = std::min(max, m_pending.size() - m_taken);
    into.insert(into.end(), m_pending.begin() + std::ptrdiff_t(m_taken),
                m_pending.begin() + std::ptrdiff_t(m_taken + t.count));
    m_taken += t.count;
    if (m_taken == m_pending.size()) {
        m_pending.clear();
        m_taken = 0;
        // The end and its error are reported only once every key has been taken.
        t.end = m_done;
        if (t.end) t.error = m_error;
    }
    m_told = false;
    return t;
}

bool KeyReader::wouldWait() const {
    std::lock_guard lock(m_mutex);
    return !m_done && m_taken == m_pending.size();
}

bool KeyReader::readWhole() const {
    std::lock_guard lock(m_mutex);
    return m_done && !m_error;
}

bool KeyReader::ended() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

void KeyReader::stopAndJoin() {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

} // namespace ktn::db
