/*
 * Builds DbError values: the constructor keeps the kind, message and server code and caches the
 * message's UTF-8 bytes for what(), and the factories below return the layer's own errors with
 * fixed texts shown to the user.
 */
#include "DbError.h"

namespace ktn::db {

DbError::DbError(DbErrorKind kind, QString message, unsigned serverCode)
    : m_kind(kind), m_message(std::move(message)), m_serverCode(serverCode), m_utf8(m_message.toUtf8()) {}

// The layer's own errors leave serverCode at its default 0.
DbError DbError::closed() {
    return {DbErrorKind::Closed, QStringLiteral("Bu işlem kapalı bir veri kümesinde yapılamaz.")};
}

DbError DbError::notEditing() {
    return {DbErrorKind::NotEditing, QStringLiteral("Veri kümesi düzenleme ya da ekleme modunda değil.")};
}

DbError DbError::requiredField(const QString& fieldName) {
    return {DbErrorKind::RequiredField,
            QStringLiteral("'%1' alanına bir değer girilmelidir.").arg(fieldName)};
}

DbError DbError::fieldNotFound(const QString& fieldName) {
    return {DbErrorKind::FieldNotFound, QStringLiteral("'%1' alanı bulunamadı.").arg(fieldName)};
}

DbError DbError::incomplete() {
    return {DbErrorKind::Incomplete,
            QStringLiteral("Liste eksik: kayıtların okunması yarıda kesildi. Bu işlem listenin tamamını "
                           "gerektirir; listeyi yeniden açıp tekrar deneyin.")};
}

} // namespace ktn::db
