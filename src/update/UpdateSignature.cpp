/*
 * Produces and checks Ed25519 release signatures with libsodium. signRelease turns a SignedRelease
 * into bytes through releaseStatement and signs exactly those bytes. verifyRelease checks the
 * signature first and only then parses the statement back with parseStatement, so the two must
 * keep the same line layout. releaseOfFile measures a file's length and SHA-256, and
 * checkFileAgainst uses it to compare a downloaded file with a verified release. The functions
 * that call libsodium call ready() first, and secret keys are stored as one base64 line in a file
 * that is created only when it does not already exist.
 */
#include "UpdateSignature.h"

#include "Version.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sodium.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ktn::update {

namespace {

// sodium_init returns 0 on first success and 1 when libsodium is already initialised, so repeated
// calls are harmless; only a negative result means the library cannot be used.
void ready() {
    if (sodium_init() < 0) throw UpdateError(QStringLiteral("libsodium başlatılamadı."));
}

// Strict base64: nothing but the alphabet and padding, blanks around allowed.
QByteArray fromBase64(const QString& text, bool* ok) {
    // Any character outside the base64 alphabet makes the result false instead of being skipped.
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

// ready() must run before crypto_sign_keypair; both buffers are sized to libsodium's constants
// first because the call writes into them without being given any length.
KeyPair makeKeyPair() {
    ready();
    KeyPair k;
    k.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    k.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.publicKey.data()),
                        reinterpret_cast<unsigned char*>(k.secretKey.data()));
    return k;
}

QByteArray releaseStatement(const SignedRelease& r) {
    // The layout is the header, five key lines and a final newline, so split('\n') in
    // parseStatement yields seven parts with an empty last one; any change here must be matched
    // there.
    QByteArray s(kStatementHeader);
    // The C locale is used so the signed text does not depend on the signer's locale.
    s += "\nSurum=" + versionText(r.version, QLocale::c()).toUtf8();
    s += "\nTarih=" + r.date.toUtf8();
    s += "\nDosya=" + r.fileName.toUtf8();
    s += "\nUzunluk=" + QByteArray::number(r.length);
    // toHex gives lower-case digits, which parseStatement requires when it compares its round
    // trip.
    s += "\nSHA256=" + r.sha256.toHex() + '\n';
    return s;
}

