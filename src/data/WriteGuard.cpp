/*
 * Keeps one installed save check and a count of open print writes, and runs the check only while
 * that count is zero.
 */
#include "WriteGuard.h"

namespace ktn::data {

namespace {
std::function<void()>& guard() {
    static std::function<void()> g;
    return g;
}
int g_printWrites = 0;
} // namespace

void setRegisterWriteGuard(std::function<void()> g) {
    guard() = std::move(g);
}

void checkRegisterWrite() {
    // An empty function means no check is installed, so the save goes ahead.
    if (g_printWrites == 0 && guard()) guard()();
}

RegisterPrintWrite::RegisterPrintWrite() {
    ++g_printWrites;
}

RegisterPrintWrite::~RegisterPrintWrite() {
    --g_printWrites;
}

} // namespace ktn::data
