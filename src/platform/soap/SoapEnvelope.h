#pragma once
// SOAP 1.1 document/literal messages: writing a request envelope and reading an answer.
//
// A request's body holds one element named after the operation, in the service namespace, whose
// children are the parameters in order, in the same namespace:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/" ...>
//     <soap:Body><Op xmlns="NS"><p1>...</p1><p2>...</p2></Op></soap:Body>
//   </soap:Envelope>
//
// An answer in the wrapped style of ASP.NET services holds <OpResponse xmlns="NS"> with
// <OpResult> inside; the result's children are a record's fields, or for an array one element per
// record. Elements are matched by their local names, whatever prefixes the answer uses.
#include <QList>
#include <QString>

#include <optional>

namespace ktn::soap {

inline const QString kEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kXsiNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

struct SoapParam {
    QString name;
    QString value; // numbers already in decimal
};

// One element of an answer. Only the result element carries innerXml, and only when asked.
struct SoapElement {
    QString namespaceUri;
    QString name;     // local name
    QString text;     // character data directly inside
    bool nil = false; // xsi:nil="true"
    QList<SoapElement> children;
    QString innerXml;

    // The first child with that local name, or nullptr.
    const SoapElement* child(QStringView localName) const;
};

// The request envelope, UTF-8 encoded.
QByteArray writeRequest(const QString& serviceNamespace, const QString& operation,
                        const QList<SoapParam>& params);

// Reads an answer to the operation. Returns the result element, or nullopt when the answer holds
// the response element but no result (or a nil one). Throws SoapError: Kind::Fault for a SOAP
// fault, Kind::Unreadable for anything else that is not the expected answer.
std::optional<SoapElement> readAnswer(const QByteArray& answer, const QString& serviceNamespace,
                                      const QString& operation, bool keepInnerXml = false);

// True when the bytes are a SOAP envelope whose body holds a fault; fills code and text.
bool readFault(const QByteArray& answer, QString* faultCode, QString* faultString);

} // namespace ktn::soap
