// yesilkart stats --from YYYY-MM-DD --to YYYY-MM-DD [--csv]
//
// The statistics form's counts month by month, as the "Aylık İstatistik" window shows them: a
// table to read, or with --csv one line per month under a fixed header.
#include "CliContext.h"

#include "data/DataModule.h"
#include "reports/MonthlyStatistics.h"

namespace ktn::cli {
namespace {

QDate takeDate(QStringList& args, const QString& name) {
    const int i = args.indexOf(name);
    if (i < 0) throw UsageError{QStringLiteral("stats: %1 YYYY-MM-DD gerekli").arg(name)};
    if (i + 1 >= args.size())
        throw UsageError{QStringLiteral("stats: %1 bir tarih bekler (YYYY-MM-DD)").arg(name)};
    const QString v = args[i + 1];
    args.remove(i, 2);
    const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{
            QStringLiteral("stats: %1 için geçersiz tarih (YYYY-MM-DD bekleniyor): %2").arg(name, v)};
    return d;
}

int statsCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    const bool csv = args.removeAll(QStringLiteral("--csv")) > 0;
    const QDate from = takeDate(args, QStringLiteral("--from"));
    const QDate to = takeDate(args, QStringLiteral("--to"));
    if (!args.isEmpty()) throw UsageError{QStringLiteral("stats: beklenmeyen argüman: %1").arg(args.first())};
    try {
        reports::checkMonthlyRange(from, to);
    } catch (const reports::MonthlyRangeError& e) {
        throw UsageError{QStringLiteral("stats: ") + e.message};
    }
    const reports::MonthlyStatistics stats =
        reports::monthlyStatistics(ctx.dataModule().ZConnection1, from, to);
    ctx.out() << (csv ? reports::monthlyCsv(stats) : reports::monthlyText(stats));
    return 0;
}

RegisterCommand stats_({QStringLiteral("stats"),
                        QStringLiteral("stats --from YYYY-MM-DD --to YYYY-MM-DD [--csv]"), statsCommand});

} // namespace
} // namespace ktn::cli
