#pragma once
// What the lookups take from the workstation settings file (section SECURITY): the service's user
// id (BUSE, a whole number) and password (BASS), the endpoint (KPS_URL) and the time limit of a
// call in seconds (KPS_TIMEOUT, optional, 30 when absent).
#include "ServiceSoap.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace ktn::ini {
class ProfileFile;
}

namespace ktn::kps {

inline const QString kKpsTimeoutKey = QStringLiteral("KPS_TIMEOUT");

struct ServiceCredentials {
    int userId = 0;
    QString password;
};

// A settings value that does not convert, e.g. BUSE that is empty or not a whole number.
class SettingsValueError : public std::runtime_error {
public:
    explicit SettingsValueError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// An optional sign followed by at least one decimal digit, nothing else.
bool isSignedDigits(QStringView text);
// The conversion of a whole number: blanks, an optional sign and decimal digits in the range of
// int (the one rule for BUSE, in the lookups and in the register window).
// Throws SettingsValueError "'TEXT' geçerli bir tam sayı değeri değil." otherwise.
int toWholeNumber(const QString& text);

// BASS, then BUSE converted (which may throw SettingsValueError).
ServiceCredentials readServiceCredentials(const ini::ProfileFile& file);
// KPS_URL, empty when absent (the proxy's own address applies then).
QString readServiceAddress(const ini::ProfileFile& file);
// KPS_TIMEOUT in milliseconds; the transport's default when absent or not a positive number.
int readServiceTimeout(const ini::ProfileFile& file);

// The proxy as the register window makes it: no service description, the endpoint from KPS_URL
// (or the proxy's own address), a transport of its own with the time limit from the settings.
std::shared_ptr<ServiceSoap> createConfiguredProxy(const ini::ProfileFile& file);

} // namespace ktn::kps
