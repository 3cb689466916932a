#pragma once
// One debugging run of a real debuggee as the session sees it: the engine started by hand (the
// controller is not needed), its breakpoint events applied to the session's records as the event
// drain applies them, and every wait bounded.
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "session_fixture.h"

// The Windows path of a debuggee source in tests/targets/session, spelled as its PDB names it.
std::string SessionTargetSource(const char* file_name);
// The line that carries "// @marker" in that source; 0 when none.
u32 SessionTargetMarker(const char* file_name, const char* marker);

class SessionRunTest : public SessionTest {
protected:
    void TearDown() override;
    // Launches the debuggee; the target then waits stopped before its first instruction, as after
    // a start of the controller, and the session's records are rebound.
    bool Launch(const char* exe_name);
    // Continues and applies the engine's events until the next breakpoint hit (true, its record's
    // id in *out_hit_id, 0 for a location the session does not know) or the end of the run.
    bool ContinueToHit(u32* out_hit_id);
    // Ends the run (the target is killed when it still runs) and forgets every resolution.
    void EndRun();
    Breakpoint* Find(u32 id) { return BreakpointFindById(&app->breakpoints, id); }
    // The (code, id) of the breakpoint events sent since the last call.
    std::vector<std::pair<u16, u32>> TakeEvents();

    DebugRun* run = nullptr;
    size_t applied = 0;  // the run's events applied so far
    u32 exit_code = ~0u;

private:
    void ApplyNewEvents(u32* out_hit_id, bool* out_hit);
};
