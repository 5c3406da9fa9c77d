#include "FileDownload.h"

#include "fileio/WholeFile.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace ktn::http {

namespace {

// Why a transfer could not reach its server, in Turkish words (Qt's own texts are English).
QString networkErrorText(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("bağlantı reddedildi");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("sunucu bağlantıyı kapattı");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("sunucu adı bulunamadı");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("zaman aşımı");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("güvenli bağlantı kurulamadı");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("ağ hatası");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("çok fazla yönlendirme");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("güvenli olmayan bir adrese yönlendirme");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("desteklenmeyen adres türü");
    default:
        return QStringLiteral("hata %1").arg(int(e));
    }
}

// What the transfer holds in memory ahead of the file at most.
constexpr qint64 kReadBufferSize = 1 << 20;

// The transfer itself; everything it makes lives on its own thread.
class DownloadThread : public QThread {
public:
    DownloadThread(FileDownload* owner, QUrl url, QString target, int stallMs, int totalMs, qint64 maxSize,
                   std::function<QString(const QString&)> check)
        : m_owner(owner), m_url(std::move(url)), m_target(std::move(target)), m_stallMs(stallMs),
          m_totalMs(totalMs), m_maxSize(maxSize), m_check(std::move(check)) {}

    std::atomic<bool> cancelRequested = false;
    bool cancelled = false;
    bool limitExceeded = false;
    bool ok = false;
    bool checkRefused = false;
    QString error;
    qint64 total = -1;
    qint64 received = 0;

protected:
    void run() override {
        fileio::WholeFile whole(m_target);
        if (!whole.open()) {
            error = QStringLiteral("%1 dosyası yazılamıyor: %2").arg(m_target, whole.errorString());
            return;
        }
        QFile& file = whole.device();
        QNetworkAccessManager nam;
        QNetworkRequest request(m_url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        // Bytes as sent: the announced length must be the length of what is written.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("KestaneYesilKart"));
        request.setTransferTimeout(m_stallMs);

        QNetworkReply* reply = nam.get(request);
        // Without a bound Qt's network thread takes in whatever the server sends, however far it runs
        // ahead of the file, and goes on reading after an abort. The manager's destructor waits only
        // 5 s for that thread and then leaves its deletion to this thread's event loop, which has
        // ended by then: the thread and its objects were never freed.
        reply->setReadBufferSize(kReadBufferSize);
        QEventLoop loop;
        QString ownError; // set when this side stopped the transfer
        // abort=false: an error status, which ends the reply by itself; its body is not kept.
        auto stop = [&](const QString& why, bool abort = true) {
            if (ownError.isEmpty()) ownError = why;
            if (abort && reply->error() == QNetworkReply::NoError) reply->abort();
        };
        // The answer's head: 200 with a length, or nothing is written.
        auto headOk = [&]() -> bool {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 200) {
                stop(QStringLiteral("Sunucunun yanıtı: %1 %2")
                         .arg(status)
                         .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()),
                     status < 400);
                return false;
            }
            bool known = false;
            total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (!known || total < 0) {
                total = -1;
                stop(QStringLiteral("Sunucu dosyanın uzunluğunu bildirmedi."));
                return false;
            }
            if (m_maxSize > 0 && total > m_maxSize) {
                limitExceeded = true;
                stop(QStringLiteral("Sunucunun bildirdiği dosya uzunluğu (%1 MB) izin verilen en çok %2 MB'ı "
                                    "aşıyor; dosya indirilmedi.")
                         .arg((total + (1 << 20) - 1) >> 20)
                         .arg(m_maxSize >> 20));
                return false;
            }
            return true;
        };
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            const QByteArray block = reply->readAll();
            if (!ownError.isEmpty() || !headOk()) return;
            if (block.isEmpty()) return;
            if (file.write(block) != block.size()) {
                stop(QStringLiteral("%1 dosyası yazılamıyor: %2").arg(m_target, file.errorString()));
                return;
            }
            received += block.size();
            if (received > total) {
                stop(QStringLiteral("Sunucu bildirdiğinden fazla veri gönderdi."));
                return;
            }
            const qint64 t = total, r = received;
            QPointer<FileDownload> owner = m_owner;
            QMetaObject::invokeMethod(
                m_owner,
                [owner, t, r] {
                    if (owner) emit owner->progress(t, r);
                },
                Qt::QueuedConnection);
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The whole transfer's deadline, and the person's cancel, looked at a few times a second.
        QTimer watch;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (cancelRequested) {
                cancelled = true;
                stop(QStringLiteral("İndirme iptal edildi; dosya yazılmadı."));
            } else if (m_totalMs > 0 && clock.elapsed() > m_totalMs) {
                limitExceeded = true;
                stop(QStringLiteral("İndirme %1 saniyede bitmedi (%2 / %3 bayt alındı); yarıda bırakıldı.")
                         .arg(m_totalMs / 1000)
                         .arg(received)
                         .arg(total));
            }
        });
        watch.start(100);
        if (!reply->isFinished()) loop.exec();
        watch.stop();

        // An empty file sends no readyRead: its head is looked at here.
        if (ownError.isEmpty() && reply->error() == QNetworkReply::NoError && total < 0) headOk();
        if (!ownError.isEmpty()) {
            error = ownError;
        } else if (reply->error() == QNetworkReply::OperationCanceledError ||
                   reply->error() == QNetworkReply::TimeoutError) {
            error = QStringLiteral("Sunucu %1 saniye boyunca veri göndermedi.").arg(m_stallMs / 1000.0);
        } else if (reply->error() != QNetworkReply::NoError) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Below 100 (and redirect faults) the server was not reached or went away: the status
            // left on the reply is that of an earlier answer (a redirect's "302 Found"), not the
            // cause. The address named is the one last tried, a redirect's target included.
            const bool network = reply->error() < QNetworkReply::ProxyConnectionRefusedError ||
                                 reply->error() == QNetworkReply::TooManyRedirectsError ||
                                 reply->error() == QNetworkReply::InsecureRedirectError;
            error = network ? QStringLiteral("%1 adresine bağlanılamadı: %2.")
                                  .arg(reply->url().toDisplayString(), networkErrorText(reply->error()))
                    : status > 0
                        ? QStringLiteral("Sunucunun yanıtı: %1 %2")
                              .arg(status)
                              .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                        : networkErrorText(reply->error());
            if (total >= 0 && received < total)
                error = QStringLiteral("Dosya eksik geldi: %1 bayt bildirildi, %2 bayt alındı (%3).")
                            .arg(total)
                            .arg(received)
                            .arg(networkErrorText(reply->error()));
        } else if (total < 0 || received != total) {
            error = total < 0 ? QStringLiteral("Sunucu dosyanın uzunluğunu bildirmedi.")
                              : QStringLiteral("Dosya eksik geldi: %1 bayt bildirildi, %2 bayt alındı.")
                                    .arg(total)
                                    .arg(received);
        } else if (!file.flush()) {
            error = QStringLiteral("%1 dosyası yazılamıyor: %2").arg(m_target, file.errorString());
        } else if (const QString refused = m_check ? m_check(whole.partPath()) : QString();
                   !refused.isEmpty()) {
            error = refused;
            checkRefused = true;
        } else if (!whole.commit()) {
            error = QStringLiteral("%1 dosyası yazılamıyor: %2").arg(m_target, whole.errorString());
        } else {
            ok = true;
        }
        if (!ok) whole.discard();
        delete reply;
    }

