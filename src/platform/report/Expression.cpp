/*
 * Fills the bracketed expressions in a report object's text and formats the results for display.
 * fillText finds each [...] with closingBracket and hands its contents to evaluate. evaluate
 * answers system names and plain field references directly and passes everything else to the
 * recursive-descent Evaluator, whose typed Value results become text; a failure anywhere throws
 * Unevaluable, which evaluateFull turns into no result, so the bracket stays as written. Numbers,
 * dates and upper/lower case follow Turkish locale rules, and a Budget shared by all nested
 * evaluators, plus a depth cap, bound the work one expression may cause. expressionsNotEvaluated
 * runs the same path against a dummy context to list what cannot be evaluated.
 */
#include "Expression.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace ktn::report {

namespace {

// One Turkish locale built on first use and shared by every caller; it supplies the comma decimal
// separator, the dot group separator and the Turkish casing rules used below.
const QLocale& turkish() {
    static const QLocale l(QLocale::Turkish, QLocale::Turkey);
    return l;
}

// ds."field", <ds."field">, ds.field
std::optional<QPair<QString, QString>> parseFieldReference(QString e) {
    // Angle brackets are stripped before matching, so <ds."f"> and ds."f" give the same pair. The
    // quoted form lets the dataset name hold blanks (trimmed afterwards) and the field hold
    // anything but a double quote; the plain form takes identifiers only.
    e = e.trimmed();
    if (e.startsWith(QLatin1Char('<')) && e.endsWith(QLatin1Char('>'))) e = e.mid(1, e.size() - 2).trimmed();
    static const QRegularExpression re(QStringLiteral(R"re(^([A-Za-z_][A-Za-z0-9_ ]*)\."([^"]*)"$)re"));
    static const QRegularExpression plain(
        QStringLiteral(R"re(^([A-Za-z_][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)$)re"));
    auto m = re.match(e);
    if (!m.hasMatch()) m = plain.match(e);
    if (!m.hasMatch()) return std::nullopt;
    return QPair<QString, QString>{m.captured(1).trimmed(), m.captured(2)};
}

// A report fills the same few expressions for every row: each is parsed once.
std::optional<QPair<QString, QString>> fieldReference(const QString& e) {
    // Misses are cached too, as an empty optional, so text that is not a field reference is also
    // parsed only once per thread.
    thread_local QHash<QString, std::optional<QPair<QString, QString>>> parsed;
    const auto it = parsed.constFind(e);
    if (it != parsed.constEnd()) return *it;
    // Clearing the whole table past 4096 entries keeps memory bounded when many distinct texts
    // pass through.
    if (parsed.size() > 4096) parsed.clear();
    return *parsed.insert(e, parseFieldReference(e));
}

// Declared ahead because evaluate falls back to it before the evaluator is defined.
std::optional<QString> evaluateFull(const QString& expr, const ExpressionContext& ctx);

// Fast paths for the commonest expressions, returning plain text without building an evaluator.
std::optional<QString> evaluate(const QString& expr, const ExpressionContext& ctx) {
    const QString e = expr.trimmed();
    if (e.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        return ctx.now.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (e.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
        return ctx.now.time().toString(QStringLiteral("HH:mm:ss"));
    if (e.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0 ||
        e.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
        return QString::number(ctx.page);
    if (e.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0)
        return QString::number(ctx.totalPages);
    if (e.compare(QLatin1String("Line#"), Qt::CaseInsensitive) == 0 ||
        e.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
        return QString::number(ctx.line);
    // A direct lookup is tried only when the context can look up fields; when the lookup gives
    // nothing, the full evaluator still runs on the same text.
    if (const auto ref = fieldReference(e); ref && ctx.field) {
        if (auto v = ctx.field(ref->first, ref->second)) return v;
    }
    return evaluateFull(e, ctx);
}

// A comma is read as the decimal point, so Turkish text such as "2,5" reads as 2.5, the same text
// asText writes for that number.
std::optional<double> toNumber(const QString& v) {
    QString t = v.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Maps a Delphi-style date format onto Qt's by reading runs of one letter, case ignored.
// "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy HH:mm", and in "hh:mm" the mm right after the hour means
// minutes. Letters with no meaning are quoted so Qt prints them as they are.
QString delphiToQtDate(const QString& f) {
    QString out;
    bool afterHour = false;
    for (int i = 0; i < f.size();) {
        const QChar c = f[i].toLower();
        int n = 1;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
        // An m run of one or two letters after an hour run means minutes; any other m run means
        // month (three or four letters give the month's name).
        if (c == QLatin1Char('m'))
            out += afterHour && n <= 2 ? QString(n, QLatin1Char('m')) : QString(n, QLatin1Char('M'));
        else if (c == QLatin1Char('n'))
            out += QString(n, QLatin1Char('m'));
        else if (c == QLatin1Char('h'))
            out += QString(n, QLatin1Char('H'));
        else if (c == QLatin1Char('d') || c == QLatin1Char('y') || c == QLatin1Char('s') ||
                 c == QLatin1Char('z'))
            out += QString(n, c);
        else if (c.isLetter())
            out += QLatin1Char('\'') + QString(n, f[i]) + QLatin1Char('\'');
        else
            out += QString(n, f[i]);
        // Only another letter ends the "after an hour" state, so the colon in "hh:mm" keeps it.
        if (c == QLatin1Char('h'))
            afterHour = true;
        else if (c.isLetter())
            afterHour = false;
        i += n;
    }
    return out;
}

// --- the evaluator ---------------------------------------------------------------------------

struct Value {
    // A value's kind decides which field holds it; text is the default kind.
    enum Kind { Num, Str, Bool, Date } kind = Str;
    double n = 0;
    QString s;
    bool b = false;
    QDateTime dt;
    bool fromData = false; // a field's or variable's text: a number when it reads as one

    static Value number(double v) {
        Value x;
        x.kind = Num;
        x.n = v;
        return x;
    }
    static Value text(const QString& v, bool data = false) {
        Value x;
        x.s = v;
        x.fromData = data;
        return x;
    }
    static Value boolean(bool v) {
        Value x;
        x.kind = Bool;
        x.b = v;
        return x;
    }
    static Value date(const QDateTime& v) {
        Value x;
        x.kind = Date;
        x.dt = v;
        return x;
    }
    std::optional<double> asNumber() const {
        switch (kind) {
        case Num:
            return n;
        case Bool:
            return b ? 1 : 0;
        case Date:
            return std::nullopt;
        case Str:
            // Blank data text counts as 0 so a blank numeric field adds as nothing, while a blank
            // literal '' is not a number at all.
            return s.trimmed().isEmpty() && fromData ? std::optional<double>(0) : toNumber(s);
        }
        return std::nullopt;
    }
    QString asText() const {
        switch (kind) {
        case Num: {
            // Whole values print with no decimals (3.0 gives "3"); others use up to 15 significant
            // digits with the Turkish comma, so 2.5 gives "2,5".
            if (std::floor(n) == n && std::fabs(n) < 1e15) return QString::number(qint64(n));
            QLocale l = turkish();
            l.setNumberOptions(QLocale::OmitGroupSeparator);
            return l.toString(n, 'g', 15);
        }
        case Bool:
            return b ? QStringLiteral("True") : QStringLiteral("False");
        case Date:
            return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                            : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case Str:
            return s;
        }
        return {};
    }
    // Numbers are true when not 0, texts only when they read "True" in any case; a date has no
    // number and empty text, so it is false.
    bool truthy() const {
        if (kind == Bool) return b;
        if (const auto v = asNumber()) return *v != 0;
        return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
    std::optional<QDateTime> asDate() const {
        if (kind == Date) return dt;
        // A number is a day count from the base date with the fraction as part of a day: 1.5 is
        // one day and 12 hours after it.
        if (kind == Num)
            return QDateTime(QDate(1899, 12, 30).addDays(qint64(std::floor(n))), QTime(0, 0))
                .addSecs(qint64(std::llround((n - std::floor(n)) * 86400)));
        // Formats are tried in order; each tries a date-time first, then a date alone at midnight.
        for (const char* p : {"dd.MM.yyyy", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss",
                              "yyyy-MM-ddTHH:mm:ss"}) {
            const QDateTime d = QDateTime::fromString(s.trimmed(), QLatin1String(p));
            if (d.isValid()) return d;
            const QDate dd = QDate::fromString(s.trimmed(), QLatin1String(p));
            if (dd.isValid()) return QDateTime(dd, QTime(0, 0));
        }
        return std::nullopt;
    }
};

// Thrown anywhere in evaluation to abandon the whole expression; only evaluateFull catches it.
struct Unevaluable {};

// What one expression may cost, shared by the evaluators of the variables and arguments it
// reaches: a template is outside input, and neither deep brackets (the stack) nor variables that
// name each other many times over (the time) may take the program.
struct Budget {
    static constexpr int kMaxNesting = 100;     // operands inside one another, all evaluators together
    static constexpr int kMaxOperands = 100000; // operands evaluated in all
    int nesting = 0;
    int operands = 0;
};

// A recursive-descent parser that evaluates as it reads, from lowest to highest precedence: or,
// and, one comparison, + and -, *, /, div and mod, unary minus and not, then literals, references,
// brackets and calls. m_i is the read position in m_t.
class Evaluator {
public:
    Evaluator(const QString& text, const ExpressionContext& ctx, int depth, Budget& budget)
        : m_t(text), m_ctx(ctx), m_depth(depth), m_budget(budget) {}

    // m_depth counts evaluators nested for variables and arguments; beyond 8 the expression is
    // refused. Text left after the parse, as in "1 2", makes the whole expression fail.
    Value run() {
        if (m_depth > 8) throw Unevaluable{};
        Value v = orExpr();
        skip();
        if (m_i != m_t.size()) throw Unevaluable{};
        return v;
    }

private:
    void skip() {
        while (m_i < m_t.size() && m_t[m_i].isSpace())
            ++m_i;
    }
    // Matching ignores case, so OR, And and DIV are operators too; the word check keeps "or" from
    // matching the start of "order".
    bool eat(QStringView op) {
        skip();
        if (QStringView(m_t).mid(m_i).startsWith(op, Qt::CaseInsensitive)) {
            // A word operator must end where the word ends.
            if (op.front().isLetter()) {
                const qsizetype e = m_i + op.size();
                if (e < m_t.size() && (m_t[e].isLetterOrNumber() || m_t[e] == u'_')) return false;
            }
            m_i += op.size();
            return true;
        }
        return false;
    }
    void expect(QStringView op) {
        if (!eat(op)) throw Unevaluable{};
    }

    // Both sides are always evaluated, so an error on the right fails the expression even when the
    // left is already true.
    Value orExpr() {
        Value v = andExpr();
        while (eat(u"or")) {
            const Value r = andExpr();
            v = Value::boolean(v.truthy() || r.truthy());
        }
        return v;
    }
    Value andExpr() {
        Value v = comparison();
        while (eat(u"and")) {
            const Value r = comparison();
            v = Value::boolean(v.truthy() && r.truthy());
        }
        return v;
    }
    // At most one comparison is taken: "1 = 1 = 1" leaves "= 1" unread and run() refuses it.
    Value comparison() {
        Value v = additive();
        // Two-character operators come first so "<=" is not read as "<" followed by "=".
        for (QStringView op : {u"<>", u"<=", u">=", u"=", u"<", u">"}) {
            skip();
            // "<" opens a field or variable reference too: "a < <ds."f">" is rare, "<ds." is not.
            if (!eat(op)) continue;
            const Value r = additive();
            int c = 0;
            const auto a = v.asNumber(), b = r.asNumber();
            // Numeric comparison needs both sides to be numbers and neither to be quoted literal
            // text: data fields "10" and "9" compare as numbers, while '10' < '9' compares as text
            // and is true.
            if (a && b && !(v.kind == Value::Str && !v.fromData) && !(r.kind == Value::Str && !r.fromData))
                c = *a < *b ? -1 : *a > *b ? 1 : 0;
            else
                c = QString::compare(v.asText(), r.asText());
            bool res = false;
            if (op == u"=")
                res = c == 0;
            else if (op == u"<>")
                res = c != 0;
            else if (op == u"<")
                res = c < 0;
            else if (op == u">")
                res = c > 0;
            else if (op == u"<=")
                res = c <= 0;
            else
                res = c >= 0;
            return Value::boolean(res);
        }
        return v;
    }
    static bool literalText(const Value& v) { return v.kind == Value::Str && !v.fromData; }
    Value additive() {
        Value v = term();
        for (;;) {
            if (eat(u"+")) {
                const Value r = term();
                const auto a = v.asNumber(), b = r.asNumber();
                // Numbers add unless either side is quoted text ('A' + 1 gives "A1"), and fields
                // holding "2" and "3" give 5. A date plus a number adds days, fractions included:
                // plus 1.5 is 36 hours later.
                if (!literalText(v) && !literalText(r) && a && b && v.kind != Value::Date)
                    v = Value::number(*a + *b);
                else if (v.kind == Value::Date && b)
                    v = Value::date(v.dt.addSecs(qint64(*b * 86400)));
                else
                    v = Value::text(v.asText() + r.asText());
            } else if (eat(u"-")) {
                const Value r = term();
                const auto a = v.asNumber(), b = r.asNumber();
                // Subtraction has no text or date form, so a date operand makes the expression
                // fail.
                if (!a || !b) throw Unevaluable{};
                v = Value::number(*a - *b);
            } else {
                return v;
            }
        }
    }
    Value term() {
        Value v = unary();
        for (;;) {
            QStringView op;
            // Tried in a fixed order; "div" and "mod" need a word end, so a name such as "divisor"
            // is not taken for them.
            for (QStringView o : {u"*", u"/", u"div", u"mod"})
                if (eat(o)) {
                    op = o;
                    break;
                }
            if (op.isEmpty()) return v;
            const Value r = unary();
            const auto a = v.asNumber(), b = r.asNumber();
            if (!a || !b) throw Unevaluable{};
            // The zero check on the raw divisor covers /, div and mod alike.
            if (op == u"*")
                v = Value::number(*a * *b);
            else if (*b == 0)
                throw Unevaluable{};
            else if (op == u"/")
                v = Value::number(*a / *b);
            else {
                // Whole-number division of the operands' whole parts; a divisor whose whole part
                // is 0 (0.5) divides by zero, and a part beyond 64 bits has no whole value.
                const auto whole = [](double x) {
                    // The bound sits just inside the range of qint64, so the cast is defined; NaN
                    // fails the test as well.
                    if (!(std::fabs(x) < 9.2e18)) throw Unevaluable{};
                    return qint64(x);
                };
                const qint64 x = whole(*a), y = whole(*b);
                if (y == 0) throw Unevaluable{};
                // Integer division truncates toward zero: 7.9 div 2 gives 3 and -7 mod 2 gives -1.
                // A divisor of -1 gives -x and remainder 0 directly.
                if (op == u"div")
                    v = Value::number(double(y == -1 ? -x : x / y));
                else
                    v = Value::number(double(y == -1 ? 0 : x % y));
            }
        }
    }
    // Every operand, and every bracket inside another, passes here.
    Value unary() {
        // Counts every operand across all evaluators of one expression, so variables that name
        // each other many times over stop at the limit.
        if (++m_budget.operands > Budget::kMaxOperands) throw Unevaluable{};
        // Nesting is counted on entry and uncounted on leaving, by return or by throw. The
        // constructor undoes its own increment before throwing, since no destructor runs for an
        // object that was never constructed.
        struct Nested {
            int& n;
            explicit Nested(int& count) : n(count) {
                if (++n > Budget::kMaxNesting) {
                    --n;
                    throw Unevaluable{};
                }
            }
            ~Nested() { --n; }
        } nested(m_budget.nesting);
        // Each repeated "-" or "not" passes through unary again, so long chains of them also meet
        // the nesting limit.
        if (eat(u"-")) {
            const auto a = unary().asNumber();
            if (!a) throw Unevaluable{};
            return Value::number(-*a);
        }
        if (eat(u"not")) return Value::boolean(!unary().truthy());
        return primary();
    }

    // Called with m_i on the opening quote. A doubled quote stands for one ('it''s' gives it's);
    // text with no closing quote fails.
    QString quoted(QChar q) {
        QString out;
        for (++m_i; m_i < m_t.size(); ++m_i) {
            if (m_t[m_i] == q) {
                if (m_i + 1 < m_t.size() && m_t[m_i + 1] == q) {
                    out += q;
                    ++m_i;
                    continue;
                }
                ++m_i;
                return out;
            }
            out += m_t[m_i];
        }
        throw Unevaluable{};
    }
    QString identifier() {
        skip();
        const qsizetype start = m_i;
        // '#' counts as part of a name so "Page#" and "TotalPages#" are read whole.
        while (m_i < m_t.size() && (m_t[m_i].isLetterOrNumber() || m_t[m_i] == u'_' || m_t[m_i] == u'#'))
            ++m_i;
        if (m_i == start) throw Unevaluable{};
        return m_t.mid(start, m_i - start);
    }
    // ds."field" or ds.field after the dataset's name.
    Value fieldAfter(const QString& ds) {
        QString field;
        skip();
        if (m_i < m_t.size() && m_t[m_i] == u'"')
            field = quoted(u'"');
        else
            field = identifier();
        // A field needs a context that can look fields up and a value for this one; otherwise the
        // expression fails. The text found is marked as data so it may act as a number.
        if (!m_ctx.field) throw Unevaluable{};
        const auto v = m_ctx.field(ds, field);
        if (!v) throw Unevaluable{};
        return Value::text(*v, true);
    }
    // Order matters: a dot makes a field reference, then system names win over variables, so a
    // variable named Date is never reached.
    Value variableOrField(const QString& name) {
        skip();
        if (m_i < m_t.size() && m_t[m_i] == u'.') {
            ++m_i;
            return fieldAfter(name);
        }
        const std::optional<Value> s = system(name);
        if (s) return *s;
        if (m_ctx.variable) {
            if (const auto e = m_ctx.variable(name)) {
                // A variable holds expression text; it is evaluated one level deeper with the
                // shared budget.
                Value v = Evaluator(*e, m_ctx, m_depth + 1, m_budget).run();
                // Marking a text result as data lets a variable holding '5' compare and add as a
                // number, like a field.
                if (v.kind == Value::Str) v.fromData = true;
                return v;
            }
        }
        throw Unevaluable{};
    }
    std::optional<Value> system(const QString& n) const {
        auto is = [&](const char* w) { return n.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
        // Date is today at midnight as a date value; Time is plain text, so it concatenates rather
        // than adds.
        if (is("Date")) return Value::date(QDateTime(m_ctx.now.date(), QTime(0, 0)));
        if (is("Time")) return Value::text(m_ctx.now.time().toString(QStringLiteral("HH:mm:ss")));
        if (is("Now")) return Value::date(m_ctx.now);
        if (is("Page") || is("Page#")) return Value::number(m_ctx.page);
        if (is("TotalPages") || is("TotalPages#")) return Value::number(m_ctx.totalPages);
        if (is("Line") || is("Line#")) return Value::number(m_ctx.line);
        if (is("True")) return Value::boolean(true);
        if (is("False")) return Value::boolean(false);
        return std::nullopt;
    }

    Value primary() {
        skip();
        if (m_i >= m_t.size()) throw Unevaluable{};
        const QChar c = m_t[m_i];
        if (c == u'(') {
            ++m_i;
            const Value v = orExpr();
            expect(u")");
            return v;
        }
        if (c == u'\'') return Value::text(quoted(u'\''));
        if (c == u'"') return Value::text(quoted(u'"'));
        // Digits after '#' give a character code: #65 gives "A".
        if (c == u'#') { // #65 character code
            ++m_i;
            const qsizetype start = m_i;
            while (m_i < m_t.size() && m_t[m_i].isDigit())
                ++m_i;
            return Value::text(QString(QChar(m_t.mid(start, m_i - start).toInt())));
        }
        if (c.isDigit()) {
            const qsizetype start = m_i;
            while (m_i < m_t.size() && (m_t[m_i].isDigit() || m_t[m_i] == u'.'))
                ++m_i;
            if (m_i < m_t.size() && (m_t[m_i] == u'e' || m_t[m_i] == u'E')) {
                ++m_i;
                if (m_i < m_t.size() && (m_t[m_i] == u'-' || m_t[m_i] == u'+')) ++m_i;
                while (m_i < m_t.size() && m_t[m_i].isDigit())
                    ++m_i;
            }
            bool ok = false;
            const double v = m_t.mid(start, m_i - start).toDouble(&ok);
            if (!ok) throw Unevaluable{};
            return Value::number(v);
        }
        // The name is read up to a dot, the closing mark or a quote, then trimmed, so <My
        // Data."Amount"> names the dataset "My Data".
        if (c == u'<' || c == u'[') { // <ds."field">, <Variable>, [Variable]
            const QChar close = c == u'<' ? u'>' : u']';
            ++m_i;
            // The dataset's name may hold blanks: read up to the dot or the close.
            skip();
            qsizetype j = m_i;
            while (j < m_t.size() && m_t[j] != u'.' && m_t[j] != close && m_t[j] != u'"')
                ++j;
            const QString name = m_t.mid(m_i, j - m_i).trimmed();
            if (name.isEmpty()) throw Unevaluable{};
            m_i = j;
            Value v;
            if (m_i < m_t.size() && m_t[m_i] == u'.') {
                ++m_i;
                v = fieldAfter(name);
            } else {
                v = variableOrField(name);
            }
            expect(QStringView(&close, 1));
            return v;
        }
        const QString name = identifier();
        skip();
        // A name followed by '(' is a function call; without one it is a variable, system name or
        // field.
        if (m_i < m_t.size() && m_t[m_i] == u'(') return call(name);
        return variableOrField(name);
    }

    // The arguments' texts, for aggregates (evaluated row by row) and IIF (only one side).
    QStringList rawArguments() {
        // Called with m_i on '('. Splits at commas outside quotes and nested brackets, and leaves
        // m_i just past the matching ')'.
        QStringList args;
        int depth = 0;
        QChar quote;
        qsizetype start = ++m_i;
        for (; m_i < m_t.size(); ++m_i) {
            const QChar c = m_t[m_i];
            // Inside quotes only the same quote character ends the quoted part.
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                continue;
            }
            if (c == u'\'' || c == u'"')
                quote = c;
            else if (c == u'(' || c == u'[')
                ++depth;
            else if ((c == u')' || c == u']') && depth > 0)
                --depth;
            else if (c == u',' && depth == 0) {
                args << m_t.mid(start, m_i - start).trimmed();
                start = m_i + 1;
            } else if (c == u')') {
                const QString last = m_t.mid(start, m_i - start).trimmed();
                // "()" gives no arguments, while "(a,)" gives two, the second empty.
                if (!last.isEmpty() || !args.isEmpty()) args << last;
                ++m_i;
                return args;
            }
        }
        throw Unevaluable{};
    }
    // Each argument gets its own evaluator one level deeper, so about nine calls or variables
    // inside one another fail the expression.
    Value sub(const QString& text) const { return Evaluator(text, m_ctx, m_depth + 1, m_budget).run(); }

    Value call(const QString& nameIn) {
        const QString name = nameIn.toUpper();
        const QStringList raw = rawArguments();
        // Aggregates pass their expression text unevaluated, for the context to evaluate row by
        // row. COUNT takes the band as its first argument, the others take it second.
        if (name == u"SUM" || name == u"MIN" || name == u"MAX" || name == u"AVG" || name == u"COUNT") {
            if (!m_ctx.aggregate) throw Unevaluable{};
            const QString expr = name == u"COUNT" ? QString() : raw.value(0);
            const QString band = (name == u"COUNT" ? raw.value(0) : raw.value(1)).trimmed();
            if (name != u"COUNT" && expr.isEmpty()) throw Unevaluable{};
            const auto v = m_ctx.aggregate(name, expr, band);
            if (!v) throw Unevaluable{};
            return Value::number(*v);
        }
        // Only the chosen branch is evaluated, so IIF(x = 0, 0, 1 / x) succeeds when x is 0.
        if (name == u"IIF") {
            if (raw.size() != 3) throw Unevaluable{};
            return sub(raw[0]).truthy() ? sub(raw[1]) : sub(raw[2]);
        }
        // Every other function gets all its arguments evaluated first, in order.
        std::vector<Value> a;
        for (const QString& r : raw)
            a.push_back(sub(r));
        auto need = [&](size_t n) {
            if (a.size() != n) throw Unevaluable{};
        };
        auto num = [&](size_t i) {
            const auto v = a.at(i).asNumber();
            if (!v) throw Unevaluable{};
            return *v;
        };
        if (name == u"COPY") {
            need(3);
            const QString s = a[0].asText();
            // Positions start at 1: COPY('Hello', 2, 3) gives "ell". A start below 1 counts as 1
            // and a negative length as 0.
            const qsizetype from = qMax<qsizetype>(1, qsizetype(num(1)));
            return Value::text(s.mid(from - 1, qMax<qsizetype>(0, qsizetype(num(2)))));
        }
        // indexOf gives -1 when not found, so POS gives 0 then, otherwise a 1-based position.
        if (name == u"POS") {
            need(2);
            return Value::number(double(a[1].asText().indexOf(a[0].asText()) + 1));
        }
        if (name == u"LENGTH") {
            need(1);
            return Value::number(double(a[0].asText().size()));
        }
        if (name == u"TRIM") {
            need(1);
            return Value::text(a[0].asText().trimmed());
        }
        // Turkish casing: 'i' uppercases to dotted 'İ' and 'I' lowercases to dotless 'ı'.
        if (name == u"UPPERCASE" || name == u"ANSIUPPERCASE") {
            need(1);
            return Value::text(turkish().toUpper(a[0].asText()));
        }
        if (name == u"LOWERCASE" || name == u"ANSILOWERCASE") {
            need(1);
            return Value::text(turkish().toLower(a[0].asText()));
        }
        // Numbers go through asText, so INTTOSTR(2.5) gives "2,5".
        if (name == u"INTTOSTR" || name == u"FLOATTOSTR" || name == u"VARTOSTR") {
            need(1);
            return Value::text(name == u"VARTOSTR" ? a[0].asText() : Value::number(num(0)).asText());
        }
        if (name == u"STRTOINT" || name == u"STRTOFLOAT") {
            need(1);
            return Value::number(name == u"STRTOINT" ? std::trunc(num(0)) : num(0));
        }
        // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (name == u"ROUND") {
            need(1);
            return Value::number(std::round(num(0)));
        }
        if (name == u"INT") {
            need(1);
            return Value::number(std::trunc(num(0)));
        }
        // The fraction keeps the sign: FRAC(-1.25) gives -0.25.
        if (name == u"FRAC") {
            need(1);
            return Value::number(num(0) - std::trunc(num(0)));
        }
        if (name == u"ABS") {
            need(1);
            return Value::number(std::fabs(num(0)));
        }
        // The format string comes first and the value second, as in FORMATFLOAT('#,##0.00', x).
        if (name == u"FORMATFLOAT") {
            need(2);
            return Value::text(
                formatValue(Value::number(num(1)).asText(), {QStringLiteral("fkNumeric"), a[0].asText()}));
        }
        // FORMATDATETIME takes its format first and the date second; DATETOSTR and TIMETOSTR take
        // the date alone.
        if (name == u"FORMATDATETIME" || name == u"DATETOSTR" || name == u"TIMETOSTR") {
            const size_t di = name == u"FORMATDATETIME" ? 1 : 0;
            need(di + 1);
            const auto d = a[di].asDate();
            if (!d) throw Unevaluable{};
            if (name == u"DATETOSTR") return Value::text(d->date().toString(QStringLiteral("dd.MM.yyyy")));
            if (name == u"TIMETOSTR") return Value::text(d->time().toString(QStringLiteral("HH:mm:ss")));
            return Value::text(turkish().toString(*d, delphiToQtDate(a[0].asText())));
        }
        // With no arguments system() always answers for these two names, so the dereference has a
        // value.
        if (name == u"NOW" || name == u"DATE") {
            need(0);
            return *system(nameIn);
        }
        throw Unevaluable{};
    }

    const QString& m_t;
    const ExpressionContext& m_ctx;
    int m_depth;
    Budget& m_budget;
    qsizetype m_i = 0;
};

// Each expression gets a fresh budget; any failure inside becomes an empty result.
std::optional<QString> evaluateFull(const QString& expr, const ExpressionContext& ctx) {
    try {
        Budget budget;
        return Evaluator(expr, ctx, 0, budget).run().asText();
    } catch (const Unevaluable&) {
        return std::nullopt;
    }
}

// The bracket that closes the one at open (nested brackets and quoted text allowed), or
// text.size() when none does.
int closingBracket(const QString& text, int open) {
    // Called with open on a '['. Double quotes switch quoting on and off, so brackets inside "..."
    // are not counted; in "[a[b]]" from 0 the result is 5.
    int depth = 0;
    bool quoted = false;
    for (int j = open; j < text.size(); ++j) {
        const QChar d = text[j];
        if (d == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && d == QLatin1Char('['))
            ++depth;
        else if (!quoted && d == QLatin1Char(']') && --depth == 0)
            return j;
    }
    return int(text.size());
}

} // namespace

// An empty format, a text format or an empty value returns the value unchanged, as does any value
// the chosen format cannot read.
QString formatValue(const QString& value, const DisplayFormat& format) {
    if (format.kind.isEmpty() || format.kind == QLatin1String("fkText") || format.format.isEmpty() ||
        value.isEmpty())
        return value;
    if (format.kind == QLatin1String("fkNumeric")) {
        const auto n = toNumber(value);
        if (!n) return value;
        const QString& f = format.format;
        // Printf-like formats: d gives no decimals, f, g and e give fixed decimals (2 by default)
        // with no grouping, and n groups thousands, so 1234.5 with "%n" gives "1.234,50".
        static const QRegularExpression printfLike(QStringLiteral(R"(^%(\d*)(?:\.(\d+))?([dfnge])$)"));
        const auto m = printfLike.match(f);
        if (m.hasMatch()) {
            const QChar kind = m.captured(3)[0];
            const int prec =
                m.captured(2).isEmpty() ? (kind == QLatin1Char('d') ? 0 : 2) : m.captured(2).toInt();
            if (kind == QLatin1Char('n')) return turkish().toString(*n, 'f', prec);
            QLocale l = turkish();
            l.setNumberOptions(QLocale::OmitGroupSeparator);
            return l.toString(*n, 'f', kind == QLatin1Char('d') ? 0 : prec);
        }
        // FormatFloat patterns: "#,##0.00", "0.0", "###0"
        const int dot = f.indexOf(QLatin1Char('.'));
        // Every 0 or # after the dot counts as a decimal: "#,##0.00" gives 2 and "###0" gives 0.
        const int prec =
            dot < 0 ? 0
                    : int(f.mid(dot + 1).count(QLatin1Char('0')) + f.mid(dot + 1).count(QLatin1Char('#')));
        QLocale l = turkish();
        // Group separators stay only when the whole-number part of the pattern holds a comma.
        if (!f.left(dot < 0 ? f.size() : dot).contains(QLatin1Char(',')))
            l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(*n, 'f', prec);
    }
    if (format.kind == QLatin1String("fkDateTime")) {
        QDateTime dt;
        // Only date texts in these formats are formatted; any other text is returned as it is.
        for (const char* p : {"dd.MM.yyyy", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "yyyy-MM-dd HH:mm:ss"}) {
            dt = QDateTime::fromString(value.trimmed(), QLatin1String(p));
            if (dt.isValid()) break;
        }
        if (!dt.isValid()) return value;
        return turkish().toString(dt, delphiToQtDate(format.format));
    }
    if (format.kind == QLatin1String("fkBoolean")) {
        const QStringList parts = format.format.split(QLatin1Char(','));
        if (parts.size() != 2) return value;
        const QString v = value.trimmed();
        // The format holds the false text first, then the true one, split at the comma, as in
        // "No,Yes".
        const bool falsy = v.isEmpty() || v == QLatin1String("0") ||
                           v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
                           v == QLatin1String("Hayır");
        return falsy ? parts[0] : parts[1];
    }
    return value;
}

// Text outside brackets is copied; each bracket becomes its evaluated value in the display format,
// and a bracket that cannot be evaluated stays as written, brackets included.
QString fillText(const QString& text, const ExpressionContext& ctx, const DisplayFormat& format) {
    // Text with no bracket skips the scan.
    if (!text.contains(QLatin1Char('['))) return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        const int j = closingBracket(text, i);
        if (j >= text.size()) { // no closing bracket: the rest is literal
            out += text.mid(i);
            break;
        }
        const QString expr = text.mid(i + 1, j - i - 1);
        if (const auto v = evaluate(expr, ctx))
            out += formatValue(*v, format);
        else
            out += text.mid(i, j - i + 1);
        i = j + 1;
    }
    return out;
}

// The same evaluation as a bracket's, without display formatting.
std::optional<QString> evaluateExpression(const QString& expression, const ExpressionContext& ctx) {
    return evaluate(expression, ctx);
}

QStringList expressionsNotEvaluated(const QString& text,
                                    const std::function<bool(const QString&)>& isVariable) {
    QStringList out;
    // A dry run: a fixed clock, every field "1", variables accepted by isVariable "0" and every
    // aggregate 0, so an expression is reported only when it cannot be evaluated even then.
    ExpressionContext dry;
    dry.now = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    dry.field = [](const QString&, const QString&) { return std::optional<QString>(QStringLiteral("1")); };
    dry.variable = [&](const QString& name) -> std::optional<QString> {
        if (isVariable && isVariable(name)) return QStringLiteral("0");
        return std::nullopt;
    };
    dry.aggregate = [](const QString&, const QString&, const QString&) { return std::optional<double>(0); };
    // Each bracket is reported as written, brackets included; an unclosed one ends the scan.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('[')) continue;
        const int j = closingBracket(text, i);
        if (j >= text.size()) break;
        const QString expr = text.mid(i + 1, j - i - 1);
        if (!evaluate(expr, dry)) out << QLatin1Char('[') + expr + QLatin1Char(']');
        i = j;
    }
    return out;
}

// The test is a plain substring match, ignoring case, in or out of brackets.
bool needsTotalPages(const QString& text) {
    return text.contains(QLatin1String("TotalPages#"), Qt::CaseInsensitive);
}

} // namespace ktn::report
