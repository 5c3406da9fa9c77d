// yesilkart report KIND --pdf FILE [--from YYYY-MM-DD --to YYYY-MM-DD] [CAPTION MODE VALUE] [--limit N]
//
// The print commands of the program with the preview replaced by a PDF file. The register's
// current result is what the window would list: the search CAPTION MODE VALUE when given, else
// every row; its first row is the current one.
#include "CliContext.h"
#include "SearchArguments.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "register/RegisterListing.h"
#include "reports/PrintCommands.h"

#include <QLocale>

namespace ktn::cli {
namespace {

// Removes the first occurrence of the option together with the value after it and returns that
// value; a missing option gives nullopt, and an option in last place is a usage error.
std::optional<QString> takeOption(QStringList& args, const QString& name) {
    const int i = args.indexOf(name);
    if (i < 0) return std::nullopt;
    if (i + 1 >= args.size()) throw UsageError{QStringLiteral("report: %1 bir değer bekler").arg(name)};
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

QDate takeDate(QStringList& args, const QString& name) {
    const auto v = takeOption(args, name);
    // A date option left out means today, so with neither --from nor --to the range is the single
    // current day.
    if (!v) return QDate::currentDate();
    const QDate d = QDate::fromString(*v, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw UsageError{
            QStringLiteral("report: %1 YYYY-MM-DD biçiminde bir tarih bekler: %2").arg(name, *v)};
    return d;
}

int reportCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    if (args.isEmpty()) throw UsageError{QStringLiteral("report: rapor türü bekleniyor")};
    // The kind must be the first argument; takeFirst removes it, so the options and search words
    // are looked for only in what follows.
    const auto kind = reports::kindFromName(args.takeFirst());
    if (!kind)
        throw UsageError{QStringLiteral("report: rapor türü şunlardan biri olmalı: iptal form karne tek "
                                        "liste telefon ziyaret kurum etiket")};
    const auto pdf = takeOption(args, QStringLiteral("--pdf"));
    if (!pdf) throw UsageError{QStringLiteral("report: --pdf DOSYA gerekli")};
    const QDate from = takeDate(args, QStringLiteral("--from"));
    const QDate to = takeDate(args, QStringLiteral("--to"));
    const std::optional<QString> limitArg = takeLimit(args, QStringLiteral("report"));
    // By now every option has been removed, so what remains is either nothing or exactly the three
    // search words.
    if (!args.isEmpty() && args.size() != 3)
        throw UsageError{QStringLiteral("report: ALAN BİÇİM DEĞER bekleniyor")};
    std::optional<SearchArguments> search;
    if (!args.isEmpty()) search = parseSearchArguments(args, QStringLiteral("report"));

    TDataModule1& dm = ctx.dataModule();
    // value_or evaluates its argument eagerly, so the stored kayit_limiti is read even when
    // --limit was given.
    const QString limit = limitArg.value_or(data::readSetting(dm, data::setting::kayit_limiti));
    if (search)
        reg::search(dm, search->caption, search->mode, search->value, limit);
    else
        reg::listAll(dm);
    auto& q = dm.ZQuery_Yesil_Kart;
    // Making the first row current gives the reports that print one record the first row of the
    // listing.
    q.first();

    try {
        switch (*kind) {
        case reports::ReportKind::Iptal: {
            reports::SearchInputs in;
            // The cancellation report gets the search only when one was given; otherwise it gets a
            // default-constructed SearchInputs.
            if (search) in = {search->caption, search->mode, search->value, limit};
            const int n = reports::cancellationCommand(dm, in);
            // The count goes to the error stream so that standard output holds only the final page
            // line.
            ctx.err() << "ozel_kod_1=" << n << "\n";
            break;
        }
        case reports::ReportKind::Form: {
            const QLocale tr(QLocale::Turkish, QLocale::Turkey);
            // The statistics form takes the range both as dates and as Turkish dd.MM.yyyy text.
            reports::statisticsCommand(dm, from, to, tr.toString(from, QStringLiteral("dd.MM.yyyy")),
                                       tr.toString(to, QStringLiteral("dd.MM.yyyy")));
            break;
        }
        case reports::ReportKind::Tek:
            reports::singlePersonCommand(dm);
            break;
        default:
            reports::plainCommand(dm, *kind);
            break;
        }
    } catch (const reports::NothingToPrint& e) {
        ctx.err() << e.message() << "\n";
        return 1;
    }
    auto& r = reports::ReportHost::of(dm).frxReportSMS;
    // What the template asks for that cannot be printed is said; the PDF is made all the same.
    for (const QString& warning : report::designWarnings(r.design()))
        ctx.err() << warning << "\n";
    const int pages = r.exportPdf(*pdf);
    ctx.out() << pages << " sayfa: " << *pdf << "\n";
    return 0;
}

RegisterCommand
    report_({QStringLiteral("report"),
             QStringLiteral("report iptal|form|karne|tek|liste|telefon|ziyaret|kurum|etiket --pdf DOSYA "
                            "[--from YYYY-MM-DD --to YYYY-MM-DD] [ALAN BİÇİM DEĞER] [--limit N]"),
             reportCommand});

} // namespace
} // namespace ktn::cli
