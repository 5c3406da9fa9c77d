#pragma once
// Building SQL text safely. Statements are text with string literals in double quotes; every
// value that a person typed or a file supplied goes in through these helpers, so that it stays
// one literal whatever characters it holds. The connection talks latin5 (a single-byte set) and
// each session runs without ANSI_QUOTES and without NO_BACKSLASH_ESCAPES, which is what makes
// backslash escaping complete here.
#include <QByteArrayView>
#include <QString>

namespace ktn::db {

// The characters of a literal's inside, escaped: \0 \n \r \\ \' \" and Ctrl-Z.
QString escapeString(QStringView value);
// "value" with the inside escaped.
QString quoted(QStringView value);
// `name` with backticks doubled inside.
QString quotedIdentifier(QStringView name);
// For a LIKE pattern that should match the text literally: % and _ escaped as well.
QString escapeLikeLiteral(QStringView value);

// What a statement can do to the server, judged by its first words (comments, white space and
// opening parentheses skipped), for deciding what may be repeated after the connection broke.
struct StatementEffect {
    bool changes = true;    // may change data or the server (anything not known to be a read)
    bool commits = false;   // ends an open transaction by committing it (COMMIT, BEGIN, DDL, ...)
    bool rollsBack = false; // ROLLBACK
};
// SELECT, SHOW, DESCRIBE/DESC, EXPLAIN (not EXPLAIN ANALYZE), HELP, USE, SET of session
// variables, BEGIN/START TRANSACTION and ROLLBACK change nothing on a session outside a
// transaction; everything else, and text that cannot be read, counts as a change.
StatementEffect statementEffect(QByteArrayView sql);

} // namespace ktn::db
