#pragma once
// The session's rights in the windows: a command the user may not run is shown disabled with the
// reason as its tooltip, and a handler reached another way (a shortcut, a test, a script) refuses
// with a Turkish message.
#include "login/Rights.h"

class QAction;
class QWidget;

namespace ktn::login::ui {

// Disables the command when the session may not run it, the reason as its tooltip; otherwise
// leaves it as it is. Returns whether the session may.
bool applyRight(QAction* command, Right right);
bool applyRight(QWidget* command, Right right);

// For a handler: true when the session may; otherwise shows the refusal and returns false.
bool checkRight(QWidget* parent, Right right);

// The register window's commands: the lookups, "&Yeni Başvuru Aç", and the navigators' insert,
// edit and delete, by their object names.
void applyRegisterRights(QWidget* registerWindow);

} // namespace ktn::login::ui
