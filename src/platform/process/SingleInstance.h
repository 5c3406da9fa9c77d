#pragma once
// The single-instance guard's lock: one per user and name. Every running copy of the program
// holds it shared for its whole life; a starting copy learns from it whether another copy of
// the same user is running. The lock goes by a name (the application title), not by the
// program's file name, so a renamed copy of the program is caught as well.
#include <QString>

namespace ktn::process {

class SingleInstanceLock {
public:
    // Takes the lock; alreadyRunning() tells whether another holder existed at that moment.
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    bool alreadyRunning() const { return m_alreadyRunning; }
    // False when the lock file could not be made (no writable runtime folder); the guard then
    // lets the program start.
    bool isValid() const { return m_fd >= 0; }
    // Where the lock files of a name live.
    static QString lockPath(const QString& name);

private:
    int m_fd = -1;
    bool m_alreadyRunning = false;
};

} // namespace ktn::process
