#pragma once
// The arguments the search and lookup commands share: "--limit N" and CAPTION MODE VALUE.
#include "register/RecordSearch.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ktn::cli {

// Takes "--limit N" out of args; nullopt when it is not there.
std::optional<QString> takeLimit(QStringList& args, const QString& command);

struct SearchArguments {
    QString caption;
    reg::MatchMode mode;
    QString value;
};
// CAPTION MODE VALUE, checked against the captions of the search box and the three modes.
SearchArguments parseSearchArguments(const QStringList& args, const QString& command);

} // namespace ktn::cli
