#pragma once
// The steps of the main program's start-up that the entry point runs in order.

// "Programı zaten çalışıyor... Kapatılarak yeniden açılsın mı?"
inline const char* const kAlreadyRunningQuestion =
    "Programı zaten çalışıyor... Kapatılarak yeniden açılsın mı?";

// The single-instance guard. Takes this copy's share of the lock named after the application
// title (kept until the process ends). When another copy already runs in this login session it
// asks whether to close it and open again, naming how many copies: "Hayır" ends this process at
// once with exit code 0; "Evet" ends the other copies of the program in this session (never this
// one) and returns, and the start-up goes on. Copies of other sessions are left running.
void CheckSingleInstance();

// The whole start-up, from the title to the end of the message loop; the program's exit code.
int runProgram(int& argc, char** argv);
