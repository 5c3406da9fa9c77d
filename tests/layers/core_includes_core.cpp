// Compiles: a core file including the subsystems and the platform.
#include "data/DataModule.h"
#include "db/DbQuery.h"
#include "register/RecordSearch.h"

int layerProbeCore() {
    return 0;
}
