// Must not compile: the platform includes the data module of the subsystems.
#include "data/DataModule.h"

int layerProbePlatformCore() {
    return 0;
}
