// The expression filler of report objects. The input is split at NUL bytes: the object's text,
// the expression of variable V (which may name V itself or W), that of W, a field's text, and
// a display format ("kind|format").
#include "FuzzSupport.h"

#include "report/Expression.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ktn::fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ktn::report;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    auto part = [&](int i) { return QString::fromUtf8(parts.value(i)); };
    const QString text = part(0), v = part(1), w = part(2), field = part(3);
    const QStringList format = part(4).split(QLatin1Char('|'));
    ExpressionContext ctx;
    ctx.now = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
    ctx.page = 2;
    ctx.totalPages = 3;
    ctx.line = 7;
    ctx.field = [&](const QString& ds, const QString& f) -> std::optional<QString> {
        if (ds.compare(QLatin1String("Kisi"), Qt::CaseInsensitive) != 0) return std::nullopt;
        return f == QLatin1String("ADI") ? std::optional<QString>(QStringLiteral("AYŞE"))
                                         : std::optional<QString>(field);
    };
    ctx.variable = [&](const QString& name) -> std::optional<QString> {
        if (name.compare(QLatin1String("V"), Qt::CaseInsensitive) == 0) return v;
        if (name.compare(QLatin1String("W"), Qt::CaseInsensitive) == 0) return w;
        return std::nullopt;
    };
    ctx.aggregate = [](const QString& fn, const QString&, const QString&) -> std::optional<double> {
        if (fn.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0) return 4;
        return 2.5;
    };
    (void)fillText(text, ctx, {format.value(0), format.value(1)});
    (void)needsTotalPages(text);
    (void)expressionsNotEvaluated(text, [](const QString& n) { return n == QLatin1String("V"); });
    (void)evaluateExpression(text, ctx);
    return 0;
}
