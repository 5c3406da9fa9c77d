#include "ProfileFile.h"

#include "codec/TurkishCodec.h"
#include "fileio/WholeFile.h"

#include <QFile>

#include <optional>
#include <vector>

namespace ktn::ini {

ProfileWriteError::ProfileWriteError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

QString nativePath(const QString& path) {
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}

namespace {

// One line of the file as it lies on disk: its text and its own line end ("\r\n", "\n" or none).
struct Line {
    QByteArray text;
    QByteArray end;
};

// Lines end in LF, CR LF, or a CR alone (as some editors write); CRs before an LF belong to the
// line end.
std::vector<Line> splitLines(const QByteArray& bytes) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype textEnd = start;
        while (textEnd < bytes.size() && bytes[textEnd] != '\n' && bytes[textEnd] != '\r')
            ++textEnd;
        if (textEnd == bytes.size()) {
            lines.push_back({bytes.mid(start), {}});
            break;
        }
        qsizetype next = textEnd;
        while (next < bytes.size() && bytes[next] == '\r')
            ++next;
        if (next < bytes.size() && bytes[next] == '\n')
            ++next;
        else if (next > textEnd + 1)
            next = textEnd + 1; // CR CR: two line ends
        lines.push_back({bytes.mid(start, textEnd - start), bytes.mid(textEnd, next - textEnd)});
        start = next;
    }
    return lines;
}

// A file that starts with a UTF-8 byte-order mark holds UTF-8 text; the mark is not part of the
// first line.
const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool takeBom(QByteArray& bytes) {
    if (!bytes.startsWith(kUtf8Bom)) return false;
    bytes.remove(0, kUtf8Bom.size());
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray trimmedBlanks(const QByteArray& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// What a line means to the reader.
struct Parsed {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;       // section or key name, trimmed
    QByteArray rawName; // the key name as written
    QByteArray value;   // key value, trimmed, quotes still on
};

Parsed parseLine(const QByteArray& raw) {
    const QByteArray text = trimmedBlanks(raw);
    Parsed p;
    if (text.isEmpty() || text.startsWith(';')) return p;
    if (text.startsWith('[')) {
        const qsizetype close = text.lastIndexOf(']');
        if (close > 0) {
            p.kind = Parsed::Section;
            p.name = codec::fromWindows1254(trimmedBlanks(text.mid(1, close - 1)));
            return p;
        }
    }
    const qsizetype eq = text.indexOf('=');
    if (eq < 0) return p;
    p.kind = Parsed::Key;
    p.rawName = trimmedBlanks(text.left(eq));
    p.name = codec::fromWindows1254(p.rawName);
    p.value = trimmedBlanks(text.mid(eq + 1));
    return p;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key lies in the file, or where it would go.
struct Location {
    std::optional<size_t> keyLine;      // the key's first line
    std::optional<size_t> insertAfter;  // last key line (or the header) of the first matching section
    std::optional<QByteArray> rawValue; // the key's value as written
    QByteArray rawName;                 // the key's name as written
};

Location locate(const std::vector<Line>& lines, const QString& section, const QString& key) {
    Location loc;
    bool inSection = false;
    bool firstSectionSeen = false;
    bool inFirstSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(lines[i].text);
        if (p.kind == Parsed::Section) {
            inSection = sameName(p.name, section);
            inFirstSection = inSection && !firstSectionSeen;
            if (inFirstSection) {
                firstSectionSeen = true;
                loc.insertAfter = i;
            }
        } else if (p.kind == Parsed::Key && inSection) {
            if (inFirstSection) loc.insertAfter = i;
            if (!loc.keyLine && sameName(p.name, key)) {
                loc.keyLine = i;
                loc.rawValue = p.value;
                loc.rawName = p.rawName;
            }
        }
    }
    return loc;
}

QByteArray withoutLineBreaks(QString text, bool utf8 = false) {
    // A line break in a name or value would start a line of its own (a new key or section).
    for (QChar& c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
    return utf8 ? text.toUtf8() : codec::toWindows1254(text);
}

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

bool ProfileFile::readBounded(const QString& nativeFilePath, QByteArray* bytes, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    bytes->clear();
    QFile file(nativeFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    // Read in pieces up to one byte past the limit: the size the system reports is not trusted.
    QByteArray all;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) break;
        all.append(buffer, n);
        if (all.size() > kMaxFileBytes) {
            if (tooLarge) *tooLarge = true;
            return false;
        }
    }
    *bytes = std::move(all);
    return true;
}

bool ProfileFile::fileTooLarge(const QString& path) {
    QByteArray bytes;
    bool tooLarge = false;
    readBounded(nativePath(path), &bytes, &tooLarge);
    return tooLarge;
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    QByteArray bytes;
    if (!readBounded(nativePath(m_path), &bytes)) return defaultValue;
    const bool utf8 = takeBom(bytes);
    const std::vector<Line> lines = splitLines(bytes);
    const Location loc = locate(lines, section, key);
    if (!loc.rawValue) return defaultValue;

    QByteArray value = *loc.rawValue;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (utf8) return QString::fromUtf8(value).left(kMaxValueLength);
    return codec::fromWindows1254(value.left(kMaxValueLength));
}

int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString text = readString(section, key, QString());
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    if (i == text.size()) return defaultValue;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9')) return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString path = nativePath(m_path);
    const auto fail = [this] { throw ProfileWriteError(QStringLiteral("Unable to write to ") + m_path); };

    QByteArray original;
    {
        QFile existing(path);
        if (existing.exists()) {
            // A file that cannot be read must not be replaced by one holding only the new key.
            if (!readBounded(path, &original)) fail();
        }
    }

    const bool utf8 = takeBom(original);
    std::vector<Line> lines = splitLines(original);
    const Location loc = locate(lines, section, key);
    const QByteArray keyLine = withoutLineBreaks(key, utf8) + '=' + withoutLineBreaks(value, utf8);

    if (loc.keyLine) {
        // The name keeps the spelling the file gave it.
        lines[*loc.keyLine] = {loc.rawName + '=' + withoutLineBreaks(value, utf8), kCrLf};
    } else if (loc.insertAfter) {
        Line& before = lines[*loc.insertAfter];
        if (before.end.isEmpty()) before.end = kCrLf;
        lines.insert(lines.begin() + qsizetype(*loc.insertAfter) + 1, Line{keyLine, kCrLf});
    } else {
        if (!lines.empty() && lines.back().end.isEmpty()) lines.back().end = kCrLf;
        lines.push_back({'[' + withoutLineBreaks(section, utf8) + ']', kCrLf});
        lines.push_back({keyLine, kCrLf});
    }

    QByteArray content = utf8 ? kUtf8Bom : QByteArray();
    content.reserve(original.size() + keyLine.size() + section.size() + 8);
    for (const Line& line : lines)
        content += line.text + line.end;

    if (!replaceWholeFile(path, content)) fail();
}

bool replaceWholeFile(const QString& path, const QByteArray& content) {
    return fileio::replaceWholeFile(path, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace ktn::ini
