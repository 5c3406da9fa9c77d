/*
 * Program-wide state: a login-refused flag, a path string, and one connection-settings object,
 * built on first call and shared by all callers.
 */
#include "ProgramState.h"

bool LoginRefused = false;
QString EXE_YOLU;

namespace ktn::app {

settings::ConnectionSettings& connectionValues() {
    static settings::ConnectionSettings values;
    return values;
}

} // namespace ktn::app