SignedRelease releaseOfFile(const QString& path, Version version, const QString& date,
                            const QString& fileName) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UpdateError(QStringLiteral("%1 dosyası okunamadı: %2").arg(path, f.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the open file to its end; a read failure is reported with the same message as
    // a failed open.
    if (!hash.addData(&f))
        throw UpdateError(QStringLiteral("%1 dosyası okunamadı: %2").arg(path, f.errorString()));
    SignedRelease r;
    r.version = version;
    r.date = date;
    // An empty fileName falls back to the file's own name, e.g. "/tmp/x/KestaneYesilKart" gives
    // "KestaneYesilKart".
    r.fileName = fileName.isEmpty() ? QFileInfo(path).fileName() : fileName;
    r.length = f.size();
    r.sha256 = hash.result();
    return r;
}

QString signRelease(const SignedRelease& release, const QByteArray& secretKey) {
    ready();
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw UpdateError(QStringLiteral("Gizli anahtar %1 bayt olmalı.").arg(crypto_sign_SECRETKEYBYTES));
    const QByteArray statement = releaseStatement(release);
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(statement.constData()),
                         quint64(statement.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    // Base64 never contains '.', so verifyRelease can split this value into exactly three parts:
    // "2", the statement and the signature.
    return QStringLiteral("2.") + QString::fromLatin1(statement.toBase64()) + QLatin1Char('.') +
           QString::fromLatin1(sig.toBase64());
}

namespace {

// The statement's values; false when a line is missing or malformed.
bool parseStatement(const QByteArray& statement, SignedRelease* r) {
    const QList<QByteArray> lines = statement.split('\n');
    // Exactly seven parts: the header, five values and the empty part after the trailing newline.
    // An extra line, a missing final newline or a different header all refuse the statement.
    if (lines.size() != 7 || lines[0] != kStatementHeader || !lines[6].isEmpty()) return false;
    // Keys must appear in this order; a correct key on the wrong line is refused.
    const char* keys[] = {"Surum=", "Tarih=", "Dosya=", "Uzunluk=", "SHA256="};
    QByteArray values[5];
    for (int i = 0; i < 5; ++i) {
        if (!lines[i + 1].startsWith(keys[i])) return false;
        values[i] = lines[i + 1].mid(qsizetype(qstrlen(keys[i])));
    }
    try {
        r->version = parseVersion(QString::fromUtf8(values[0]), QLocale::c());
    } catch (const UpdateError&) {
        return false;
    }
    r->date = QString::fromUtf8(values[1]);
    r->fileName = QString::fromUtf8(values[2]);
    bool ok = false;
    r->length = values[3].toLongLong(&ok);
    if (!ok || r->length < 0) return false;
    r->sha256 = QByteArray::fromHex(values[4]);
    // The hex must decode to 32 bytes and re-encode to the same text. This refuses upper-case or
    // odd-length hex that fromHex would otherwise accept, e.g. "AB..." re-encodes as "ab...".
    return r->sha256.size() == 32 && r->sha256.toHex() == values[4];
}

} // namespace

SignedRelease verifyRelease(const QString& imza, const QString& publicKeyBase64) {
    ready();
    bool ok = false;
    const QByteArray key = fromBase64(publicKeyBase64, &ok);
    if (!ok || key.size() != crypto_sign_PUBLICKEYBYTES)
        throw SignatureRefused(QStringLiteral(
            "Güncelleme için geçerli bir açık anahtar tanımlı değil (TANIM_GUNCELLEME_ACIK_ANAHTAR)."));
    const QString value = imza.trimmed();
    if (value.isEmpty()) throw SignatureRefused(QStringLiteral("Sürüm dosyasında imza (Imza) yok."));
    const QStringList parts = value.split(QLatin1Char('.'));
    // Anything that is not the three-part "2." form is examined once more, only to pick the
    // message.
    if (parts.size() != 3 || parts[0] != QLatin1String("2")) {
        const QByteArray bare = fromBase64(value, &ok);
        // A bare base64 value of signature size is taken as the first format and gets the
        // explanation of how to re-sign; everything else gets the general message.
        if (ok && bare.size() == crypto_sign_BYTES)
            throw SignatureRefused(QStringLiteral(
                "Sürüm dosyasının imzası eski biçimde: yalnızca program dosyasını kapsıyor, sürümü ve "
                "tarihi kapsamıyor. Güncelleme 'yesilkart update sign DOSYA GIZLI_ANAHTAR --version V "
                "--date GG.AA.YYYY' ile yeniden imzalanmalı."));
        throw SignatureRefused(QStringLiteral("Sürüm dosyasında geçerli bir imza (Imza) yok."));
    }
    const QByteArray statement = fromBase64(parts[1], &ok);
    bool sigOk = false;
    const QByteArray sig = fromBase64(parts[2], &sigOk);
    if (!ok || !sigOk || sig.size() != crypto_sign_BYTES)
        throw SignatureRefused(QStringLiteral("Sürüm dosyasında geçerli bir imza (Imza) yok."));
    // The statement is parsed only after this check passes, so no unsigned text is ever
    // interpreted.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                    reinterpret_cast<const unsigned char*>(statement.constData()),
                                    quint64(statement.size()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        throw SignatureRefused(QStringLiteral("İmza açık anahtarla uyuşmuyor."));
    SignedRelease r;
    if (!parseStatement(statement, &r)) throw SignatureRefused(QStringLiteral("İmzalı bildirim okunamadı."));
    return r;
}

void checkFileAgainst(const QString& path, const SignedRelease& release) {
    SignedRelease actual;
    try {
        // The release's own version, date and name are passed in, so only length and hash can
        // differ; a read failure is turned into a refusal of the file.
        actual = releaseOfFile(path, release.version, release.date, release.fileName);
    } catch (const UpdateError& e) {
        throw SignatureRefused(e.message());
    }
    if (actual.length != release.length)
        throw SignatureRefused(QStringLiteral("İndirilen dosya %1 bayt; imzalı uzunluk %2 bayt.")
                                   .arg(actual.length)
                                   .arg(release.length));
    if (actual.sha256 != release.sha256)
        throw SignatureRefused(QStringLiteral("İndirilen dosyanın SHA-256 özeti imzalı özetle uyuşmuyor."));
}

void writeSecretKeyFile(const QString& path, const QByteArray& secretKey) {
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes creation fail when the path exists, so an existing key is never overwritten.
    // Mode 0600 limits the file to its owner, and the umask can only remove bits from it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw UpdateError(QStringLiteral("%1 dosyası oluşturulamadı: %2")
                              .arg(path, QString::fromLocal8Bit(strerror(errno))));
    const QByteArray text = secretKey.toBase64() + '\n';
    // A short write or an error (-1) both count as failure.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(native.constData());
        throw UpdateError(QStringLiteral("%1 dosyası yazılamadı.").arg(path));
    }
}

QByteArray readSecretKeyFile(const QString& path) {
    bool ok = false;
    // fromBase64 trims, so the trailing newline written by writeSecretKeyFile is accepted.
    const QByteArray key = fromBase64(QString::fromLatin1(readWhole(path)), &ok);
    if (!ok || key.size() != crypto_sign_SECRETKEYBYTES)
        throw UpdateError(QStringLiteral("%1 geçerli bir gizli anahtar dosyası değil.").arg(path));
    return key;
}

} // namespace ktn::update
