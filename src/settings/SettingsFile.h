#pragma once
// Keys of the workstation settings file and the paths its readers use.
#include "db/DbConnection.h"
#include "ini/ProfileFile.h"

#include <QString>

#include <stdexcept>

namespace ktn::settings {

inline const QString kSection = QStringLiteral("SECURITY");

namespace key {
inline const QString DB_SERVER = QStringLiteral("DB_SERVER");
inline const QString DB_NAME = QStringLiteral("DB_NAME");
inline const QString DB_PORT = QStringLiteral("DB_PORT"); // optional; absent: the client's default port
inline const QString USERNAME = QStringLiteral("USERNAME");
inline const QString PASSWORD = QStringLiteral("PASSWORD");
inline const QString DB_TYPE = QStringLiteral("DB_TYPE");
inline const QString VT_NETWORK_TYPE = QStringLiteral("VT_NETWORK_TYPE");
inline const QString AUTO_LOGIN = QStringLiteral("AUTO_LOGIN");
inline const QString AUTO_LOGIN_USER = QStringLiteral("AUTO_LOGIN_USER");
inline const QString AUTO_LOGIN_PASSWORD = QStringLiteral("AUTO_LOGIN_PASSWORD");
inline const QString SOAP = QStringLiteral("SOAP");
inline const QString EX_PROVIDER = QStringLiteral("EX_PROVIDER");
inline const QString EXE_YOLU = QStringLiteral("EXE_YOLU");
inline const QString BASS = QStringLiteral("BASS");
inline const QString BUSE = QStringLiteral("BUSE");
inline const QString DB_YOLU = QStringLiteral("DB_YOLU");
inline const QString KPS_URL = QStringLiteral("KPS_URL"); // identity service endpoint
inline const QString SERVIS_DURDUR =
    QStringLiteral("SERVIS_DURDUR"); // command that stops the database server
inline const QString SERVIS_BASLAT = QStringLiteral("SERVIS_BASLAT"); // command that starts it
// "Y": every connection asks for TLS and verifies the server's certificate; DB_TLS_CA names the
// CA certificate file it must be signed by.
inline const QString DB_TLS = QStringLiteral("DB_TLS");
inline const QString DB_TLS_CA = QStringLiteral("DB_TLS_CA");
} // namespace key

// The relative path most readers use: ".\Ayarlar\KTN-WIN32.INI".
inline const QString kRelativeSettingsPath = QStringLiteral(".\\Ayarlar\\KTN-WIN32.INI");

// Folder of the running program, ending in a separator.
QString programFolder();
// folder + "Ayarlar\KTN-WIN32.INI", joined as plain text (a folder without its trailing
// separator names another file, as on Windows).
QString settingsPathIn(const QString& folder);

// What keeps the settings file at path from being read, naming the file: missing, a folder,
// unreadable. Empty when it can be read.
QString settingsFileReadProblem(const QString& path);
// What is wrong with the settings file at path for reaching the database, naming the file:
// missing, a folder, unreadable, or without the [SECURITY] section. Empty when it is usable.
QString settingsFileProblem(const QString& path);
// Throws SettingsFileError with settingsFileProblem's text when there is one.
void checkSettingsFile(const QString& path);

class SettingsFileError : public std::runtime_error {
public:
    explicit SettingsFileError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// What the login and the main window read to reach the database.
struct ConnectionSettings {
    QString server = QStringLiteral("localhost");
    QString database = QStringLiteral("localhost");
    QString user = QStringLiteral("sa");
    QString password;
    QString protocol = QStringLiteral("MySQL");
    int port = 0; // 0: the client's default port
    // DB_TLS exactly "Y", and DB_TLS_CA; tlsFault names a DB_TLS that is neither "Y", "N" nor
    // empty (connections are then refused with that text).
    bool tls = false;
    QString tlsCa;
    QString tlsFault;
};
// PASSWORD, USERNAME, DB_SERVER, DB_NAME, DB_TYPE (and DB_PORT, DB_TLS, DB_TLS_CA) with the
// login's defaults.
ConnectionSettings readConnectionSettings(const ini::ProfileFile& file);
// The same values as parameters of a connection of the database layer.
db::ConnectionParams connectionParams(const ConnectionSettings& s);
// The encryption keys alone (DB_TLS, DB_TLS_CA), for connections whose other values come from
// elsewhere (the connection settings dialog's fields).
void readTlsSettings(const ini::ProfileFile& file, bool& tls, QString& tlsCa, QString& tlsFault);

} // namespace ktn::settings
