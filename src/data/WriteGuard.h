#pragma once
// The check that runs before a register row is saved through the data module (the users' rights
// install it; without one every save goes ahead). A save the check refuses throws its DbError and
// the row stays in edit. A print command that stores its count in the register while printing is
// a part of the print, not a change of the user's: it runs inside a RegisterPrintWrite.
#include <functional>

namespace ktn::data {

void setRegisterWriteGuard(std::function<void()> guard);
// Runs the guard, unless a RegisterPrintWrite is open.
void checkRegisterWrite();

class RegisterPrintWrite {
public:
    RegisterPrintWrite();
    ~RegisterPrintWrite();
    RegisterPrintWrite(const RegisterPrintWrite&) = delete;
    RegisterPrintWrite& operator=(const RegisterPrintWrite&) = delete;
};

} // namespace ktn::data
