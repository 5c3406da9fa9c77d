// yesilkart duplicates: every identity number held by more than one record, with the count.
#include "CliContext.h"

#include "data/DataModule.h"
#include "register/DuplicateNumbers.h"

namespace ktn::cli {
namespace {

int duplicatesCommand(CliContext& ctx, const QStringList& args) {
    if (!args.isEmpty()) throw UsageError{QStringLiteral("duplicates: argüman almaz")};
    for (const reg::DuplicateNumber& d : reg::duplicateNumbers(ctx.dataModule().ZConnection1))
        ctx.out() << d.number << ' ' << d.count << '\n';
    return 0;
}

RegisterCommand
    duplicates_({QStringLiteral("duplicates"),
                 QStringLiteral("duplicates (birden çok kayıtta bulunan TC Kimlik No'lar: NUMARA SAYI)"),
                 duplicatesCommand});

} // namespace
} // namespace ktn::cli
