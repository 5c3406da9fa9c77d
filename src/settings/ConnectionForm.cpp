/*
 * Turns the SECURITY section of the settings file into the dialog's values and back.
 * readConnectionForm reads each key with the defaults of ConnectionFormValues and takes the port
 * from readConnectionSettings, so both readers judge DB_PORT alike. saveConnectionForm checks the
 * protocol first, writes every key into a temporary copy beside the file, and only then replaces
 * the file with the copy's bytes. The other helpers supply the dialog's texts, the command-line
 * switch and the repair button's visibility.
 */
#include "ConnectionForm.h"

#include "SettingsFile.h"
#include "db/DbConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace ktn::settings {

const QStringList& networkTypeNames() {
    static const QStringList names = {QStringLiteral("Server"), QStringLiteral("Network Kullanıcısı"),
                                      QStringLiteral("İnternet(WAN) Kullanıcısı")};
    return names;
}

// Linear search that returns the first entry differing from text only in letter case; no match
// gives -1.
int protocolIndexOf(const QString& text) {
    const QStringList& list = db::knownProtocols();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString listIndexError(int index) {
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}

namespace {

// Optional blanks, an optional sign, then decimal digits only, within the int range.
bool strictInteger(const QString& text, int& out) {
    // Blanks around the value are dropped first, so " 2 " gives 2. "2a", an empty value or a
    // number outside the int range fails.
    const QString t = text.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok, 10);
    if (!ok) return false;
    out = n;
    return true;
}

const QString& yes() {
    static const QString y = QStringLiteral("Y");
    return y;
}

} // namespace

ConnectionFormRead readConnectionForm(const ini::ProfileFile& file) {
    ConnectionFormRead r;
    ConnectionFormValues& v = r.values;
    const auto read = [&](const QString& key, const QString& def) {
        return file.readString(kSection, key, def);
    };
    v.password = read(key::PASSWORD, v.password);
    v.user = read(key::USERNAME, v.user);
    v.server = read(key::DB_SERVER, v.server);
    v.database = read(key::DB_NAME, v.database);
    v.soap = read(key::SOAP, v.soap);
    // Only an exact "Y" turns the flag on; "y" reads as off, and a missing key takes the "N"
    // default.
    v.autoLogin = read(key::AUTO_LOGIN, QStringLiteral("N")) == yes();
    v.autoLoginUser = read(key::AUTO_LOGIN_USER, QString());
    v.autoLoginPassword = read(key::AUTO_LOGIN_PASSWORD, QString());
    v.protocolText = read(key::DB_TYPE, QStringLiteral("MySQL"));
    // The text is kept even when no entry matches it; the index is then -1.
    v.protocolIndex = protocolIndexOf(v.protocolText);
    v.exProvider = read(key::EX_PROVIDER, QStringLiteral("N")) == yes();
    // The port goes through the login's parser, so an invalid DB_PORT such as "80a" or "70000"
    // reads as 0, the default port.
    v.port = readConnectionSettings(file).port;
    v.tls = read(key::DB_TLS, QString()) == yes();
    v.tlsCa = read(key::DB_TLS_CA, QString());
    const QString network = read(key::VT_NETWORK_TYPE, QStringLiteral("0"));
    int n = 0;
    // A value that converts but lies outside 0..2, such as 5 or -1, is dropped without an error
    // and leaves the network type at 0.
    if (!strictInteger(network, n))
        r.networkTypeError = QStringLiteral("'%1' geçerli bir tam sayı değil.").arg(network);
    else if (n >= 0 && n < networkTypeNames().size())
        v.networkType = n;
    return r;
}

