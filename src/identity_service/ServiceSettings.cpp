/*
 * Reads the lookup settings from a profile file and turns them into credentials, an endpoint, a
 * time limit and a ready proxy. toWholeNumber, built on isSignedDigits, is the one conversion for
 * BUSE, and it throws SettingsValueError rather than falling back to a default.
 */
#include "ServiceSettings.h"

#include "ini/ProfileFile.h"
#include "settings/SettingsFile.h"
#include "soap/HttpTransport.h"

namespace ktn::kps {

SettingsValueError::SettingsValueError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

bool isSignedDigits(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // A sign with no digits after it, such as "+", is rejected here, as is an empty text.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    return true;
}

int toWholeNumber(const QString& text) {
    bool ok = false;
    // Blanks before the number are allowed, as the settings files have always had them.
    qsizetype start = 0;
    // Only plain spaces are skipped, and only at the front: "  -12" gives -12, while "12 " fails
    // isSignedDigits, so ok stays false and the text is thrown.
    while (start < text.size() && text[start] == u' ')
        ++start;
    const QStringView digits = QStringView(text).mid(start);
    // toInt clears ok on a value beyond int, so an overlong number also throws.
    const int value = isSignedDigits(digits) ? digits.toInt(&ok) : 0;
    if (!ok) throw SettingsValueError(QStringLiteral("'%1' geçerli bir tam sayı değeri değil.").arg(text));
    return value;
}

ServiceCredentials readServiceCredentials(const ini::ProfileFile& file) {
    ServiceCredentials c;
    c.password = file.readString(settings::kSection, settings::key::BASS, QString());
    c.userId = toWholeNumber(file.readString(settings::kSection, settings::key::BUSE, QString()));
    return c;
}

QString readServiceAddress(const ini::ProfileFile& file) {
    return file.readString(settings::kSection, settings::key::KPS_URL, QString());
}

int readServiceTimeout(const ini::ProfileFile& file) {
    const int seconds = file.readInteger(settings::kSection, kKpsTimeoutKey, 0);
    // Seconds from 1 to 86400 become milliseconds (45 gives 45000); zero, a negative value or more
    // than a day falls back to the transport's default.
    return seconds > 0 && seconds <= 24 * 3600 ? seconds * 1000 : soap::HttpTransport::kDefaultTimeoutMs;
}

std::shared_ptr<ServiceSoap> createConfiguredProxy(const ini::ProfileFile& file) {
    // No description, no given transport: the proxy owns its transport, and its time limit is set
    // here.
    auto proxy = CreateServiceProxy(false, readServiceAddress(file), nullptr);
    proxy->transport().setTimeout(readServiceTimeout(file));
    return proxy;
}

} // namespace ktn::kps
