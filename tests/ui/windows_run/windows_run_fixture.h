#pragma once
// A debugging run of a real debuggee for the debugger windows' tests: the engine started by hand,
// its events applied to AppState as the event drain applies them (snapshots copied into their
// buffers, module rows kept, the target's output appended to the Output window, the selected
// frame), and every wait bounded.
#include <string>

#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"
#include "session_fixture.h"

class WindowsRunTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches a debuggee of <build>/targets; the target then waits before its first instruction.
    bool Launch(const char* exe_name, const char* arguments = nullptr);
    // Continues and waits for the next stop (a stop, an exception or a breakpoint hit); false when
    // the run ended or nothing came.
    bool ContinueToStop();
    // After a request that the engine answers with a new stop while stopped (a frame or thread
    // selected, a register written, the collapse option): waits for that stop.
    bool AwaitRepublishedStop();
    // Asks for the threads' names as the Threads window does when it draws after a stop, and waits
    // for the thread list the engine publishes again; true at once when they are this stop's.
    bool AskThreadNames();
    // Continues until the process exits; its exit code or ~0u.
    u32 RunToExit();
    // Applies every event that arrived and was not applied yet.
    void Apply();
    void EndRun();
    // The value a debuggee printed as "name=value" (hex after "0x", else decimal), or ~0ull.
    u64 Printed(const char* name);

    DebugRun* run = nullptr;
    size_t applied = 0;
    u32 last_stop_reason = ~0u;  // the engine's stop kind of the latest stop event
    u64 last_stop_address = 0;
    SourceLocation last_stop_location = {};
};

// The Windows path of a debuggee in <build>/targets.
std::string WindowsTargetPath(const char* exe_name);
