/*
 * Storage for the program-wide values that ProgramState.h declares.
 */
#include "ProgramState.h"

bool LoginRefused = false;
QString EXE_YOLU;

namespace ktn::base {

settings::ConnectionSettings& connectionValues() {
    // Built on first use, so start-up code can call it before any other global exists.
    static settings::ConnectionSettings values;
    return values;
}

} // namespace ktn::base
