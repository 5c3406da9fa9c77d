#pragma once
// The text of a report object with its bracketed expressions filled in:
//   [Dataset."field"]  the field of the dataset's row being printed (or its current row)
//   [Date] [Time]      the date and time the report was prepared
//   [Page#] [TotalPages#] [Line#]
// Any other expression stays in the text as it stands, brackets included: a template made for a
// richer engine still prints, and nothing in a template is ever run.
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace ktn::report {

struct ExpressionContext {
    QDateTime now;
    int page = 1;
    int totalPages = 1;
    int line = 1;
    // The field's text, or nothing when the dataset or the field is not known.
    std::function<std::optional<QString>(const QString& dataset, const QString& field)> field;
};

struct DisplayFormat {
    QString kind; // fkText (or empty), fkNumeric, fkDateTime, fkBoolean
    QString format;
};

QString fillText(const QString& text, const ExpressionContext& ctx, const DisplayFormat& format = {});
// One value under a display format; a value that does not fit the format is left as it is.
QString formatValue(const QString& value, const DisplayFormat& format);
// True when the text asks for the number of pages (the report then needs a counting pass).
bool needsTotalPages(const QString& text);

} // namespace ktn::report
