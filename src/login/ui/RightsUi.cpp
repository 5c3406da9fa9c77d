/*
 * Applies the session's rights to widgets and actions. applyRight disables a command with
 * reasonText as its tooltip, and checkRight is the guard a handler calls. applyRegisterRights
 * finds the register window's commands by object name.
 */
#include "RightsUi.h"

#include "ui/DbNavigator.h"
#include "ui/MessageBoxes.h"

#include <QAction>
#include <QToolButton>
#include <QWidget>

namespace ktn::login::ui {

bool applyRight(QAction* command, Right right) {
    // A null command counts as allowed, so a name that findChild does not find is skipped quietly.
    if (!command || may(right)) return true;
    command->setEnabled(false);
    command->setToolTip(reasonText(right));
    command->setStatusTip(reasonText(right));
    return false;
}

bool applyRight(QWidget* command, Right right) {
    if (!command || may(right)) return true;
    command->setEnabled(false);
    command->setToolTip(reasonText(right));
    return false;
}

bool checkRight(QWidget* parent, Right right) {
    if (may(right)) return true;
    ktn::ui::showError(parent, refusalText(right, currentSession().role));
    return false;
}

void applyRegisterRights(QWidget* w) {
    if (!w) return;
    for (const char* name : {"cxButton5", "cxButton4"})
        applyRight(w->findChild<QWidget*>(QLatin1String(name)), Right::Lookup);
    applyRight(w->findChild<QWidget*>(QStringLiteral("fixButton")), Right::SaveRecord);
    // With the save right, the navigators are left alone.
    if (may(Right::SaveRecord)) return;
    // The navigators enable their buttons by the dataset's state: these are hidden instead, and
    // the data module refuses the save or delete should one be reached.
    using N = ktn::ui::DbNavigator;
    for (auto* nav : w->findChildren<N*>())
        for (N::Button b : {N::Insert, N::Delete, N::Edit, N::Post})
            if (QToolButton* tb = nav->button(b)) {
                tb->setToolTip(reasonText(Right::SaveRecord));
                tb->hide();
            }
}

} // namespace ktn::login::ui
