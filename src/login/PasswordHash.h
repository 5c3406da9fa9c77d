#pragma once
// Passwords of the users table. A password is stored as an Argon2id hash string (libsodium's
// crypto_pwhash_str format, "$argon2id$..."). Rows written before hashing hold the password as
// plain text; such a row still logs in when the typed text equals it exactly and is then
// re-hashed.
#include <QString>

namespace ktn::login {

// An Argon2id hash string of the password (its UTF-8 bytes); a new salt every call.
QString hashPassword(const QString& password);
// True when the stored text is a hash string of this module rather than a plain-text password.
bool isPasswordHash(const QString& stored);
// The typed password against the stored text: a hash is verified, a plain text compared
// exactly (letter case and blanks count).
bool passwordMatches(const QString& stored, const QString& typed);

} // namespace ktn::login
