#include "SqlText.h"

#include <cctype>

namespace ktn::db {

QString escapeString(QStringView value) {
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        switch (c.unicode()) {
        case 0:
            out += QLatin1String("\\0");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case 0x1A:
            out += QLatin1String("\\Z");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString quoted(QStringView value) {
    return QLatin1Char('"') + escapeString(value) + QLatin1Char('"');
}

QString quotedIdentifier(QStringView name) {
    QString inner = name.toString();
    inner.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + inner + QLatin1Char('`');
}

QString escapeLikeLiteral(QStringView value) {
    QString out = escapeString(value);
    out.replace(QLatin1Char('%'), QLatin1String("\\%"));
    out.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return out;
}

namespace {

// The next word of sql from at (letters, digits, '_', '@', '.'), upper case (ASCII), after
// white space, comments and opening parentheses; at moves past it.
QByteArray nextWord(QByteArrayView sql, qsizetype& at) {
    const qsizetype n = sql.size();
    for (;;) {
        while (at < n &&
               (std::isspace(static_cast<unsigned char>(sql[at])) || sql[at] == '(' || sql[at] == ';'))
            ++at;
        if (at + 1 < n && sql[at] == '/' && sql[at + 1] == '*') {
            // A comment; "/*!...*/" and "/*M!...*/" are statement text the server runs: not
            // skipped, they count as unreadable.
            if (at + 2 < n && (sql[at + 2] == '!' || sql[at + 2] == 'M')) return QByteArray("/*!");
            const qsizetype end = sql.indexOf(QByteArrayView("*/"), at + 2);
            at = end < 0 ? n : end + 2;
            continue;
        }
        if (at < n &&
            (sql[at] == '#' || (at + 1 < n && sql[at] == '-' && sql[at + 1] == '-' &&
                                (at + 2 >= n || std::isspace(static_cast<unsigned char>(sql[at + 2])))))) {
            const qsizetype end = sql.indexOf('\n', at);
            at = end < 0 ? n : end + 1;
            continue;
        }
        break;
    }
    QByteArray word;
    while (at < n) {
        const char c = sql[at];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '.')) break;
        word += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        ++at;
    }
    return word;
}

} // namespace

StatementEffect statementEffect(QByteArrayView sql) {
    qsizetype at = 0;
    const QByteArray first = nextWord(sql, at);
    StatementEffect none{false, false, false};
    if (first == "SELECT" || first == "SHOW" || first == "DESCRIBE" || first == "DESC" || first == "HELP" ||
        first == "USE")
        return none;
    if (first == "EXPLAIN") {
        // EXPLAIN ANALYZE and EXPLAIN FORMAT=... ANALYZE run the statement.
        const QByteArray second = nextWord(sql, at);
        return second == "ANALYZE" || second == "FORMAT" ? StatementEffect{} : none;
    }
    if (first == "SET") {
        const QByteArray second = nextWord(sql, at);
        // SET GLOBAL and SET PASSWORD change the server; SET STATEMENT ... FOR runs a statement;
        // SET DEFAULT ROLE is stored. Setting autocommit commits an open transaction.
        if (second == "GLOBAL" || second.startsWith("@@GLOBAL.") || second == "PASSWORD" ||
            second == "STATEMENT" || second == "DEFAULT" || second == "PERSIST")
            return {};
        const QByteArray upper = sql.toByteArray().toUpper();
        return {false, upper.contains("AUTOCOMMIT"), false};
    }
    if (first == "BEGIN" || first == "START") return {false, true, false};
    if (first == "ROLLBACK") {
        // ROLLBACK TO a savepoint leaves the transaction open.
        const QByteArray second = nextWord(sql, at);
        return {false, false, second != "TO"};
    }
    if (first == "COMMIT") return {true, true, false};
    // Statements that commit an open transaction before they run.
    static const char* const implicitCommit[] = {"CREATE",   "ALTER",  "DROP",  "RENAME", "TRUNCATE",
                                                 "LOCK",     "UNLOCK", "GRANT", "REVOKE", "ANALYZE",
                                                 "OPTIMIZE", "REPAIR", "FLUSH", "CACHE",  "LOAD"};
    for (const char* w : implicitCommit)
        if (first == w) return {true, true, false};
    return {};
}

} // namespace ktn::db
