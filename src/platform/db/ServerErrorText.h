#pragma once
// The server's refusals that a person causes by what they typed, in Turkish: a value held by
// another record (a unique key), a value too long for its column, a required field left empty,
// and a record that others refer to or a reference to a record that is not there (foreign
// keys). Likewise why a connection could not be opened or was lost. Wherever such an error is
// shown (the users grid, the register window, the login, the command line) it reads the same.
#include <QString>

namespace ktn::db {

// The Turkish sentence for the server's error, or an empty text when the error is not one of
// these. serverText is the server's own message, from which the value, the key or the column
// is taken.
QString personErrorText(unsigned code, const QString& serverText);

// The server a session was being opened to, and the time limit of opening it in seconds.
struct ConnectTarget {
    QString host;
    int port = 0; // 0: the client's default (a local socket for "localhost")
    int timeoutSeconds = 0;
};

// The server as a person names it: "host:port" ("[::1]:3306" for an IPv6 address), the host alone
// when no port is set.
QString serverName(const ConnectTarget& target);

// Why a session could not be opened (target given) or was lost (target null), in Turkish: the
// server refused or did not answer, the host name is unknown, the account, the database or this
// computer was refused, the server is full or shutting down. Empty when the error is none of these.
// libraryText is the client library's or the server's own message; it holds no password.
QString connectionErrorText(unsigned code, const QString& libraryText, const ConnectTarget* target);

} // namespace ktn::db
