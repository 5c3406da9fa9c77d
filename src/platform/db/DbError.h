#pragma once
// Errors of the database layer. Every failure of a connection or a query throws DbError; its text
// is what the user sees in the message box.
#include <QString>
#include <exception>

namespace ktn::db {

enum class DbErrorKind {
    Server,              // the server refused a statement (text and number from the server)
    Connection,          // could not connect, or the connection was lost
    UnknownProtocol,     // a protocol name the data layer does not know
    UnsupportedProtocol, // a known protocol of another database system
    Closed,              // the operation needs an open query
    NotEditing,          // a field was assigned while the query is not in edit or insert mode
    RequiredField,       // a required field is empty on save
    FieldNotFound,       // no field of that name
    ReadOnly,            // the result cannot be written back to a table
    RowChanged,          // the row to update or delete is no longer on the server
    InvalidValue,        // text that does not convert to the field's type
    Incomplete,          // the result's reading broke off: not every row is there
    OutcomeUnknown,      // the connection broke after a write was sent: it may or may not have
                         // taken effect; never repeat it, never count it as saved or failed
};

class DbError : public std::exception {
public:
    DbError(DbErrorKind kind, QString message, unsigned serverCode = 0);
    DbErrorKind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    unsigned serverCode() const { return m_serverCode; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // The standard texts of the layer's own errors.
    static DbError closed();
    static DbError notEditing();
    static DbError requiredField(const QString& fieldName);
    static DbError fieldNotFound(const QString& fieldName);
    // A command that needs every row of a listing whose reading broke off.
    static DbError incomplete();

private:
    DbErrorKind m_kind;
    QString m_message;
    unsigned m_serverCode;
    QByteArray m_utf8;
};

} // namespace ktn::db
