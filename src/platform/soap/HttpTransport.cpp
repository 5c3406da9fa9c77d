#include "HttpTransport.h"

#include "SoapError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace ktn::soap {

HttpTransport::HttpTransport() : m_nam(std::make_unique<QNetworkAccessManager>()) {
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpTransport::~HttpTransport() = default;

void HttpTransport::setTimeout(int milliseconds) {
    m_timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

HttpTransport::Answer HttpTransport::post(const QUrl& url, const QString& soapAction, const QByteArray& body) {
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    req.setRawHeader("SOAPAction", '"' + soapAction.toUtf8() + '"');
    return wait(m_nam->post(req, body));
}

HttpTransport::Answer HttpTransport::get(const QUrl& url) { return wait(m_nam->get(QNetworkRequest(url))); }

HttpTransport::Answer HttpTransport::wait(QNetworkReply* reply) {
    std::unique_ptr<QNetworkReply> owner(reply);
    enum class Stop { None, Timeout, TooLarge } stop = Stop::None;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        stop = Stop::Timeout;
        reply->abort();
    });
    auto checkSize = [&] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > m_maxAnswerSize) ||
            reply->bytesAvailable() > m_maxAnswerSize) {
            stop = Stop::TooLarge;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, checkSize);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, checkSize);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    if (stop == Stop::Timeout)
        throw SoapError(SoapError::Kind::Timeout,
                        QStringLiteral("Servis %1 saniye içinde yanıt vermedi.").arg(m_timeoutMs / 1000.0));
    if (stop == Stop::TooLarge)
        throw SoapError(SoapError::Kind::TooLarge,
                        QStringLiteral("Servisin yanıtı çok büyük (en çok %1 bayt kabul edilir).").arg(m_maxAnswerSize));
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Errors below 200 are the network's (refused, closed half way, ...); the others stand for an
    // HTTP status, whose answer is read like any other.
    const auto error = reply->error();
    if (error != QNetworkReply::NoError && (int(error) < 200 || a.status == 0))
        throw SoapError(SoapError::Kind::Connection,
                        QStringLiteral("Servise bağlanılamadı: %1").arg(reply->errorString()));
    a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    a.body = reply->readAll();
    if (a.body.size() > m_maxAnswerSize)
        throw SoapError(SoapError::Kind::TooLarge,
                        QStringLiteral("Servisin yanıtı çok büyük (en çok %1 bayt kabul edilir).").arg(m_maxAnswerSize));
    return a;
}

} // namespace ktn::soap
