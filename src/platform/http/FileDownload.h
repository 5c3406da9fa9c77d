#pragma once
// Fetches one URL into a file with an HTTP GET (http or https), on a worker thread.
//
// - progress(total, received) runs on the caller's thread after each block, with the length the
//   server announced and the bytes so far;
// - the transfer succeeds only when the server answered 200 with a Content-Length and exactly that
//   many bytes arrived; only then is the target file replaced (the bytes go to a temporary file
//   beside it, renamed at the end) and fileDone() runs;
// - a check given with setCheck() looks at the whole file beside the target before it is renamed:
//   a file it refuses never stands at the target's name;
// - a transfer that receives nothing for the stall time limit fails, and so does one that has not
//   ended within its whole-transfer time limit (a server that sends a byte now and then);
// - a length announced above the size limit is refused before a byte is written;
// - cancel() (from the caller's thread, while start() waits) ends the transfer; no file is left;
// - start() returns when the transfer has ended, and keeps dispatching the caller's events
//   (window messages included) meanwhile.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace ktn::http {

class FileDownload : public QObject {
    Q_OBJECT
public:
    explicit FileDownload(QObject* parent = nullptr);
    ~FileDownload() override;

    void setUrl(const QUrl& url) { m_url = url; }
    const QUrl& url() const { return m_url; }
    void setTargetFile(const QString& path) { m_target = path; }
    const QString& targetFile() const { return m_target; }
    // Milliseconds without a received byte after which the transfer fails; default 30 s.
    void setStallTimeout(int milliseconds) { m_stallMs = milliseconds; }
    int stallTimeout() const { return m_stallMs; }
    // Milliseconds the whole transfer may take; 0: no limit. Default 30 minutes.
    void setTotalTimeout(int milliseconds) { m_totalMs = milliseconds; }
    int totalTimeout() const { return m_totalMs; }
    // Largest length the server may announce (and send); 0: no limit.
    void setMaxSize(qint64 bytes) { m_maxSize = bytes; }
    qint64 maxSize() const { return m_maxSize; }
    // Ends a running transfer: start() returns false, cancelled() is true, no file is left.
    void cancel();
    bool cancelled() const { return m_cancelled; }
    // The transfer was ended by the size limit or the whole-transfer time limit.
    bool limitExceeded() const { return m_limitExceeded; }
    // Runs on the worker thread with the path of the whole file beside the target; a text that is
    // not empty refuses the file (errorString() is that text, checkRefused() true).
    void setCheck(std::function<QString(const QString& file)> check) { m_check = std::move(check); }
    bool checkRefused() const { return m_checkRefused; }

    // Runs the transfer and waits for its end. True on success; otherwise errorString() tells why
    // and the target file is as it was.
    bool start();
    bool isRunning() const { return m_running; }
    const QString& errorString() const { return m_error; }
    qint64 bytesReceived() const { return m_received; }
    qint64 totalSize() const { return m_total; }

signals:
    void progress(qint64 total, qint64 received);
    void fileDone();

private:
    QUrl m_url;
    QString m_target;
    int m_stallMs = 30'000;
    int m_totalMs = 30 * 60'000;
    qint64 m_maxSize = 0;
    bool m_cancelled = false;
    bool m_limitExceeded = false;
    void* m_thread = nullptr; // the running transfer, while start() waits
    std::function<QString(const QString&)> m_check;
    bool m_checkRefused = false;
    bool m_running = false;
    QString m_error;
    qint64 m_received = 0;
    qint64 m_total = -1;
};

} // namespace ktn::http
