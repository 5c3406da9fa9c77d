#pragma once
// Values the whole program shares between its start-up, the login and the main window.
#include "settings/SettingsFile.h"

#include <QString>

// Set by the login dialog: true when it ended without a successful check. The main window reads
// it when it is first shown and ends the program when it is set.
extern bool LoginRefused;

// The program folder as the settings file names it (key EXE_YOLU), read when the login dialog is
// created; the base of the login's settings path and of the update's files.
extern QString EXE_YOLU;

namespace ktn::base {

// "Kuzeyova Sağlık Müdürlüğü Yeşilkart Takip Programı V": the application's title, the caption
// of its message boxes and the name of its single-instance lock.
inline const QString kApplicationTitle =
    QStringLiteral("Kuzeyova Sağlık Müdürlüğü Yeşilkart Takip Programı V");

// The connection values read last from the settings file (by the login, then by the main window).
settings::ConnectionSettings& connectionValues();

} // namespace ktn::base
