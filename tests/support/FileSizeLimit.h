#pragma once
// A disk that fills up, without a disk: while the object lives, no file of this process may grow
// beyond `bytes` (RLIMIT_FSIZE); a write past it fails as on a full disk (EFBIG; the signal the
// system would send for it is ignored). childLimit() does the same for a started program.
#include <QProcess>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

namespace ktn::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!m_set) qWarning("RLIMIT_FSIZE could not be set");
    }
    ~FileSizeLimit() {
        if (m_set) setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // For QProcess::setChildProcessModifier: the started program writes no file beyond `bytes`.
    static std::function<void()> childLimit(rlim_t bytes) {
        return [bytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_set = false;
};

} // namespace ktn::test
