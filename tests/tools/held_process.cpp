#include "held_process.h"

static DWORD WINAPI Hold(void* user) {
    HeldProcess* held = static_cast<HeldProcess*>(user);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    std::string line = held->command_line;
    // The debug object is this thread's: the process waits at its first event for good, until the end.
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &info)) {
        held->process_id = info.dwProcessId;
        CloseHandle(info.hThread);
    }
    SetEvent(held->made);
    if (!held->process_id) return 0;
    WaitForSingleObject(held->release, INFINITE);
    TerminateProcess(info.hProcess, 0);
    CloseHandle(info.hProcess);
    return 0;  // the debug object goes with the thread, the process with it
}

bool HeldProcess::Start(const std::string& line) {
    command_line = line;
    made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread = CreateThread(nullptr, 0, Hold, this, 0, nullptr);
    if (!thread) return false;
    WaitForSingleObject(made, 30000);
    return process_id != 0;
}

HeldProcess::~HeldProcess() {
    if (release) SetEvent(release);
    if (thread) {
        WaitForSingleObject(thread, 30000);
        CloseHandle(thread);
    }
    if (made) CloseHandle(made);
    if (release) CloseHandle(release);
}
