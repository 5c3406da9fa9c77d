#pragma once
// Pointing the shared connection at the database the settings file names, and the main window's
// report of whether that database answers.
#include "settings/SettingsFile.h"

#include <QString>

class TDataModule1;

namespace ktn::base {

// Closes the data module's connection and gives it the values of the settings; it stays closed.
void configureConnection(TDataModule1& dm, const settings::ConnectionSettings& s);

// Opens the connection unless it is open (a DbError when the server cannot be reached).
void ensureConnected(TDataModule1& dm);

// "<DB_TYPE>: <DB_SERVER> ana makinasına <USERNAME> kullanıcısı ile bağlandı."
QString connectedText(const settings::ConnectionSettings& s);
// "<DB_TYPE>: <DB_SERVER> ana makinasına <USERNAME> kullanıcısı ile bağlanamadı !! <error>"
QString notConnectedText(const settings::ConnectionSettings& s, const QString& error);

struct ConnectionTest {
    bool connected = false;
    QString text; // the status bar's report
};
// Configures the connection from the settings and opens it. On success the connection stays
// open for the windows that follow; on failure it is closed and the report carries the error.
ConnectionTest testConnection(TDataModule1& dm, const settings::ConnectionSettings& s);

// The main window's caption: the fixed text, ending in "V ", then the installed version.
inline const QString kMainCaption = QStringLiteral("Kuzeyova Sağlık Müdürlüğü Yeşil Kart Programı V ");
// The version the settings table holds (TANIM_VERSION_INTEGER), empty without a row. Opens the
// connection first when it is closed.
QString installedVersion(TDataModule1& dm);

} // namespace ktn::base
