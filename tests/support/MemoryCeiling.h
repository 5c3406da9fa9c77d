#pragma once
// A memory ceiling for one piece of work: runWithinMemory() runs it in a child process (fork)
// whose address space may grow by at most `extraBytes` beyond what the test process holds when
// it starts (RLIMIT_AS), and hands back the text the work returned. A piece of work that needs
// more memory fails there with std::bad_alloc (or is ended by the system) instead of taking the
// machine; the test sees that as the outcome, not as its own crash.
//
// Under AddressSanitizer, which reserves terabytes of address space for itself, the ceiling
// cannot be set: the work runs in the child without it (the outcome is still checked).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <new>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KTN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTN_TEST_ASAN 1
#endif
#endif

namespace ktn::test {

struct ChildOutcome {
    bool finished = false;    // the child ended by itself (not by a signal)
    bool outOfMemory = false; // the work hit the ceiling (std::bad_alloc)
    int signal = 0;           // the signal that ended the child, if one did
    QString text;             // what the work returned
    QString describe() const {
        if (outOfMemory) return QStringLiteral("bellek sınırı aşıldı");
        if (!finished) return QStringLiteral("alt süreç %1 sinyaliyle bitti").arg(signal);
        return text;
    }
};

// The process's address space now, in bytes.
inline qint64 addressSpaceBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

inline bool memoryCeilingAvailable() {
#ifdef KTN_TEST_ASAN
    return false;
#else
    return true;
#endif
}

inline ChildOutcome runWithinMemory(qint64 extraBytes, const std::function<QString()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (memoryCeilingAvailable()) {
            rlimit limit;
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = rlim_t(addressSpaceBytes() + extraBytes);
            setrlimit(RLIMIT_AS, &limit);
        }
        QByteArray out;
        int code = 0;
        try {
            out = work().toUtf8();
        } catch (const std::bad_alloc&) {
            code = 3;
        }
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0) break;
            done += n;
        }
        close(fds[1]);
        _exit(code);
    }
    close(fds[1]);
    ChildOutcome outcome;
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
    outcome.text = QString::fromUtf8(text);
    if (WIFEXITED(status)) {
        outcome.finished = true;
        outcome.outOfMemory = WEXITSTATUS(status) == 3;
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

} // namespace ktn::test
