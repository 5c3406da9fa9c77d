// yesilkart tckn NUMBER...; yesilkart words N...; yesilkart search CAPTION MODE VALUE [--limit N]
#include "CliContext.h"
#include "SearchArguments.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "register/RegisterListing.h"
#include "register/TcKimlikNo.h"
#include "register/TurkishWords.h"

namespace ktn::cli {
namespace {

// Prints each argument with its verdict on its own tab-separated line; the exit status stays 0
// whatever the verdicts, and only an empty argument list is a usage error.
int tcknCommand(CliContext& ctx, const QStringList& args) {
    if (args.isEmpty()) throw UsageError{QStringLiteral("tckn: bir ya da daha çok numara bekleniyor")};
    for (const QString& a : args)
        ctx.out() << a << '\t' << (reg::TCKimlikNoGecerliMi(a) ? "gecerli" : "gecersiz") << '\n';
    return 0;
}

int wordsCommand(CliContext& ctx, const QStringList& args) {
    if (args.isEmpty()) throw UsageError{QStringLiteral("words: bir ya da daha çok tam sayı bekleniyor")};
    for (const QString& a : args) {
        // Digits only, at most 18 of them: converted exactly, without the floating-point path.
        bool digits = !a.isEmpty() && a.size() <= 18;
        for (QChar c : a)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits)
            throw UsageError{QStringLiteral("words: en çok 18 basamaklı bir tam sayı beklenir: %1").arg(a)};
        // Eighteen digits stay below the largest long long, which has nineteen, so toLongLong here
        // cannot overflow: "999999999999999999" converts exactly.
        ctx.out() << reg::wholeNumberInWords(a.toLongLong()) << '\n';
    }
    return 0;
}

int searchCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    // The limit is taken out first so that "--limit N" may stand anywhere: CAPTION MODE VALUE
    // --limit 50 is five arguments and leaves the three that the next check counts.
    const std::optional<QString> limitArg = takeLimit(args, QStringLiteral("search"));
    if (args.size() != 3) throw UsageError{QStringLiteral("search: ALAN BİÇİM DEĞER bekleniyor")};
    const SearchArguments search = parseSearchArguments(args, QStringLiteral("search"));
    QString limit = limitArg.value_or(QString());
    const bool limitGiven = limitArg.has_value();

    TDataModule1& dm = ctx.dataModule();
    // Without --limit the window's limit applies: the stored kayit_limiti.
    if (!limitGiven) limit = data::readSetting(dm, data::setting::kayit_limiti);
    reg::search(dm, search.caption, search.mode, search.value, limit);
    auto& q = dm.ZQuery_Yesil_Kart;
    // Column positions are looked up once by field name, so the loop below reads cells by index
    // for every row.
    const int tc = q.fieldByName(QStringLiteral("sbTCKimlikNo"))->index();
    const int name = q.fieldByName(QStringLiteral("adi_soyadi"))->index();
    // The loop reads the rows already fetched and, on reaching their end, asks for up to 1000
    // more; it stops only when fetchMore reports none.
    for (int row = 0; row < q.fetchedCount() || q.fetchMore(1000) > 0; ++row)
        ctx.out() << q.text(row, tc) << '\t' << q.text(row, name) << '\n';
    return 0;
}

RegisterCommand tckn_({QStringLiteral("tckn"), QStringLiteral("tckn NUMARA..."), tcknCommand});
RegisterCommand words_({QStringLiteral("words"), QStringLiteral("words SAYI..."), wordsCommand});
RegisterCommand search_({QStringLiteral("search"),
                         QStringLiteral("search ALAN icinde|baslayan|aynen DEĞER [--limit N]"),
                         searchCommand});

} // namespace
} // namespace ktn::cli
