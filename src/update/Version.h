#pragma once
// Version numbers of the online update and the size texts of a download.
#include <QLocale>
#include <QString>

#include <stdexcept>

namespace ktn::update {

// A failure of the update that the window or the tool shows as it stands.
class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A version is a decimal number with at most four decimals, held as ten-thousandths.
using Version = qint64;

// The text as the locale writes numbers: digits, at most one decimal separator of the locale and
// digits after it, blanks around allowed; more than four decimals are rounded. Anything else
// (empty text, letters, the other separator, group separators) throws UpdateError with the
// conversion's message: "'12a' geçerli bir ondalık sayı değil."
Version parseVersion(const QString& text, const QLocale& locale = QLocale());
// The number as the locale writes it, without trailing zeros: 125, 125,5 (Turkish), 125.5 (C).
QString versionText(Version version, const QLocale& locale = QLocale());

// "120 KB/2048 KB": each size as "N Bytes" up to 1024, else whole kilobytes "N KB"; with
// megabytes, sizes over 1048576 as whole megabytes "N MB".
QString sizeText(qint64 received, qint64 total, bool megabytes = false);

} // namespace ktn::update
