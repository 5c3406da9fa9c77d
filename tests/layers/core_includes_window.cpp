// Must not compile: a core file includes a window class of its own subsystem.
#include "register/ui/TIlFormuFrm.h"

int layerProbeCoreWindow() {
    return 0;
}
