// Compiles: a widget stand-in including the widget stand-ins, the platform and Qt Widgets.
#include "db/DbQuery.h"
#include "ui/DbGrid.h"

#include <QLabel>

int layerProbePlatformUi() {
    return 0;
}
