#pragma once
// Building SQL text safely. Statements are text with string literals in double quotes; every
// value that a person typed or a file supplied goes in through these helpers, so that it stays
// one literal whatever characters it holds. The connection talks latin5 (a single-byte set) and
// each session runs without ANSI_QUOTES and without NO_BACKSLASH_ESCAPES, which is what makes
// backslash escaping complete here.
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

} // namespace ktn::db
