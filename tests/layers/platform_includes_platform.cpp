// Compiles: a platform file including the platform.
#include "codec/TurkishCodec.h"
#include "db/DbQuery.h"

int layerProbePlatform() {
    return 0;
}
