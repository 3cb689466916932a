#pragma once
// Whole debugging runs of real debuggees through the controller, driven the way a window's main loop
// drives them: the engine's notifier wakes a headless loop that drains the events each pass. Every
// wait is bounded, so that a hang fails the test instead of stalling the suite.
#include <string>

#include "session/controller/debug_controller.h"
#include "opened_source.h"
#include "session/headless/headless_loop.h"
#include "session_fixture.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/event_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/interface/watch_interface.h"
#include "engine/run/debug_thread.h"

// The bound of a wait for a run's stop or end: a hang's, far beyond what a loaded machine takes (a start
// and a stop at main can take tens of seconds while other test runs and builds load every core).
constexpr u32 kRunWaitMs = 120000;

class ControllerRunTest : public SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a configuration for a debuggee of <build>/targets and makes it the current one.
    SessionConfig* Configure(const char* exe_name, const char* arguments = nullptr);
    // The path of a debuggee source as the PDB names it.
    static std::string SourcePath(const char* area_and_file);

    // Runs loop passes until a new stop has settled (true), or the run ended or the time ran out.
    bool WaitForStop(u32 timeout_ms = kRunWaitMs);
    // Runs loop passes until no target is left.
    bool WaitForNoTarget(u32 timeout_ms = kRunWaitMs);
    // Continues the stopped target and expects it to exit with the code without another stop.
    void ContinueToExitWithoutStop(i32 exit_code);
    // Runs loop passes for a while, as a window would while the target runs.
    void Pump(u32 milliseconds);
    // Stops seen so far (every stop raises the main window).
    size_t StopCount() const { return HookCallCount(hooks, "raise_main_window"); }

    // The session's and the engine's run state and the events so far, for a failure message.
    std::string RunStateText();
    // The function holding an address in the run's symbols, "" when none.
    std::string FunctionAt(u64 address);
    // The stop's status text.
    std::string StopText();
    // The codes of the events sent so far, in order.
    std::vector<u16> EventCodes() const;
    // The same without the program's debug output, which an attached program may send at any time (an
    // attach can come before the program's start has printed).
    std::vector<u16> EventCodesBesidesOutput() const;

    HeadlessLoop loop = {};
    size_t stops_waited = 0;
};

// A process started outside the debugger (to attach to), ended by the destructor if still running.
struct OutsideProcess {
    PROCESS_INFORMATION info = {};
    bool Start(const std::string& command_line);
    // The exit code once it ended by itself within the time; ~0u otherwise.
    u32 WaitExit(u32 timeout_ms);
    ~OutsideProcess();
};
