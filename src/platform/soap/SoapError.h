#pragma once
// Every way a SOAP call can fail: the transport, the HTTP status, the service's fault, or an
// answer that cannot be read. The message is the text a window shows.
#include <QString>

#include <stdexcept>

namespace ktn::soap {

class SoapError : public std::runtime_error {
public:
    enum class Kind {
        Connection, // no connection, connection lost, refused
        Timeout,    // no complete answer within the time limit
        TooLarge,   // the answer is larger than the size limit
        Http,       // an HTTP status other than 200 that carries no SOAP fault
        Fault,      // the service answered with a SOAP fault
        Unreadable, // the answer is not the SOAP message expected
        Cancelled,  // the person ended the call
    };

    SoapError(Kind kind, const QString& message, QString faultCode = {}, QString faultString = {});

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    // For Kind::Fault: the fault's code and text as the service sent them.
    const QString& faultCode() const { return m_faultCode; }
    const QString& faultString() const { return m_faultString; }

private:
    Kind m_kind;
    QString m_message;
    QString m_faultCode;
    QString m_faultString;
};

} // namespace ktn::soap
