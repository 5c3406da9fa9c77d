// Must not compile: a widget stand-in includes the data module of the subsystems.
#include "data/DataModule.h"

int layerProbePlatformUiCore() {
    return 0;
}
