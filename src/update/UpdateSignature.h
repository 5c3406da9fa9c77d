#pragma once
// Signatures of published updates (libsodium, Ed25519). A directorate signs a statement of what it
// publishes: the version, its date, the program file's name, its length and its SHA-256. The
// version file carries the statement and its signature in "Imza"; the program verifies the
// signature with the public key of the settings table before it trusts any of it, downloads the
// file, and installs it only when the file has that length and hash and the signed version is
// above the installed one. So a file signed for one version cannot be served as another.
//
// The "Imza" value: "2." + base64(statement) + "." + base64(signature of the statement's bytes).
// The statement is UTF-8 text, one "key=value" a line after its first line:
//
//   KestaneYesilKart guncelleme imzasi 2
//   Surum=126            (the version in ten-thousandths written with "." as the separator)
//   Tarih=01.02.2027
//   Dosya=KestaneYesilKart
//   Uzunluk=307212
//   SHA256=<64 lower-case hex digits>
//
// A value of the first format (a bare signature of the file's bytes) covers neither version nor
// date and is refused with a message that says so. Keys and signatures travel as base64 text.
#include "Version.h"

#include <QByteArray>
#include <QString>

namespace ktn::update {

struct KeyPair {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes
};

KeyPair makeKeyPair();

// What a signature covers.
struct SignedRelease {
    Version version = 0;
    QString date;     // "GuncelemeTarihi" of the version file
    QString fileName; // the program file's name on the server (TANIM_INDIRILECEK_EXE_ADI)
    qint64 length = 0;
    QByteArray sha256; // 32 bytes
};

inline constexpr const char* kStatementHeader = "KestaneYesilKart guncelleme imzasi 2";

// The statement's bytes.
QByteArray releaseStatement(const SignedRelease& release);
// The release of a file: its length and hash with the given version, date and name (the file's
// own name when empty). Throws UpdateError when it cannot be read.
SignedRelease releaseOfFile(const QString& path, Version version, const QString& date,
                            const QString& fileName = QString());
// The "Imza" value of the release. Throws UpdateError for a key of the wrong size.
QString signRelease(const SignedRelease& release, const QByteArray& secretKey);

// A signature that does not verify, or a file that is not the signed one: why, in Turkish.
class SignatureRefused : public UpdateError {
public:
    using UpdateError::UpdateError;
};

// Verifies the "Imza" value with the public key (base64) and returns the signed release. Throws
// SignatureRefused (no key, no or a malformed value, the first format, a wrong signature).
SignedRelease verifyRelease(const QString& imza, const QString& publicKeyBase64);
// Throws SignatureRefused unless the file has the release's length and SHA-256.
void checkFileAgainst(const QString& path, const SignedRelease& release);

// Secret key files: the key in base64 on one line, the file readable by its owner only.
// Throws UpdateError; an existing file is not overwritten.
void writeSecretKeyFile(const QString& path, const QByteArray& secretKey);
QByteArray readSecretKeyFile(const QString& path);

} // namespace ktn::update
