#include "ServerErrorText.h"

#include <mysqld_error.h>

#include <QRegularExpression>

namespace ktn::db {
namespace {

// The first quoted part of the server's text after `after`; empty when there is none.
QString quotedAfter(const QString& text, const QString& after) {
    const QRegularExpression re(QRegularExpression::escape(after) + QStringLiteral("\\s*'((?:[^']|'')*)'"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString personErrorText(unsigned code, const QString& serverText) {
    switch (code) {
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
    case ER_DUP_KEY: {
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
        return QStringLiteral("Bu kayda başka kayıtlar bağlı; önce onlar silinmeli ya da değiştirilmeli.");
    case ER_NO_REFERENCED_ROW:
    case ER_NO_REFERENCED_ROW_2:
        return QStringLiteral("Girilen değer, bağlı olduğu tabloda kayıtlı değil.");
    default:
        return {};
    }
}

} // namespace ktn::db
