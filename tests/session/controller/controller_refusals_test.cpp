// Real runs at the edges: an action taken right after a stop reached the session but before the engine
// entered it, and Source Mode's step out where there is nowhere to step out to. (A run whose events
// overflow the engine's event ring is the drain tests' and the engine state's: under Wine a program
// needs minutes to start and end the thousands of threads it would take.)
#include <string>

#include "bp_test_support.h"
#include "controller_run_support.h"
#include "session/breakpoint_operations.h"
#include "session/headless_actions.h"
#include "session/settings.h"

namespace {

using ControllerRefusalsTest = ControllerRunTest;

const char kProgramSource[] = "controller/ctl_program.c";
const char kEdgesSource[] = "controller/ctl_edges.c";

// The texts of the Output lines that begin with the prefix (after the time stamp).
std::vector<std::string> OutputWith(const HookRecorder& hooks, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : hooks.output) {
        if (line.compare(0, 8 + prefix.size(), "[stamp] " + prefix) == 0) found.push_back(line);
    }
    return found;
}

// Run to cursor in the moment between a stop reaching the session and the engine entering it: the engine
// still counts as running. Nothing is planted, no mark is left, and the user hears why; the next continue
// runs to the end instead of stopping at that line "at entry point". A step in that moment does nothing
// either, and says so.
TEST_F(ControllerRefusalsTest, RunToCursorRightAfterAStopLeavesNothingBehind) {
    Configure("ctl_program.exe", "exit 0");
    u32 id = BreakpointAddAtFunction(app, "square", 0, nullptr);
    DebugStart(app, SessionConfigCurrent(app), 0, nullptr, 0, kRunStartKey);
    EXPECT_TRUE(DebugWaitForStart(app, kRunWaitMs));
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(app->reason, kStopReasonBreakpoint);

    dbg_set_stopped(app->engine, false);  // the engine has not entered the stop yet
    hooks.output.clear();
    size_t events = hooks.events.size();
    std::string source = SourcePath(kProgramSource);
    DebugRunToLocation(app, source.c_str(), marker_line(kProgramSource, "main_return"), kRunToFromKey);
    EXPECT_EQ(HeadlessStepOver(app, kRunStepOverLineKey, 0), static_cast<u32>(kResultTargetRunning));
    EXPECT_EQ(app->target_state, kTargetStopped);
    EXPECT_EQ(app->reason, kStopReasonBreakpoint);
    EXPECT_EQ(app->run_to_mark.line, 0u);
    EXPECT_EQ(hooks.events.size(), events);
    EXPECT_EQ(hooks.output,
              (std::vector<std::string>{
                  "[stamp] Run to Cursor not done: the target has not finished stopping yet; try again\n",
                  "[stamp] Step Over not done: the target has not finished stopping yet; try again\n"}));

    dbg_set_stopped(app->engine, true);  // now it has
    BreakpointDelete(app, id);
    ContinueToExitWithoutStop(0);
}

// Source Mode: a step into from a source line into code that lies in no module (the program wrote it
// into memory of its own) has no return address the engine can find. The refused step out shows the
// stop where it is, in the disassembly, and says why; the run goes on normally from there.
TEST_F(ControllerRefusalsTest, AutomaticStepOutWithNowhereToGo) {
    settings->SourceLock = 1;
    std::string source = SourcePath(kEdgesSource);
    SourceFile* file = OpenFakeSourceFile(source.c_str(), "text\n");
    hooks.open_result = file;
    Configure("ctl_edges.exe");
    DebugRunToLocation(app, source.c_str(), marker_line(kEdgesSource, "jit_call"), kRunToFromMenu);
    ASSERT_TRUE(WaitForStop());
    ASSERT_EQ(app->stop_mark.line, marker_line(kEdgesSource, "jit_call"));

    hooks.output.clear();
    app->disassembly.ShowWnd = 0;
    ASSERT_EQ(HeadlessStepInto(app, kRunStepIntoLineKey, 0), 0u);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(app->reason, kStopReasonStepInto);
    EXPECT_NE(app->stop_mark.address, 0u);
    EXPECT_EQ(app->stop_mark.line, 0u);
    EXPECT_EQ(FunctionAt(app->stop_mark.address), "");
    EXPECT_EQ(app->disassembly.ShowWnd, 1);
    EXPECT_EQ(app->step_flags, 0u);
    EXPECT_EQ(OutputWith(hooks, "Automatic step-out (Source Mode) not done: no return address to step out to (37)")
                  .size(),
              1u);

    ContinueToExitWithoutStop(7);
}

}  // namespace
