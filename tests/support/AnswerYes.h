#pragma once
// A person who answers every question of a lookup or a status change with "Evet" and whose
// messages the test reads afterwards.
#include "identity_service/Lookup.h"
#include "register/StatusRules.h"

#include <QStringList>

namespace ktn::test {

struct AnswerYes : kps::LookupReporter, reg::Questions {
    QStringList messages;
    void message(const QString& text) override { messages << text; }
    bool ask(const QString&) override { return true; }
};

} // namespace ktn::test
