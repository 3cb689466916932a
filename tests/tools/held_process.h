#pragma once
// A program that a debugger of the test's own holds: a helper thread makes it for debugging and never lets it
// run. No other debugger can attach to it, and an attach begun on a debug thread finds that out only there.
#include <windows.h>

#include <string>

struct HeldProcess {
    DWORD process_id = 0;
    HANDLE thread = nullptr;   // the holding debugger's thread
    HANDLE made = nullptr;     // set once the process was made (or could not be)
    HANDLE release = nullptr;  // set to end the process and the hold
    std::string command_line;

    // Makes the process from the command line, held; false when it could not be made.
    bool Start(const std::string& line);
    // Ends the process and the hold.
    ~HeldProcess();
};
