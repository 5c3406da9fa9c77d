#include "Expression.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace ktn::report {

namespace {

const QLocale& turkish() {
    static const QLocale l(QLocale::Turkish, QLocale::Turkey);
    return l;
}

// ds."field", <ds."field">, ds.field
std::optional<QPair<QString, QString>> parseFieldReference(QString e) {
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
    thread_local QHash<QString, std::optional<QPair<QString, QString>>> parsed;
    const auto it = parsed.constFind(e);
    if (it != parsed.constEnd()) return *it;
    if (parsed.size() > 4096) parsed.clear();
    return *parsed.insert(e, parseFieldReference(e));
}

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
    if (const auto ref = fieldReference(e); ref && ctx.field) return ctx.field(ref->first, ref->second);
    return std::nullopt;
}

std::optional<double> toNumber(const QString& v) {
    QString t = v.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

QString delphiToQtDate(const QString& f) {
    QString out;
    bool afterHour = false;
    for (int i = 0; i < f.size();) {
        const QChar c = f[i].toLower();
        int n = 1;
        while (i + n < f.size() && f[i + n].toLower() == c)
            ++n;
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
        if (c == QLatin1Char('h'))
            afterHour = true;
        else if (c.isLetter())
            afterHour = false;
        i += n;
    }
    return out;
}

} // namespace

QString formatValue(const QString& value, const DisplayFormat& format) {
    if (format.kind.isEmpty() || format.kind == QLatin1String("fkText") || format.format.isEmpty() ||
        value.isEmpty())
        return value;
    if (format.kind == QLatin1String("fkNumeric")) {
        const auto n = toNumber(value);
        if (!n) return value;
        const QString& f = format.format;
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
        const int prec =
            dot < 0 ? 0
                    : int(f.mid(dot + 1).count(QLatin1Char('0')) + f.mid(dot + 1).count(QLatin1Char('#')));
        QLocale l = turkish();
        if (!f.left(dot < 0 ? f.size() : dot).contains(QLatin1Char(',')))
            l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(*n, 'f', prec);
    }
    if (format.kind == QLatin1String("fkDateTime")) {
        QDateTime dt;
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
        const bool falsy = v.isEmpty() || v == QLatin1String("0") ||
                           v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 ||
                           v == QLatin1String("Hayır");
        return falsy ? parts[0] : parts[1];
    }
    return value;
}

QString fillText(const QString& text, const ExpressionContext& ctx, const DisplayFormat& format) {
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
        // The matching bracket, nested brackets and quoted text allowed.
        int depth = 0;
        int j = i;
        bool quoted = false;
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            if (d == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && d == QLatin1Char('['))
                ++depth;
            else if (!quoted && d == QLatin1Char(']') && --depth == 0)
                break;
        }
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

bool needsTotalPages(const QString& text) {
    return text.contains(QLatin1String("TotalPages#"), Qt::CaseInsensitive);
}

} // namespace ktn::report
