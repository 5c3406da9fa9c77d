#pragma once
// A stand-in for the central identity-sharing service: answers the seventeen operations of
// ServiceSoap by the wire contract (SOAP 1.1 document/literal at /sbkpsws/service.asmx, its
// description at ?WSDL) from a set of fictitious people, on the loopback interface.
//
// What it answers:
//  - a call with another user id or password: a SOAP fault;
//  - a number that is not eleven digits with valid check digits: a SOAP fault;
//  - the person query for a number it does not know: a record holding only the number and Hata;
//  - an address query: the person's address record from the query of the person's group, a SOAP
//    fault from the queries of the other groups (so the client falls through to the next), and
//    an empty record with hata for a person without an address or an unknown number;
//  - the foreign-national query for an unknown number: an answer without a record.
// Behaviours set for a number (or "*", every call) make it fail, stall, answer slowly or answer
// with garbage, for every operation or one.
#include "SimPeople.h"

#include "http/HttpServer.h"

#include <QObject>
#include <QString>

#include <functional>

namespace ktn::kps::sim {

class KpsSimulator : public QObject {
public:
    enum class Mode {
        Normal,
        Fail,    // a SOAP fault (HTTP 500)
        Stall,   // never answers; the connection stays open
        Slow,    // answers after delayMs
        Garbage, // HTTP 200 with a body that is not XML
        Close,   // the connection is closed without an answer
        Huge,    // HTTP 200 with a 10 MB body
    };

    explicit KpsSimulator(QObject* parent = nullptr);
    ~KpsSimulator() override;

    SimPeople& people() { return m_people; }
    void setCredentials(int userId, const QString& password);
    int userId() const { return m_userId; }
    const QString& password() const { return m_password; }

    // number: an identity number as it travels, or "*" for every call; operation: empty for
    // every operation.
    void setBehaviour(const QString& number, Mode mode, const QString& operation = {}, int delayMs = 0);
    void clearBehaviours() { m_rules.clear(); }

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString endpoint() const; // "http://127.0.0.1:PORT/sbkpsws/service.asmx"
    QString errorString() const;

    // The calls received, in order, and what was answered ("answer", "fault", "stall", ...).
    struct Call {
        QString operation;
        QString number;
        QString outcome;
    };
    const QList<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // Called with each call as it is recorded (tests act on a call when it arrives).
    void setCallObserver(std::function<void(const Call&)> observer) { m_observer = std::move(observer); }
    // Prints every call on standard output.
    void setVerbose(bool on) { m_verbose = on; }

private:
    struct Rule {
        QString number;
        QString operation;
        Mode mode;
        int delayMs;
    };
    void handle(const http::HttpExchange& ex);
    const Rule* ruleFor(const QString& number, const QString& operation) const;
    void record(const QString& operation, const QString& number, const QString& outcome);

    http::HttpServer m_server;
    SimPeople m_people;
    int m_userId = 34001;
    QString m_password = QStringLiteral("deneme");
    QList<Rule> m_rules;
    QList<Call> m_calls;
    std::function<void(const Call&)> m_observer;
    bool m_verbose = false;
};

// The answers, without the server: what a POST with this body and SOAPAction gets (status,
// body). Used by the simulator and handy on its own.
struct SimAnswer {
    int status = 200;
    QByteArray body;
    QString operation;
    QString number;
    QString outcome; // "answer" or "fault"
};
SimAnswer answerRequest(const SimPeople& people, int userId, const QString& password,
                        const QByteArray& soapAction, const QByteArray& body);
// The service description, with the given endpoint as the port's address.
QByteArray serviceDescription(const QString& endpoint);

} // namespace ktn::kps::sim
