#include "UpdateSignature.h"

#include "Version.h"

#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ktn::update {

namespace {

void ready() {
    if (sodium_init() < 0) throw UpdateError(QStringLiteral("libsodium başlatılamadı."));
}

// Strict base64: nothing but the alphabet and padding, blanks around allowed.
QByteArray fromBase64(const QString& text, bool* ok) {
    const auto r = QByteArray::fromBase64Encoding(
        text.trimmed().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(r) && !text.trimmed().isEmpty();
    return r.decoded;
}

QByteArray readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("%1 dosyası okunamadı: %2").arg(path, f.errorString()));
    return f.readAll();
}

} // namespace

KeyPair makeKeyPair() {
    ready();
    KeyPair k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                        reinterpret_cast<unsigned char*>(k.secretKey.data()));
    return k;
}

QString signBytes(const QByteArray& bytes, const QByteArray& secretKey) {
    ready();
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw UpdateError(QStringLiteral("Gizli anahtar %1 bayt olmalı.").arg(crypto_sign_SECRETKEYBYTES));
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(sig.toBase64());
}

QString signFile(const QString& path, const QByteArray& secretKey) {
    return signBytes(readWhole(path), secretKey);
}

QString verifyFile(const QString& path, const QString& signatureBase64, const QString& publicKeyBase64) {
    ready();
    bool ok = false;
    const QByteArray key = fromBase64(publicKeyBase64, &ok);
    if (!ok || key.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral(
            "Güncelleme için geçerli bir açık anahtar tanımlı değil (TANIM_GUNCELLEME_ACIK_ANAHTAR).");
    const QByteArray sig = fromBase64(signatureBase64, &ok);
    if (!ok || sig.size() != crypto_sign_BYTES)
        return QStringLiteral("Sürüm dosyasında geçerli bir imza (Imza) yok.");
    QByteArray bytes;
    try {
        bytes = readWhole(path);
    } catch (const UpdateError& e) {
        return e.message();
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                    reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    quint64(bytes.size()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return QStringLiteral("İmza dosyayla ya da açık anahtarla uyuşmuyor.");
    return {};
}

void writeSecretKeyFile(const QString& path, const QByteArray& secretKey) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw UpdateError(QStringLiteral("%1 dosyası oluşturulamadı: %2")
                              .arg(path, QString::fromLocal8Bit(strerror(errno))));
    const QByteArray text = secretKey.toBase64() + '\n';
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(native.constData());
        throw UpdateError(QStringLiteral("%1 dosyası yazılamadı.").arg(path));
    }
}

QByteArray readSecretKeyFile(const QString& path) {
    bool ok = false;
    const QByteArray key = fromBase64(QString::fromLatin1(readWhole(path)), &ok);
    if (!ok || key.size() != crypto_sign_SECRETKEYBYTES)
        throw UpdateError(QStringLiteral("%1 geçerli bir gizli anahtar dosyası değil.").arg(path));
    return key;
}

} // namespace ktn::update
