/*
 * Keeps the kind, the shown message and the fault details; what() returns the message converted to
 * std::string.
 */
#include "SoapError.h"

namespace ktn::soap {

SoapError::SoapError(Kind kind, const QString& message, QString faultCode, QString faultString)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message),
      m_faultCode(std::move(faultCode)), m_faultString(std::move(faultString)) {}

} // namespace ktn::soap
