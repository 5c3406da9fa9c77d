// yesilkart access --from YYYY-MM-DD --to YYYY-MM-DD [--user KULLANICI] [--tckn NUMARA] [--csv]
//
// The access log of the days (both included): one tab-separated line a row, or with --csv a
// header and a ";"-separated line a row. Reading it is an administrator's.
#include "CliContext.h"

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "login/Rights.h"

namespace ktn::cli {
namespace {

// Takes the first occurrence of name and the word after it out of args, so the caller can spot
// leftovers. An absent optional name gives an empty string; a name at the very end is refused.
QString takeValue(QStringList& args, const QString& name, bool required) {
    const qsizetype i = args.indexOf(name);
    if (i < 0) {
        if (required) throw UsageError{QStringLiteral("access: %1 gerekli").arg(name)};
        return {};
    }
    if (i + 1 >= args.size()) throw UsageError{QStringLiteral("access: %1 bir değer bekler").arg(name)};
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

// QDate refuses a day that does not exist in its month, so a value in the right pattern can still
// be rejected.
QDate takeDate(QStringList& args, const QString& name) {
    const QString v = takeValue(args, name, true);
    const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{
            QStringLiteral("access: %1 için geçersiz tarih (YYYY-MM-DD bekleniyor): %2").arg(name, v)};
    return d;
}

// A value is quoted only when it contains ';', '"', CR or LF, and its inner quotes are doubled:
// a"b;c becomes "a""b;c".
QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('"')) && !v.contains(QLatin1Char('\n')) &&
        !v.contains(QLatin1Char('\r')))
        return v;
    QString q = v;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// --csv may appear anywhere and any number of times. Every other argument must be taken by a
// takeValue call, or it is reported as unexpected.
int accessCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    const bool csv = args.removeAll(QStringLiteral("--csv")) > 0;
    audit::Filter f;
    f.from = takeDate(args, QStringLiteral("--from"));
    f.to = takeDate(args, QStringLiteral("--to"));
    f.user = takeValue(args, QStringLiteral("--user"), false);
    f.tcKimlikNo = takeValue(args, QStringLiteral("--tckn"), false);
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("access: beklenmeyen argüman: %1").arg(args.first())};
    // Equal dates are allowed and select that one day.
    if (f.to < f.from) throw UsageError{QStringLiteral("access: --to, --from'dan önce olamaz")};
    TDataModule1& dm = ctx.dataModule();
    // The right is checked after dataModule(), which fixes the run's role from --user.
    login::requireRight(login::Right::AccessLog);
    const auto rows = audit::readLog(dm.ZConnection1, f);
    if (csv) {
        // The CSV header is a fixed list of field names, while the tab output takes its header
        // from logColumns.
        ctx.out() << "zaman;kullanici;islem;tckimlikno;sonuc;belge;dosya;kosul;satir_sayisi\n";
        for (const auto& r : rows) {
            QStringList fields;
            for (const QString& v : audit::logValues(r))
                fields << csvField(v);
            ctx.out() << fields.join(QLatin1Char(';')) << "\n";
        }
        return 0;
    }
    ctx.out() << audit::logColumns().join(QLatin1Char('\t')) << "\n";
    for (const auto& r : rows)
        ctx.out() << audit::logValues(r).join(QLatin1Char('\t')) << "\n";
    return 0;
}

// Adds the command to the list when the program starts, before main runs.
RegisterCommand access_({QStringLiteral("access"),
                         QStringLiteral("access --from YYYY-MM-DD --to YYYY-MM-DD [--user KULLANICI] "
                                        "[--tckn NUMARA] [--csv]"),
                         accessCommand});

} // namespace
} // namespace ktn::cli
