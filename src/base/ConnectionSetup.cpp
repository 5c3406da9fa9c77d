/*
 * Sets up the data module's shared connection from the connection settings, tests it and builds
 * the status texts that report the result.
 */
#include "ConnectionSetup.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/DbError.h"

namespace ktn::base {

void configureConnection(TDataModule1& dm, const settings::ConnectionSettings& s) {
    auto& c = dm.ZConnection1;
    // The connection is closed before the new values are set, so the next connect uses all of
    // them.
    c.disconnect();
    c.setPassword(s.password);
    c.setUser(s.user);
    c.setHostName(s.server);
    c.setPort(s.port);
    c.setProtocol(s.protocol);
    c.setDatabase(s.database);
    c.setTls(s.tls, s.tlsCa, s.tlsFault);
}

void ensureConnected(TDataModule1& dm) {
    if (!dm.ZConnection1.isConnected()) dm.ZConnection1.connect();
}

// For example "MySQL: sunucu ana makinasına admin" when the protocol is MySQL, the server sunucu
// and the user admin.
static QString prefix(const settings::ConnectionSettings& s) {
    return s.protocol + QStringLiteral(": ") + s.server + QStringLiteral(" ana makinasına ") + s.user;
}

QString connectedText(const settings::ConnectionSettings& s) {
    return prefix(s) + QStringLiteral(" kullanıcısı ile bağlandı.");
}

QString notConnectedText(const settings::ConnectionSettings& s, const QString& error) {
    return prefix(s) + QStringLiteral(" kullanıcısı ile bağlanamadı !! ") + error;
}

ConnectionTest testConnection(TDataModule1& dm, const settings::ConnectionSettings& s) {
    configureConnection(dm, s);
    try {
        dm.ZConnection1.connect();
    } catch (const db::DbError& e) {
        // Leaves the connection closed after a failed attempt, so ensureConnected will try again
        // later.
        dm.ZConnection1.disconnect();
        return {false, notConnectedText(s, e.message())};
    }
    return {true, connectedText(s)};
}

// Connects first if needed, since readSetting queries the database.
QString installedVersion(TDataModule1& dm) {
    ensureConnected(dm);
    return data::readSetting(dm, data::setting::TANIM_VERSION_INTEGER);
}

} // namespace ktn::base
