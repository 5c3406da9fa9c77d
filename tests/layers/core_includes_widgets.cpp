// Must not compile: a core file includes a widget stand-in.
#include "ui/DbGrid.h"

int layerProbeCoreWidgets() {
    return 0;
}
