#pragma once
// The server's refusals that a person causes by what they typed, in Turkish: a value held by
// another record (a unique key), a value too long for its column, a required field left empty,
// and a record that others refer to or a reference to a record that is not there (foreign
// keys). Wherever such an error is shown (the users grid, the register window, the command line)
// it reads the same.
#include <QString>

namespace ktn::db {

// The Turkish sentence for the server's error, or an empty text when the error is not one of
// these. serverText is the server's own message, from which the value, the key or the column
// is taken.
QString personErrorText(unsigned code, const QString& serverText);

} // namespace ktn::db