void saveConnectionForm(const QString& path, const ConnectionFormValues& v) {
    // Checked before any file work, so a bad protocol leaves the file untouched. An index past the
    // list's end is reported with its own number; any negative index is reported as -1.
    if (v.protocolIndex < 0 || v.protocolIndex >= db::knownProtocols().size())
        throw ini::ProfileWriteError(listIndexError(v.protocolIndex < 0 ? -1 : v.protocolIndex));
    const auto fail = [&] { throw ini::ProfileWriteError(QStringLiteral("Unable to write to ") + path); };

    const QString target = ini::nativePath(path);
    QByteArray original;
    // A missing file starts the copy empty. A file that exists but cannot be read fails, rather
    // than being overwritten without its other sections.
    if (QFile existing(target); existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) fail();
        original = existing.readAll();
    }
    // The copy lies in the settings folder, so that a folder that cannot be written is found
    // before anything changes and the final rename stays within one file system.
    QTemporaryFile copy(QFileInfo(target).absolutePath() + QStringLiteral("/.KTN-WIN32.INI.XXXXXX"));
    // The copy first receives the old bytes unchanged, so keys and sections this dialog does not
    // edit survive.
    if (!copy.open() || copy.write(original) != original.size() || !copy.flush()) fail();
    copy.close();

    ini::ProfileFile work(copy.fileName());
    try {
        const auto write = [&](const QString& key, const QString& value) {
            work.writeString(kSection, key, value);
        };
        write(key::PASSWORD, v.password);
        write(key::DB_SERVER, v.server);
        write(key::USERNAME, v.user);
        write(key::DB_NAME, v.database);
        write(key::SOAP, v.soap);
        // Written with the list's own spelling, not the text as typed.
        write(key::DB_TYPE, db::knownProtocols().at(v.protocolIndex));
        write(key::AUTO_LOGIN, v.autoLogin ? yes() : QStringLiteral("N"));
        write(key::AUTO_LOGIN_USER, v.autoLoginUser);
        write(key::AUTO_LOGIN_PASSWORD, v.autoLoginPassword);
        write(key::EX_PROVIDER, v.exProvider ? yes() : QStringLiteral("N"));
        write(key::VT_NETWORK_TYPE, QString::number(v.networkType));
        // Port 0 writes an empty value, which the readers take as the default port.
        write(key::DB_PORT, v.port > 0 ? QString::number(v.port) : QString());
        write(key::DB_TLS, v.tls ? yes() : QStringLiteral("N"));
        write(key::DB_TLS_CA, v.tlsCa);
    } catch (const ini::ProfileWriteError&) {
        // A write failure on the copy is reported under the real file's path; the target has not
        // been touched yet.
        fail();
    }

    QFile written(copy.fileName());
    if (!written.open(QIODevice::ReadOnly)) fail();
    const QByteArray content = written.readAll();
    // The copy's bytes are read back from disk. The temporary file is removed when it goes out of
    // scope.
    if (!ini::replaceWholeFile(target, content)) fail();
}

QString connectionTargetText(const QString& host, int port, bool tls) {
    // With host "db", port 0 and TLS off this gives "Sunucu: db, port: 3306 (varsayılan), şifreli
    // bağlantı (TLS): kapalı".
    return QStringLiteral("Sunucu: %1, port: %2, şifreli bağlantı (TLS): %3")
        .arg(host, port > 0 ? QString::number(port) : QStringLiteral("3306 (varsayılan)"),
             tls ? QStringLiteral("açık") : QStringLiteral("kapalı"));
}

bool hasAllowFixDbSwitch(const QStringList& arguments) {
    // The first argument, the program itself, is skipped. "-allowfixdb" and "/AllowFixDb" match,
    // but "--allowfixdb" does not, because its rest after the first character still starts with a
    // minus.
    for (const QString& a : arguments.mid(1))
        if ((a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/'))) &&
            a.mid(1).compare(QLatin1String("allowfixdb"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool repairButtonVisible(const QString& hostBefore, bool allowFixDb) {
    // The comparison is exact, so "LOCALHOST" or " localhost" hides the button unless the switch
    // was given.
    return allowFixDb || hostBefore == QLatin1String("127.0.0.1") || hostBefore == QLatin1String("localhost");
}

} // namespace ktn::settings
