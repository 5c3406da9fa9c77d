/*
 * Locates the workstation settings file, explains in Turkish what makes it unusable, and reads the
 * connection keys into ConnectionSettings and then into the database layer's parameters.
 * settingsFileProblem first runs the file checks of settingsFileReadProblem, then looks at the
 * section and at DB_PORT; checkSettingsFile turns its text into an exception.
 * readConnectionSettings parses DB_PORT and DB_TLS through portFrom and readTlsSettings, and the
 * connection dialog takes its port from it as well.
 */
#include "SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace ktn::settings {

QString programFolder() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString settingsPathIn(const QString& folder) {
    return ini::nativePath(folder + QStringLiteral("Ayarlar\\KTN-WIN32.INI"));
}

namespace {

// A port is a whole number 1..65535 written in digits only; anything else means "not set".
int portFrom(const QString& text) {
    // Allowing at most five characters keeps the sum within int. "8080" gives 8080, while "65536",
    // "+80" and " 80" give 0, so callers trim first.
    if (text.isEmpty() || text.size() > 5) return 0;
    int port = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
        port = port * 10 + (c.unicode() - '0');
    }
    return port <= 65535 ? port : 0;
}

} // namespace

QString settingsFileReadProblem(const QString& path) {
    const QString file = ini::nativePath(path);
    // The checks run in this order on the native form of the path, while each message names the
    // path as it was given.
    const QFileInfo info(file);
    if (!info.exists()) return QStringLiteral("Ayarlar dosyası bulunamadı: %1").arg(path);
    if (info.isDir()) return QStringLiteral("Ayarlar dosyası bir klasör, dosya değil: %1").arg(path);
    QFile f(file);
    // Opened only to learn whether it can be read, then closed again.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Ayarlar dosyası okunamadı: %1 (%2)").arg(path, f.errorString());
    f.close();
    if (ini::ProfileFile::fileTooLarge(file))
        return QStringLiteral(
                   "Ayarlar dosyası çok büyük (en çok %1 KB olabilir); bir ayarlar dosyası değil: %2")
            .arg(ini::ProfileFile::kMaxFileBytes / 1024)
            .arg(path);
    return {};
}

QString settingsFileProblem(const QString& path) {
    if (QString problem = settingsFileReadProblem(path); !problem.isEmpty()) return problem;
    // The section is there when a key of it can be told from its absence.
    const ini::ProfileFile profile(path);
    // Read with this default, a key that is present, even with an empty value, returns something
    // other than the marker, so any one of the five keys shows that the section exists.
    const QString marker = QStringLiteral("\x01yok");
    bool found = false;
    for (const QString& k : {key::DB_TYPE, key::DB_SERVER, key::DB_NAME, key::USERNAME, key::PASSWORD})
        found = found || profile.readString(kSection, k, marker) != marker;
    if (!found)
        return QStringLiteral("Ayarlar dosyasında [%1] bölümü ya da bağlantı bilgisi yok: %2")
            .arg(kSection, path);
    // A port that is no port would quietly become the default one, and the connection would
    // fail without naming the setting.
    const QString port = profile.readString(kSection, key::DB_PORT, QString()).trimmed();
    // An empty value or "0" means no port and passes; a value such as "70000" or "80a" is
    // reported.
    if (!port.isEmpty() && port != QLatin1String("0") && portFrom(port) == 0)
        return QStringLiteral("Ayarlar dosyasındaki DB_PORT değeri geçersiz: \"%1\" (1 ile 65535 arasında "
                              "bir sayı olmalı): %2")
            .arg(port, path);
    return {};
}

void checkSettingsFile(const QString& path) {
    if (const QString problem = settingsFileProblem(path); !problem.isEmpty())
        throw SettingsFileError(problem);
}

ConnectionSettings readConnectionSettings(const ini::ProfileFile& file) {
    ConnectionSettings s;
    s.password = file.readString(kSection, key::PASSWORD, s.password);
    s.user = file.readString(kSection, key::USERNAME, s.user);
    s.server = file.readString(kSection, key::DB_SERVER, s.server);
    s.database = file.readString(kSection, key::DB_NAME, s.database);
    s.protocol = file.readString(kSection, key::DB_TYPE, s.protocol);
    // A bad port quietly becomes 0 here; settingsFileProblem is where it gets reported.
    s.port = portFrom(file.readString(kSection, key::DB_PORT, QString()).trimmed());
    readTlsSettings(file, s.tls, s.tlsCa, s.tlsFault);
    return s;
}

void readTlsSettings(const ini::ProfileFile& file, bool& tls, QString& tlsCa, QString& tlsFault) {
    const QString value = file.readString(kSection, key::DB_TLS, QString());
    // Neither trimmed nor case-insensitive: only "Y" turns TLS on, and " Y" becomes a fault.
    tls = value == QLatin1String("Y");
    tlsCa = ini::nativePath(file.readString(kSection, key::DB_TLS_CA, QString()));
    // Cleared first, so a fault from an earlier read into the same variables does not linger.
    tlsFault.clear();
    // "y" or "Evet" read as "no encryption" would send the password where TLS was meant.
    if (!tls && !value.isEmpty() && value != QLatin1String("N"))
        tlsFault =
            QStringLiteral("Ayarlar dosyasındaki %1 değeri \"%2\" tanınmıyor; \"Y\" (şifreli bağlantı), "
                           "\"N\" ya da boş olmalı. Bağlantı kurulmadı.")
                .arg(key::DB_TLS, value);
}

db::ConnectionParams connectionParams(const ConnectionSettings& s) {
    db::ConnectionParams p;
    p.protocol = s.protocol;
    p.host = s.server;
    p.port = s.port;
    p.database = s.database;
    p.user = s.user;
    p.password = s.password;
    p.tls = s.tls;
    p.tlsCa = s.tlsCa;
    // The fault travels with the parameters so the database layer can refuse the connection with
    // that text.
    p.tlsFault = s.tlsFault;
    return p;
}

} // namespace ktn::settings
