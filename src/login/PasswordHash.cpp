/*
 * Hashes and verifies user passwords in libsodium's Argon2id string format, and still compares
 * plain-text rows so they can be upgraded at login.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace ktn::login {
namespace {

void initSodium() {
    // The static runs sodium_init once; a failure is remembered, and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

const QString kPrefix = QStringLiteral("$argon2id$");

} // namespace

QString hashPassword(const QString& password) {
    initSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), quint64(bytes.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The hash string is ASCII, so Latin-1 conversion keeps it intact.
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored) {
    return stored.startsWith(kPrefix);
}

bool passwordMatches(const QString& stored, const QString& typed) {
    if (!isPasswordHash(stored)) return stored == typed;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

} // namespace ktn::login
