#pragma once
// The workstation settings file in the Windows profile ("INI") format, read and written with the
// rules other programs of the directorate rely on:
//  - text in Windows-1254, lines ended by CR LF (LF or CR alone is accepted when reading); a
//    file that starts with a UTF-8 byte-order mark is UTF-8 text, and stays so when written;
//  - section and key names compared without regard to letter case; the first match wins;
//  - a missing file, section or key reads as the caller's default; a key present with an empty
//    value reads as empty text;
//  - blanks around a value are dropped, and a value enclosed in a pair of double or single
//    quotes is read without them; at most 2047 characters come back;
//  - writing a key replaces its line or adds it at the end of its section, creating the file and
//    the section when missing (never the folder); each write reaches the disk at once; lines the
//    writer does not touch keep their bytes; the file is readable by its owner only;
//  - the file is read only up to kMaxFileBytes, whatever size the system gives it (a device such
//    as /dev/full or /dev/zero never ends): a larger file reads as missing and is never
//    rewritten (fileTooLarge() tells the caller);
//  - a failed write throws ProfileWriteError with "Unable to write to %s", the path as the
//    caller gave it in place of %s.
// Paths may use "\" as separator, as the settings of the Windows installations do.
#include <QString>
#include <stdexcept>

namespace ktn::ini {

class ProfileWriteError : public std::runtime_error {
public:
    explicit ProfileWriteError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// "\" → "/" so that a path written for Windows names the same file here.
QString nativePath(const QString& path);

// Replaces the file at path (already native) with content, readable and writable by its owner
// only: written beside it and renamed over it, so the file is whole at every moment. False when
// that failed (the old file is then as it was).
bool replaceWholeFile(const QString& path, const QByteArray& content);

class ProfileFile {
public:
    explicit ProfileFile(QString path);
    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The Windows conversion of a profile value: leading blanks, an optional sign, then digits;
    // anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    // Every write already reaches the disk; kept so that callers can say where a flush belongs.
    void flush() {}

    static constexpr int kMaxValueLength = 2047;
    // A settings or version file holds a few dozen lines; this is far beyond any of them.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    // Reads the file, at most kMaxFileBytes; false when it cannot be opened or read, or is larger
    // (then *tooLarge is set).
    static bool readBounded(const QString& nativeFilePath, QByteArray* bytes, bool* tooLarge = nullptr);
    // True when the file exists and is larger than kMaxFileBytes.
    static bool fileTooLarge(const QString& path);

private:
    QString m_path;
};

} // namespace ktn::ini
