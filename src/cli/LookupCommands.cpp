// yesilkart lookup TCKN; yesilkart lookup --all [CAPTION MODE VALUE] [--limit N]
//
// The identity-service lookups of the register window, with the service settings (BUSE, BASS,
// KPS_URL, KPS_TIMEOUT) from the settings file. The messages the window shows are printed one a
// line; the bulk lookup's question is taken as answered Yes, whereas the question whether to go on
// while the service does not answer is taken as No: the run stops with its summary. Exit status 0
// when every record was filled, 1 otherwise.
#include "CliContext.h"
#include "SearchArguments.h"

#include "data/DataModule.h"
#include "data/ProgramSettings.h"
#include "db/SqlText.h"
#include "identity_service/Lookup.h"
#include "identity_service/ServiceSettings.h"
#include "ini/ProfileFile.h"
#include "register/RegisterListing.h"

#include <limits>

namespace ktn::cli {
namespace {

class PrintingReporter : public kps::LookupReporter {
public:
    explicit PrintingReporter(QTextStream& out) : m_out(out) {}
    void message(const QString& text) override {
        m_out << text << '\n';
        m_out.flush();
    }
    bool ask(const QString& question) override {
        if (question != kps::kSoruDevam) return true;
        m_out << question << " Hayır\n";
        m_out.flush();
        return false;
    }
    // Every record not filled is named.
    int summaryLines() const override { return std::numeric_limits<int>::max(); }

private:
    QTextStream& m_out;
};

int lookupCommand(CliContext& ctx, const QStringList& argsIn) {
    QStringList args = argsIn;
    const bool all = args.removeAll(QStringLiteral("--all")) > 0;
    const std::optional<QString> limitArg = takeLimit(args, QStringLiteral("lookup"));
    QString limit = limitArg.value_or(QString());
    const bool limitGiven = limitArg.has_value();
    if (!all && (args.size() != 1 || limitGiven))
        throw UsageError{QStringLiteral("lookup: bir TC Kimlik No ya da --all bekleniyor")};
    if (all && args.size() != 0 && args.size() != 3)
        throw UsageError{QStringLiteral("lookup: --all ya tek başına ya da ALAN BİÇİM DEĞER ile kullanılır")};
    std::optional<SearchArguments> search;
    if (all && args.size() == 3) search = parseSearchArguments(args, QStringLiteral("lookup"));

    const ini::ProfileFile file(ctx.settingsPath());
    kps::ServiceCredentials credentials;
    try {
        credentials = kps::readServiceCredentials(file);
    } catch (const kps::SettingsValueError& e) {
        // The conversion's own words, and which setting of which file they are about.
        throw kps::SettingsValueError(
            QStringLiteral("Ayarlar dosyasındaki BUSE değeri (kimlik paylaşım hizmetinin kullanıcı numarası) "
                           "okunamadı: %1 Dosya: %2")
                .arg(e.message(), ctx.settingsPath()));
    }
    const auto service = kps::createConfiguredProxy(file);
    TDataModule1& dm = ctx.dataModule();
    auto& q = dm.ZQuery_Yesil_Kart;
    PrintingReporter reporter(ctx.out());

    if (!all) {
        // The first register row with that number; a new row when there is none. The number is
        // eleven digits; anything else writes nothing.
        const QString& number = args[0];
        bool digits = number.size() == 11;
        for (QChar c : number)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!digits) {
            reporter.message(kps::kMsgKimlikNoYanlis);
            return 1;
        }
        reg::reopen(q, QStringLiteral("SELECT * FROM yesil_kart WHERE sbTCKimlikNo = %1 ORDER BY id LIMIT 1")
                           .arg(db::quoted(number)));
        if (q.isEmpty()) q.append();
        const auto result = kps::lookupCurrentRecord(dm, *service, credentials, number, reporter);
        return result == kps::LookupResult::Completed ? 0 : 1;
    }
    if (search) {
        // Without --limit the window's limit applies: the stored kayit_limiti.
        if (!limitGiven) limit = data::readSetting(dm, data::setting::kayit_limiti);
        reg::search(dm, search->caption, search->mode, search->value, limit);
    } else if (limitGiven) {
        reg::reopen(q, reg::limitedListingStatement(
                           limit, data::readSetting(dm, data::setting::kayit_limiti_siralama)));
    } else {
        reg::listAll(dm);
    }
    const auto result = kps::lookupAllRecords(dm, *service, credentials, reporter);
    // Refused before it began (no right, a listing read only in part), or ended by the database.
    const bool whole = result.confirmed && !result.broken && !result.stopped && !result.cancelled;
    return whole && result.failed == 0 && result.unsaved == 0 && result.unknown == 0 ? 0 : 1;
}

RegisterCommand
    lookup_({QStringLiteral("lookup"),
             QStringLiteral("lookup TCKN | lookup --all [ALAN icinde|baslayan|aynen DEĞER] [--limit N]"),
             lookupCommand});

} // namespace
} // namespace ktn::cli
