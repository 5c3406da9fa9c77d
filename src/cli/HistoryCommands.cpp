// yesilkart history TCKN: the change history of the register rows of an identity number.
#include "CliContext.h"

#include "data/ChangeHistory.h"
#include "data/DataModule.h"

namespace ktn::cli {
namespace {

int historyCommand(CliContext& ctx, const QStringList& args) {
    if (args.size() != 1) throw UsageError{QStringLiteral("history: bir TC Kimlik No bekleniyor")};
    TDataModule1& dm = ctx.dataModule();
    std::vector<data::HistoryEntry> entries;
    try {
        entries = data::historyOfNumber(dm.ZConnection1, args[0].trimmed());
    } catch (const db::DbError& e) {
        if (!data::isMissingTableError(e)) throw;
        // attachChangeHistory has said why already.
        return 1;
    }
    if (entries.empty()) {
        ctx.out() << "Kayıt geçmişi yok.\n";
        return 0;
    }
    // time, user, identity number, row key, kind, field, old value, new value: one line each.
    const auto flat = [](QString v) {
        for (QChar& c : v)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        return v;
    };
    for (const auto& e : entries) {
        ctx.out() << e.time << '\t' << flat(e.user) << '\t' << e.tcKimlikNo << '\t' << e.rowId << '\t'
                  << e.kind << '\t' << e.field << '\t' << flat(e.oldValue) << '\t' << flat(e.newValue)
                  << '\n';
    }
    return 0;
}

RegisterCommand history_({QStringLiteral("history"), QStringLiteral("history TCKN"), historyCommand});

} // namespace
} // namespace ktn::cli
