#pragma once
// The answer of a command whose part of the program is still to come.
#include <QString>

namespace ktn::ui {

inline const QString kNotReadyText = QStringLiteral("Bu bölüm henüz hazır değil.");

} // namespace ktn::ui
