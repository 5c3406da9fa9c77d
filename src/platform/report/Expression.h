#pragma once
// The text of a report object with its bracketed expressions filled in:
//   [Dataset."field"]  the field of the dataset's row being printed (or its current row)
//   [Date] [Time]      the date and time the report was prepared
//   [Page#] [TotalPages#] [Line#]
//   arithmetic (+ - * / div mod), comparisons, and/or/not, text joined with +, 'quoted' text,
//   report variables, <Dataset."field"> inside an expression, and the functions IIF, Copy, Pos,
//   Length, Trim, UpperCase, LowerCase, IntToStr, FloatToStr, StrToInt, StrToFloat, Round, Int,
//   Frac, Abs, FormatFloat, FormatDateTime, DateToStr, TimeToStr, Now; the aggregates SUM, COUNT,
//   MIN, MAX and AVG over a data band.
// The expressions are evaluated by our own small evaluator: nothing in a template is ever run.
// Any other expression stays in the text as it stands, brackets included, so that a template made
// for a richer engine still prints; expressionsNotEvaluated() lists them when a template loads.
#include <QDateTime>
#include <QString>
#include <QStringList>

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
    // A report variable's expression, or nothing when there is no such variable.
    std::function<std::optional<QString>(const QString& name)> variable;
    // SUM/MIN/MAX/AVG of the expression (COUNT: the rows) over a data band's rows (band empty:
    // the last data band printed); nothing when it cannot be done.
    std::function<std::optional<double>(const QString& function, const QString& expression,
                                        const QString& band)>
        aggregate;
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
// The bracketed expressions of the text this evaluator cannot evaluate (whatever the data).
QStringList expressionsNotEvaluated(const QString& text,
                                    const std::function<bool(const QString&)>& isVariable = {});
// The evaluated value of one expression (without brackets) as text; nothing when it cannot be.
std::optional<QString> evaluateExpression(const QString& expression, const ExpressionContext& ctx);

} // namespace ktn::report
