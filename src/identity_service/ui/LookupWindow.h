#pragma once
// The lookups as a window runs them: the busy cursor while they work, their messages and the bulk
// lookup's question as message boxes (through the data controls' message and question handlers,
// which tests replace), and the bulk lookup's progress bar shown, advanced and repainted after
// each record. The proxy is made from the settings file (KPS_URL, KPS_TIMEOUT) for each command.
//
// From the start of the calls a small modal progress window (object name "LookupProgress") shows
// that the central system is being asked; its "İptal" ends the call in flight at once, and its
// close box asks whether to cancel.
#include "identity_service/Lookup.h"

#include <QString>

class QProgressBar;
class QPushButton;
class QWidget;
class TDataModule1;

namespace ktn::kps::ui {

// "Tek &Sorgula" on the current row of the register query, for the number typed in the
// identity-number editor.
LookupResult runSingleLookup(QWidget* window, TDataModule1& dm, const QString& settingsPath,
                             const ServiceCredentials& credentials, const QString& typedNumber);

// "Toplu So&rgula" over every row the register query holds.
BulkLookupResult runBulkLookup(QWidget* window, QProgressBar* bar, TDataModule1& dm,
                               const QString& settingsPath, const ServiceCredentials& credentials);

} // namespace ktn::kps::ui
