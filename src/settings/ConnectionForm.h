#pragma once
// What the connection settings dialog shows and saves: every key it edits, read with the dialog's
// own defaults, and a save that writes all of them or none.
#include "ini/ProfileFile.h"

#include <QString>
#include <QStringList>

namespace ktn::settings {

// The network roles of VT_NETWORK_TYPE, by index.
const QStringList& networkTypeNames();

struct ConnectionFormValues {
    QString password;
    QString user = QStringLiteral("sa");
    QString server = QStringLiteral("localhost");
    QString database = QStringLiteral("GelData");
    QString soap = QStringLiteral("localhost");
    bool autoLogin = false;
    QString autoLoginUser;
    QString autoLoginPassword;
    QString protocolText;   // DB_TYPE as read (the protocol box's text)
    int protocolIndex = -1; // the list entry equal to it, letter case ignored; -1: none
    bool exProvider = false;
    int networkType = 0;
    int port = 0;     // DB_PORT; 0: the client's default port (the key is left empty)
    bool tls = false; // DB_TLS "Y"
    QString tlsCa;    // DB_TLS_CA as written
};

struct ConnectionFormRead {
    ConnectionFormValues values;
    // The integer conversion error of VT_NETWORK_TYPE, empty when it converted.
    QString networkTypeError;
};

// The list entry of the protocol names equal to text, letter case ignored; -1 when none.
int protocolIndexOf(const QString& text);

// Reads the keys in the dialog's order with its defaults. VT_NETWORK_TYPE is converted strictly
// (digits with an optional sign, nothing else); a value that does not convert leaves the
// network type at 0 and reports the error.
ConnectionFormRead readConnectionForm(const ini::ProfileFile& file);

// The server a connection attempt went to, for its error message: "Sunucu: HOST, port: N,
// şifreli bağlantı (TLS): açık|kapalı" (the port "3306 (varsayılan)" when none is set).
QString connectionTargetText(const QString& host, int port, bool tls);

// "List index out of bounds (-1)": the protocol box holds no entry of the list.
QString listIndexError(int index);

// Writes every key of the dialog to section SECURITY. Nothing is written unless all can be: a
// protocol that is no entry of the list throws ProfileWriteError with listIndexError(-1), a
// folder that cannot be written "Unable to write to <path>", both before the file changes. The
// keys are written into a copy of the file beside it, which then replaces the file at once.
void saveConnectionForm(const QString& path, const ConnectionFormValues& v);

// The switch "allowfixdb" after a minus sign or a slash, in any letter case.
bool hasAllowFixDbSwitch(const QStringList& arguments);
// The repair button's visibility for the host text as it stands before a change: shown for
// exactly "127.0.0.1" or "localhost", or whenever the switch was given.
bool repairButtonVisible(const QString& hostBefore, bool allowFixDb);

} // namespace ktn::settings
