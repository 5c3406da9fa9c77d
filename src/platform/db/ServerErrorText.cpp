/*
 * Turns the client library's and the server's error codes into Turkish sentences for people. Two
 * helpers read details out of the library's text: the first quoted name after a given word, and
 * the system error number at the end. For a session being opened, connectCause chooses by code,
 * and for socket failures also by that system number. For a lost session or a refused statement,
 * the public functions choose by code alone and return an empty text for codes they do not know,
 * so the caller can fall back on its own text.
 */
#include "ServerErrorText.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <QRegularExpression>

#include <cerrno>

namespace ktn::db {
namespace {

// The first quoted part of the server's text after `after`; empty when there is none.
QString quotedAfter(const QString& text, const QString& after) {
    // The pattern is the escaped word, optional white space, then a single-quoted part in which a
    // doubled quote stays inside the capture. For example, "Unknown database 'shop'" with after
    // "database" gives shop. The match is case-sensitive, so callers pass the word as the server
    // writes it ("Column", "column", "Field"). The expression is built on each call because after
    // varies.
    const QRegularExpression re(QRegularExpression::escape(after) + QStringLiteral("\\s*'((?:[^']|'')*)'"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The system's error number the client library put at the end of its text: "Can't connect to
// server on '127.0.0.1' (115)", "Lost connection ... system error: 110"; 0 when there is none.
int systemError(const QString& text) {
    static const QRegularExpression re(QStringLiteral("(?:\\((-?\\d+)\\)|system error: (-?\\d+))\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return 0;
    // Only one of the two groups takes part in a match, so the empty one selects the other.
    return (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toInt();
}

QString withinSeconds(const ConnectTarget& target) {
    // A positive limit, say 5, puts the number of seconds into the phrase; a limit of 0 or less
    // gives a wording without a number.
    return target.timeoutSeconds > 0 ? QStringLiteral("%1 saniye içinde").arg(target.timeoutSeconds)
                                     : QStringLiteral("zamanında");
}

// Why the session to the server could not be opened; the server named first.
QString connectCause(unsigned code, const QString& text, const ConnectTarget& target) {
    // Every branch names the server as host:port, except the unknown-host one, which quotes the
    // host name alone.
    const QString server = serverName(target);
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        // Both codes cover refused, timed-out and unreachable connections alike, so the system
        // number at the end of the text decides. A text without one gives 0 and lands on the
        // general sentence.
        switch (systemError(text)) {
        // The library reports a refused connection as still in progress (115); a local socket
        // that is not there (2) means the same: no server runs.
        case ECONNREFUSED:
        case EINPROGRESS:
        case ENOENT:
            return QStringLiteral("%1 adresi bağlantıyı reddetti; orada çalışan bir veritabanı sunucusu "
                                  "yok (sunucu kapalı ya da adres veya port yanlış).")
                .arg(server);
        case ETIMEDOUT:
            return QStringLiteral(
                       "%1 adresi %2 yanıt vermedi (sunucu kapalı ya da ağ bağlantısı kesik olabilir).")
                .arg(server, withinSeconds(target));
        case EHOSTUNREACH:
        case ENETUNREACH:
            return QStringLiteral(
                       "%1 adresine ağda ulaşılamıyor (ağ bağlantısını ve sunucunun adresini denetleyin).")
                .arg(server);
        default:
            return QStringLiteral("%1 adresine ulaşılamadı.").arg(server);
        }
    case CR_UNKNOWN_HOST:
        return QStringLiteral("\"%1\" adında bir ana makine bulunamadı (sunucunun adını ve ağ bağlantısını "
                              "denetleyin).")
            .arg(target.host);
    case CR_SERVER_LOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST_EXTENDED:
        // Losing the session while opening it is told apart by the system number: a timeout means
        // the address accepted but never answered, and anything else means it closed at once.
        if (systemError(text) == ETIMEDOUT)
            return QStringLiteral("%1 adresi bağlantıyı kabul etti ama %2 yanıt vermedi (sunucu aşırı "
                                  "yüklü olabilir ya da o portta veritabanı sunucusu değil başka bir "
                                  "program çalışıyor).")
                .arg(server, withinSeconds(target));
        return QStringLiteral("%1 adresi bağlantıyı kabul etti ama hemen kapattı (sunucu başlıyor ya da "
                              "kapanıyor, bu bilgisayarı kabul etmiyor ya da o portta veritabanı sunucusu "
                              "değil başka bir program çalışıyor).")
            .arg(server);
    case ER_SERVER_SHUTDOWN:
        return QStringLiteral("%1 sunucusu kapatılıyor; biraz sonra yeniden deneyin.").arg(server);
    case ER_ACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
        return QStringLiteral("%1 sunucusu girişi reddetti; veritabanı kullanıcısının adı ya da şifresi "
                              "yanlış, ya da bu kullanıcının bu bilgisayardan bağlanma izni yok.")
            .arg(server);
    case ER_BAD_DB_ERROR:
        return QStringLiteral("%1 sunucusunda '%2' adında bir veritabanı yok (veritabanının adını "
                              "denetleyin).")
            .arg(server, quotedAfter(text, QStringLiteral("database")));
    case ER_DBACCESS_DENIED_ERROR:
        return QStringLiteral("%1 sunucusunda veritabanı kullanıcısının '%2' veritabanına erişim izni yok "
                              "(sunucunun yöneticisi izin vermeli).")
            .arg(server, quotedAfter(text, QStringLiteral("to database")));
    case ER_CON_COUNT_ERROR:
        return QStringLiteral("%1 sunucusunun bağlantı sınırı dolu (çok fazla bağlantı var); biraz sonra "
                              "yeniden deneyin ya da sunucunun yöneticisine bildirin.")
            .arg(server);
    case ER_TOO_MANY_USER_CONNECTIONS:
        return QStringLiteral("%1 sunucusunda veritabanı kullanıcısının bağlantı sınırı dolu; biraz sonra "
                              "yeniden deneyin ya da sunucunun yöneticisine bildirin.")
            .arg(server);
    case ER_HOST_NOT_PRIVILEGED:
        return QStringLiteral("%1 sunucusu bu bilgisayardan bağlanılmasına izin vermiyor; sunucunun "
                              "yöneticisi bu bilgisayar için bir kullanıcı tanımlamalı.")
            .arg(server);
    case ER_HOST_IS_BLOCKED:
        return QStringLiteral("%1 sunucusu bu bilgisayarı çok sayıda başarısız bağlantı denemesi yüzünden "
                              "engelledi; sunucunun yöneticisi engeli kaldırmalı (FLUSH HOSTS).")
            .arg(server);
    // Codes not listed still get a sentence naming the server, so opening never yields an empty
    // text.
    default:
        return QStringLiteral("%1 sunucusuyla oturum açılamadı.").arg(server);
    }
}

} // namespace

QString serverName(const ConnectTarget& target) {
    // An empty host is shown as "localhost". A port of 0 or less leaves the host alone. A host
    // containing ':' is bracketed so the port stays readable: "db.local" with 3307 gives
    // "db.local:3307".
    const QString host = target.host.isEmpty() ? QStringLiteral("localhost") : target.host;
    if (target.port <= 0) return host;
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
           QLatin1Char(':') + QString::number(target.port);
}

QString connectionErrorText(unsigned code, const QString& libraryText, const ConnectTarget* target) {
    // With a target the result is never empty, since every branch of connectCause returns a
    // sentence.
    if (target)
        return QStringLiteral("Veritabanı sunucusuna bağlanılamadı: ") +
               connectCause(code, libraryText, *target);
    // Only the lost-session codes below get this prefix. The two database codes further down are
    // refusals on a working session and read without it.
    const QString lost = QStringLiteral("Veritabanı sunucusuyla bağlantı koptu: ");
    switch (code) {
    case CR_SERVER_LOST:
        return lost + QStringLiteral("sunucu yanıtını bitirmeden bağlantı kesildi (sunucu durmuş ya da "
                                     "yeniden başlamış, ağ kesilmiş ya da yanıt süre sınırı içinde "
                                     "gelmemiş olabilir).");
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST_EXTENDED:
        return lost + QStringLiteral("sunucu bağlantıyı kapatmış (sunucu durdurulmuş ya da yeniden "
                                     "başlatılmış, ya da uzun süre boş kalan bağlantı kapatılmış).");
    case ER_CONNECTION_KILLED:
        return lost + QStringLiteral("bağlantı sunucuda sonlandırıldı (bir yönetici ya da başka bir oturum "
                                     "kapattı).");
    case ER_SERVER_SHUTDOWN:
        return lost + QStringLiteral("sunucu kapatılıyor.");
    case 4031: // the server ended an idle session
        return lost + QStringLiteral("sunucu uzun süre boş kalan bağlantıyı kapattı.");
    case ER_BAD_DB_ERROR:
        return QStringLiteral("Sunucuda '%1' adında bir veritabanı yok.")
            .arg(quotedAfter(libraryText, QStringLiteral("database")));
    case ER_DBACCESS_DENIED_ERROR:
        return QStringLiteral("Veritabanı kullanıcısının '%1' veritabanına erişim izni yok.")
            .arg(quotedAfter(libraryText, QStringLiteral("to database")));
    // Any other code on an open session gives an empty text, leaving the choice of message to the
    // caller.
    default:
        return {};
    }
}

QString personErrorText(unsigned code, const QString& serverText) {
    switch (code) {
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
    case ER_DUP_KEY: {
        // When no quoted value follows "entry", the sentence is given without a value.
        const QString value = quotedAfter(serverText, QStringLiteral("entry"));
        if (value.isEmpty())
            return QStringLiteral(
                "Bu değer başka bir kayıtta zaten var; aynı değer ikinci kez kaydedilemez.");
        return QStringLiteral("'%1' değeri başka bir kayıtta zaten var; aynı değer ikinci kez kaydedilemez.")
            .arg(value);
    }
    case ER_DATA_TOO_LONG:
        return QStringLiteral(
                   "'%1' alanına girilen değer çok uzun; alanın alabileceğinden fazla karakter var.")
            .arg(quotedAfter(serverText, QStringLiteral("column")));
    case ER_BAD_NULL_ERROR:
        return QStringLiteral("'%1' alanı boş bırakılamaz.")
            .arg(quotedAfter(serverText, QStringLiteral("Column")));
    case ER_NO_DEFAULT_FOR_FIELD:
        return QStringLiteral("'%1' alanına bir değer girilmelidir.")
            .arg(quotedAfter(serverText, QStringLiteral("Field")));
    case ER_ROW_IS_REFERENCED:
    case ER_ROW_IS_REFERENCED_2:
        // The foreign-key sentences quote nothing from the server's text.
        return QStringLiteral("Bu kayda başka kayıtlar bağlı; önce onlar silinmeli ya da değiştirilmeli.");
    case ER_NO_REFERENCED_ROW:
    case ER_NO_REFERENCED_ROW_2:
        return QStringLiteral("Girilen değer, bağlı olduğu tabloda kayıtlı değil.");
    // Errors a person did not cause by typing give an empty text.
    default:
        return {};
    }
}

} // namespace ktn::db
