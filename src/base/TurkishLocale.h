#pragma once
// What every program does first: Qt's own texts (dialog buttons, the file and folder choosers,
// sizes, month names) in Turkish, and the Turkish locale for the numbers and dates it shows
// ("83,35 %", "13 Ara"). Files and statements keep their fixed formats: they are written with
// QString::number and fixed date formats, which the locale does not change.
class QCoreApplication;

namespace ktn::base {

// Installs Qt's Turkish translations on the application (once; they live as long as it) and
// makes Turkish the default locale. False when the translation files are not installed (the
// Debian package qt6-translations-l10n).
bool useTurkish(QCoreApplication& app);

// For the programs with windows, before the application object is made: Qt's own dialogs (the
// file and folder choosers) show sizes and dates in the system locale, which Qt reads from the
// environment once; its numbers and dates become Turkish. The C library keeps the "C" number
// format (useTurkish sees to it), so that nothing parses or prints numbers differently.
void useTurkishSystemLocale();

} // namespace ktn::base
