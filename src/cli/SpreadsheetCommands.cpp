// yesilkart import FILE [--check | --only-new]; yesilkart export FILE.xlsx [CAPTION MODE VALUE] [--limit N]
#include "CliContext.h"
#include "SearchArguments.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "register/RegisterListing.h"
#include "spreadsheet/ImportCheck.h"
#include "spreadsheet/ListImport.h"
#include "spreadsheet/RegisterExport.h"

#include <QFileInfo>

namespace ktn::cli {
namespace {

// --check: the report of what is wrong in each row, nothing written; exit 0 when every row is
// clean. --only-new: the import without the faulty rows and the numbers already registered.
int importCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    const bool check = args.removeAll(QStringLiteral("--check")) > 0;
    const bool onlyNew = args.removeAll(QStringLiteral("--only-new")) > 0;
    if (args.size() != 1 || (check && onlyNew))
        throw UsageError{QStringLiteral("import: DOSYA [--check | --only-new] bekleniyor")};
    TDataModule1& dm = ctx.dataModule();
    QSet<int> skip;
    // The file is read once: the rows checked are the rows written.
    spreadsheet::ImportCheck c =
        spreadsheet::readImportFile(args[0], spreadsheet::listRowLimit(dm.ZConnection1));
    if (check || onlyNew) {
        if (!c.rows.empty()) spreadsheet::checkRows(dm.ZConnection1, c);
        if (check) {
            for (const spreadsheet::CheckedRow& r : c.rows)
                if (r.faults)
                    ctx.out() << r.sheetRow << ". satır\t" << r.number << '\t' << spreadsheet::faultText(r)
                              << '\n';
            if (c.ok() || !c.rows.empty()) ctx.out() << spreadsheet::totalsText(c) << '\n';
            if (!c.ok()) {
                ctx.out().flush();
                ctx.err() << c.error << '\n';
            }
            return c.allClean() ? 0 : 1;
        }
        if (!c.ok() && c.rows.empty()) {
            ctx.err() << c.error << '\n';
            return 1;
        }
        skip = c.rowsToSkip();
    }
    // The register as the window first lists it.
    reg::listAll(dm);
    const spreadsheet::ImportResult r = spreadsheet::importRows(dm, c, args[0], nullptr, 500, skip);
    ctx.out() << r.added << '\n';
    if (onlyNew) ctx.out() << "Atlanan satır: " << r.skipped << '\n';
    if (r.unknown > 0) ctx.out() << "Sonucu bilinmeyen kayıt: " << r.unknown << '\n';
    if (!r.ok()) {
        ctx.out().flush();
        ctx.err() << r.error << '\n';
        return 1;
    }
    return 0;
}

int exportCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    const std::optional<QString> limitArg = takeLimit(args, QStringLiteral("export"));
    if (args.size() != 1 && args.size() != 4)
        throw UsageError{QStringLiteral("export: DOSYA.xlsx [ALAN BİÇİM DEĞER] bekleniyor")};
    const QString path = args.takeFirst();
    // Only the kinds written: a workbook under another kind's name would not open as that kind.
    const QString kind = QFileInfo(path).suffix().toLower();
    if (kind != QLatin1String("xlsx") && kind != QLatin1String("csv"))
        throw UsageError{
            QStringLiteral("export: \"%1\" yazılamaz; dosya adı .xlsx ya da .csv ile bitmeli").arg(path)};
    std::optional<SearchArguments> search;
    if (args.size() == 3) search = parseSearchArguments(args, QStringLiteral("export"));

    TDataModule1& dm = ctx.dataModule();
    if (search) {
        // Without --limit the window's limit applies: the stored kayit_limiti.
        const QString limit = limitArg.value_or(data::readSetting(dm, data::setting::kayit_limiti));
        reg::search(dm, search->caption, search->mode, search->value, limit);
    } else if (limitArg) {
        // Read by key as the window lists it: memory does not grow with the limit.
        reg::listLimited(dm, *limitArg, data::readSetting(dm, data::setting::kayit_limiti_siralama));
    } else {
        reg::listAll(dm);
    }
    try {
        const spreadsheet::ExportResult r = spreadsheet::exportRegister(dm, path);
        ctx.out() << r.records << '\n';
    } catch (const spreadsheet::ExportError& e) {
        ctx.out().flush();
        ctx.err() << e.message() << '\n';
        return 1;
    }
    return 0;
}

RegisterCommand import_({QStringLiteral("import"),
                         QStringLiteral("import DOSYA [--check | --only-new] (.xls, .xlsx, .ods, .csv)"),
                         importCommand});
RegisterCommand
    export_({QStringLiteral("export"),
             QStringLiteral("export DOSYA.xlsx|DOSYA.csv [ALAN icinde|baslayan|aynen DEĞER] [--limit N]"),
             exportCommand});

} // namespace
} // namespace ktn::cli
