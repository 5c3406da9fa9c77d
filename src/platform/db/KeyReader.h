#pragma once
// Reads the keys of a listing (a result of one integer column, read as it comes on a session of
// its own) on a thread of its own, so that a window never waits for a server slow to send them:
// two million keys of a table ten times the server's memory take seconds. The query takes what
// has come so far; it waits only when it needs a key that has not come yet.
//
// The thread is the only user of the session and its result until join() returned.
#include "DbError.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace ktn::db {

class KeyReader {
public:
    // Starts reading at once; arrived() is called on the reading thread whenever keys came that
    // nobody has taken yet, or the result ended (at most once until the next take).
    KeyReader(st_mysql* session, st_mysql_res* res, std::function<void()> arrived);
    ~KeyReader(); // stops and joins
    KeyReader(const KeyReader&) = delete;
    KeyReader& operator=(const KeyReader&) = delete;

    struct Taken {
        size_t count = 0;             // keys appended
        bool end = false;             // the result ended and every key has been taken
        std::optional<DbError> error; // with end: how the reading failed
    };
    // Appends at most max keys to into, waiting until atLeast keys are there or the result
    // ended (atLeast 0: never waits).
    Taken take(std::vector<qint64>& into, size_t max, size_t atLeast);
    // Whether take() would have to wait for a key.
    bool wouldWait() const;
    // Whether the result was read to its end without a failure (the session is free again).
    bool readWhole() const;
    // Whether the result ended (keys may still wait to be taken).
    bool ended() const;
    // Asks the thread to stop after the row it reads now (the statement is stopped or the
    // session cut by the caller), and waits for it.
    void stopAndJoin();

private:
    void run();

    st_mysql* m_session;
    st_mysql_res* m_res;
    std::function<void()> m_arrived;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<qint64> m_pending;
    size_t m_taken = 0; // of m_pending
    bool m_done = false;
    std::optional<DbError> m_error;
    bool m_told = false; // arrived() called since the last take
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace ktn::db
