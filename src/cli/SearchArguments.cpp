/*
 * Pulls the search options shared by several commands out of an argument list. takeLimit checks N
 * with the register's own limit parser and turns that parser's database error into a usage error.
 * parseSearchArguments checks CAPTION against the search box captions and MODE against the known
 * match modes.
 */
#include "SearchArguments.h"

#include "CliContext.h"
#include "db/DbError.h"
#include "register/RecordSearch.h"

namespace ktn::cli {

std::optional<QString> takeLimit(QStringList& args, const QString& command) {
    const qsizetype i = args.indexOf(QStringLiteral("--limit"));
    if (i < 0) return std::nullopt;
    if (i + 1 >= args.size()) throw UsageError{command + QStringLiteral(": --limit bir değer bekler")};
    const QString limit = args[i + 1];
    // A negative or non-numeric limit is a wrong command line (exit 2), not a database error.
    try {
        reg::parseRecordLimit(limit);
    } catch (const db::DbError&) {
        throw UsageError{command + QStringLiteral(": --limit %1: ").arg(limit) + reg::kLimitNotWholeNumber};
    }
    // Only the first "--limit" and its value are taken out; a second one stays in args and makes
    // the caller's argument count fail.
    args.remove(i, 2);
    return limit;
}

SearchArguments parseSearchArguments(const QStringList& args, const QString& command) {
    QStringList captions;
    for (const auto& f : reg::searchFields())
        captions << f.caption;
    if (!captions.contains(args.value(0)))
        throw UsageError{
            command +
            QStringLiteral(": ALAN şunlardan biri olmalı: %1").arg(captions.join(QStringLiteral(", ")))};
    const auto mode = reg::matchModeFromName(args.value(1));
    if (!mode) throw UsageError{command + QStringLiteral(": BİÇİM icinde, baslayan ya da aynen olmalı")};
    return {args[0], *mode, args.value(2)};
}

} // namespace ktn::cli
