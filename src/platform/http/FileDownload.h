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
// - a transfer that receives nothing for the stall time limit fails;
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
    std::function<QString(const QString&)> m_check;
    bool m_checkRefused = false;
    bool m_running = false;
    QString m_error;
    qint64 m_received = 0;
    qint64 m_total = -1;
};

} // namespace ktn::http
