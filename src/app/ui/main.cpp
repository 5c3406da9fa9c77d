// KestaneYesilKart: the green-card register of the health directorate.
#include "Startup.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
