#pragma once
// Ed25519 signatures of update program files (libsodium): a directorate signs the file it
// publishes with its secret key; the program installs it only when the signature verifies with
// the public key of the settings table. Keys and signatures travel as base64 text.
#include <QByteArray>
#include <QString>

namespace ktn::update {

struct KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

KeyPair makeKeyPair();

// The detached signature of the bytes, base64. Throws UpdateError for a key of the wrong size.
QString signBytes(const QByteArray& bytes, const QByteArray& secretKey);
// The same over a file's bytes. Throws UpdateError when it cannot be read.
QString signFile(const QString& path, const QByteArray& secretKey);

// Empty when the signature of the file verifies with the key; otherwise why not (Turkish text).
QString verifyFile(const QString& path, const QString& signatureBase64, const QString& publicKeyBase64);

// Secret key files: the key in base64 on one line, the file readable by its owner only.
// Throws UpdateError; an existing file is not overwritten.
void writeSecretKeyFile(const QString& path, const QByteArray& secretKey);
QByteArray readSecretKeyFile(const QString& path);

} // namespace ktn::update