private:
    FileDownload* m_owner;
    QUrl m_url;
    QString m_target;
    int m_stallMs;
    int m_totalMs;
    qint64 m_maxSize;
    std::function<QString(const QString&)> m_check;
};

} // namespace

FileDownload::FileDownload(QObject* parent) : QObject(parent) {}

FileDownload::~FileDownload() = default;

void FileDownload::cancel() {
    if (m_thread) static_cast<DownloadThread*>(m_thread)->cancelRequested = true;
}

bool FileDownload::start() {
    if (m_running) return false;
    m_error.clear();
    m_checkRefused = false;
    m_received = 0;
    m_total = -1;
    const QString scheme = m_url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || m_url.host().isEmpty()) {
        m_error = QStringLiteral("Geçersiz adres: %1").arg(m_url.toString());
        return false;
    }
    if (m_target.isEmpty()) {
        m_error = QStringLiteral("İndirilecek dosyanın adı boş.");
        return false;
    }
    m_running = true;
    m_cancelled = m_limitExceeded = false;
    DownloadThread thread(this, m_url, m_target, m_stallMs, m_totalMs, m_maxSize, m_check);
    m_thread = &thread;
    QEventLoop loop;
    // Queued behind every progress event the thread has posted.
    connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread.start();
    loop.exec();
    thread.wait();
    m_thread = nullptr;
    m_running = false;
    m_cancelled = thread.cancelled;
    m_limitExceeded = thread.limitExceeded;
    m_total = thread.total;
    m_received = thread.received;
    if (!thread.ok) {
        m_error = thread.error;
        m_checkRefused = thread.checkRefused;
        return false;
    }
    emit fileDone();
    return true;
}

} // namespace ktn::http
